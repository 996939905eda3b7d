/*
 * Tests ChannelEdits and the search helpers against the seeded database. They cover deleting a
 * channel's data or its whole circuit, and editing its serial, comment, service and heat formula.
 * They also cover concentrator and meter searches and filling TfrmSampleGrid. The fixture's person
 * scripts confirmations and text answers and records every text shown, so each test checks both
 * the database rows and the dialogs. SetUp gives channels 11, 12 and 31 one consumption row, one
 * bound and one queued command each, so a deletion can be told apart by channel.
 */
#include "CommandsFixture.h"

#include "browser/commands/ChannelEdits.h"
#include "browser/commands/Searches.h"
#include "browser/commands/TfrmSampleGrid.h"
#include "fb/Error.h"
#include "platform/TextFile.h"

#include <QLabel>
#include <QTableWidget>

namespace commands::testing {
namespace {

class ChannelEditsTest : public CommandsTest {
protected:
    void SetUp() override
    {
        CommandsTest::SetUp();
        for (int channel : {11, 12, 31}) {
            // The same rows for three channels let tests compare the edited channel with its
            // untouched neighbours.
            exec(QStringLiteral("insert into RASHOD2004 (CHANNEL_ID, PARAM, REC_DATE, RASHOD_VALUE) "
                                "values (%1, 50, '2026-12-14 10:00', 1.25)").arg(channel));
            exec(QStringLiteral("insert into BOUNDS (CHANNEL_ID, PARAM, VMIN, VMAX) values (%1, 30, 50, 90)").arg(channel));
            exec(QStringLiteral("insert into COMMANDS (CID, PARAM, VAL) values (%1, 20, 1)").arg(channel));
        }
    }
    int rowsOf(const char* table, const char* column, int channel)
    {
        // The table and column names are spliced into the SQL, and the channel is spliced as a
        // number.
        return count(QStringLiteral("select count(*) from %1 where %2 = %3")
                         .arg(QLatin1String(table), QLatin1String(column)).arg(channel));
    }
    QString serialOf(int channel)
    {
        fb::Transaction tr(database->attachment(), fb::TransactionOptions::readOnlyCommitted());
        // Returns "uin|winp|serv_id" of the channel, or "(gone)" when the row no longer exists.
        fb::Statement st(tr, QStringLiteral("select uin, winp, serv_id from channel where id_channel = %1").arg(channel));
        const auto rows = st.fetchAll();
        tr.commit();
        return rows.empty() ? QStringLiteral("(gone)")
                            : rows[0].at(0).toString() + "|" + rows[0].at(1).toString() + "|" + rows[0].at(2).toString();
    }

