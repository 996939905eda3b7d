/*
 * Turns database values into the tab-separated, code-page-1251 text of transfer files, and reads
 * such text back into bound statement parameters. For writing, valueText and columnText choose a
 * text per type, and appendFields joins the texts with TAB, using a single code-0 byte for NULL.
 * RowWriter buffers rows ended by CR LF and hands them to the device in 64 KiB chunks, and
 * TableFileWriter wraps this in a QSaveFile so that only commit puts the file in place. For
 * reading, RowReader and splitRow recover fields line by line, and bindRow parses each field by
 * the column type that columnTypes reports.
 */
#include "db/transfer/TableText.h"

#include "fb/Error.h"
#include "platform/Cp1251.h"
#include "platform/Format.h"

#include <QIODevice>
#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace db::transfer {

namespace {

constexpr char kTab = '\t';
constexpr char kNull = '\0';
// Buffer size at which endRow hands the bytes to the device, so memory stays bounded on large
// results.
constexpr qsizetype kFlushAt = 64 * 1024;

// std::to_chars without a format or precision gives the shortest text that reads back to the same
// value in T's own precision, so 0.1f writes "0.1" rather than its double expansion. The exponent
// form appears only where it is shorter, and the "." is then turned into the file's ",".
template <typename T>
QString shortestText(T value)
{
    if (!std::isfinite(value))
        return QString::number(double(value)); // "inf", "nan": no database value looks like this
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    QString text = QString::fromLatin1(buf, res.ptr - buf);
    text.replace(u'.', u',');
    return text;
}

// Adds ".zzz" only for a non-zero millisecond, zero-padded to three digits: 7 ms gives ".007", and
// 0 ms adds nothing.
QString withMilliseconds(const QString& text, const QTime& time)
{
    return time.msec() == 0 ? text : text + QStringLiteral(".%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
}

// Digits past the third are cut, not rounded: "1239" gives 123.
int fractionToMs(const QString& digits)
{
    // "5" is half a second, "1234" is 123.4 ms (timestamps keep tenths of ms).
    return digits.isEmpty() ? 0 : (digits + QStringLiteral("00")).left(3).toInt();
}

// Missing seconds count as 0. Out-of-range parts such as hour 25 or minute 61 make the QTime
// invalid and give nullopt instead of a wrapped time.
std::optional<QTime> timeOf(const QString& h, const QString& m, const QString& s, const QString& frac)
{
    const QTime t(h.toInt(), m.toInt(), s.isEmpty() ? 0 : s.toInt(), fractionToMs(frac));
    if (!t.isValid())
        return std::nullopt;
    return t;
}

const QRegularExpression& dateTimePattern()
{
    // Groups 1 to 3 are day, month and year of "d.M.yyyy", and groups 4 to 6 are year, month and
    // day of "yyyy-MM-dd". Groups 7 to 10 are hour, minute, optional seconds and up to four
    // fraction digits. The whole time part is optional and follows blanks or "T".
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:(\d{1,2})\.(\d{1,2})\.(\d{4})|(\d{4})-(\d{1,2})-(\d{1,2}))(?:(?:\s+|T)(\d{1,2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,4}))?)?)?\s*$)"));
    return re;
}

const QRegularExpression& timePattern()
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*(\d{1,2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,4}))?)?\s*$)"));
    return re;
}

// The message quotes the text and the expected kind; each caller passes the kind already worded to
// fit the message.
[[noreturn]] void cannotConvert(const QString& text, const char* kind)
{
    throw ParseError(QStringLiteral("Значение \"%1\" не является %2").arg(text, QString::fromUtf8(kind)));
}

// Unwraps a parse result, turning an empty optional into ParseError for `text`.
template <typename T>
T required(const std::optional<T>& value, const QString& text, const char* kind)
{
    if (!value)
        cannotConvert(text, kind);
    return *value;
}

// NULL is the single code-0 byte. Any other text is cleaned first, so an empty string writes an
// empty field and a text can never read back as NULL.
void appendField(QByteArray& out, const std::optional<QString>& field)
{
    if (!field)
        out.append(kNull);
    else
        out.append(platform::cp1251::encode(cleanText(*field)));
}

/// Appends `count` fields separated by TAB, the text of each from `fieldAt`.
template <typename FieldAt>
void appendFields(QByteArray& out, qsizetype count, FieldAt fieldAt)
{
    for (qsizetype i = 0; i < count; ++i) {
        // The separator goes before every field but the first, so a row has count - 1 TABs and no
        // trailing one.
        if (i > 0)
            out.append(kTab);
        appendField(out, fieldAt(i));
    }
}

} // namespace

// --- value texts ----------------------------------------------------------

