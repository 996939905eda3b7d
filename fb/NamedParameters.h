#pragma once

#include <QString>
#include <QStringList>

namespace fb {

/// A statement text with its `:name` parameters replaced by `?`.
struct ParsedSql {
    /// The text as the server gets it.
    QString sql;
    /// One entry per `?` of `sql`, in order: the parameter's name as written
    /// (without the colon), or an empty string for a `?` that was already in
    /// the text.
    QStringList markers;
};

/// Replaces every `:name` parameter (a colon followed by a letter or "_" and
/// then letters, digits, "_" or "$") by `?` and records the names.
///
/// Left as they are: string literals ('it''s :x', q'{...}'), comments
/// (-- to the end of the line, /* ... */), quoted identifiers ("A:B"), and a
/// `::` or a colon not followed by a name. A name may appear more than once.
///
/// Not meant for PSQL bodies (CREATE PROCEDURE, CREATE TRIGGER, EXECUTE BLOCK),
/// whose `:variable` references belong to the server: prepare those with
/// Syntax::Verbatim.
ParsedSql parseNamedParameters(const QString& sql);

} // namespace fb
