/*
 * Reads the first worksheet of an .xlsx workbook, which is a zip file, into rows of cell text.
 * minizip pulls three members: the sheet XML, the shared-string table and the styles. The shared
 * strings resolve cells that hold a string index. The styles yield the set of cell-style indices
 * whose number format is a date, so numeric cells in those styles come out as date text. The sheet
 * XML is then streamed once: rows missing from the file become empty rows, and columns skipped
 * inside a row become empty strings, so each list position matches the cell's column. Failures set
 * `error` and answer nullopt.
 */
#include "registry/zuv/SheetReader.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <minizip/unzip.h>

#include <cmath>
#include <memory>

namespace registry::zuv {
namespace {

/// One member of the zip file; nullopt when missing or unreadable. Members
/// above 64 MB are refused (a damaged or hostile file).
std::optional<QByteArray> member(unzFile zip, const char* name)
{
    // The 2 asks minizip for a case-insensitive name match; a missing member is reported as
    // nullopt rather than an error.
    if (unzLocateFile(zip, name, 2) != UNZ_OK)
        return std::nullopt;
    unz_file_info info{};
    // The size is checked before the buffer is allocated, so a member claiming a huge uncompressed
    // size never reaches resize.
    if (unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK
        || info.uncompressed_size > 64u * 1024 * 1024)
        return std::nullopt;
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return std::nullopt;
    QByteArray data;
    data.resize(qsizetype(info.uncompressed_size));
    // A zero-length member skips the read call and counts as a full read of 0 bytes.
    const int read = info.uncompressed_size ? unzReadCurrentFile(zip, data.data(), unsigned(data.size())) : 0;
    // Closing happens even after a short read, so the member is always closed. minizip reports a
    // CRC mismatch of a fully read member through this result.
    const bool crcOk = unzCloseCurrentFile(zip) == UNZ_OK;
    if (read != int(info.uncompressed_size) || !crcOk)
        return std::nullopt;
    return data;
}

// Builds the shared-string table, whose list index is the number stored in cells of type "s".
// Every <t> inside one <si> is joined, so rich-text runs become one string.
QStringList sharedStrings(const QByteArray& xml)
{
    QStringList list;
    QXmlStreamReader r(xml);
    QString current;
    bool inItem = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"si") {
            inItem = true;
            current.clear();
        } else if (r.isStartElement() && r.name() == u"t" && inItem) {
            current += r.readElementText();
        } else if (r.isStartElement() && r.name() == u"rPh") {
            // Skipping the whole element keeps the <t> elements inside it out of `current`.
            r.skipCurrentElement();  // phonetic hints are no part of the text
        } else if (r.isEndElement() && r.name() == u"si") {
            list << current;
            inItem = false;
        }
    }
    return list;
}

/// The cell styles (their index in cellXfs) whose number format is a date.
QSet<int> dateStyles(const QByteArray& xml)
{
    // Ids of the workbook's own number formats that look like dates. The schema places numFmts
    // before cellXfs, so this set is complete before any xf is tested.
    QSet<int> customDates;
    QSet<int> result;
    QXmlStreamReader r(xml);
    bool inXfs = false;
    int index = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"numFmt") {
            const QString code = r.attributes().value(QLatin1String("formatCode")).toString().toLower();
            QString plain;  // without quoted text and bracketed parts
            bool quoted = false, bracket = false;
            for (QChar c : code) {
                if (c == u'"')
                    quoted = !quoted;
                else if (c == u'[')
                    bracket = true;
                else if (c == u']')
                    bracket = false;
                else if (!quoted && !bracket)
                    plain += c;
            }
            // The code was lowered first, so "DD" counts too. For example, "[$-419]dd.mm.yyyy"
            // reduces to "dd.mm.yyyy" and is taken as a date. Any "mm", minutes included, also
            // counts.
            if (plain.contains(u'd') || plain.contains(u'y') || plain.contains(QLatin1String("mm")))
                customDates.insert(r.attributes().value(QLatin1String("numFmtId")).toInt());
        } else if (r.isStartElement() && r.name() == u"cellXfs") {
            inXfs = true;
        } else if (r.isEndElement() && r.name() == u"cellXfs") {
            inXfs = false;
        } else if (inXfs && r.isStartElement() && r.name() == u"xf") {
            const int id = r.attributes().value(QLatin1String("numFmtId")).toInt();
            // Ids 14–22 and 45–47 are the built-in date and time formats of the format, which
            // carry no numFmt entry.
            if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || customDates.contains(id))
                result.insert(index);
            ++index;
        }
    }
    return result;
}

/// "A1" → column 0.
int columnOf(const QString& reference)
{
    // Letters are read as base 26 with A=1 until the first character outside A–Z. For example,
    // "AB12" gives 1*26+2=28, which is column 27. A reference starting with a digit gives -1,
    // which readXlsx drops.
    int column = 0;
    for (QChar c : reference) {
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c.unicode() - u'A' + 1);
    }
    return column - 1;
}

