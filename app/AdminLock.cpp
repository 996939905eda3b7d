/*
 * Guards the administrator functions with a password whose digest is kept in a file, and provides
 * the dialog that asks for the password or changes it. AdminLock checks an entry against the first
 * line of the password file. It falls back to the initial code only while that file is absent. It
 * replaces the file with the digest of a new password once the two entries agree. TPasswdForm
 * holds a reference to a borrowed AdminLock, so the lock must outlive the dialog. Its OK handler
 * calls accepts() in entry mode and change() in change mode, and shows refusals through the
 * injected or default error callback.
 */
#include "app/AdminLock.h"

#include "platform/Cp1251.h"
#include "platform/Md5.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "settings/ConfigReader.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

// The initial-code callback is stored and called only from accepts(), and only when no password
// file exists. An empty std::function makes that fallback refuse every entry.
AdminLock::AdminLock(QString passwordFile, std::function<QString()> initialCode)
    : m_file(std::move(passwordFile)), m_initialCode(std::move(initialCode))
{
}

QString AdminLock::defaultPasswordFile()
{
    return platform::paths::resolve(QStringLiteral("ap.d_"));
}

AdminLock AdminLock::ofSite()
{
    // The lambda builds a fresh config reader on each call, so the initial code is read from the
    // settings when an entry is checked, not when the lock is made.
    return AdminLock(defaultPasswordFile(), [] { return settings::TConfigReader().initialAdminCode(); });
}

QString AdminLock::digest(const QString& password)
{
    // The password is encoded to 1251 bytes before hashing, so the digest is taken over those
    // bytes rather than over QString's own UTF-16 contents.
    return platform::md5Hex(platform::cp1251::encode(password));
}

bool AdminLock::accepts(const QString& entry) const
{
    // Whether the file exists, not what it holds, picks the branch. An empty or unreadable file
    // therefore never brings the initial code back.
    if (QFileInfo::exists(m_file)) {
        bool ok = false;
        const QStringList lines = platform::textfile::readLines(m_file, &ok);
        // An unreadable file opens nothing; only the first line counts.
        return ok && !lines.isEmpty() && lines.first() == digest(entry);
    }
    // Without a file, an unset callback refuses every entry; otherwise the entry must equal the
    // code exactly.
    return m_initialCode && entry == m_initialCode();
}

AdminLock::Change AdminLock::change(const QString& password, const QString& repeated)
{
    // Mismatch is checked before emptiness, so "" and "a" report Mismatch, while "" and "" report
    // Empty.
    if (password != repeated)
        return Change::Mismatch;
    if (password.isEmpty())
        return Change::Empty;
    // Written beside and renamed over the old file, readable by its owner
    // only: a failed write keeps the old password.
    platform::textfile::WriteOptions options;
    options.ownerOnly = true;
    // The file gets exactly one line, the digest. Changed is returned whenever writeLines returns,
    // and any exception it throws passes on to the caller.
    platform::textfile::writeLines(m_file, {digest(password)}, options);
    return Change::Changed;
}

QString AdminLock::wrongPasswordText()
{
    return QStringLiteral("Пароль не верен");
}

QString AdminLock::mismatchText()
{
    return QStringLiteral("Нет соответствия во введенных паролях");
}

QString AdminLock::emptyText()
{
    return QStringLiteral("Пустой пароль не допустим");
}

TPasswdForm::TPasswdForm(AdminLock& lock, Mode mode, QWidget* parent,
                         std::function<void(const QString&, const QString&)> showError)
    : QDialog(parent), m_lock(lock), m_showError(std::move(showError))
{
    setObjectName(QStringLiteral("TPasswdForm"));
    // Without a supplied callback, refusals go to a critical message box parented to this dialog.
    if (!m_showError)
        m_showError = [this](const QString& caption, const QString& text) {
            QMessageBox::critical(this, caption, text);
        };
    // The form layout gets no parent here. It is attached once the vertical layout adds it, and
    // setMode finds it later through findChild on the dialog.
    auto* form = new QFormLayout;
    m_label1 = new QLabel(this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_edit1 = new QLineEdit(this);
    m_edit1->setObjectName(QStringLiteral("Edit1"));
    m_edit1->setEchoMode(QLineEdit::Password);
    m_label2 = new QLabel(QStringLiteral("Повторный ввод:"), this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_edit2 = new QLineEdit(this);
    m_edit2->setObjectName(QStringLiteral("Edit2"));
    m_edit2->setEchoMode(QLineEdit::Password);
    form->addRow(m_label1, m_edit1);
    form->addRow(m_label2, m_edit2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    // OK goes through okClicked, which decides for itself whether to close; Cancel rejects at
    // once.
    connect(buttons, &QDialogButtonBox::accepted, this, &TPasswdForm::okClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Called last because it finds the form layout through the dialog's children, which only works
    // once the layouts are attached. It also sets the title, the label and the height for the
    // mode.
    setMode(mode);
}

void TPasswdForm::setMode(Mode mode)
{
    m_mode = mode;
    const bool change = mode == Mode::Change;
    setWindowTitle(change ? QStringLiteral("Изменение пароля") : QStringLiteral("Ввод пароля"));
    m_label1->setText(change ? QStringLiteral("Новый пароль:") : QStringLiteral("Пароль:"));
    // In entry mode the whole repeat row, both label and edit, is hidden, so only Edit1 takes
    // input.
    if (auto* form = findChild<QFormLayout*>())
        form->setRowVisible(m_edit2, change);
    // Both edits are cleared, so a typed password never carries over from one mode to the other.
    m_edit1->clear();
    m_edit2->clear();
    // Only the height follows the mode: 176 with the repeat row and 117 without it. The width
    // stays as it is.
    resize(width(), change ? 176 : 117);
    m_edit1->setFocus();
}

void TPasswdForm::okClicked()
{
    // Entry mode shows no error here. A wrong password closes the dialog as rejected, just like
    // Cancel, and the caller reports it.
    if (m_mode == Mode::Entry) {
        if (m_lock.accepts(m_edit1->text()))
            accept();
        else
            reject();
        return;
    }
    // Mismatch and Empty leave the dialog open with the entries as typed, so the operator can
    // correct them; only Changed closes it.
    switch (m_lock.change(m_edit1->text(), m_edit2->text())) {
    case AdminLock::Change::Mismatch:
        m_showError(QStringLiteral("Ошибка"), AdminLock::mismatchText());
        break;
    case AdminLock::Change::Empty:
        m_showError(QStringLiteral("Ошибка"), AdminLock::emptyText());
        break;
    case AdminLock::Change::Changed:
        accept();
        break;
    }
}

} // namespace app
