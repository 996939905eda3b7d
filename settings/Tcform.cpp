/*
 * Builds the connection window and hands every operator action to a ConnectionListEditor, which
 * holds the list and the selection; the window only mirrors that state into its line edits and
 * list widget. Add, change, delete and OK pass the current field texts to the editor. The editor
 * answers with a refusal message, empty when the action is accepted, or throws platform::Error
 * when a write fails, and guarded turns both into a warning that does not block. After each list
 * change, refreshList repaints the list under m_filling so that the repaint does not feed rows
 * back into the editor. OK, once the editor accepts, and Cancel both end in storeSelection, which
 * calls the editor's close.
 */
#include "settings/Tcform.h"

#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace settings {
namespace {

// The constructor installs this as the default chooser. Only .gdb and .fdb files are offered, and
// a cancelled dialog answers an empty string.
QString chooseDatabaseFile(QWidget* parent, const QString& startFolder)
{
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Открыть"), startFolder,
                                        QStringLiteral("Файл базы данных (*.gdb *.fdb)"));
}

// The object names are how tests and the window find each edit.
QLineEdit* makeEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

} // namespace

// m_editor is built from settingsFile before any widget exists, so the closing refreshList and
// showFields can already read its list and selection.
Tcform::Tcform(QWidget* parent, const QString& settingsFile)
    : QDialog(parent)
    , m_editor(settingsFile)
    , m_chooseFile(chooseDatabaseFile)
{
    setObjectName(QStringLiteral("cform"));
    setWindowTitle(QStringLiteral("Конфигуратор"));

    auto* info = new QGroupBox(QStringLiteral("Информация о подключении"), this);
    m_name = makeEdit(info, "eConnectionName");
    m_ip = makeEdit(info, "eIP");
    m_path = makeEdit(info, "eDBPath");
    m_login = makeEdit(info, "edtLogin");
    m_password = makeEdit(info, "edtPwd");
    m_password->setEchoMode(QLineEdit::Password);
    // Each hidden character is drawn as code 42, an asterisk, instead of the style's own mask
    // character.
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    auto* browseButton = new QPushButton(QStringLiteral("..."), info);
    browseButton->setObjectName(QStringLiteral("btnBrowse"));
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path);
    pathRow->addWidget(browseButton);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Название:"), m_name);
    form->addRow(QStringLiteral("IP:"), m_ip);
    form->addRow(QStringLiteral("БД:"), pathRow);
    form->addRow(QStringLiteral("Логин*"), m_login);
    form->addRow(QStringLiteral("Пароль*"), m_password);
    auto* note = new QLabel(QStringLiteral("* - при использовании логина по умолчанию поля не заполнять"), info);
    note->setObjectName(QStringLiteral("lNote"));
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->addLayout(form);
    infoLayout->addWidget(note);

    auto* available = new QGroupBox(QStringLiteral("Доступные подключения"), this);
    m_list = new QListWidget(available);
    m_list->setObjectName(QStringLiteral("lbConnections"));
    // With a custom policy the list emits customContextMenuRequested, which is connected below to
    // pop up m_menu.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter lets the Delete key on the list act like the "Удалить" menu item (see
    // eventFilter).
    m_list->installEventFilter(this);
    auto* listLayout = new QVBoxLayout(available);
    listLayout->addWidget(m_list);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("pmConnections"));
    QAction* addAction = m_menu->addAction(QStringLiteral("Добавить"), this, &Tcform::addEntry);
    addAction->setObjectName(QStringLiteral("actAdd"));
    QAction* changeAction = m_menu->addAction(QStringLiteral("Изменить"), this, &Tcform::changeEntry);
    changeAction->setObjectName(QStringLiteral("actChange"));
    QAction* deleteAction = m_menu->addAction(QStringLiteral("Удалить"), this, &Tcform::deleteEntry);
    deleteAction->setObjectName(QStringLiteral("actDelete"));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(info);
    // The stretch factor 1 gives the list all spare height.
    layout->addWidget(available, 1);
    layout->addLayout(buttons);

    connect(browseButton, &QPushButton::clicked, this, &Tcform::browse);
    connect(ok, &QPushButton::clicked, this, &Tcform::accept);
    connect(cancel, &QPushButton::clicked, this, &Tcform::reject);
    // This signal also fires while refreshList rebuilds the list; selectionChanged ignores it
    // then.
    connect(m_list, &QListWidget::currentRowChanged, this, &Tcform::selectionChanged);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &Tcform::accept);
    // pos arrives in viewport coordinates, so it is mapped from the viewport, not from the list
    // itself.
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_menu->popup(m_list->viewport()->mapToGlobal(pos)); });

    refreshList();
    showFields(m_editor.fieldsOf(m_editor.selected()));
}

