/*
 * Runs the progress window as its own process, so the animation keeps moving even when the main
 * program is busy. TProgressViewer is a frameless, topmost widget. It stacks four text lines in
 * list order, wraps each one centred, and fits its height to that text. Under the text it draws a
 * bar whose cyan block moves on a 50 ms timer, and at the bottom the elapsed time.
 * runProgressViewer builds the application and takes the name and subtitle from the words after
 * the switch. It then reads standard input line by line, hands each "T" line to
 * TWaitForm::decodeTextCommand and passes the result to setMessage. It quits on a "Q" line or at
 * the end of input.
 */
#include "ui/ProgressViewer.h"

#include "ui/TWaitForm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QTime>
#include <QTimer>

#include <unistd.h>

namespace app {

namespace {
constexpr int kTextMargin = 10;
constexpr int kBarHeight = 20;
constexpr int kBlockWidth = 40;
constexpr int kStep = 10;
} // namespace

TProgressViewer::TProgressViewer(const QString& applicationName, const QString& subtitle,
                                 const QString& message)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ProgressViewerFormClass"));
    // Painting and measuring both walk this list in order, so the order here is the order on
    // screen; the message line is found by its id, not by position.
    m_lines = {{NameLine, applicationName, 12, true},
               {SubtitleLine, subtitle, 10, false},
               {SpacerLine, QString(), 10, false},
               {MessageLine, message, 14, true}};
    setFixedWidth(kWidth);
    // The height is fitted before centring, so the window is centred on its final size.
    fitToText();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // The elapsed time counts from the window's construction, not from the first paint.
    m_clock.start();
    m_timer = new QTimer(this);
    // With a 10 pixel step, 50 ms moves the block 200 pixels per second.
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &TProgressViewer::tick);
    m_timer->start();
}

void TProgressViewer::setMessage(const QString& text)
{
    // Every line with the message id gets the text; the constructor creates exactly one.
    for (Line& line : m_lines)
        if (line.id == MessageLine)
            line.text = text;
    // A longer message that wraps onto more lines makes the window taller; the repaint then uses
    // the new height.
    fitToText();
    update();
}

QString TProgressViewer::message() const
{
    for (const Line& line : m_lines)
        if (line.id == MessageLine)
            return line.text;
    return {};
}

QString TProgressViewer::elapsedText() const
{
    // QTime wraps past 24 hours; for example 3,725,000 ms gives "01:02:05".
    const QString time = QTime(0, 0).addMSecs(int(m_clock.elapsed())).toString(QStringLiteral("hh:mm:ss"));
    return QStringLiteral("Общее время: %1").arg(time);
}

void TProgressViewer::tick()
{
    // This is the same width as the bar in paintEvent. At 450 pixels that is 410, so the offset
    // runs 0, 10, … 400, then 410 resets it to 0.
    const int barWidth = width() - 40;
    m_offset += kStep;
    if (m_offset >= barWidth)
        m_offset = 0;
    update();
}

QFont TProgressViewer::lineFont(const Line& line) const
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(line.pointSize);
    font.setBold(line.bold);
    return font;
}

// Each line is wrapped to the fixed width minus both margins (430 pixels). An empty line is
// measured as one blank, so the spacer still takes one line of height.
int TProgressViewer::textHeight() const
{
    int height = 0;
    for (const Line& line : m_lines) {
        const QFontMetrics metrics(lineFont(line));
        const QString text = line.text.isEmpty() ? QStringLiteral(" ") : line.text;
        height += metrics.boundingRect(QRect(0, 0, kWidth - 2 * kTextMargin, 10000),
                                       Qt::TextWordWrap | Qt::AlignHCenter, text).height();
    }
    return height;
}

void TProgressViewer::fitToText()
{
    // The text height is added on top of the base 70 pixels, which leave room for the bar and the
    // time row.
    setFixedHeight(qMax(kHeight, textHeight() + kHeight));
}

