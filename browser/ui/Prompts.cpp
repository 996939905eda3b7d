/*
 * Builds the default Prompts from Qt's standard dialogs. Each lambda captures the owner widget and
 * uses it as the dialog's parent.
 */
#include "browser/ui/Prompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace browser {

Prompts Prompts::dialogs(QWidget* owner)
{
    Prompts p;
    p.text = [owner](const QString& caption, const QString& prompt, const QString& initial)
        -> std::optional<QString> {
        bool ok = false;
        const QString answer = QInputDialog::getText(owner, caption, prompt, QLineEdit::Normal, initial, &ok);
        // ok is false when the dialog is cancelled, and that becomes nullopt. An accepted empty
        // entry still answers an empty string.
        if (!ok)
            return std::nullopt;
        return answer;
    };
    p.confirm = [owner](const QString& caption, const QString& text) {
        // Every question guards something that cannot be undone: Enter alone
        // must not confirm it.
        return QMessageBox::question(owner, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                                     QMessageBox::Cancel)
               == QMessageBox::Ok;
    };
    p.inform = [owner](const QString& text) {
        QMessageBox::information(owner, QApplication::applicationName(), text);
    };
    p.warn = [owner](const QString& caption, const QString& text) {
        // An empty caption falls back to the application name, which is the caption inform always
        // uses.
        QMessageBox::warning(owner, caption.isEmpty() ? QApplication::applicationName() : caption, text);
    };
    return p;
}

} // namespace browser