    // Built when the fixture is constructed, which is before SetUp connects dm.
    ChannelEdits edits{dm, person};
    // The values mirror seeded channels 11 and 31: type 1001, concentrators 901 and 903, input 1,
    // input name "вход 1".
    ChannelRow row11{11, 1001, 901, 1, QStringLiteral("вход 1")};
    ChannelRow row31{31, 1001, 903, 1, QStringLiteral("вход 1")};
};

TEST_F(ChannelEditsTest, DeleteDataKeepsTheRegistration)
{
    // The first confirm is answered No, so nothing is deleted, false is returned and the question
    // text is still recorded.
    person.confirms = {false};
    EXPECT_FALSE(edits.deleteData(row11));
    EXPECT_EQ(rowsOf("RASHOD2004", "channel_id", 11), 1);
    EXPECT_EQ(person.textsOf(ui::testing::FakeOperator::Kind::Confirm).first(), QStringLiteral("Внимание!!!\r\nБудет выполнено удаление всех накопленных \r\n"
                                                   "данных по данному контуру?"));

    person.confirms = {true};
    EXPECT_TRUE(edits.deleteData(row11));
    // With Yes, channel 11 loses its RASHOD2004 and LASTRHV rows but keeps its CHANNEL row, and
    // channel 12 keeps its own rows.
    EXPECT_EQ(rowsOf("RASHOD2004", "channel_id", 11), 0);
    EXPECT_EQ(rowsOf("LASTRHV", "channel_id", 11), 0);
    EXPECT_EQ(rowsOf("CHANNEL", "id_channel", 11), 1);
    EXPECT_EQ(rowsOf("RASHOD2004", "channel_id", 12), 1);
    EXPECT_EQ(rowsOf("LASTRHV", "channel_id", 12), 1);
    // One wait display with empty text is expected, and waiting must be off once the call returns.
    EXPECT_EQ(person.waitTexts, QStringList{QString()});
    EXPECT_FALSE(person.waiting);
}

// A channel registered again under the same id starts empty.
TEST_F(ChannelEditsTest, DeleteCircuitTakesEverythingOfTheChannel)
{
    // The callback passed to deleteCircuit is expected to run during a confirmed delete.
    bool step2 = false;
    person.confirms = {true};
    EXPECT_TRUE(edits.deleteCircuit(row31, [&] { step2 = true; }));
    EXPECT_TRUE(step2);
    EXPECT_EQ(person.textsOf(ui::testing::FakeOperator::Kind::Confirm).first(), QStringLiteral("Внимание!!!\r\nБудет выполнено удаление всех накопленных \r\n"
                                                   "данных по данному контуру и регистрационная \r\nзапись контура?"));
    // The id 31 is registered again before the counts are taken, so the counts show that nothing
    // keyed to the old channel survives in the four tables.
    exec(QStringLiteral("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT) "
                        "values (31, 903, 1, 1001, 3, 'new', 0)"));
    for (const auto& [table, column] : {std::pair{"RASHOD2004", "channel_id"}, std::pair{"LASTRHV", "channel_id"},
                                        std::pair{"BOUNDS", "channel_id"}, std::pair{"COMMANDS", "cid"}})
        EXPECT_EQ(rowsOf(table, column, 31), 0) << table;
    // Channel 11's bound and command stay, so only channel 31 was targeted.
    EXPECT_EQ(rowsOf("BOUNDS", "channel_id", 11), 1);
    EXPECT_EQ(rowsOf("COMMANDS", "cid", 11), 1);
}

TEST_F(ChannelEditsTest, FailedDeleteCircuitLeavesEverything)
{
    // The trigger refuses every CHANNEL delete. The test then expects fb::Error to propagate,
    // every table to keep its rows for 31, the wait to be cleared and Tr2 to be inactive.
    exec(QStringLiteral("create exception E_TEST_REFUSED 'refused'"));
    database->attachment().execute(QStringLiteral(
        "create trigger CHANNEL_TEST for CHANNEL before delete as begin exception E_TEST_REFUSED; end"));
    person.confirms = {true};
    EXPECT_THROW(edits.deleteCircuit(row31), fb::Error);
    EXPECT_EQ(rowsOf("CHANNEL", "id_channel", 31), 1);
    EXPECT_EQ(rowsOf("LASTRHV", "channel_id", 31), 1);
    EXPECT_EQ(rowsOf("RASHOD2004", "channel_id", 31), 1);
    EXPECT_EQ(rowsOf("BOUNDS", "channel_id", 31), 1);
    EXPECT_EQ(person.waitTexts, QStringList{QString()});
    EXPECT_FALSE(person.waiting);
    EXPECT_FALSE(dm.Tr2().isActive());
}

TEST_F(ChannelEditsTest, SerialOfAHeatMeterOfType1001BelongsToTheConcentrator)
{
    // The scripted input answer "HM-42" is used. The recorded input shows caption, prompt and the
    // initial "A1".
    person.texts = {QStringLiteral("HM-42")};
    EXPECT_TRUE(edits.editSerial(selection(), row11));
    EXPECT_EQ(inputsOf(person), QStringList{QStringLiteral("Идентификационный номер|Серийный номер|A1")});
    EXPECT_TRUE(serialOf(11).startsWith(QStringLiteral("HM-42|")));
    // Channel 12 shares concentrator 901 and type 1001, so it takes the same serial, while channel
    // 21 on 902 keeps "B1".
    EXPECT_TRUE(serialOf(12).startsWith(QStringLiteral("HM-42|")));
    EXPECT_TRUE(serialOf(21).startsWith(QStringLiteral("B1|")));

    // A nullopt answer is a cancelled input: false is returned and "C1" stays.
    person.texts = {std::nullopt};
    EXPECT_FALSE(edits.editSerial(selection(), row31));
    EXPECT_TRUE(serialOf(31).startsWith(QStringLiteral("C1|")));
}

TEST_F(ChannelEditsTest, DuplicateSerialOfAPulseMeterIsRefused)
{
    // The selection is moved to channel 82 (type 5, concentrator 905). "777" already belongs to
    // channel 81, so one error starting "Дублирование номера: 777" is expected and 82 keeps "778".
    auto sel = selection();
    sel.channel = 82;
    sel.meterType = 5;
    sel.concentrator = 905;
    const ChannelRow row82{82, 5, 905, 2, QString()};
    EXPECT_FALSE(edits.setSerial(sel, row82, QStringLiteral("777")));
    ASSERT_EQ(person.textsOf(ui::testing::FakeOperator::Kind::Error).size(), 1);
    EXPECT_TRUE(person.textsOf(ui::testing::FakeOperator::Kind::Error).first().startsWith(QStringLiteral("Дублирование номера: 777\r\n"))) << person.textsOf(ui::testing::FakeOperator::Kind::Error).first().toStdString();
    EXPECT_TRUE(serialOf(82).startsWith(QStringLiteral("778|")));

    EXPECT_TRUE(edits.setSerial(sel, row82, QStringLiteral("779")));
    EXPECT_TRUE(serialOf(82).startsWith(QStringLiteral("779|")));
    // The accepted "779" changes only channel 82; 81 keeps "777".
    EXPECT_TRUE(serialOf(81).startsWith(QStringLiteral("777|")));
}

TEST_F(ChannelEditsTest, ProposedSerialOfType1005ComesFromTheDescriptionFile)
{
    const QString file = folder.filePath(QStringLiteral("contdeco.txt"));
    // The file has a section for concentrator 904 with key 1. The type-1005 row on input 1 gets
    // "KM-0042", input 2 (no key) gets "0", and the type-1001 row gets its current serial "A1".
    platform::textfile::writeLines(file, {QStringLiteral("[904]"), QStringLiteral("1=KM-0042")});
    const ChannelRow row41{41, 1005, 904, 1, QString()};
    EXPECT_EQ(edits.proposedSerial(selection(), row41, file), QStringLiteral("KM-0042"));
    const ChannelRow row41b{41, 1005, 904, 2, QString()};
    EXPECT_EQ(edits.proposedSerial(selection(), row41b, file), QStringLiteral("0"));
    EXPECT_EQ(edits.proposedSerial(selection(), row11, file), QStringLiteral("A1"));
}

TEST_F(ChannelEditsTest, CommentAndService)
{
    // The comment answer lands in the winp column. moveToService(2) sets serv_id 2, while 7 is
    // refused and changes nothing.
    person.texts = {QStringLiteral("Магазин")};
    EXPECT_TRUE(edits.editComment(row11));
    EXPECT_EQ(inputsOf(person).last(), QStringLiteral("Изменение комментария|Комменатрий|вход 1"));
    EXPECT_TRUE(edits.moveToService(row11, 2));
    EXPECT_EQ(serialOf(11), QStringLiteral("A1|Магазин|2"));
    EXPECT_FALSE(edits.moveToService(row11, 7));
    EXPECT_EQ(serialOf(11), QStringLiteral("A1|Магазин|2"));
}

TEST_F(ChannelEditsTest, HeatFormulaOnlyForHouseHeatMeters)
{
    // Each selection breaks one condition: meter type 5, flat "12", or service 1. Each is refused
    // with the same error and no input is asked.
    auto pulse = selection();
    pulse.meterType = 5;
    auto flat = selection();
    flat.flat = QStringLiteral("12");
    auto cold = selection();
    cold.service = 1;
    for (const auto& sel : {pulse, flat, cold})
        EXPECT_FALSE(edits.editHeatFormula(sel));
    EXPECT_EQ(person.textsOf(ui::testing::FakeOperator::Kind::Error), QStringList(3, QStringLiteral("Только для общедомовых приборов учета тепла")));
    EXPECT_TRUE(inputsOf(person).isEmpty());

    // The default selection (type 1001, flat "0", service 3) passes. The formula is stored under
    // channelInfoValue(901, 1) and the info message is shown.
    person.texts = {QStringLiteral("Q = m1 * (h1 - h2)")};
    EXPECT_TRUE(edits.editHeatFormula(selection()));
    EXPECT_EQ(person.textsOf(ui::testing::FakeOperator::Kind::Message), QStringList{QStringLiteral("Данная формула используется только для информации в отчете Архим системы")});
    EXPECT_EQ(dm.channelInfoValue(901, 1), QStringLiteral("Q = m1 * (h1 - h2)"));

    // A cancelled input keeps the earlier formula.
    person.texts = {std::nullopt};
    EXPECT_FALSE(edits.editHeatFormula(selection()));
    EXPECT_EQ(dm.channelInfoValue(901, 1), QStringLiteral("Q = m1 * (h1 - h2)"));
}

TEST_F(ChannelEditsTest, SearchConcentrator)
{
    using K = ConcentratorSearch::Kind;
    struct Row { const char* answer; K kind; int conc; };
    for (const Row& r : {Row{"", K::Empty, 0}, Row{"abc", K::BadFormat, 0}, Row{"0", K::BadFormat, 0},
                         Row{"1.2.3", K::BadFormat, 0}, Row{"901", K::Message, 901}, Row{"-31", K::Message, 903},
                         Row{"10.0.0.5", K::Message, 901}, Row{"905", K::Grid, 905}, Row{"999", K::NotFound, 999},
                         Row{"-4444", K::NotFound, 0}, Row{"10.0.0.99", K::NotFound, 0},
                         Row{"10.0.0.5.1234567890", K::NotFound, 0}}) {
        const ConcentratorSearch s = searchConcentrator(dm, QString::fromLatin1(r.answer));
        EXPECT_EQ(s.kind, r.kind) << r.answer;
        EXPECT_EQ(s.concentrator, r.conc) << r.answer;
    }
    EXPECT_EQ(searchConcentrator(dm, QStringLiteral("abc")).text, QStringLiteral("Формат номера неверен"));
    EXPECT_EQ(searchConcentrator(dm, QStringLiteral("999")).text, QStringLiteral("Концентратор 999 не найден в БД"));
    const ConcentratorSearch found = searchConcentrator(dm, QStringLiteral("905"));
    EXPECT_EQ(found.text, QStringLiteral("Концентратор 905 зарегистрирован: Район. Ленина, д.5"));

    // Concentrator 905 has channels 81 and 82; row 1 is channel 82 with serial "778" and flat 12.
    TfrmSampleGrid window;
    window.fill(found);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Информационное окно"));
    EXPECT_EQ(window.lbl1()->text(), found.text);
    ASSERT_EQ(window.ag1()->rowCount(), 2);
    EXPECT_EQ(window.ag1()->horizontalHeaderItem(2)->text(), QStringLiteral("Ид.прибора"));
    EXPECT_EQ(window.ag1()->item(1, 0)->text(), QStringLiteral("82"));
    EXPECT_EQ(window.ag1()->item(1, 2)->text(), QStringLiteral("778"));
    EXPECT_EQ(window.ag1()->item(1, 3)->text(), QStringLiteral("12"));
}

TEST_F(ChannelEditsTest, SearchMeterByNumber)
{
    // "778" is channel 82's serial, on concentrator 905 in house 1, flat 12.
    const auto place = findMeter(dm, QStringLiteral("778"));
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->house, 1);
    EXPECT_EQ(place->flat, 12);
    EXPECT_FALSE(findMeter(dm, QStringLiteral("nope")).has_value());
    EXPECT_EQ(meterNotFoundText(), QStringLiteral("Номер не найден в БД"));
}

} // namespace
} // namespace commands::testing