QString numberText(double v)
{
    // Whole values below 1e15 fit qint64 exactly and print without a fraction (42.0 → "42"). Other
    // values get 15 significant digits (0.1 → "0.1").
    if (std::floor(v) == v && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

QString dateText(double serial)
{
    // Day 0 of the 1900 system is 30.12.1899 (the phantom 29.02.1900 included).
    const qint64 ms = std::llround(serial * 86400000.0);
    const QDateTime t = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(ms);
    if (t.time() == QTime(0, 0))
        return t.date().toString(QStringLiteral("dd.MM.yyyy"));
    return t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

} // namespace

std::optional<Sheet> readXlsx(const QString& path, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<Sheet> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QByteArray name = QFile::encodeName(path);
    // The deleter closes the zip on every return path, including each failure below.
    std::unique_ptr<void, int (*)(unzFile)> zip(unzOpen64(name.constData()), unzClose);
    if (!zip)
        return fail(QStringLiteral("Файл не является книгой Excel (xlsx): ") + path);
    // The first sheet of the workbook; the usual name is tried first.
    std::optional<QByteArray> sheet = member(zip.get(), "xl/worksheets/sheet1.xml");
    if (!sheet)
        return fail(QStringLiteral("В книге нет первого листа: ") + path);
    // A workbook without shared strings or styles parses them from empty data. String cells then
    // read empty, and no style counts as a date.
    const QStringList strings = sharedStrings(member(zip.get(), "xl/sharedStrings.xml").value_or(QByteArray()));
    const QSet<int> dates = dateStyles(member(zip.get(), "xl/styles.xml").value_or(QByteArray()));

    Sheet result;
    QXmlStreamReader r(*sheet);
    QStringList row;
    // The number of the last row placed in `result.rows`; row numbers in the file are 1-based.
    int rowNumber = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"row") {
            const int n = r.attributes().value(QLatin1String("r")).toInt();
            // A row without a positive "r" attribute is taken as the one after the previous row.
            const int number = n > 0 ? n : rowNumber + 1;
            // For example, if rows 1 and 4 are present, two empty rows stand in for rows 2 and 3.
            while (rowNumber + 1 < number) {  // rows left out of the file are empty
                result.rows.push_back({});
                ++rowNumber;
            }
            rowNumber = number;
            row.clear();
        } else if (r.isEndElement() && r.name() == u"row") {
            result.rows.push_back(row);
        } else if (r.isStartElement() && r.name() == u"c") {
            const auto a = r.attributes();
            // Without a reference, the cell goes right after the last filled position.
            const int column = a.hasAttribute(QLatin1String("r")) ? columnOf(a.value(QLatin1String("r")).toString()) : int(row.size());
            const QString type = a.value(QLatin1String("t")).toString();
            const int style = a.value(QLatin1String("s")).toInt();
            QString value;
            QString inlineText;
            // Reads up to the cell's end tag, keeping the <v> value and joining every <t> of an
            // inline string.
            while (!(r.isEndElement() && r.name() == u"c") && !r.atEnd()) {
                r.readNext();
                if (r.isStartElement() && r.name() == u"v")
                    value = r.readElementText();
                else if (r.isStartElement() && r.name() == u"t")
                    inlineText += r.readElementText();
            }
            QString text;
            if (type == u"s") {
                bool ok = false;
                const int i = value.toInt(&ok);
                // An index that does not parse or lies outside the table gives empty text.
                text = ok && i >= 0 && i < strings.size() ? strings[i] : QString();
            } else if (type == u"inlineStr") {
                text = inlineText;
            } else if (type == u"str" || type == u"e") {
                text = value;
            } else if (type == u"b") {
                // Booleans stay as their stored "0" or "1".
                text = value;
            } else if (!value.isEmpty()) {
                bool ok = false;
                const double v = value.toDouble(&ok);
                // A cell with no type is numeric. Its value is kept raw when it does not parse as
                // a number; otherwise it becomes date text when the cell's style is a date style.
                text = !ok ? value : dates.contains(style) ? dateText(v) : numberText(v);
            }
            // 16384 is the format's column limit; cells outside 0–16383 are dropped.
            if (column >= 0 && column < 16384) {
                while (row.size() < column)
                    row << QString();
                // A cell whose column was already filled, through out-of-order or repeated
                // references, overwrites the earlier text.
                if (row.size() == column)
                    row << text;
                else
                    row[column] = text;
            }
        }
    }
    // Broken XML fails the whole read, even when rows were already collected.
    if (r.hasError())
        return fail(QStringLiteral("Книга Excel повреждена: ") + r.errorString());
    return result;
}

} // namespace registry::zuv
