#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QWidget>

class QTimer;

namespace app {

/// The progress window: a borderless topmost tool window, 450 × 70 and
/// centred, that draws the application name, the subtitle and the message,
/// a bar with a moving aqua block and the elapsed time. It lives in the
/// viewer process, which TWaitForm starts and feeds.
class TProgressViewer : public QWidget {
    Q_OBJECT
public:
    /// The ids of the message lines: the application name, the subtitle,
    /// an empty spacer and the caller's message.
    enum LineId { NameLine = -1, MessageLine = 0, SubtitleLine = 1001, SpacerLine = 1002 };

    TProgressViewer(const QString& applicationName, const QString& subtitle,
                    const QString& message = {});

    void setMessage(const QString& text);
    QString message() const;

    /// The cancel button "Отмена (Esc)" is hidden for the wait window;
    /// Escape only sets this flag.
    bool cancelled() const { return m_cancelled; }

    /// The block's left edge inside the bar, moved 10 pixels per tick.
    int blockOffset() const { return m_offset; }
    /// "Общее время: hh:mm:ss".
    QString elapsedText() const;

    /// One step of the animation (every 50 ms).
    void tick();

    static constexpr int kWidth = 450;
    static constexpr int kHeight = 70;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Line {
        int id;
        QString text;
        int pointSize;
        bool bold;
    };
    int textHeight() const;
    void fitToText();
    QFont lineFont(const Line& line) const;

    QList<Line> m_lines;
    QElapsedTimer m_clock;
    QTimer* m_timer = nullptr;
    int m_offset = 0;
    bool m_cancelled = false;
};

/// The viewer process: reads TWaitForm's lines from standard input, shows
/// the window and ends on "Q" or at the end of the input.
/// `arguments`: the application name and the subtitle.
int runProgressViewer(int argc, char** argv);

} // namespace app
