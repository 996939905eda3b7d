/*
 * Keeps the please-wait state of the process and shows it through a child copy of the program
 * started with the viewer switch. Show starts the viewer only on the first call and then sends a
 * "T" line with each new message. Update sends to the running window, or falls back to Show when
 * nothing is shown. Hide sends "Q", waits for the child and brings a window forward. textCommand
 * and decodeTextCommand are the two ends of the line format that runProgressViewer reads.
 */
#include "ui/TWaitForm.h"

#include "platform/Paths.h"
#include "platform/Trace.h"

#include <QApplication>
#include <QGuiApplication>
#include "platform/ProcessRunner.h"

#include <QProcess>
#include <QWidget>

namespace app {

namespace {
const QString kDefaultText = QStringLiteral("Выполняется запрос к БД");
}

TWaitForm& TWaitForm::instance()
{
    // Because this is a QPointer, it turns null if the application-owned instance is deleted, and
    // the next call then creates a new one.
    static QPointer<TWaitForm> shared;
    if (!shared)
        shared = new TWaitForm(QCoreApplication::instance());
    return *shared;
}

TWaitForm::TWaitForm(QObject* parent)
    : QObject(parent)
{
}

TWaitForm::~TWaitForm()
{
    stopViewer();
}

bool TWaitForm::displayAvailable()
{
    // A plain non-GUI core application has no display at all.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void TWaitForm::Show(const QString& text)
{
    platform::trace(QStringLiteral("WaitForm: ") + text);
    // When silent, only the trace happens: the shown flag and the message stay as they were.
    if (m_silent)
        return;
    m_message = text.isEmpty() ? kDefaultText : text;
    // Only the first Show starts a viewer; a later Show while shown just sends the new text.
    if (!m_shown) {
        m_shown = true;
        startViewer();
    }
    // If no viewer is running, send does nothing, but the state is kept, so isShown and message
    // still answer as if the window were there.
    send(textCommand(m_message));
}

bool TWaitForm::Update(const QString& text)
{
    if (!m_shown) {
        Show(text);
        return false;
    }
    platform::trace(QStringLiteral("WaitForm: ") + text);
    // Unlike Show, Update stores an empty text as it is, without the default message.
    m_message = text;
    send(textCommand(m_message));
    return true;
}

void TWaitForm::Hide(QWidget* form)
{
    if (!m_shown)
        return;
    m_shown = false;
    stopViewer();
    // An explicit form wins over the stored foreground window. The QPointer gives null for a
    // window that has been deleted.
    QWidget* target = form ? form : m_foreground.data();
    if (target && target->isVisible()) {
        target->raise();
        target->activateWindow();
    }
}

bool TWaitForm::viewerRunning() const
{
    return m_viewer && m_viewer->state() != QProcess::NotRunning;
}

void TWaitForm::startViewer()
{
    // Checking m_viewer keeps this to at most one child process per instance.
    if (!displayAvailable() || m_viewer)
        return;
    m_viewer = new QProcess(this);
    m_viewer->setProcessChannelMode(QProcess::ForwardedChannels);
    m_viewer->setChildProcessModifier(platform::unblockSignals);
    m_viewer->start(platform::paths::programPath(),
                    {QString::fromLatin1(kProgressViewerSwitch), m_applicationName, m_subtitle});
    // A viewer that cannot start leaves the work itself undisturbed.
    if (!m_viewer->waitForStarted(3000)) {
        // Once cleared, viewerRunning answers false and every send becomes a no-op.
        delete m_viewer;
        m_viewer = nullptr;
    }
}

void TWaitForm::stopViewer()
{
    if (!m_viewer)
        return;
    // The viewer quits both on "Q" and at end of input, so closing the channel stops it even if
    // the "Q" is lost. In the worst case this waits 2 s, kills the viewer, then waits 1 s more.
    send(stopCommand());
    m_viewer->closeWriteChannel();
    if (!m_viewer->waitForFinished(2000)) {
        m_viewer->kill();
        m_viewer->waitForFinished(1000);
    }
    delete m_viewer;
    m_viewer = nullptr;
}

void TWaitForm::send(const QByteArray& line)
{
    if (viewerRunning()) {
        m_viewer->write(line);
        // Each line is flushed at once, for up to 500 ms, because the main thread may block right
        // after.
        m_viewer->waitForBytesWritten(500);
    }
}

QByteArray TWaitForm::textCommand(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    // Escaping line breaks keeps one message per input line. For example, "a", newline, "b"
    // becomes "Ta\nb" with a literal backslash and n.
    for (QChar ch : text) {
        if (ch == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (ch == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (ch == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else
            escaped += ch;
    }
    return "T" + escaped.toUtf8() + "\n";
}

QByteArray TWaitForm::stopCommand()
{
    return "Q\n";
}

bool TWaitForm::decodeTextCommand(const QByteArray& line, QString* text)
{
    if (!line.startsWith('T'))
        return false;
    QByteArray body = line.mid(1);
    // Any trailing CR and LF bytes are stripped before decoding.
    while (body.endsWith('\n') || body.endsWith('\r'))
        body.chop(1);
    const QString escaped = QString::fromUtf8(body);
    QString out;
    out.reserve(escaped.size());
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QChar ch = escaped[i];
        // A backslash at the very end is kept as it is. Any other escaped character stands for
        // itself, so a doubled backslash decodes to one.
        if (ch == QLatin1Char('\\') && i + 1 < escaped.size()) {
            const QChar next = escaped[++i];
            out += next == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
                 : next == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
                                            : next;
        } else {
            out += ch;
        }
    }
    *text = out;
    return true;
}

} // namespace app
