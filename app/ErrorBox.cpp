/*
 * Shows error, warning and information messages along one path that a test sink or unattended mode
 * can replace, and turns exceptions into message text. present() prefers an installed sink, then
 * the trace report in unattended runs, and only then a modal, stay-on-top box titled with the
 * application title. guarded() runs a command and sends any exception through commandFailed, which
 * hides the wait window before the box appears.
 */
#include "app/ErrorBox.h"

#include "app/TWaitForm.h"
#include "app/Version.h"
#include "fb/Error.h"
#include "platform/TextFile.h"
#include "platform/Trace.h"

#include <QApplication>
#include <QMessageBox>

namespace app::messages {

namespace {

Sink& sink()
{
    // A function-local static, created on first use. Calling setSink with an empty function brings
    // back the normal output.
    static Sink s;
    return s;
}

void present(Kind kind, const QString& text, QWidget* parent)
{
    if (sink()) {
        sink()(kind, text);
        return;
    }
    if (platform::tracing::isUnattended()) {
        platform::tracing::report(text);
        return;
    }
    QMessageBox::Icon icon = QMessageBox::Critical;
    if (kind == Kind::Information)
        icon = QMessageBox::Information;
    else if (kind == Kind::Warning)
        icon = QMessageBox::Warning;
    QMessageBox box(icon, applicationTitle(), text, QMessageBox::Ok, parent);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

} // namespace

void setSink(Sink s)
{
    sink() = std::move(s);
}

void error(const QString& text, QWidget* parent)
{
    present(Kind::Error, text, parent);
}

void information(const QString& text, QWidget* parent)
{
    present(Kind::Information, text, parent);
}

void warning(const QString& text, QWidget* parent)
{
    present(Kind::Warning, text, parent);
}

QString errorText(const std::exception_ptr& error)
{
    // The catch order matters. The two project exception types keep their own message, other
    // standard exceptions give what() read as UTF-8, and anything else gives a fixed text.
    try {
        std::rethrow_exception(error);
    } catch (const fb::Error& e) {
        return e.message();
    } catch (const platform::FileError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка");
    }
}

void commandFailed(const std::exception_ptr& error, QWidget* parent)
{
    TWaitForm::instance().Hide();
    messages::error(errorText(error), parent);
}

bool guarded(const std::function<void()>& command, QWidget* parent)
{
    try {
        command();
        return true;
    } catch (...) {
        commandFailed(std::current_exception(), parent);
        return false;
    }
}

} // namespace app::messages