QString nullField()
{
    return QString(QChar(u'\0'));
}

QString cleanText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Drops the four characters that would split a field or a line, or make the field read as
    // NULL; other control characters are kept.
    for (QChar c : text) {
        if (c != u'\t' && c != u'\r' && c != u'\n' && c != u'\0')
            out.append(c);
    }
    return out;
}

QString numberText(double value)
{
    return shortestText(value);
}

QString numberText(float value)
{
    return shortestText(value);
}

QString dateText(const QDate& date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString timeText(const QTime& time)
{
    return withMilliseconds(time.toString(QStringLiteral("hh:mm:ss")), time);
}

QString dateTimeText(const QDate& date, const QTime& time)
{
    return withMilliseconds(dateText(date) + u' ' + time.toString(QStringLiteral("hh:mm:ss")), time);
}

QString dateTimeText(const QDateTime& dateTime)
{
    return dateTimeText(dateTime.date(), dateTime.time());
}

std::optional<QString> valueText(const QVariant& value)
{
    // A null QVariant is NULL whatever its type, so this is checked before the type switch.
    if (value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Double: return numberText(value.toDouble());
    case QMetaType::Float: return numberText(value.toFloat());
    case QMetaType::QDate: return dateText(value.toDate());
    case QMetaType::QTime: return timeText(value.toTime());
    case QMetaType::QDateTime: return dateTimeText(value.toDateTime());
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Byte arrays are taken as code-page-1251 text, the encoding the whole file uses.
    case QMetaType::QByteArray: return platform::cp1251::decode(value.toByteArray());
    // Integers, strings and any other type fall back to QVariant's own text.
    default: return value.toString();
    }
}

std::optional<QString> columnText(const fb::Statement& st, int column)
{
    if (st.isNull(column))
        return std::nullopt;
    switch (st.columnType(column)) {
    case fb::ColumnType::SmallInt:
    case fb::ColumnType::Integer:
    // Every integer width goes through the 64-bit getter, so SMALLINT and BIGINT both write a
    // plain decimal.
    case fb::ColumnType::BigInt: return QString::number(*st.getInt64(column));
    case fb::ColumnType::Numeric: {
        // The exact decimals of the column, not a double's approximation.
        QString text = *st.getString(column);
        text.replace(u'.', u',');
        return platform::fmt::trimZeros(text);
    }
    // A FLOAT column arrives as a double; narrowing it back to float lets the float overload write
    // the short text of the stored single-precision value.
    case fb::ColumnType::Float: return numberText(float(*st.getDouble(column)));
    case fb::ColumnType::Double: return numberText(*st.getDouble(column));
    case fb::ColumnType::Date: return dateText(*st.getDate(column));
    case fb::ColumnType::Time: return timeText(*st.getTime(column));
    // Date and time read apart: a wall-clock time is never moved by the
    // machine's daylight-saving rules.
    case fb::ColumnType::Timestamp: return dateTimeText(*st.getDate(column), *st.getTime(column));
    case fb::ColumnType::Boolean: return *st.getBool(column) ? QStringLiteral("1") : QStringLiteral("0");
    case fb::ColumnType::Blob: return platform::cp1251::decode(*st.getBlob(column));
    case fb::ColumnType::Char:
    case fb::ColumnType::VarChar:
    case fb::ColumnType::TextBlob:
    // Text types leave the switch and are read as the column's string.
    case fb::ColumnType::Other: break;
    }
    return st.getString(column);
}

std::optional<double> parseNumber(const QString& text)
{
    // from_chars accepts neither a leading "+" nor "," as the decimal point. So the text is
    // trimmed, "," becomes "." and one "+" is dropped. A second sign, or a blank after the sign
    // ("+ 5"), is then refused by the check below.
    QByteArray bytes = text.trimmed().toLatin1();
    bytes.replace(',', '.');
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    if (bytes.isEmpty() || bytes.startsWith('+') || bytes.startsWith(' '))
        return std::nullopt;
    double value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto res = std::from_chars(bytes.constData(), end, value);
    // The whole text must be consumed, so "1,5x" fails. from_chars reports out-of-range for
    // "1e400", and isfinite refuses any infinite or NaN result.
    if (res.ec != std::errc() || res.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseInteger(const QString& text)
{
    // A value beyond the int64 range is reported by from_chars and gives nullopt. A "," or "."
    // leaves unconsumed characters and also fails.
    QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    std::int64_t value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto res = std::from_chars(bytes.constData(), end, value);
    if (bytes.isEmpty() || res.ec != std::errc() || res.ptr != end)
        return std::nullopt;
    return value;
}

std::optional<QDate> parseDate(const QString& text)
{
    // Reuses the date-time parser, so "2024-03-01" and "01.03.2024 00:00" are accepted too, while
    // any non-midnight time part is refused.
    const std::optional<QDateTime> dt = parseDateTime(text);
    if (!dt || dt->time() != QTime(0, 0))
        return std::nullopt;
    return dt->date();
}

std::optional<QTime> parseTime(const QString& text)
{
    const QRegularExpressionMatch m = timePattern().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return timeOf(m.captured(1), m.captured(2), m.captured(3), m.captured(4));
}

std::optional<QDateTime> parseDateTime(const QString& text)
{
    const QRegularExpressionMatch m = dateTimePattern().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // Group 3 is the year of the dotted form; when it is empty, the ISO groups matched. QDate
    // rejects impossible days, so "31.02.2024" gives nullopt.
    const QDate date = m.capturedLength(3) > 0
        ? QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt())
        : QDate(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid())
        return std::nullopt;
    // Without a time part the value is midnight, which reads back the files that wrote midnight
    // timestamps as a date alone.
    QTime time(0, 0);
    if (m.capturedLength(7) > 0) {
        const std::optional<QTime> t = timeOf(m.captured(7), m.captured(8), m.captured(9), m.captured(10));
        if (!t)
            return std::nullopt;
        time = *t;
    }
    return QDateTime(date, time);
}

// --- rows -----------------------------------------------------------------

RowWriter::RowWriter(QIODevice& device)
    : m_device(device)
{
}

RowWriter::~RowWriter() = default;

void RowWriter::writeRow(const TextRow& fields)
{
    appendFields(m_buffer, qsizetype(fields.size()), [&](qsizetype i) { return fields[std::size_t(i)]; });
    endRow();
}

void RowWriter::writeValues(const fb::Row& values)
{
    appendFields(m_buffer, values.size(), [&](qsizetype i) { return valueText(values[i]); });
    endRow();
}

void RowWriter::writeCurrentRow(const fb::Statement& statement)
{
    appendFields(m_buffer, statement.columnCount(), [&](qsizetype i) { return columnText(statement, int(i)); });
    endRow();
}

// m_rows counts every row this writer has written, so progress fires at multiples of kProgressStep
// of that running total. A second result written through the same writer continues the count. The
// return value is only this call's rows, taken as the difference.
std::int64_t RowWriter::writeResult(fb::Statement& statement, const Progress& progress)
{
    const std::int64_t before = m_rows;
    statement.execute();
    while (statement.fetch()) {
        writeCurrentRow(statement);
        if (progress && m_rows % kProgressStep == 0)
            progress(m_rows);
    }
    return m_rows - before;
}

void RowWriter::endRow()
{
    // Every row, the last included, ends with CR LF. The flush threshold is checked only at row
    // ends, so each chunk handed over holds whole rows.
    m_buffer.append("\r\n");
    ++m_rows;
    if (m_buffer.size() >= kFlushAt)
        flush();
}

void RowWriter::flush()
{
    if (m_buffer.isEmpty())
        return;
    // A short write is a failure. The buffer is not cleared then, and the error carries the
    // device's reason.
    if (m_device.write(m_buffer) != m_buffer.size())
        throw platform::FileError(QStringLiteral("Невозможно записать файл: %1").arg(m_device.errorString()));
    m_buffer.clear();
}

RowReader::RowReader(QIODevice& device)
    : m_device(device)
{
}

bool RowReader::next(TextRow& row)
{
    // atEnd after the last line end means a final CR LF produces no extra empty row.
    if (m_device.atEnd())
        return false;
    QByteArray line = m_device.readLine();
    // LF and then CR are chopped separately, so both CR LF and a bare LF end a line; a last line
    // without either is taken whole.
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    ++m_line;
    // An empty line splits into one empty field, not zero fields.
    row = splitRow(line);
    return true;
}

TextRow splitRow(const QByteArray& line)
{
    TextRow row;
    // QByteArray::split keeps empty fields, so "a\t\tb" gives three fields, the middle one empty
    // text rather than NULL.
    for (const QByteArray& field : line.split(kTab)) {
        // Only a field that is exactly one code-0 byte is NULL; a code 0 inside a longer field is
        // decoded as text.
        if (field.size() == 1 && field.at(0) == kNull)
            row.emplace_back(std::nullopt);
        else
            row.emplace_back(platform::cp1251::decode(field));
    }
    return row;
}

TableFileWriter::TableFileWriter(const QString& path)
    : m_path(path)
    , m_file(path)
{
    // QSaveFile opens a temporary file beside `path`; nothing appears under the final name until
    // commit.
    if (!m_file.open(QIODevice::WriteOnly))
        throw platform::FileError(
            QStringLiteral("Невозможно записать файл \"%1\": %2").arg(path, m_file.errorString()));
    // The RowWriter keeps a reference to m_file, so it is created only once the file is open.
    m_rows = std::make_unique<RowWriter>(m_file);
}

// Bytes still in the RowWriter buffer go with it, since RowWriter's destructor does not flush.
TableFileWriter::~TableFileWriter()
{
    // Not committed: QSaveFile drops its temporary file.
    m_rows.reset();
}

void TableFileWriter::commit()
{
    // Buffered rows must reach the temporary file before QSaveFile renames it, otherwise the tail
    // of the data would be missing.
    m_rows->flush();
    if (!m_file.commit())
        throw platform::FileError(
            QStringLiteral("Невозможно записать файл \"%1\": %2").arg(m_path, m_file.errorString()));
}

std::int64_t writeTableFile(fb::Statement& statement, const QString& path, const Progress& progress)
{
    // If writeResult throws, commit is skipped and the destructor discards the temporary file, so
    // no partial file appears at `path`.
    TableFileWriter file(path);
    const std::int64_t rows = file.rows().writeResult(statement, progress);
    file.commit();
    return rows;
}

// --- binding --------------------------------------------------------------

std::vector<fb::ColumnType> columnTypes(const fb::Statement& statement)
{
    std::vector<fb::ColumnType> types;
    for (int i = 0; i < statement.columnCount(); ++i)
        types.push_back(statement.columnType(i));
    return types;
}

void bindField(fb::Statement& st, int index, const std::optional<QString>& field, fb::ColumnType type)
{
    // NULL binds NULL for every column type, before any parsing.
    if (!field) {
        st.setNull(index);
        return;
    }
    const QString& text = *field;
    switch (type) {
    case fb::ColumnType::SmallInt:
    case fb::ColumnType::Integer:
    case fb::ColumnType::BigInt: st.setInt64(index, required(parseInteger(text), text, "целым числом")); return;
    case fb::ColumnType::Numeric: {
        // The text is parsed only to reject non-numbers with ParseError. The value bound is the
        // text itself with "," turned into ".": "1,25" binds "1.25".
        const double value = required(parseNumber(text), text, "числом");
        // Sent as text so that the server keeps every decimal of a wide NUMERIC.
        QString normal = text.trimmed();
        normal.replace(u',', u'.');
        // A text with an exponent such as "1e5" is bound as the parsed double instead of as a
        // string.
        if (normal.contains(u'e', Qt::CaseInsensitive))
            st.setDouble(index, value);
        else
            st.setString(index, normal);
        return;
    }
    case fb::ColumnType::Float:
    case fb::ColumnType::Double: st.setDouble(index, required(parseNumber(text), text, "числом")); return;
    // A DATE column accepts any date-time text and keeps only its date, so "01.03.2024 10:00"
    // binds 01.03.2024.
    case fb::ColumnType::Date: st.setDate(index, required(parseDateTime(text), text, "датой").date()); return;
    case fb::ColumnType::Time: st.setTime(index, required(parseTime(text), text, "временем")); return;
    case fb::ColumnType::Timestamp:
        st.setTimestamp(index, required(parseDateTime(text), text, "датой и временем"));
        return;
    case fb::ColumnType::Boolean: {
        const QString t = text.trimmed().toLower();
        // After trimming and lowering case, "-1" counts as true alongside "1" and "true"; any
        // other text is a ParseError.
        if (t == u"1" || t == u"-1" || t == u"true")
            st.setValue(index, true);
        else if (t == u"0" || t == u"false")
            st.setValue(index, false);
        else
            cannotConvert(text, "логическим значением");
        return;
    }
    // Blob fields are encoded back to code-page-1251 bytes, the reverse of columnText's decoding.
    case fb::ColumnType::Blob: st.setBlob(index, platform::cp1251::encode(text)); return;
    case fb::ColumnType::Char:
    case fb::ColumnType::VarChar:
    case fb::ColumnType::TextBlob:
    case fb::ColumnType::Other: break;
    }
    // Text columns and other types bind the field unchanged.
    st.setString(index, text);
}

void bindRow(fb::Statement& statement, const TextRow& row, const std::vector<fb::ColumnType>& types)
{
    // The field count must match exactly; a short or long row is refused before any parameter is
    // bound.
    if (row.size() != types.size())
        throw ParseError(QStringLiteral("В строке %1 полей вместо %2").arg(row.size()).arg(types.size()));
    for (std::size_t i = 0; i < row.size(); ++i)
        bindField(statement, int(i), row[i], types[i]);
}

} // namespace db::transfer
