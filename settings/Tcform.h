#pragma once

#include "settings/ConnectionListEditor.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

namespace settings {

/// The connection window "Конфигуратор": edits the list of database
/// connections kept in "database.ini" and chooses the one to use. Opened by
/// "Подключиться к БД" and by "/set"; after OK the caller reconnects.
///
/// Object names: eConnectionName, eIP, eDBPath, edtLogin, edtPwd,
/// lbConnections (with the context menu "Добавить", "Изменить", "Удалить"),
/// btnBrowse ("..."), btnOK, btnCancel. Whatever way it closes,
/// DefaultConnection is written from the selection.
class Tcform : public QDialog {
    Q_OBJECT
public:
    /// Asks for a database file; answers the path or empty when cancelled.
    using FileChooser = std::function<QString(QWidget* parent, const QString& startFolder)>;

    /// `settingsFile`: empty uses TConfigReader::locate().
    explicit Tcform(QWidget* parent = nullptr, const QString& settingsFile = {});

    /// Replaces the file dialog of "..." (tests).
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    ConnectionListEditor& editor() { return m_editor; }

    /// The last refusal or write failure shown to the operator.
    QString lastMessage() const { return m_lastMessage; }

    /// The edits as they stand.
    ConnectionFields fields() const;

public slots:
    void browse();
    void addEntry();
    void changeEntry();
    void deleteEntry();
    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFields(const ConnectionFields& fields);
    void refreshList();
    void selectionChanged();
    /// DefaultConnection from the selection, as the window closes.
    void storeSelection();
    /// Shows a non-empty message; answers true when there was none.
    bool report(const QString& message);
    template <typename Action>
    bool guarded(Action action);

    ConnectionListEditor m_editor;
    FileChooser m_chooseFile;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_ip = nullptr;
    QLineEdit* m_path = nullptr;
    QLineEdit* m_login = nullptr;
    QLineEdit* m_password = nullptr;
    QListWidget* m_list = nullptr;
    QMenu* m_menu = nullptr;
    QString m_lastMessage;
    bool m_filling = false;
    bool m_closing = false;
};

} // namespace settings