ConnectionFields Tcform::fields() const
{
    return {m_name->text(), m_ip->text(), m_path->text(), m_login->text(), m_password->text()};
}

void Tcform::showFields(const ConnectionFields& f)
{
    m_name->setText(f.name);
    m_ip->setText(f.server);
    m_path->setText(f.path);
    m_login->setText(f.user);
    m_password->setText(f.password);
}

void Tcform::refreshList()
{
    // clear, addItems and setCurrentRow all emit currentRowChanged, with passing rows such as -1
    // after clear; without the flag, selectionChanged would push those rows into m_editor.select
    // and move the editor's selection.
    m_filling = true;
    m_list->clear();
    m_list->addItems(m_editor.names());
    m_list->setCurrentRow(m_editor.selected());
    // With no selection in the editor, any highlight left by setCurrentRow is removed.
    if (m_editor.selected() == ConnectionListEditor::kNone)
        m_list->clearSelection();
    m_filling = false;
}

void Tcform::selectionChanged()
{
    if (m_filling)
        return;
    // Picking a row replaces the edits with that entry's fields, so edits not yet added or changed
    // are dropped.
    showFields(m_editor.select(m_list->currentRow()));
}

bool Tcform::report(const QString& message)
{
    if (message.isEmpty())
        return true;
    m_lastMessage = message;
    // Not exec(): the window stays responsive and tests are never blocked.
    // While closing, the box must outlive this window.
    QWidget* owner = m_closing ? parentWidget() : this;
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), message, QMessageBox::Ok, owner);
    // Nothing else keeps the box, so it deletes itself once dismissed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return false;
}

// A settings file that cannot be written is told to the operator here:
// nothing may escape a window's event handler.
template <typename Action>
bool Tcform::guarded(Action action)
{
    try {
        return report(action());
    } catch (const platform::Error& e) {
        return report(e.message());
    }
}

void Tcform::browse()
{
    // The browse dialog starts in the folder of the current path when the path is non-empty and
    // that folder exists, otherwise at "/". For example, "/data/a.fdb" starts in "/data".
    const QFileInfo current(m_path->text());
    const QString start = current.absoluteDir().exists() && !m_path->text().isEmpty()
                              ? current.absolutePath()
                              : QStringLiteral("/");
    const QString chosen = m_chooseFile(this, start);
    // fileChosen merges the chosen path, possibly empty, into the current fields, and the result
    // is shown.
    showFields(ConnectionListEditor::fileChosen(fields(), chosen));
    // The working directory is put back to the site folder after the dialog, so relative names
    // keep resolving against it.
    QDir::setCurrent(platform::paths::siteFolder());
}

void Tcform::addEntry()
{
    if (guarded([this] { return m_editor.add(fields()); })) {
        refreshList();
        // The fields are re-read from the editor's new selection, so the edits show the entry as
        // it was stored.
        showFields(m_editor.fieldsOf(m_editor.selected()));
    }
}

void Tcform::changeEntry()
{
    // No showFields is needed here: the edits already hold the values just stored.
    if (guarded([this] { return m_editor.change(fields()); }))
        refreshList();
}

void Tcform::deleteEntry()
{
    bool removed = false;
    // remove answers a flag, not a message, so the lambda returns empty and guarded reports only a
    // thrown write failure.
    guarded([this, &removed] {
        removed = m_editor.remove();
        return QString();
    });
    // When nothing was removed or the write failed, the list and the edits stay as they were.
    if (removed) {
        refreshList();
        showFields(m_editor.fieldsOf(m_editor.selected()));
    }
}

void Tcform::accept()
{
    // A refusal or failure keeps the window open, and the selection is not stored.
    if (!guarded([this] { return m_editor.accept(fields()); }))
        return;
    storeSelection();
    QDialog::accept();
}

void Tcform::reject()
{
    // Cancel also writes DefaultConnection from the selection.
    storeSelection();
    QDialog::reject();
}

void Tcform::storeSelection()
{
    // m_closing makes report parent its box outside this window, which is about to close.
    m_closing = true;
    guarded([this] {
        m_editor.close();
        return QString();
    });
    m_closing = false;
}

bool Tcform::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        deleteEntry();
        // Returning true consumes the key, so the list never sees it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace settings
