#pragma once

#include "fb/NamedParameters.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Firebird {
class IStatement;
}

namespace fb {

class Attachment;
class Transaction;

namespace detail {
struct StatementState;
}

/// How a statement text is read before it goes to the server.
enum class Syntax {
    /// `:name` parameters become `?` (see parseNamedParameters).
    Named,
    /// The text goes to the server untouched: PSQL bodies with `:variable`
    /// references, DDL. Only `?` parameters, if any, can be bound.
    Verbatim,
};

/// The kind of a result column (or parameter), as the server describes it.
enum class ColumnType {
    SmallInt,
    Integer,
    BigInt,
    Float,
    Double,
    /// Scaled NUMERIC/DECIMAL stored as a 16, 32 or 64-bit integer.
    Numeric,
    Char,
    VarChar,
    Date,
    Time,
    Timestamp,
    /// Binary blob (sub-type other than 1).
    Blob,
    /// Text blob (sub-type 1), read as text in WIN1251.
    TextBlob,
    Boolean,
    Other,
};

/// One row of a result: a QVariant per column, an invalid (null) QVariant for
/// NULL. Integers come as qint64 (or double for scaled NUMERIC), floating
/// point as double, texts and text blobs as QString, dates as QDate, times as
/// QTime, timestamps as QDateTime, binary blobs as QByteArray, booleans as bool.
using Row = QVariantList;

/// A prepared statement bound to one transaction.
///
/// Prepared once in the constructor; then bind, `execute()`, `fetch()` rows,
/// and execute again with other values as often as needed. The statement
/// runs in the transaction given at construction and follows it across
/// commits and restarts; executing while that transaction is inactive throws
/// fb::Error ("transaction is not active").
///
/// Parameters are bound by name (`:name` in the text; case-insensitive; a
/// name used several times is bound at every place at once) or by index.
/// The index counts distinct parameters in the order of their first
/// appearance, so "insert into T values (:a, :b, :a)" has two: 0 is `a`,
/// 1 is `b`. Values keep their binding between executions. A parameter never
/// bound is NULL. A std::nullopt value binds NULL.
///
/// Values travel with their own type and the server converts them to the
/// parameter's type, as it would a literal: setString("12") fits an integer
/// parameter, setDouble(1.235) a NUMERIC(15,2) (rounded by the server), and a
/// string longer than its column fails with the server's truncation error.
///
/// Strings and blobs: every QString is converted to 1251 by our codec both
/// ways (never the machine's locale); characters without a place in 1251
/// become '?'.
///
/// Results: after `execute()` of a SELECT (or a selectable procedure) the
/// cursor is open before the first row; `fetch()` moves to the next row and
/// returns false after the last one (and closes the cursor). After
/// `execute()` of EXECUTE PROCEDURE or of INSERT/UPDATE ... RETURNING, the
/// output row is current at once, and `fetch()` returns true once more for
/// it (so a loop over `fetch()` sees it) and then false. Getters read the
/// current row; they throw fb::Error when there is none.
///
/// Move-only; the destructor frees the server statement and ignores failures.
class Statement {
public:
    /// Prepares `sql` on the attachment of `transaction` (which may be
    /// inactive at this point). Throws fb::Error with the server's message on
    /// a syntax error or an unknown table or column.
    Statement(Transaction& transaction, const QString& sql, Syntax syntax = Syntax::Named);

    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    /// The text as written by the caller.
    const QString& sql() const;

    // --- parameters -----------------------------------------------------

    /// Number of distinct parameters.
    int parameterCount() const;
    /// Name of parameter `index` (empty for a plain `?`).
    QString parameterName(int index) const;
    /// Index of a parameter name (case-insensitive), or -1.
    int parameterIndex(const QString& name) const;

    /// Binding. Each throws fb::Error for an unknown name or an index out of
    /// range.
    void setNull(int index);
    void setNull(const QString& name);
    void setInt32(int index, std::optional<std::int32_t> value);
    void setInt32(const QString& name, std::optional<std::int32_t> value);
    void setInt64(int index, std::optional<std::int64_t> value);
    void setInt64(const QString& name, std::optional<std::int64_t> value);
    void setDouble(int index, std::optional<double> value);
    void setDouble(const QString& name, std::optional<double> value);
    /// A null QString binds NULL; an empty one binds ''.
    void setString(int index, const QString& value);
    void setString(const QString& name, const QString& value);
    /// An invalid QDate binds NULL.
    void setDate(int index, const QDate& value);
    void setDate(const QString& name, const QDate& value);
    /// An invalid QTime binds NULL. Precision: 1/10 ms.
    void setTime(int index, const QTime& value);
    void setTime(const QString& name, const QTime& value);
    /// An invalid QDateTime binds NULL. The date and time are taken as they
    /// read (wall clock, no time-zone conversion).
    void setTimestamp(int index, const QDateTime& value);
    void setTimestamp(const QString& name, const QDateTime& value);
    /// Bytes for a blob parameter (written as a new blob at execute) or for a
    /// CHAR/VARCHAR parameter (sent as they are). A null QByteArray binds NULL.
    void setBlob(int index, const QByteArray& value);
    void setBlob(const QString& name, const QByteArray& value);
    /// Binds a value of any of the kinds above (an invalid or null QVariant
    /// binds NULL; a bool binds a BOOLEAN, or 1/0 for a numeric parameter).
    void setValue(int index, const QVariant& value);
    void setValue(const QString& name, const QVariant& value);
    /// Makes every parameter NULL again.
    void clearParameters();

