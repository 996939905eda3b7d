#pragma once

#include <QString>

#include <vector>

namespace fb {

class Attachment;

/// One statement of a script in the server's script dialect.
struct ScriptStatement {
    /// The statement without its terminator, comments inside kept as written.
    QString text;
    /// 1-based number among the script's statements (SET TERM and the other
    /// script commands count too, so the numbers match the file).
    int number = 0;
    /// 1-based line of the script where the statement starts (leading
    /// comments and blank lines skipped).
    int line = 0;
};

/// Splits a script in the isql form into statements.
///
/// Understood: the terminator ";" and `SET TERM <new> <old>` (so that
/// procedure and trigger bodies between "SET TERM ^ ;" and "SET TERM ; ^"
/// stay whole), comments (-- and /* */), string literals ('it''s', q'{..}')
/// and quoted identifiers, in which a terminator is plain text. The returned
/// list still holds the script commands (SET TERM, COMMIT, ...): runScript
/// decides about them. Text after the last terminator that is not only
/// blanks and comments becomes a last statement.
std::vector<ScriptStatement> splitScript(const QString& script);

/// Runs a script in the isql form on `attachment`, as isql would with
/// automatic DDL commit, and stops at the first failure.
///
/// - DDL (CREATE/ALTER/DROP ..., procedure and trigger bodies verbatim) runs
///   in a transaction of its own and is committed at once.
/// - Other statements (INSERT, UPDATE, EXECUTE PROCEDURE, ...) run in one
///   write transaction, committed by `COMMIT;` and at the end of the script;
///   `ROLLBACK;` rolls it back.
/// - Ignored: SET TERM (read by the splitter), SET SQL DIALECT, SET NAMES,
///   SET AUTODDL, SET ECHO, SET BAIL, SET LIST, SET STATS, SET COUNT,
///   SET HEADING, SET PLAN, SET WARNINGS. Not supported (fb::Error):
///   CREATE DATABASE, CONNECT, INPUT, SET TRANSACTION, SHOW, QUIT, EXIT.
///
/// On failure the uncommitted work is rolled back and fb::Error is thrown
/// with the server's codes and a message that starts with
/// "Statement N (line L): <first line of the statement>" followed by a line
/// break and the server's message. DDL committed before the failure stays.
///
/// Returns the number of statements sent to the server.
int runScript(Attachment& attachment, const QString& script);

} // namespace fb