void TProgressViewer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    int y = 5;
    for (const Line& line : m_lines) {
        painter.setFont(lineFont(line));
        const QString text = line.text.isEmpty() ? QStringLiteral(" ") : line.text;
        const QRect box(kTextMargin, y, width() - 2 * kTextMargin, 10000);
        // The height actually used advances y. It is measured with the same flags as textHeight,
        // so the drawing matches the fitted height.
        const QRect used = painter.boundingRect(box, Qt::TextWordWrap | Qt::AlignHCenter, text);
        painter.drawText(box, Qt::TextWordWrap | Qt::AlignHCenter, text);
        y += used.height();
    }
    const QRect bar(20, y + 5, width() - 40, kBarHeight);
    painter.drawRect(bar);
    const int blockLeft = bar.left() + m_offset;
    // The block is cut at the bar's right edge. For example, with offset 400 the block's left edge
    // is 420 and the bar's right edge is 429, so the block draws up to 429.
    const int blockRight = qMin(blockLeft + kBlockWidth, bar.right());
    painter.fillRect(QRect(QPoint(blockLeft, bar.top() + 1), QPoint(blockRight, bar.bottom() - 1)),
                     QColor(Qt::cyan));
    // The block wraps round: what passes the right end comes in on the left.
    const int overflow = blockLeft + kBlockWidth - bar.right();
    // In that case the overflow is 420 + 40 - 429 = 31, so a 31 pixel piece is drawn at the bar's
    // left end.
    if (overflow > 0)
        painter.fillRect(QRect(bar.left() + 1, bar.top() + 1, overflow, bar.height() - 2), QColor(Qt::cyan));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    painter.setFont(font);
    // The time sits in a 16 pixel strip 18 pixels above the bottom edge, below the bar.
    painter.drawText(QRect(0, height() - 18, width(), 16), Qt::AlignCenter, elapsedText());
}

void TProgressViewer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape only raises the flag and the window stays open; all other keys go to the base
        // class.
        m_cancelled = true;
        return;
    }
    QWidget::keyPressEvent(event);
}

int runProgressViewer(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // If the switch is missing, indexOf gives -1. The name then comes from index 0, the program
    // itself, and "OrvelBase" is used only when no word follows the switch.
    const int at = arguments.indexOf(QString::fromLatin1(kProgressViewerSwitch));
    const QString name = arguments.value(at + 1, QStringLiteral("OrvelBase"));
    const QString subtitle = arguments.value(at + 2);

    TProgressViewer viewer(name, subtitle);
    viewer.show();
    // The workstation's screenshot switch (ORVEL_SCREENSHOT) also pictures
    // the progress window, which is gone before the workstation's picture.
    const QString screenshot = qEnvironmentVariable("ORVEL_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        // The 300 ms delay lets the shown window be painted before the whole screen (window 0) is
        // grabbed.
        QTimer::singleShot(300, &viewer, [screenshot] {
            if (QScreen* screen = QGuiApplication::primaryScreen())
                screen->grabWindow(0).save(screenshot + QStringLiteral(".viewer.png"));
        });
    }

    // A single read can end in the middle of a line, so unfinished bytes wait here for the next
    // read.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &viewer, [&] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero means end of input and a negative count means a read error; both end the viewer.
        if (count <= 0) {
            // The workstation went away or closed the pipe: nothing more to show.
            input.setEnabled(false);
            application.quit();
            return;
        }
        pending.append(buffer, count);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            // The line keeps its newline; decodeTextCommand strips it.
            const QByteArray line = pending.left(end + 1);
            pending.remove(0, end + 1);
            QString text;
            // Any line starting with "Q" stops reading at once, and lines still waiting in the
            // buffer are dropped.
            if (line.startsWith('Q')) {
                input.setEnabled(false);
                application.quit();
                return;
            }
            // Lines that are neither "T" nor "Q" are ignored.
            if (TWaitForm::decodeTextCommand(line, &text))
                viewer.setMessage(text);
        }
    });
    return application.exec();
}

} // namespace app
