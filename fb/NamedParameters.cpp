/*
 * Turns SQL with ":name" markers into the "?" form the server takes, and records the marker names
 * in order. parseNamedParameters walks the text and copies string literals, quoted identifiers and
 * comments whole through skipLiteralOrComment, so a colon or "?" inside them is never taken as a
 * marker. A bare "?" is kept and recorded as an empty name, so markers holds one entry per "?" in
 * the output.
 */
#include "fb/NamedParameters.h"

#include "fb/Internal.h"

namespace fb {

namespace detail {

namespace {

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// q'<open> ... <close>' with brackets closed by their partner.
QChar closingDelimiter(QChar open)
{
    switch (open.unicode()) {
    case '(': return QLatin1Char(')');
    case '[': return QLatin1Char(']');
    case '{': return QLatin1Char('}');
    case '<': return QLatin1Char('>');
    default: return open;
    }
}

} // namespace

qsizetype skipLiteralOrComment(const QString& text, qsizetype pos)
{
    const qsizetype n = text.size();
    if (pos >= n)
        return pos;
    const QChar c = text.at(pos);
    const QChar next = pos + 1 < n ? text.at(pos + 1) : QChar();

    if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), pos + 2);
        return end < 0 ? n : end; // the line break stays with the code
    }
    if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
        const qsizetype end = text.indexOf(QStringLiteral("*/"), pos + 2);
        return end < 0 ? n : end + 2;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        // A doubled quote inside is the quote itself.
        qsizetype i = pos + 1;
        while (i < n) {
            if (text.at(i) == c) {
                if (i + 1 < n && text.at(i + 1) == c) {
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            ++i;
        }
        return n;
    }
    // A q-literal needs a non-identifier character before the q, so in "freq'x'" the quote starts
    // an ordinary string instead.
    if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) && next == QLatin1Char('\'') && pos + 2 < n
        && (pos == 0 || !isIdentifierChar(text.at(pos - 1)))) {
        const QChar close = closingDelimiter(text.at(pos + 2));
        // The literal ends at the first closing delimiter followed by a quote: q'{a'b}' ends just
        // after "}'".
        for (qsizetype i = pos + 3; i + 1 < n; ++i)
            if (text.at(i) == close && text.at(i + 1) == QLatin1Char('\''))
                return i + 2;
        return n;
    }
    return pos;
}

} // namespace detail

ParsedSql parseNamedParameters(const QString& sql)
{
    ParsedSql out;
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = detail::skipLiteralOrComment(sql, i);
        if (skipped != i) {
            out.sql += QStringView(sql).mid(i, skipped - i);
            i = skipped;
            continue;
        }
        const QChar c = sql.at(i);
        if (c == QLatin1Char(':')) {
            // "::" is copied as it is and starts no marker.
            if (i + 1 < n && sql.at(i + 1) == QLatin1Char(':')) {
                out.sql += QStringLiteral("::");
                i += 2;
                continue;
            }
            const QChar first = i + 1 < n ? sql.at(i + 1) : QChar();
            // A name starts with a letter or "_" and runs over letters, digits, "_" and "$":
            // "where id = :id_1 and" gives "where id = ? and" with the marker "id_1". A colon
            // before anything else, as in ": x", is copied unchanged.
            if (first.isLetter() || first == QLatin1Char('_')) {
                qsizetype end = i + 2;
                while (end < n && (sql.at(end).isLetterOrNumber() || sql.at(end) == QLatin1Char('_')
                                   || sql.at(end) == QLatin1Char('$')))
                    ++end;
                out.markers.append(sql.mid(i + 1, end - i - 1));
                out.sql += QLatin1Char('?');
                i = end;
                continue;
            }
        } else if (c == QLatin1Char('?')) {
            out.markers.append(QString());
        }
        out.sql += c;
        ++i;
    }
    return out;
}

} // namespace fb
