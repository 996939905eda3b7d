/*
 * Tests CommandQueue. They cover the channel-number offset in command codes, writing one value
 * with its log line, status text and follow-up, each refusal, clock correction, runs over all
 * meters of a type in a house, rollback on failure, and reread. queue() gives each queue a fixed
 * clock and a log path in the test folder, so log lines are predictable. commands() and log() read
 * back the COMMANDS table and the log file. NoWindow answers FollowUpHost with channel 11 and no
 * rows, and only records whether the timer runs.
 */
#include "CommandsFixture.h"

#include "browser/commands/CommandQueue.h"
#include "fb/Error.h"
#include "platform/Cp1251.h"

#include <QFile>

namespace commands::testing {
namespace {

class NoWindow : public FollowUpHost {
public:
    int selectedChannel() const override { return 11; }
    QList<browser::ValueRow> reloadValues() override { return {}; }
    void setStatusText(const QString&) override {}
    void showMessage(const QString&) override {}
    void setTimerRunning(bool running) override { timer = running; }
    // Set by setTimerRunning, so tests see whether a follow-up started the timer.
    bool timer = false;
};

class CommandQueueTest : public CommandsTest {
protected:
    // The clock lambda returns the fixed time, so every log line starts "15.12.2026 09:30:05".
    CommandQueue queue() { return CommandQueue(dm, person, [] { return clock; }, logPath()); }
    QString logPath() const { return folder.filePath(QStringLiteral("orvelbase_command.txt")); }
    QString log() const
    {
        QFile f(logPath());
        // The log is read as cp1251; a missing file gives an empty string.
        return f.open(QIODevice::ReadOnly) ? platform::cp1251::decode(f.readAll()) : QString();
    }
    /// The queued commands as "CID:PARAM:VAL" in id order.
    QStringList commands()
    {
        fb::Transaction tr(database->attachment(), fb::TransactionOptions::readOnlyCommitted());
        fb::Statement st(tr, QStringLiteral("select CID, PARAM, VAL from COMMANDS order by ID"));
        QStringList out;
        for (const fb::Row& r : st.fetchAll())
            out << QStringLiteral("%1:%2:%3").arg(r.at(0).toInt()).arg(r.at(1).toInt()).arg(r.at(2).toDouble());
        tr.commit();
        return out;
    }

