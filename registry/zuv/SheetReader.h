#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

/// Registration files in spreadsheet form: the first sheet of an Office Open
/// XML workbook (".xlsx"), row by row, each cell as text. Dates (cells in a
/// date format) read as "dd.MM.yyyy", with ", hh:mm" dropped only when the
/// time is midnight ("dd.MM.yyyy hh:mm:ss" otherwise); numbers as the
/// shortest text that reads back to them.
namespace registry::zuv {

struct Sheet {
    std::vector<QStringList> rows;  ///< empty rows between filled ones included
};

/// Reads the first sheet; nullopt with `error` set when the file is not a
/// readable workbook.
std::optional<Sheet> readXlsx(const QString& path, QString* error = nullptr);

} // namespace registry::zuv
