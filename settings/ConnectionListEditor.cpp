/*
 * Keeps the connection window's list in memory and mirrors each edit into the settings file. The
 * constructor loads the default connection and the numbered entries with unscrambled passwords.
 * add, change and remove each write through a fresh TConfigReader on the same file, and close
 * stores the selected number as DefaultConnection. m_selected and m_nextNumber are shared by every
 * operation; check() refuses bad input before anything is written.
 */
#include "settings/ConnectionListEditor.h"

#include "settings/CryptoClass.h"

namespace settings {
namespace {

bool needsGeneratedName(const QString& name)
{
    return name.isEmpty() || name == u"Default" || name == u"?";
}

QString generatedName(const ConnectionFields& fields)
{
    return u'[' + fields.server + QStringLiteral("] ") + fields.path;
}

} // namespace

ConnectionListEditor::ConnectionListEditor(QString settingsFile)
    : m_file(settingsFile.isEmpty() ? TConfigReader::locate() : std::move(settingsFile))
{
    const TConfigReader cfg(m_file);
    // Index 0 always holds the default connection, with db_pass unscrambled.
    m_entries.append({cfg.connection(0), cfg.dbPassword()});
    for (const ConnectionEntry& entry : cfg.connections()) {
        m_entries.append({entry, TCryptoClass::instance().Unscramble(entry.scrambledPassword)});
        // One above the highest number, so that a list edited by hand out
        // of order never gets a number twice.
        m_nextNumber = std::max(m_nextNumber, entry.number + 1);
    }
    // When several entries share the wanted number the last one is selected; no match leaves
    // kNone.
    const int wanted = cfg.get(keys::DefaultConnection);
    for (int i = 0; i < count(); ++i)
        if (m_entries[i].entry.number == wanted)
            m_selected = i;
}

QStringList ConnectionListEditor::names() const
{
    QStringList names;
    for (const Item& item : m_entries)
        names << item.entry.name;
    return names;
}

int ConnectionListEditor::numberAt(int index) const
{
    // An out-of-range index gives -1, which is distinct from 0, the default connection.
    return index >= 0 && index < count() ? m_entries[index].entry.number : -1;
}

ConnectionFields ConnectionListEditor::select(int index)
{
    // An out-of-range index clears the selection instead of failing.
    m_selected = index >= 0 && index < count() ? index : kNone;
    return fieldsOf(m_selected);
}

ConnectionFields ConnectionListEditor::fieldsOf(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const Item& item = m_entries[index];
    return {item.entry.name, item.entry.server, item.entry.path, item.entry.user, item.password};
}

ConnectionFields ConnectionListEditor::fileChosen(ConnectionFields fields, const QString& path)
{
    if (path.isEmpty()) {
        fields.path.clear();
        return fields;
    }
    fields.path = path;
    fields.name = generatedName(fields);
    return fields;
}

QString ConnectionListEditor::check(const ConnectionFields& fields)
{
    // The password is stored scrambled (hexadecimal), so only its length matters.
    const QString refusal =
        TConfigReader::refusalOf({0, fields.name, fields.server, fields.path, fields.user, {}});
    // A field refusal is reported ahead of a password-length refusal.
    return refusal.isEmpty() ? TConfigReader::refusalOfPassword(fields.password) : refusal;
}

ConnectionEntry ConnectionListEditor::entryFrom(int number, const ConnectionFields& fields)
{
    ConnectionEntry entry{number, fields.name, fields.server, fields.path, {}, {}};
    // Credentials are kept only as a pair; half of them would make the
    // connection fail where the default login works.
    if (!fields.user.isEmpty() && !fields.password.isEmpty()) {
        entry.user = fields.user;
        entry.scrambledPassword = TCryptoClass::instance().Scramble(fields.password);
    }
    return entry;
}

QString ConnectionListEditor::add(const ConnectionFields& fields)
{
    if (QString error = check(fields); !error.isEmpty())
        return error;
    ConnectionFields named = fields;
    // A name starting with "[" is treated as generated and rebuilt from the current server and
    // path.
    if (named.name.startsWith(u'['))
        named.name.clear();
    if (needsGeneratedName(named.name))
        named.name = generatedName(named);
    const ConnectionEntry entry = entryFrom(m_nextNumber, named);
    // The write comes before the list update, so a FileError leaves the list, the selection and
    // the next number unchanged.
    TConfigReader(m_file).writeConnection(entry);
    // The in-memory password is empty when entryFrom dropped the incomplete pair.
    m_entries.append({entry, entry.user.isEmpty() ? QString() : fields.password});
    ++m_nextNumber;
    m_selected = count() - 1;
    return {};
}

QString ConnectionListEditor::change(const ConnectionFields& fields)
{
    // With nothing selected the answer is empty text, the same as success.
    if (m_selected == kNone)
        return {};
    if (QString error = check(fields); !error.isEmpty())
        return error;
    Item& item = m_entries[m_selected];
    ConnectionEntry entry = entryFrom(item.entry.number, fields);
    // The number-0 entry keeps its listed name because writeConnection stores no name for it.
    if (entry.number == 0)
        entry.name = item.entry.name; // the default connection is always "Default"
    TConfigReader(m_file).writeConnection(entry);
    item = {entry, entry.user.isEmpty() ? QString() : fields.password};
    return {};
}

bool ConnectionListEditor::remove()
{
    // Nothing is removed without a selection or for the default connection. After a removal the
    // selection moves to index 0.
    if (m_selected == kNone || m_entries[m_selected].entry.number == 0)
        return false;
    TConfigReader(m_file).deleteConnection(m_entries[m_selected].entry.number);
    m_entries.removeAt(m_selected);
    m_selected = 0;
    return true;
}

QString ConnectionListEditor::accept(const ConnectionFields& fields)
{
    if (m_selected != kNone) {
        const ConnectionEntry& entry = m_entries[m_selected].entry;
        // Matching server and path count as accepting the selected entry even when the name or
        // credentials differ, and accept writes nothing for it.
        if (entry.server == fields.server && entry.path == fields.path)
            return {};
    }
    return add(fields);
}

void ConnectionListEditor::close()
{
    // The stored value is the entry's connection number, not its list index.
    if (m_selected != kNone)
        TConfigReader(m_file).set(keys::DefaultConnection, m_entries[m_selected].entry.number);
}

} // namespace settings
