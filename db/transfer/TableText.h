#pragma once

#include "fb/Statement.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSaveFile>
#include <QString>
#include <QTime>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

namespace db::transfer {

/// The table-text format shared by every transfer file of the installation
/// (settings ".raw" files, the values file, the channel ".exp" files):
///
///   - one row per line, lines ended by CR LF, no header line;
///   - columns separated by TAB, in the order of the query;
///   - NULL is a field made of the single character of code 0;
///   - TAB, CR, LF (and code 0, so that a text never reads back as NULL)
///     are removed from values on writing;
///   - code page 1251;
///   - numbers in their shortest text that reads back to the same value,
///     decimal ",", exponent only where it is shorter ("1e+20");
///   - dates "dd.MM.yyyy", timestamps "dd.MM.yyyy hh:mm:ss" with ".zzz" added
///     only when the value has milliseconds, times "hh:mm:ss" likewise;
///   - on reading, "." and "," are both decimal separators, and a timestamp
///     written as a date alone (files of the old workstation wrote midnight
///     that way) is midnight of that date.

/// One row as read: a field per column, std::nullopt for NULL.
using TextRow = std::vector<std::optional<QString>>;

/// Called with the running row count every `kProgressStep` rows, so that
/// the wait window stays alive during long loads.
using Progress = std::function<void(std::int64_t rows)>;
inline constexpr std::int64_t kProgressStep = 5000;

/// A field that does not convert to its column's type; the message names
/// the text and the expected kind.
class ParseError : public platform::Error {
public:
    using Error::Error;
};

// --- value texts ----------------------------------------------------------

/// The text of the NULL field: one character of code 0.
QString nullField();

/// `text` without TAB, CR, LF and code-0 characters.
QString cleanText(const QString& text);

/// Shortest text that reads back to the same double, decimal ",".
QString numberText(double value);
/// The same for a single-precision value (so 0.1f writes "0,1").
QString numberText(float value);
/// "dd.MM.yyyy".
QString dateText(const QDate& date);
/// "hh:mm:ss", or "hh:mm:ss.zzz" when the time has milliseconds.
QString timeText(const QTime& time);
/// "dd.MM.yyyy hh:mm:ss", or with ".zzz" when the time has milliseconds.
QString dateTimeText(const QDateTime& dateTime);
QString dateTimeText(const QDate& date, const QTime& time);

/// The field text of a value as fb::Row holds it; std::nullopt for NULL.
std::optional<QString> valueText(const QVariant& value);

/// The field text of one column of the statement's current row, by its
/// type; scaled NUMERIC keeps its exact decimals ("12,5" for 12.5000).
std::optional<QString> columnText(const fb::Statement& statement, int column);

/// A number with "," or "." as decimal separator, optional sign, optional
/// exponent, blanks around it allowed.
std::optional<double> parseNumber(const QString& text);
/// A whole number with optional sign, blanks around it allowed.
std::optional<std::int64_t> parseInteger(const QString& text);
/// "d.M.yyyy" with one- or two-digit day and month.
std::optional<QDate> parseDate(const QString& text);
/// "h:mm", "h:mm:ss" or "h:mm:ss.zzz" (up to four fraction digits, "." or ",").
std::optional<QTime> parseTime(const QString& text);
/// A date, optionally followed by a blank (or "T") and a time; a date alone
/// is midnight. Also accepts "yyyy-MM-dd" in place of the date.
std::optional<QDateTime> parseDateTime(const QString& text);

// --- rows -----------------------------------------------------------------

/// Writes rows to a device (an open file). Buffers internally; `flush()`
/// (or the destructor of TableFileWriter through commit) hands the bytes over.
/// Throws platform::FileError when the device refuses bytes.
class RowWriter {
public:
    explicit RowWriter(QIODevice& device);
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    /// Fields as texts (cleaned here), std::nullopt for NULL.
    void writeRow(const TextRow& fields);
    /// Values as fb::Row holds them.
    void writeValues(const fb::Row& values);
    /// The current row of the statement, column by column.
    void writeCurrentRow(const fb::Statement& statement);
    /// Executes the statement with the values bound by the caller and writes
    /// every row of its result. `progress` is called every kProgressStep rows
    /// of this writer's running count. Returns the rows this call wrote.
    std::int64_t writeResult(fb::Statement& statement, const Progress& progress = {});

    /// Rows written so far.
    std::int64_t rowCount() const { return m_rows; }

    /// Hands the buffered bytes to the device. Throws platform::FileError.
    void flush();

private:
    void endRow();
    QIODevice& m_device;
    QByteArray m_buffer;
    std::int64_t m_rows = 0;
};

/// Reads rows from a device. A final line end makes no extra row; an empty
/// line is a row with one empty field.
class RowReader {
public:
    explicit RowReader(QIODevice& device);

    /// The next row into `row`; false at the end of the data.
    bool next(TextRow& row);

    /// The line number (from 1) of the row last read.
    std::int64_t lineNumber() const { return m_line; }

private:
    QIODevice& m_device;
    std::int64_t m_line = 0;
};

/// Splits one line (already without its line end) into fields.
TextRow splitRow(const QByteArray& line);

/// A table file written under a temporary name beside `path` and put in
/// place by `commit()`: a failed or abandoned export never leaves half a
/// file under the final name. The folder must exist.
class TableFileWriter {
public:
    /// Throws platform::FileError when the file cannot be created.
    explicit TableFileWriter(const QString& path);
    ~TableFileWriter();
    TableFileWriter(const TableFileWriter&) = delete;
    TableFileWriter& operator=(const TableFileWriter&) = delete;

    RowWriter& rows() { return *m_rows; }
    const QString& path() const { return m_path; }

    /// Flushes and renames the file to its final name. Throws platform::FileError.
    void commit();

private:
    QString m_path;
    QSaveFile m_file;
    std::unique_ptr<RowWriter> m_rows;
};

/// Executes the statement and writes its rows to the file at `path`
/// (atomically, see TableFileWriter). Returns the number of rows.
std::int64_t writeTableFile(fb::Statement& statement, const QString& path,
                            const Progress& progress = {});

// --- binding --------------------------------------------------------------

/// The types of the statement's result columns: prepare "select * from T"
/// (or the query that wrote a file) to learn how to bind the file's fields
/// to an insert into the same columns.
std::vector<fb::ColumnType> columnTypes(const fb::Statement& statement);

/// Binds one field as parameter `index`, converted to `type` the way the
/// text was written (numbers with "," or ".", dates "dd.MM.yyyy ..."). NULL
/// binds NULL. Throws ParseError when the text does not convert.
void bindField(fb::Statement& statement, int index, const std::optional<QString>& field,
               fb::ColumnType type);

/// Binds the fields of a row as parameters 0, 1, ... by the given types.
/// Throws ParseError when the row has another number of fields than the
/// types or a field does not convert.
void bindRow(fb::Statement& statement, const TextRow& row, const std::vector<fb::ColumnType>& types);

} // namespace db::transfer
