/*
 * Drives FollowUp through a scripted FakeHost. Each test arms a watch on a channel's value code
 * and last known time, then calls step, clear or commandDone. It then reads back what the host
 * recorded: reloads, status line, messages and timer state. Together the tests pin down when a
 * watch ends with a message (the watched row changed), ends quietly (another channel is selected)
 * or keeps running (nothing new, or a reload that throws).
 */
#include "browser/commands/FollowUp.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace commands {
namespace {

// Parses milliseconds, so two rows one millisecond apart compare as different times.
QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

browser::ValueRow row(int code, const char* time)
{
    browser::ValueRow r;
    r.code = code;
    r.time = at(time);
    return r;
}

class FakeHost : public FollowUpHost {
public:
    int selectedChannel() const override { return selected; }
    // Counts the attempt before throwing, so reloads also includes failed reloads.
    QList<browser::ValueRow> reloadValues() override
    {
        ++reloads;
        if (failReload)
            throw std::runtime_error("lock conflict");
        return rows;
    }
    void setStatusText(const QString& text) override { status = text; }
    void showMessage(const QString& text) override { messages << text; }
    void setTimerRunning(bool running) override { timer = running; }

    int selected = 11;
    QList<browser::ValueRow> rows;
    bool failReload = false;
    int reloads = 0;
    // Starts non-empty so a test can see the follow-up clearing it.
    QString status = QStringLiteral("busy");
    QStringList messages;
    // Starts off, so a true value can only come from arm or a step.
    bool timer = false;
};

class FollowUpTest : public ::testing::Test {
protected:
    FakeHost host;
    // The fixed clock makes commandDone's status line exact, down to the seconds.
    FollowUp followUp{host, [] { return at("2026-12-15 09:41:07.000"); }};
};

TEST_F(FollowUpTest, EndsWhenTheWatchedRowChanges)
{
    host.rows = {row(10, "2026-12-15 09:00:00.000"), row(20, "2026-12-15 09:00:00.000")};
    followUp.arm(11, 20, at("2026-12-15 09:00:00.000"));
    EXPECT_TRUE(host.timer);

    followUp.step(); // nothing new yet
    EXPECT_TRUE(host.timer);
    EXPECT_TRUE(host.messages.isEmpty());

    host.rows[1].time = at("2026-12-15 09:00:00.001"); // 1 ms is a change
    followUp.step();
    EXPECT_FALSE(host.timer);
    EXPECT_EQ(host.messages, QStringList{QStringLiteral("Значение обновлено")});
    EXPECT_TRUE(host.status.isEmpty());
    // Two steps reload once each and the message adds a third, so arm itself reloads nothing.
    EXPECT_EQ(host.reloads, 3); // the step's reload and the one after the message
}

TEST_F(FollowUpTest, WithoutTheWatchedCodeTheLastRowCounts)
{
    host.rows = {row(10, "2026-12-15 09:00:00.000"), row(30, "2026-12-15 08:00:00.000")};
    // Code 20 is absent, so the last row (code 30) is watched. Its 08:00 equals the armed time, so
    // the first step finds nothing new.
    followUp.arm(11, 20, at("2026-12-15 08:00:00.000"));
    followUp.step();
    EXPECT_TRUE(host.timer);
    host.rows[0].time = at("2026-12-15 10:00:00.000"); // not the row looked at
    followUp.step();
    EXPECT_TRUE(host.timer);
    host.rows[1].time = at("2026-12-15 10:00:00.000");
    followUp.step();
    EXPECT_FALSE(host.timer);
    EXPECT_EQ(host.messages.size(), 1);
}

TEST_F(FollowUpTest, AnotherChannelEndsItQuietly)
{
    host.rows = {row(20, "2026-12-15 10:00:00.000")};
    followUp.arm(11, 20, at("2026-12-15 09:00:00.000"));
    // The selection moves from the armed channel 11 to 12, so the step stops before any reload.
    host.selected = 12;
    followUp.step();
    EXPECT_FALSE(host.timer);
    EXPECT_TRUE(host.status.isEmpty());
    EXPECT_EQ(host.reloads, 0);
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(FollowUpTest, AFailedReloadKeepsTheTimerRunning)
{
    followUp.arm(11, 20, at("2026-12-15 09:00:00.000"));
    host.failReload = true;
    // The throwing reload must not escape step; the watch just waits for the next tick.
    followUp.step();
    EXPECT_TRUE(host.timer);
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(FollowUpTest, ClearedByANewValueEntry)
{
    followUp.arm(11, 20, at("2026-12-15 09:00:00.000"));
    followUp.clear();
    EXPECT_FALSE(followUp.watch().has_value());
    followUp.step();
    EXPECT_FALSE(host.timer);
}

TEST_F(FollowUpTest, MessageFromThePollingService)
{
    host.rows = {row(20, "2026-12-15 09:30:00.000")};
    followUp.arm(11, 20, at("2026-12-15 09:00:00.000"));
    host.timer = false;

    // Error code 3: only the status line; the follow-up does not run.
    followUp.commandDone(901, 3);
    EXPECT_EQ(host.status, QStringLiteral("09:41:07 Выполнена команда для конц.: 901, код ошибки: 3"));
    EXPECT_EQ(host.reloads, 0);

    // Error code 0: the step at once, which sees the new time.
    followUp.commandDone(901, 0);
    // The row's 09:30 is later than the armed 09:00, so this step ends the watch with the message.
    EXPECT_EQ(host.messages, QStringList{QStringLiteral("Значение обновлено")});

    // Nothing watched any more: the line stays for the operator to read.
    host.status.clear();
    followUp.commandDone(902, 0);
    EXPECT_TRUE(host.status.startsWith(QStringLiteral("09:41:07 Выполнена команда для конц.: 902")));
    // Only error code 0 appends the waiting hint, as the code-3 line above shows.
    EXPECT_EQ(FollowUp::commandDoneText(QTime(9, 41, 7), 901, 0),
              QStringLiteral("09:41:07 Выполнена команда для конц.: 901, код ошибки: 0. Ожидайте обновления данных"));
}

} // namespace
} // namespace commands
