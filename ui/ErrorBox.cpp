/*
 * Routes every operator message to one of three places: a replaceable sink, the trace in
 * unattended runs, or a modal topmost box whose text is trimmed by boxText. The public error,
 * information and warning calls all funnel through present. commandFailed and guarded wrap
 * commands so that an escaping exception becomes an error box after the wait window is hidden.
 */
#include "ui/ErrorBox.h"

#include "platform/TextFile.h"
#include "platform/Trace.h"
#include "ui/ErrorText.h"
#include "ui/TWaitForm.h"
#include "ui/Version.h"

#include <QApplication>
#include <QMessageBox>

namespace app::messages {

namespace {

Sink& sink()
{
    // Stays empty until setSink is called; a non-empty sink takes precedence over both the trace
    // and the box.
    static Sink s;
    return s;
}

void present(Kind kind, const QString& text, QWidget* parent, const QString& detail = {})
{
    // Text "A" with detail "B" gives "A\r\nB", the form that the sink and the trace receive.
    const QString whole = detail.isEmpty() ? text : text + QStringLiteral("\r\n") + detail;
    if (sink()) {
        sink()(kind, whole);
        return;
    }
    if (platform::tracing::isUnattended()) {
        platform::tracing::report(whole);
        return;
    }
    QMessageBox::Icon icon = QMessageBox::Critical;
    if (kind == Kind::Information)
        icon = QMessageBox::Information;
    else if (kind == Kind::Warning)
        icon = QMessageBox::Warning;
    bool cut = false;
    const QString shown = boxText(text, &cut);
    QMessageBox box(icon, applicationTitle(), shown, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    // The folded detail holds the whole message when the text was trimmed, and otherwise only the
    // detail.
    if (cut || !detail.isEmpty())
        box.setDetailedText(cut ? whole : detail);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

} // namespace

QString boxText(const QString& text, bool* cut)
{
    QStringList lines = platform::textfile::splitLines(text);
    bool shortened = false;
    // Fifteen lines keep the first 12; a 130-character line keeps 100 characters plus an ellipsis.
    if (lines.size() > kBoxLines) {
        lines = lines.mid(0, kBoxLines);
        shortened = true;
    }
    for (QString& line : lines) {
        if (line.size() > kBoxLineLength) {
            line = line.left(kBoxLineLength) + QStringLiteral("…");
            shortened = true;
        }
    }
    if (cut)
        *cut = shortened;
    // Text that needed no trimming is returned as given, with its original line breaks.
    if (!shortened)
        return text;
    lines << QStringLiteral("(полный текст - в подробностях)");
    return lines.join(QStringLiteral("\r\n"));
}

void setSink(Sink s)
{
    sink() = std::move(s);
}

void error(const QString& text, QWidget* parent)
{
    present(Kind::Error, text, parent);
}

void error(const QString& text, const QString& detail, QWidget* parent)
{
    present(Kind::Error, text, parent, detail);
}

void information(const QString& text, QWidget* parent)
{
    present(Kind::Information, text, parent);
}

void warning(const QString& text, QWidget* parent)
{
    present(Kind::Warning, text, parent);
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