    static inline const QDateTime clock{QDate(2026, 12, 15), QTime(9, 30, 5)};
    NoWindow window;
    FollowUp followUp{window};
    // A writable row with code 20, current 1.5 and limits 0..100, next to a clock row with current
    // 7 and zero limits.
    WritableValue row20{20, 1.5, QDateTime(QDate(2026, 12, 14), QTime(10, 0)), QStringLiteral("Уставка"), 1, 0, 100};
    WritableValue row10069{10069, 7, QDateTime(QDate(2026, 12, 14), QTime(10, 0)), QStringLiteral("Часы"), 1, 0, 0};
};

// Returns an EntryDialog that skips the dialog and always answers the given value and all-meters
// flag.
EntryDialog answering(double value, bool allMeters = false)
{
    return [=](const ValueEntry&) { return std::optional<EntryAnswer>(EntryAnswer{value, allMeters}); };
}

TEST(CommandParam, ChannelNumberOffset)
{
    // Channel number 1 adds nothing, while number n above 1 adds n·1000000: 3 turns 20 into
    // 3000020, and 4 turns 0 into 4000000.
    EXPECT_EQ(CommandQueue::commandParam(20, 1), 20);
    EXPECT_EQ(CommandQueue::commandParam(20, 3), 3000020);
    EXPECT_EQ(CommandQueue::commandParam(10069, 2), 2010069);
    EXPECT_EQ(CommandQueue::commandParam(0, 4), 4000000);
}

TEST_F(CommandQueueTest, WriteOnAChannelOtherThanOneCarriesTheOffset)
{
    auto sel = selection();
    sel.channel = 12;
    sel.channelNumber = 3;
    auto q = queue();
    // Channel 12 with number 3 queues 3000020. The log names the concentrator and the plain code
    // 20, with the value as "2,500".
    ASSERT_TRUE(q.writeValue(sel, row20, false, followUp, answering(2.5)));
    EXPECT_EQ(commands(), QStringList{QStringLiteral("12:3000020:2.5")});
    EXPECT_EQ(log(), QStringLiteral("15.12.2026 09:30:05 Конц: 901, Параметр: 20, Значение: 2,500 \r\n"));
    EXPECT_EQ(person.statusText, QStringLiteral("Ожидайте... Выполнение команды для : 901"));
    // The follow-up watches the channel, the code and the row's time, and the window timer is
    // started.
    ASSERT_TRUE(followUp.watch().has_value());
    EXPECT_EQ(followUp.watch()->channel, 12);
    EXPECT_EQ(followUp.watch()->code, 20);
    EXPECT_EQ(followUp.watch()->time, row20.time);
    EXPECT_TRUE(window.timer);

    ASSERT_TRUE(q.writeValue(selection(), row20, false, followUp, answering(3)));
    EXPECT_EQ(commands().last(), QStringLiteral("11:20:3"));
}

TEST_F(CommandQueueTest, RefusalsWriteNothing)
{
    auto q = queue();
    // Armed first, so the test can tell which refusals touch the follow-up.
    followUp.arm(11, 20, row20.time);

    auto unpolled = selection();
    unpolled.channel = 21;
    // Channel 21 is seeded with 0 for code 10082 and is refused.
    EXPECT_FALSE(q.writeValue(unpolled, row20, false, followUp, answering(2)));
    // The third argument true gives the locked refusal.
    EXPECT_FALSE(q.writeValue(selection(), row20, true, followUp, answering(2)));
    EXPECT_TRUE(followUp.watch().has_value()) << "a refused command leaves the follow-up alone";
    // A cancelled entry writes nothing but still clears the follow-up.
    EXPECT_FALSE(q.writeValue(selection(), row20, false, followUp, [](const ValueEntry&) {
        return std::optional<EntryAnswer>();
    }));
    EXPECT_FALSE(followUp.watch().has_value()) << "a value entry clears the follow-up";
    auto inSync = row10069;
    // A deviation of -4.9 counts as in sync and is refused, unlike the seeded 7.
    inSync.current = -4.9;
    EXPECT_FALSE(q.writeValue(selection(), inSync, false, followUp, answering(0)));

    // Exactly three errors in this order are expected; the cancelled entry shows none.
    EXPECT_EQ(person.textsOf(ui::testing::FakeOperator::Kind::Error), (QStringList{CommandQueue::commandsRefusedText(), CommandQueue::lockedText(),
                                      CommandQueue::clockInSyncText()}));
    EXPECT_EQ(person.textsOf(ui::testing::FakeOperator::Kind::Error).first(), QStringLiteral("Опрос устройства не выполняется или устройство отсутствует.\r\n"
                                                "Выполнение команд невозможно."));
    EXPECT_TRUE(commands().isEmpty());
    // No refusal may leave a command or create the log file.
    EXPECT_FALSE(QFile::exists(logPath()));
}

TEST_F(CommandQueueTest, ClockCorrectionQueuesZero)
{
    auto q = queue();
    // The answered 123 is ignored and 0 is queued for the clock code.
    ASSERT_TRUE(q.writeValue(selection(), row10069, false, followUp, answering(123)));
    EXPECT_EQ(commands(), QStringList{QStringLiteral("11:10069:0")});
}

TEST_F(CommandQueueTest, ClockCorrectionForAllMetersSkipsThoseInSync)
{
    auto q = queue();
    auto inSync = row10069;
    inSync.current = 1; // the chosen meter's own deviation does not stop the run
    // With the all-meters flag, each queued channel is logged as "Канал" rather than by
    // concentrator.
    ASSERT_TRUE(q.writeValue(selection(), inSync, false, followUp, answering(0, true)));
    // 11 (7 min) and 31 (−12 min); not 21 (3 min), 51 (concentrator below 900), 61 (other house).
    EXPECT_EQ(commands(), (QStringList{QStringLiteral("11:10069:0"), QStringLiteral("31:10069:0")}));
    EXPECT_EQ(log(), QStringLiteral("15.12.2026 09:30:05 Канал: 11, Параметр: 10069, Значение: 0,000 \r\n"
                                    "15.12.2026 09:30:05 Канал: 31, Параметр: 10069, Значение: 0,000 \r\n"));
    // The run sets no follow-up and leaves the timer off.
    EXPECT_FALSE(followUp.watch().has_value()) << "a run for all meters is not followed";
    EXPECT_FALSE(window.timer);
}

TEST_F(CommandQueueTest, ValueForAllMetersOfTheTypeInTheHouse)
{
    auto q = queue();
    EXPECT_EQ(q.allMeterChannels(selection(), 20), (QList<int>{11, 21, 31}));
    // The returned count equals the number of commands queued.
    EXPECT_EQ(q.queueForAllMeters(selection(), 20, 4.25), 3);
    EXPECT_EQ(commands(), (QStringList{QStringLiteral("11:20:4.25"), QStringLiteral("21:20:4.25"),
                                       QStringLiteral("31:20:4.25")}));
}

// A failure in the middle of a run leaves no command queued and no log line.
TEST_F(CommandQueueTest, FailureMidRunLeavesNothingHalfWritten)
{
    exec(QStringLiteral("create exception E_TEST_REFUSED 'refused'"));
    // The trigger refuses only channel 31, the third of the run.
    database->attachment().execute(QStringLiteral(
        "create trigger COMMANDS_TEST for COMMANDS before insert as begin "
        "if (new.CID = 31) then exception E_TEST_REFUSED; end"));
    auto q = queue();
    // The throw is expected. The inserts for 11 and 21 must not stay, no log line is written, and
    // Tr2 is left inactive.
    EXPECT_THROW(q.queueForAllMeters(selection(), 20, 4.25), fb::Error);
    EXPECT_TRUE(commands().isEmpty());
    EXPECT_FALSE(QFile::exists(logPath()));
    EXPECT_FALSE(dm.Tr2().isActive());

    // The next command starts clean.
    q.queueOne(selection(), 20, 1);
    EXPECT_EQ(commands(), QStringList{QStringLiteral("11:20:1")});
}

TEST_F(CommandQueueTest, RereadQueuesAPollAndFollowsTheFirstRow)
{
    auto q = queue();
    browser::ValueRow first;
    first.code = 10005;
    first.time = QDateTime(QDate(2026, 12, 14), QTime(11, 0));
    int reloads = 0;
    // The reload callback runs once, and the code and time of its first row become the follow-up
    // watch.
    ASSERT_TRUE(q.reread(selection(), followUp, [&] {
        ++reloads;
        return std::optional<browser::ValueRow>(first);
    }));
    EXPECT_EQ(reloads, 1);
    // The poll is queued with code 0 and value 0.
    EXPECT_EQ(commands(), QStringList{QStringLiteral("11:0:0")});
    ASSERT_TRUE(followUp.watch().has_value());
    EXPECT_EQ(followUp.watch()->code, 10005);
    EXPECT_EQ(followUp.watch()->time, first.time);
    EXPECT_EQ(person.statusText, QStringLiteral("Ожидайте... Обновление данных для: 901"));
    EXPECT_FALSE(QFile::exists(logPath())) << "a poll is not a write command";
}

} // namespace
} // namespace commands::testing
