/*
 * Splits a script in the isql form into statements and runs them on an attachment. splitScript
 * walks the text once: it lets detail::skipLiteralOrComment jump over literals, comments and
 * quoted identifiers, cuts at the current terminator, and switches terminator whenever a finished
 * statement is a SET TERM. runScript classifies each piece by its leading words. Script-only
 * commands are skipped, COMMIT and ROLLBACK end the shared write transaction, and a few commands
 * throw. Every other statement is prepared and run, with DDL in a transaction of its own that is
 * committed at once. Any fb::Error rolls back the shared transaction and is rethrown with the
 * statement's number, line and first line in front.
 */
#include "fb/Script.h"

#include "fb/Attachment.h"
#include "fb/Internal.h"
#include "fb/Transaction.h"

#include <QRegularExpression>

#include <ibase.h>

#include <optional>

namespace fb {

namespace {

int lineAt(const QString& text, qsizetype pos)
{
    return static_cast<int>(QStringView(text).left(pos).count(QLatin1Char('\n'))) + 1;
}

// Position of the first code character at or after `pos`: blanks and
// comments skipped.
qsizetype skipBlanksAndComments(const QString& text, qsizetype pos)
{
    // A blank moves on by one character and a comment start jumps past the whole comment. Anything
    // else ends the loop, and at the end of the text the result is text.size().
    while (pos < text.size()) {
        if (text.at(pos).isSpace()) {
            ++pos;
            continue;
        }
        const bool comment = text.mid(pos, 2) == QLatin1String("--") || text.mid(pos, 2) == QLatin1String("/*");
        if (!comment)
            break;
        pos = detail::skipLiteralOrComment(text, pos);
    }
    return pos;
}

// The leading words of a statement, upper case, comments between them ignored.
QStringList leadingWords(const QString& text, int count)
{
    // A word ends at a blank or at the start of a comment, so "COMMIT--done" yields "COMMIT".
    // Quotes get no special handling. Fewer than `count` words come back when the text runs out,
    // which lets classify tell "COMMIT" (one word) from "COMMIT RETAIN" (two).
    QStringList words;
    qsizetype pos = 0;
    while (words.size() < count) {
        pos = skipBlanksAndComments(text, pos);
        qsizetype end = pos;
        while (end < text.size() && !text.at(end).isSpace() && text.mid(end, 2) != QLatin1String("--")
               && text.mid(end, 2) != QLatin1String("/*"))
            ++end;
        // An empty word only happens at the end of the text; without this break the loop would
        // never finish.
        if (end == pos)
            break;
        words.append(text.mid(pos, end - pos).toUpper());
        pos = end;
    }
    return words;
}

enum class Command { Sql, Ignored, Commit, Rollback, Unsupported };

// Looks at no more than three leading words; w.value() gives an empty string for a word that is
// not there, so short statements compare safely.
Command classify(const QString& text)
{
    const QStringList w = leadingWords(text, 3);
    const QString first = w.value(0);
    const QString second = w.value(1);
    if (first == QLatin1String("SET")) {
        static const QStringList scriptOnly = {
            QStringLiteral("TERM"),  QStringLiteral("SQL"),   QStringLiteral("NAMES"), QStringLiteral("AUTODDL"),
            QStringLiteral("ECHO"),  QStringLiteral("BAIL"),  QStringLiteral("LIST"),  QStringLiteral("STATS"),
            QStringLiteral("COUNT"), QStringLiteral("HEADING"), QStringLiteral("PLAN"), QStringLiteral("WARNINGS"),
            QStringLiteral("PLANONLY"), QStringLiteral("BLOBDISPLAY"), QStringLiteral("TIME"),
        };
        // "SET SQL DIALECT" only; SET STATISTICS INDEX and SET GENERATOR go to the server.
        if (second == QLatin1String("TRANSACTION"))
            return Command::Unsupported;
        // This test has to come before the scriptOnly lookup, which also lists "SQL": "SET SQL
        // DIALECT 3" is ignored, while "SET SQL" followed by anything else is sent to the server.
        if (second == QLatin1String("SQL"))
            return w.value(2) == QLatin1String("DIALECT") ? Command::Ignored : Command::Sql;
        return scriptOnly.contains(second) ? Command::Ignored : Command::Sql;
    }
    // Only a bare COMMIT/ROLLBACK or one followed by WORK counts; "COMMIT RETAIN" or "ROLLBACK
    // WORK RETAIN" has other words and falls through to Command::Sql.
    const bool justWork = w.size() == 1 || (w.size() == 2 && second == QLatin1String("WORK"));
    if (first == QLatin1String("COMMIT") && justWork)
        return Command::Commit;
    if (first == QLatin1String("ROLLBACK") && justWork)
        return Command::Rollback;
    if ((first == QLatin1String("CREATE") && (second == QLatin1String("DATABASE") || second == QLatin1String("SCHEMA")))
        || first == QLatin1String("CONNECT") || first == QLatin1String("INPUT")
        || first == QLatin1String("QUIT") || first == QLatin1String("EXIT") || first == QLatin1String("SHOW"))
        return Command::Unsupported;
    return Command::Sql;
}

// Runs one prepared statement in `tra`; a cursor is opened and closed, an
// output row read and dropped, as isql would print and move on.
void runPrepared(Firebird::IStatement* stmt, Firebird::ITransaction* tra)
{
    // One Status collects several calls and is checked after each group, so a failure in an
    // earlier call surfaces at the next check().
    detail::Status status;
    const unsigned type = stmt->getType(&status);
    Firebird::IMessageMetadata* out = stmt->getOutputMetadata(&status);
    status.check();
    detail::ReleaseOnExit<Firebird::IMessageMetadata> releaser{out};
    const unsigned outCount = out->getCount(&status);
    // Sized to the output message; used only when a non-select returns values (for example EXECUTE
    // PROCEDURE), whose row is written here and then dropped.
    std::vector<unsigned char> buffer(out->getMessageLength(&status));
    status.check();
    if (type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd) {
        // The cursor gets the output metadata but no row is fetched; it is closed at once, and
        // released instead if closing fails.
        Firebird::IResultSet* cursor = stmt->openCursor(&status, tra, nullptr, nullptr, out, 0);
        status.check();
        cursor->close(&status);
        if (status.failed()) {
            cursor->release();
            status.check();
        }
        return;
    }
    stmt->execute(&status, tra, nullptr, nullptr, outCount ? out : nullptr, outCount ? buffer.data() : nullptr);
    status.check();
}

} // namespace

std::vector<ScriptStatement> splitScript(const QString& script)
{
    // Matches the whole trimmed text of a finished statement. With ";" active, "SET TERM ^ ;" is
    // cut at ";" into "SET TERM ^", which captures "^". Later "SET TERM ; ^" is cut at "^" into
    // "SET TERM ;", which captures ";".
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    std::vector<ScriptStatement> statements;
    QString terminator = QStringLiteral(";");
    const qsizetype n = script.size();
    // The start skips leading blanks and comments so that `line` points at the statement's first
    // code character.
    qsizetype start = skipBlanksAndComments(script, 0);
    qsizetype pos = start;
    // Blank text, as between ";;", yields no statement and uses no number. The number is the count
    // of statements pushed so far, plus one.
    auto finish = [&](qsizetype end) {
        const QString text = script.mid(start, end - start).trimmed();
        if (!text.isEmpty()) {
            ScriptStatement s;
            s.text = text;
            s.number = static_cast<int>(statements.size()) + 1;
            s.line = lineAt(script, start);
            const QRegularExpressionMatch m = setTerm.match(text);
            if (m.hasMatch())
                terminator = m.captured(1);
            statements.push_back(s);
        }
    };
    while (pos < n) {
        // A terminator inside a literal, comment or quoted identifier is skipped over with it and
        // never ends a statement.
        const qsizetype skipped = detail::skipLiteralOrComment(script, pos);
        if (skipped != pos) {
            pos = skipped;
            continue;
        }
        // A terminator may be several characters long, such as "!!" after "SET TERM !! ;", so it
        // is matched as a prefix of the remaining text.
        if (QStringView(script).mid(pos).startsWith(terminator)) {
            const qsizetype next = pos + terminator.size(); // before SET TERM changes it
            finish(pos);
            // The next start also skips blanks and comments, so a comment between statements is
            // not part of either one.
            start = pos = skipBlanksAndComments(script, next);
            continue;
        }
        ++pos;
    }
    // Code after the last terminator becomes a final statement; finish drops it if trimming leaves
    // nothing.
    if (start < n)
        finish(n);
    return statements;
}

// Statements run in order. `work` is started through ensureStarted before each statement sent to
// the server, so a statement after a COMMIT or ROLLBACK opens it again.
int runScript(Attachment& attachment, const QString& script)
{
    const std::vector<ScriptStatement> statements = splitScript(script);
    Transaction work(attachment, TransactionOptions::write(), false);
    // Counts only statements that were prepared; ignored lines and COMMIT/ROLLBACK are not
    // counted.
    int sent = 0;
    for (const ScriptStatement& s : statements) {
        try {
            switch (classify(s.text)) {
            case Command::Ignored:
                continue;
            case Command::Commit:
                if (work.isActive())
                    work.commit();
                continue;
            case Command::Rollback:
                if (work.isActive())
                    work.rollback();
                continue;
            case Command::Unsupported:
                // Thrown inside the try block, so it rolls back `work` and gets the same
                // "Statement N (line L)" prefix as a server error.
                throw Error(QStringLiteral("Not supported in a script run by the program"));
            case Command::Sql:
                break;
            }

            // Even DDL starts `work`, because the statement is prepared in work's transaction and
            // only run in its own.
            work.ensureStarted();
            Firebird::IAttachment* att = attachment.state()->checked();
            detail::Status status;
            const QByteArray text = detail::sqlBytes(s.text);
            Firebird::IStatement* stmt = att->prepare(&status, work.handle(), static_cast<unsigned>(text.size()),
                                                      text.constData(), SQL_DIALECT_V6, 0);
            status.check();
            // Frees the prepared statement on every way out of the block, including a throw from
            // runPrepared, and falls back to release() when free() fails.
            struct Freer {
                Firebird::IStatement* s;
                ~Freer()
                {
                    detail::Status st;
                    s->free(&st);
                    if (st.failed())
                        s->release();
                }
            } freer{stmt};
            const unsigned type = stmt->getType(&status);
            status.check();
            ++sent;
            if (type == isc_info_sql_stmt_ddl) {
                // Automatic DDL commit: each definition in a transaction of its
                // own, so that later statements see it.
                Transaction ddl(attachment, TransactionOptions::write());
                runPrepared(stmt, ddl.handle());
                ddl.commit();
            } else {
                runPrepared(stmt, work.handle());
            }
        } catch (const Error& e) {
            // Only the shared transaction is rolled back; DDL already committed in its own
            // transaction stays.
            work.rollbackQuietly();
            throw e.withPrefix(QStringLiteral("Statement %1 (line %2): %3")
                                   .arg(s.number)
                                   .arg(s.line)
                                   .arg(detail::firstLine(s.text)));
        }
    }
    // Whatever remains uncommitted at the end of the script is committed here.
    if (work.isActive())
        work.commit();
    return sent;
}

} // namespace fb
