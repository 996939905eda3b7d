/*
 * Tests the wait window and the progress viewer it drives: the one-line text and stop commands,
 * show, update and hide with tracing, silent mode, the viewer's layout and block animation, and
 * the viewer started as a child that reads commands from standard input. The last test checks that
 * a guarded command's error hides the wait window before the error is reported.
 */
#include "AppFixture.h"

#include "fb/Error.h"
#include "platform/Trace.h"
#include "ui/ProgressViewer.h"
#include "ui/TWaitForm.h"

#include <QProcess>
#include <QProcessEnvironment>

using app::TProgressViewer;
using app::TWaitForm;

TEST(WaitFormProtocol, TextSurvivesTheLine)
{
    // Texts with line breaks, backslashes and a literal backslash-n, plus an empty string, must
    // each encode to a single line and decode back unchanged.
    const QString texts[] = {
        QStringLiteral("Выполняется запрос к БД"),
        QStringLiteral("две\nстроки\r\nи \\ обратная черта"),
        QStringLiteral("\\n не перевод строки"),
        QString(),
    };
    for (const QString& text : texts) {
        const QByteArray line = TWaitForm::textCommand(text);
        EXPECT_TRUE(line.endsWith('\n'));
        EXPECT_EQ(line.count('\n'), 1) << "one command per line";
        QString back;
        ASSERT_TRUE(TWaitForm::decodeTextCommand(line, &back));
        EXPECT_EQ(back, text);
    }
    QString ignored;
    // The stop command is not a text command, so decoding it as one must fail.
    EXPECT_FALSE(TWaitForm::decodeTextCommand(TWaitForm::stopCommand(), &ignored));
}

class WaitForm : public AppFixture {};

TEST_F(WaitForm, ShowUpdateHide)
{
    TWaitForm wait;
    // Tracing is switched on so each shown or updated message can be found in the trace text.
    platform::tracing::setEnabled(true);

    // `Update` on a hidden window shows it and returns false; once shown, it returns true.
    EXPECT_FALSE(wait.Update(QStringLiteral("Первый"))) << "not shown: behaves as Show";
    EXPECT_TRUE(wait.isShown());
    EXPECT_EQ(wait.message(), QStringLiteral("Первый"));
    EXPECT_TRUE(wait.Update(QStringLiteral("Второй")));
    EXPECT_EQ(wait.message(), QStringLiteral("Второй"));
    wait.Hide();
    EXPECT_FALSE(wait.isShown());
    wait.Show();
    // `Show` without a text falls back to the default message.
    EXPECT_EQ(wait.message(), QStringLiteral("Выполняется запрос к БД"));
    wait.Hide();
    // No display offscreen: the viewer is never started.
    EXPECT_FALSE(wait.viewerRunning());

    const QString trace = traceText();
    EXPECT_TRUE(trace.contains(QStringLiteral("WaitForm: Первый")));
    EXPECT_TRUE(trace.contains(QStringLiteral("WaitForm: Второй")));
}

TEST_F(WaitForm, SilentShowsNothingButTraces)
{
    TWaitForm wait;
    // Silent mode traces messages but does not show the window, so `Update` keeps returning false.
    wait.setSilent(true);
    platform::tracing::setEnabled(true);
    wait.Show(QStringLiteral("Тихо"));
    EXPECT_FALSE(wait.isShown());
    EXPECT_FALSE(wait.Update(QStringLiteral("Тихо 2")));
    EXPECT_FALSE(wait.isShown());
    EXPECT_TRUE(traceText().contains(QStringLiteral("WaitForm: Тихо 2")));
}

TEST(ProgressViewer, LayoutAndAnimation)
{
    TProgressViewer viewer(QStringLiteral("OrvelBase"), QStringLiteral("(пожалуйста ожидайте)"),
                           QStringLiteral("Коротко"));
    EXPECT_EQ(viewer.width(), TProgressViewer::kWidth);
    EXPECT_GE(viewer.height(), TProgressViewer::kHeight);
    EXPECT_TRUE(viewer.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(viewer.windowFlags() & Qt::FramelessWindowHint);

    // A long message wraps and the window grows with it.
    const int shortHeight = viewer.height();
    viewer.setMessage(QStringList(60, QStringLiteral("сообщение")).join(QLatin1Char(' ')));
    EXPECT_GT(viewer.height(), shortHeight);

    // The block moves 10 pixels per tick and comes round again.
    const int barWidth = viewer.width() - 40;
    EXPECT_EQ(viewer.blockOffset(), 0);
    viewer.tick();
    EXPECT_EQ(viewer.blockOffset(), 10);
    int ticks = 1;
    while (viewer.blockOffset() != 0 && ticks < 1000) {
        viewer.tick();
        ++ticks;
    }
    // The block offset must wrap after ceil(barWidth / 10) ticks, e.g. a 360-pixel bar takes (360
    // + 9) / 10 = 36 ticks and a 365-pixel bar 37.
    EXPECT_EQ(ticks, (barWidth + 9) / 10);

    EXPECT_TRUE(viewer.elapsedText().startsWith(QStringLiteral("Общее время: 00:00:")));
}

TEST(ProgressViewer, ProcessFollowsTheWorkstation)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The first input ends with the stop command; the second stops after one text, and closing
    // standard input must still end the viewer with code 0.
    const QByteArray inputs[] = {
        TWaitForm::textCommand(QStringLiteral("Шаг 1")) + TWaitForm::textCommand(QStringLiteral("Шаг 2"))
            + TWaitForm::stopCommand(),
        // The workstation went away without a word: the viewer ends too.
        TWaitForm::textCommand(QStringLiteral("Шаг 1")),
    };
    for (const QByteArray& input : inputs) {
        QProcess viewer;
        viewer.setProcessEnvironment(env);
        viewer.start(QStringLiteral(ORVELBASE_EXE),
                     {QStringLiteral("--progress-viewer"), QStringLiteral("OrvelBase"), QStringLiteral("(x)")});
        ASSERT_TRUE(viewer.waitForStarted());
        viewer.write(input);
        viewer.closeWriteChannel();
        ASSERT_TRUE(viewer.waitForFinished(30000));
        EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(viewer.exitCode(), 0);
    }
}

TEST_F(WaitForm, ErrorEscapingACommandHidesTheWaitWindowFirst)
{
    TWaitForm& wait = TWaitForm::instance();
    bool shownWhenReported = true;
    app::messages::setSink([&](app::messages::Kind kind, const QString& text) {
        // Records whether the wait window was still shown when the error reached the sink; it
        // starts true, so a report that never arrives also fails the check.
        shownWhenReported = wait.isShown();
        EXPECT_EQ(kind, app::messages::Kind::Error);
        m_messages << text;
    });
    wait.Show(QStringLiteral("Долгая операция"));
    ASSERT_TRUE(wait.isShown());
    // The fb::Error escapes the lambda; `guarded` catches it, reports it as an error and returns
    // false.
    const bool ok = app::messages::guarded([] {
        throw fb::Error(QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint"));
    });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(shownWhenReported);
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint")});
}
