#pragma once

#include "settings/ConfigReader.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace settings {

/// The five edits of the connection window.
struct ConnectionFields {
    QString name;
    QString server;
    QString path;
    QString user;
    QString password; ///< plain text; only ever held in memory
};

/// The logic of the connection window Tcform, without a window: the list of
/// connections ("Default" first, then the "RemoteConnections" entries in
/// file order), the selected entry and the list editing. Every change is
/// written to the settings file at once.
///
/// Operations that refuse their input (a ";" in a field, a password longer
/// than 60 characters) answer the message for the operator and change
/// nothing; they answer an empty text on success. A file that cannot be
/// written throws platform::FileError.
class ConnectionListEditor {
public:
    static constexpr int kNone = -1;

    /// Loads the list from the settings file and selects the entry numbered
    /// DefaultConnection (nothing when that number is missing). An empty
    /// name uses TConfigReader::locate().
    explicit ConnectionListEditor(QString settingsFile);

    /// The names shown in the list, "Default" first.
    QStringList names() const;
    int count() const { return int(m_entries.size()); }
    /// The index of the selected entry, kNone when nothing is selected.
    int selected() const { return m_selected; }
    /// The connection number of entry `index` (0 for "Default").
    int numberAt(int index) const;
    /// The number the next added entry gets: one above the highest in use.
    int nextNumber() const { return m_nextNumber; }

    /// Selects entry `index` (kNone clears the selection) and answers what
    /// the edits show for it, the password unscrambled.
    ConnectionFields select(int index);
    /// The edits of the selected entry (empty fields when none).
    ConnectionFields fieldsOf(int index) const;

    /// After the database file dialog: the chosen path goes into "БД:" and the
    /// name becomes "[" + IP + "] " + path; a cancelled dialog (empty path)
    /// empties "БД:" and leaves the name.
    static ConnectionFields fileChosen(ConnectionFields fields, const QString& path);

    /// "Добавить": a name starting with "[" is dropped; an empty name,
    /// "Default" or "?" becomes "[" + IP + "] " + path. User and password are
    /// kept (the password scrambled) only when both are given. The entry
    /// gets nextNumber(), is written, appended and selected.
    QString add(const ConnectionFields& fields);

    /// "Изменить": writes the selected entry from the edits with the same
    /// user/password rule ("Default" into "Main database") and renames it in
    /// the list. Nothing happens when nothing is selected.
    QString change(const ConnectionFields& fields);

    /// "Удалить": removes the selected entry (never "Default") from the file
    /// and the list, then selects "Default". Answers false when nothing was
    /// removed.
    bool remove();

    /// "OK": when the selected entry's server and path differ from the edits
    /// (or nothing is selected), the edits are added as a new entry first.
    QString accept(const ConnectionFields& fields);

    /// Closing with OK or "Cancel": DefaultConnection becomes the selected
    /// entry's number (left as it is when nothing is selected).
    void close();

private:
    struct Item {
        ConnectionEntry entry;
        QString password; // unscrambled
    };
    static QString check(const ConnectionFields& fields);
    static ConnectionEntry entryFrom(int number, const ConnectionFields& fields);

    QString m_file;
    QList<Item> m_entries;
    int m_selected = kNone;
    int m_nextNumber = 1;
};

} // namespace settings
