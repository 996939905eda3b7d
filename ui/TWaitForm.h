#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QProcess;
class QWidget;

namespace app {

/// The hidden switch that turns the process into the progress viewer.
inline constexpr char kProgressViewerSwitch[] = "--progress-viewer";

/// The one please-wait object of the process. Every long operation brackets
/// itself with Show/Update … Hide.
///
/// The progress window itself is drawn by a viewer process (this program
/// started with the hidden switch), so that it keeps moving while the main
/// thread is blocked in a database call. The main thread only sends it the
/// message text and the stop, one line each, over the viewer's standard
/// input. No viewer is started when silent, or when there is no display to
/// draw on (offscreen platform, tests); the shown flag and the message are
/// kept all the same.
class TWaitForm : public QObject {
    Q_OBJECT
public:
    /// The shared instance, created on first use and owned by the application.
    static TWaitForm& instance();

    explicit TWaitForm(QObject* parent = nullptr);
    ~TWaitForm() override;

    QString applicationName() const { return m_applicationName; }
    QString subtitle() const { return m_subtitle; }

    void setSilent(bool silent) { m_silent = silent; }
    bool silent() const { return m_silent; }

    /// The window brought back to the foreground when the wait ends.
    void setForeground(QWidget* window) { m_foreground = window; }

    /// Traces "WaitForm: " + text; unless silent, shows the progress window
    /// with the text ("Выполняется запрос к БД" when empty), or replaces
    /// its message when it is shown already.
    void Show(const QString& text = {});

    /// When shown: traces, replaces the message and answers true. Otherwise
    /// behaves as Show and answers false.
    bool Update(const QString& text);

    /// When shown: stops the progress window and brings `form` (or the
    /// foreground window) forward. Clears the shown flag.
    void Hide(QWidget* form = nullptr);

    bool isShown() const { return m_shown; }
    /// The message shown last.
    QString message() const { return m_message; }
    /// True while a viewer process runs.
    bool viewerRunning() const;

    /// True when a viewer can be drawn: a real display platform, not the
    /// offscreen or minimal one.
    static bool displayAvailable();

    /// One line of the viewer's input: "T" and the text with "\" and line
    /// breaks escaped, or "Q" to stop.
    static QByteArray textCommand(const QString& text);
    static QByteArray stopCommand();
    /// Decodes a "T" line back to its text; empty for anything else.
    static bool decodeTextCommand(const QByteArray& line, QString* text);

private:
    void startViewer();
    void stopViewer();
    void send(const QByteArray& line);

    QString m_applicationName = QStringLiteral("OrvelBase");
    QString m_subtitle = QStringLiteral("(пожалуйста ожидайте)");
    QString m_message;
    bool m_silent = false;
    bool m_shown = false;
    QPointer<QWidget> m_foreground;
    QProcess* m_viewer = nullptr;
};

} // namespace app
