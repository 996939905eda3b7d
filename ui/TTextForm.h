#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

namespace app {

/// The text window: shows a text file (code page 1251) or a help text
/// carried in the program. Object names: TextForm, Memo1.
class TTextForm : public QDialog {
    Q_OBJECT
public:
    explicit TTextForm(QWidget* parent = nullptr);

    /// Loads `fileName` followed by an empty line and "Файл: " with the
    /// name; a missing file gives "Файл: ", the name and "-  не найден.".
    /// An empty name adds nothing.
    void loadFile(const QString& fileName);

    /// Replaces the text with the help text `id` ("ID1" … "ID6"); answers
    /// false when the program carries no such text.
    bool loadHelp(const QString& id);

    QString text() const;

    /// The text of loadFile (without a window).
    static QString fileText(const QString& fileName);
    /// The help text `id`, empty when missing.
    static QString helpText(const QString& id);

private:
    QPlainTextEdit* m_memo = nullptr;
};

} // namespace app
