#include "platform/IniFile.h"

#include "platform/Cp1251.h"
#include "platform/Format.h"
#include "platform/TextFile.h"

#include <QFile>
#include <QFileInfo>

#include <optional>
#include <vector>

namespace platform {
namespace {

// One physical line: its bytes and the line end that followed it ("\r\n",
// "\n", "\r", or nothing on a last line without one). Lines are kept as
// bytes so that whatever a write does not touch goes back unchanged.
struct Line {
    QByteArray content;
    QByteArray eol;
};

struct Document {
    std::vector<Line> lines;

    /// `ok` (when given) is false when the file exists but could not be read.
    static Document load(const QString& path, bool* ok = nullptr)
    {
        Document doc;
        if (ok)
            *ok = true;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (ok)
                *ok = !file.exists();
            return doc;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            if (ok)
                *ok = false;
            return doc;
        }
        qsizetype start = 0;
        const qsizetype n = bytes.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char c = bytes.at(i);
            if (c != '\r' && c != '\n')
                continue;
            qsizetype eolLength = (c == '\r' && i + 1 < n && bytes.at(i + 1) == '\n') ? 2 : 1;
            doc.lines.push_back({bytes.mid(start, i - start), bytes.mid(i, eolLength)});
            i += eolLength - 1;
            start = i + 1;
        }
        if (start < n)
            doc.lines.push_back({bytes.mid(start), {}});
        return doc;
    }

    QByteArray bytes() const
    {
        QByteArray out;
        for (const Line& line : lines)
            out += line.content + line.eol;
        return out;
    }

    int size() const { return int(lines.size()); }

    // The section name of a header line "[name]"; nothing when not a header.
    std::optional<QString> header(int i) const
    {
        const QString text = cp1251::decode(lines[i].content).trimmed();
        if (!text.startsWith(u'['))
            return std::nullopt;
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        return text.mid(1, close - 1).trimmed();
    }

    // The key of a "key=value" line; empty for anything else.
    QString key(int i) const
    {
        const QByteArray& content = lines[i].content;
        const qsizetype eq = content.indexOf('=');
        if (eq <= 0)
            return {};
        const QString name = cp1251::decode(content.left(eq)).trimmed();
        if (name.startsWith(u';'))
            return {};
        return name;
    }

    QString value(int i) const
    {
        const QByteArray& content = lines[i].content;
        return cp1251::decode(content.mid(content.indexOf('=') + 1)).trimmed();
    }

    // [first line after the header, end) of the first section so named;
    // first = -1 when there is none.
    std::pair<int, int> section(const QString& name) const
    {
        for (int i = 0; i < size(); ++i) {
            const auto h = header(i);
            if (!h || h->compare(name, Qt::CaseInsensitive) != 0)
                continue;
            int end = i + 1;
            while (end < size() && !header(end))
                ++end;
            return {i + 1, end};
        }
        return {-1, -1};
    }

    int find(const QString& sectionName, const QString& keyName) const
    {
        const auto [first, end] = section(sectionName);
        for (int i = first; i >= 0 && i < end; ++i) {
            const QString k = key(i);
            if (!k.isEmpty() && k.compare(keyName, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    // Inserts a line before `pos`. A line that so stops being the last gets
    // a line end; the new line then takes over the old last line's ending,
    // so a file without a final line end keeps that shape.
    void insert(int pos, const QByteArray& content)
    {
        QByteArray eol = "\r\n";
        if (pos > 0 && pos == size() && lines[pos - 1].eol.isEmpty()) {
            lines[pos - 1].eol = "\r\n";
            eol.clear();
        }
        lines.insert(lines.begin() + pos, Line{content, eol});
    }
};

// The document a write starts from. A file that exists but cannot be read
// is never written: its other keys would be lost to a file of one key.
Document loadForWrite(const QString& path)
{
    bool ok = true;
    Document doc = Document::load(path, &ok);
    if (!ok)
        throw FileError(QStringLiteral("Невозможно прочитать файл \"%1\": настройка не записана").arg(path));
    return doc;
}

QByteArray oneLine(const QString& text)
{
    QString flat = text;
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    return cp1251::encode(flat);
}

} // namespace

IniFile::IniFile(QString path, bool ownerOnly)
    : m_path(std::move(path))
    , m_ownerOnly(ownerOnly)
{
}

bool IniFile::exists() const
{
    return QFileInfo::exists(m_path);
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const Document doc = Document::load(m_path);
    const int i = doc.find(section, key);
    return i < 0 ? def : doc.value(i);
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    const QString text = readString(section, key);
    if (text == u"1")
        return true;
    if (text == u"0")
        return false;
    return def;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    return fmt::parseInt(readString(section, key)).value_or(def);
}

QDate IniFile::readDate(const QString& section, const QString& key, const QDate& def) const
{
    return fmt::parseDate(readString(section, key)).value_or(def);
}

bool IniFile::sectionExists(const QString& section) const
{
    return Document::load(m_path).section(section).first >= 0;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    return Document::load(m_path).find(section, key) >= 0;
}

QStringList IniFile::sections() const
{
    const Document doc = Document::load(m_path);
    QStringList names;
    for (int i = 0; i < doc.size(); ++i) {
        const auto h = doc.header(i);
        if (h && !names.contains(*h, Qt::CaseInsensitive))
            names << *h;
    }
    return names;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList names;
    for (const auto& [key, value] : values(section))
        names << key;
    return names;
}

QList<QPair<QString, QString>> IniFile::values(const QString& section) const
{
    const Document doc = Document::load(m_path);
    const auto [first, end] = doc.section(section);
    QList<QPair<QString, QString>> result;
    for (int i = first; i >= 0 && i < end; ++i) {
        const QString key = doc.key(i);
        if (!key.isEmpty())
            result.append({key, doc.value(i)});
    }
    return result;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    Document doc = loadForWrite(m_path);
    const QByteArray encodedValue = oneLine(value);
    if (const int i = doc.find(section, key); i >= 0) {
        // Keep the key as it is spelled (and spaced) in the file.
        QByteArray& content = doc.lines[i].content;
        content = content.left(content.indexOf('=') + 1) + encodedValue;
    } else if (auto [first, end] = doc.section(section); first >= 0) {
        int pos = first;
        for (int j = first; j < end; ++j)
            if (!doc.lines[j].content.trimmed().isEmpty())
                pos = j + 1;
        doc.insert(pos, oneLine(key) + '=' + encodedValue);
    } else {
        doc.insert(doc.size(), '[' + oneLine(section) + ']');
        doc.insert(doc.size(), oneLine(key) + '=' + encodedValue);
    }
    textfile::writeBytes(m_path, doc.bytes(), {.atomic = true, .ownerOnly = m_ownerOnly});
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeDate(const QString& section, const QString& key, const QDate& value)
{
    writeString(section, key, fmt::date(value));
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    Document doc = loadForWrite(m_path);
    const int i = doc.find(section, key);
    if (i < 0)
        return;
    const bool wasLast = i == doc.size() - 1;
    const QByteArray eol = doc.lines[i].eol;
    doc.lines.erase(doc.lines.begin() + i);
    if (wasLast && i > 0 && eol.isEmpty())
        doc.lines[i - 1].eol.clear();
    textfile::writeBytes(m_path, doc.bytes(), {.atomic = true, .ownerOnly = m_ownerOnly});
}

} // namespace platform