    // --- running --------------------------------------------------------

    /// Runs the statement with the bound values (closing a cursor still open
    /// from the last run). Throws fb::Error with the server's message.
    void execute();

    /// Moves to the next row; false when there is none. Throws fb::Error.
    bool fetch();

    /// Closes an open cursor; does nothing when none is open.
    void close();

    /// True while a row is current.
    bool hasRow() const;

    /// True for SELECT and selectable procedures (statements with a cursor).
    bool isSelect() const;

    /// Rows inserted, updated or deleted by the last execute.
    std::int64_t affectedRows() const;

    /// Executes and fetches every row (for tests and small look-ups).
    std::vector<Row> fetchAll();

    // --- result columns -------------------------------------------------

    int columnCount() const;
    /// The column's alias (or its name when it has none) as the server
    /// reports it: upper case unless quoted.
    QString columnName(int index) const;
    QStringList columnNames() const;
    ColumnType columnType(int index) const;
    /// Index of a column alias (case-insensitive), or -1.
    int columnIndex(const QString& name) const;

    /// Getters for the current row. Each returns std::nullopt for NULL and
    /// throws fb::Error for an unknown column, when no row is current, or when
    /// the value cannot be converted (text that is not a number, a blob
    /// asked for as a date, an out-of-range number for getInt32).
    bool isNull(int index) const;
    bool isNull(const QString& name) const;
    /// Any integer or scaled NUMERIC (rounded to the nearest whole number),
    /// any floating-point type (rounded), or text holding a whole number.
    std::optional<std::int32_t> getInt32(int index) const;
    std::optional<std::int32_t> getInt32(const QString& name) const;
    std::optional<std::int64_t> getInt64(int index) const;
    std::optional<std::int64_t> getInt64(const QString& name) const;
    /// Any numeric type, scaled NUMERIC included, or text holding a number.
    std::optional<double> getDouble(int index) const;
    std::optional<double> getDouble(const QString& name) const;
    /// CHAR (trailing blanks removed, as the reading components always did:
    /// a CHAR(10) 'ABC' reads "ABC"; read the bytes with getBlob to keep the
    /// padding), VARCHAR (as stored), text blobs, numbers (scaled NUMERIC with
    /// its decimals, "12.50"; "." as the separator), dates ("yyyy-MM-dd"),
    /// times and timestamps in ISO form. Decoded from 1251.
    std::optional<QString> getString(int index) const;
    std::optional<QString> getString(const QString& name) const;
    /// DATE or the date of a TIMESTAMP.
    std::optional<QDate> getDate(int index) const;
    std::optional<QDate> getDate(const QString& name) const;
    /// TIME or the time of a TIMESTAMP.
    std::optional<QTime> getTime(int index) const;
    std::optional<QTime> getTime(const QString& name) const;
    /// TIMESTAMP (or a DATE at midnight) as a local wall-clock QDateTime.
    std::optional<QDateTime> getDateTime(int index) const;
    std::optional<QDateTime> getDateTime(const QString& name) const;
    /// A blob's bytes (read whole, text blobs undecoded), or the raw bytes of
    /// a CHAR (padding included) or VARCHAR.
    std::optional<QByteArray> getBlob(int index) const;
    std::optional<QByteArray> getBlob(const QString& name) const;
    /// BOOLEAN, or any integer (non-zero is true).
    std::optional<bool> getBool(int index) const;
    std::optional<bool> getBool(const QString& name) const;
    /// The value in the form described for Row.
    QVariant value(int index) const;
    QVariant value(const QString& name) const;
    /// The current row as a Row.
    Row row() const;

    /// The client library's interface.
    Firebird::IStatement* handle() const;

private:
    std::unique_ptr<detail::StatementState> m_d;
};

} // namespace fb
