#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;

namespace app {

/// The administrator lock. Configuration, registration and maintenance stay
/// out of reach until the administrator password is entered. The password
/// file "ap.d_" in the site folder holds on its first line the MD5 digest of
/// the password's 1251 bytes as 32 upper-case hexadecimal digits; while the
/// file does not exist the initial administrator code opens the lock.
class AdminLock {
public:
    /// `initialCode` answers the code accepted without a password file.
    AdminLock(QString passwordFile, std::function<QString()> initialCode);

    /// The default password file: "ap.d_" in the site folder.
    static QString defaultPasswordFile();
    /// The site's lock: its password file and the initial code of its settings.
    static AdminLock ofSite();
    /// The digest as the password file stores it.
    static QString digest(const QString& password);

    /// An entry opens the lock: its digest equals the file's first line
    /// exactly (as text), or without a file it equals the initial code.
    bool accepts(const QString& entry) const;

    enum class Change { Changed, Mismatch, Empty };
    /// "Новый пароль": the two entries must agree and not be empty; the file
    /// is replaced as a whole (the old one stays until the new one is complete).
    Change change(const QString& password, const QString& repeated);

    const QString& passwordFile() const { return m_file; }

    static QString wrongPasswordText();
    static QString mismatchText();
    static QString emptyText();

private:
    QString m_file;
    std::function<QString()> m_initialCode;
};

/// The password window: entry mode ("Ввод пароля") or change mode
/// ("Изменение пароля", with the repeated entry). Made for each use.
class TPasswdForm : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Entry, Change };

    /// `showError(caption, text)` shows the change mode's refusals (default:
    /// a message box); tests record them.
    TPasswdForm(AdminLock& lock, Mode mode, QWidget* parent = nullptr,
                std::function<void(const QString&, const QString&)> showError = {});

    /// Entering a mode clears both edits.
    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    /// "OK": entry mode closes with OK for an accepted password and with
    /// cancel otherwise; change mode writes the file or keeps the window open.
    void okClicked();

    QLineEdit* edit1() const { return m_edit1; }
    QLineEdit* edit2() const { return m_edit2; }

private:
    AdminLock& m_lock;
    Mode m_mode = Mode::Entry;
    std::function<void(const QString&, const QString&)> m_showError;
    QLabel* m_label1;
    QLabel* m_label2;
    QLineEdit* m_edit1;
    QLineEdit* m_edit2;
};

} // namespace app
