// Registration on a complete database through the data module: every
// command is checked by the rows and values it leaves in the tables.
#include "registry/Registrar.h"

#include "data/Tdm.h"
#include "db/testing/FreshDatabase.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "ui/testing/FakeOperator.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace registry {
namespace {

using Answer = ui::Operator::Answer;
using Kind = ui::testing::FakeOperator::Kind;

/// Two streets; house 1 (Ленина 5: 120 residents, central hot water) and
/// house 2 (Ленина 7) share the master 10.0.0.5, RS-485 line 1:
///   901 (house 1) Меркурий230 1015, channel 11, RS 10
///   902 (house 2) Меркурий230 1015, channel 21, RS 11
///   903 (house 1) Меркурий230 1015, channel 31, RS 12, line 2 of the master
///   904 (house 1) КМ-5 1005, channel 41, RS 13
///   905 (house 1) ZUV-16 pulse concentrator, channels 51, 52 with values,
///                 bounds and a queued command
class RegistrarTest : public ::testing::Test {
protected:
    // Each test gets its own fresh database copy filled through a separate attachment, one
    // committed transaction per statement. After that the data module connects to the same file
    // and a Registrar is built over it and the fake operator.
    void SetUp() override
    {
        database = std::make_unique<db::testing::FreshCopy>();
        // The "update or insert ... matching" form lets the fixture set device 5, the pulse type
        // of channels 51 and 52, whether or not the fresh copy already holds that row.
        for (const char* sql : {
                 "insert into STREET (ID_STREET, REGION_ID, NAME, CODE_BTI, CODE_F0, CODE_OMK) "
                 "values (1, 2, 'Ленина', 'Б1', 'Ф1', '77')",
                 "insert into STREET (ID_STREET, REGION_ID, NAME) values (2, 2, 'Мира')",
                 "insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER, DN, QN, TOTAL_PEOPLE) values (1, 1, '5', 2, 0.5, 120)",
                 "insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER, DN, TOTAL_PEOPLE) values (2, 1, '7', 1, 40)",
                 "update or insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) values (5, 'СВ-15', 100, 8) "
                 "matching (ID_DEVICE)",
                 "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, IP_ADDRESS, IP_PORT, RS_NUM) "
                 "values (901, 111, 1, '10.0.0.5', 4001, 10)",
                 "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, IP_ADDRESS, IP_PORT, RS_NUM) "
                 "values (902, 111, 2, '10.0.0.5', 4001, 11)",
                 "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, IP_ADDRESS, IP_PORT, RS_NUM) "
                 "values (903, 111, 1, '10.0.0.5', 4001, 12)",
                 "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, IP_ADDRESS, IP_PORT, RS_NUM) "
                 "values (904, 111, 1, '10.0.0.5', 4001, 13)",
                 "insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (905, 2, 1)",
                 "insert into CONC_IP_NASTR (CONC_ID, MASTER, ARCTYPE, INTERVAL_OPROSA, RS_INTERFACE, RS_INTERFACE_NUM, "
                 "RS_BAUD, RS_DATA, RS_PARITY, RS_STOPBIT, DOP_INFO) values (901, 0, 3, 3600, 1, 1, 9600, 8, 0, 1, '')",
                 "insert into CONC_IP_NASTR (CONC_ID, MASTER, ARCTYPE, INTERVAL_OPROSA, RS_INTERFACE, RS_INTERFACE_NUM, "
                 "RS_BAUD, RS_DATA, RS_PARITY, RS_STOPBIT, DOP_INFO) values (902, 0, 5, 3600, 1, 1, 9600, 8, 0, 1, '')",
                 "insert into CONC_IP_NASTR (CONC_ID, MASTER, ARCTYPE, INTERVAL_OPROSA, RS_INTERFACE, RS_INTERFACE_NUM, "
                 "RS_BAUD, RS_DATA, RS_PARITY, RS_STOPBIT, DOP_INFO) values (903, 0, 3, 3600, 1, 2, 9600, 8, 0, 1, '')",
                 "insert into CONC_IP_NASTR (CONC_ID, MASTER, ARCTYPE, INTERVAL_OPROSA, RS_INTERFACE, RS_INTERFACE_NUM, "
                 "RS_BAUD, RS_DATA, RS_PARITY, RS_STOPBIT, DOP_INFO) values (904, 0, 3, 3600, 1, 1, 9600, 8, 0, 1, '')",
                 "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
                 "values (11, 901, 1, 1015, 4, '10', 0, 0)",
                 "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
                 "values (21, 902, 1, 1015, 4, '11', 0, 0)",
                 "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
                 "values (31, 903, 1, 1015, 4, '12', 0, 0)",
                 "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
                 "values (41, 904, 1, 1005, 3, '13', 0, 0)",
                 "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT, KT) "
                 "values (51, 905, 1, 5, 1, '777', 12, 0, 1)",
                 "insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT, KT) "
                 "values (52, 905, 2, 5, 2, '778', 12, 0, 1)",
                 "insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) values (51, 1, 5, '2026-12-14 10:00')",
                 "insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) values (52, 1, 6, '2026-12-14 10:00')",
                 "insert into BOUNDS (CHANNEL_ID, PARAM, VMIN, VMAX) values (51, 1, 0, 10)",
                 "insert into COMMANDS (CID, PARAM, VAL) values (52, 69, 0)",
                 "insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) values (11, 10082, 1, '2026-12-14 10:00')",
             })
            exec(QString::fromUtf8(sql));
        app::TdmSettings settings;
        settings.databaseName = database->path();
        settings.user = QStringLiteral("SYSDBA");
        // The lambda captures the settings by value, so the source stays valid after SetUp
        // returns.
        dm.setSettingsSource([settings] { return settings; });
        // If Connect fails, the ASSERT stops SetUp here, and the registrar is never created.
        ASSERT_EQ(dm.Connect(), 0);
        registrar = std::make_unique<Registrar>(dm, person);
    }

    void TearDown() override
    {
        // The registrar is released before the data module disconnects, because it was built over
        // dm.
        registrar.reset();
        dm.Disconnect();
    }

    void exec(const QString& sql)
    {
        fb::Transaction tr(database->attachment());
        {
            // The statement lives in an inner block so that it is released before the transaction
            // commits.
            fb::Statement st(tr, sql);
            st.execute();
        }
        tr.commit();
    }

    /// Every row of a statement, one text line each.
    QStringList rows(const QString& sql)
    {
        // Reads go through the fixture's own attachment rather than through dm.
        fb::Transaction tr(database->attachment());
        fb::Statement st(tr, sql);
        QStringList result;
        for (const fb::Row& row : st.fetchAll()) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            result << cells.join(u'|');
        }
        return result;
    }

    /// The registration tables as they stand.
    QStringList registration()
    {
        QStringList all;
        // Each query's text is placed before its rows, so two snapshots compare table by table.
        // LASTRHV leaves out REC_DATE.
        for (const char* sql : {
                 "select * from STREET order by ID_STREET",
                 "select * from HOUSE order by ID_HOUSE",
                 "select * from CONC order by ID_CONC",
                 "select * from CONC_IP_NASTR order by CONC_ID",
                 "select * from CHANNEL order by ID_CHANNEL",
                 "select CHANNEL_ID, PARAM, R_VALUE from LASTRHV order by CHANNEL_ID, PARAM",
                 "select * from BOUNDS order by CHANNEL_ID, PARAM",
                 "select * from COMMANDS order by CID, PARAM",
             })
            all << QString::fromLatin1(sql) << rows(QString::fromLatin1(sql));
        return all;
    }

    QString one(const QString& sql)
    {
        const QStringList r = rows(sql);
        return r.isEmpty() ? QStringLiteral("<none>") : r.first();
    }

    // The optional from device() is dereferenced without a check, so this is used only for numbers
    // that exist.
    DeviceForm formOf(int conc) { return registrar->device(conc)->form; }

    std::unique_ptr<db::testing::FreshCopy> database;
    app::Tdm dm;
    ui::testing::FakeOperator person;
    std::unique_ptr<Registrar> registrar;
};

// Counts channels whose CONC_ID names no concentrator; "0" means a renumber or a delete left no
// channel behind.
const QString kOrphans = QStringLiteral(
    "select count(*) from CHANNEL ch where not exists (select 1 from CONC c where c.ID_CONC = ch.CONC_ID)");

TEST_F(RegistrarTest, RenumberingMovesTheChannelsInTheSameUnit)
{
    // The channels of 905 must come back under 906 with the same ids and the same columns; only
    // CONC_ID changes.
    const QStringList before = rows("select ID_CHANNEL, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT from CHANNEL "
                                    "where CONC_ID = 905 order by ID_CHANNEL");
    DeviceForm form = formOf(905);
    form.numberText = QStringLiteral("906");
    // The first form is the state as loaded and the second is the edited one; the result is the
    // device's new number.
    ASSERT_EQ(registrar->changeDevice(905, formOf(905), form), 906);
    EXPECT_EQ(rows("select ID_CHANNEL, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT from CHANNEL "
                   "where CONC_ID = 906 order by ID_CHANNEL"),
              before);
    EXPECT_EQ(one(kOrphans), "0");
    EXPECT_EQ(one("select count(*) from CONC where ID_CONC = 905"), "0");
    EXPECT_EQ(one("select MODEL_ID, HOUSE_ID from CONC where ID_CONC = 906"), "2|1");

    // A number in use is refused before anything is written.
    const QStringList unchanged = registration();
    form = formOf(906);
    form.numberText = QStringLiteral("901");
    EXPECT_FALSE(registrar->changeDevice(906, formOf(906), form));
    EXPECT_EQ(person.textsOf(Kind::Error).last(), QStringLiteral("Концентратор с номером 901 уже присутствует в БД."));
    EXPECT_EQ(registration(), unchanged);

    // An IP device keeps its settings under the new number.
    form = formOf(904);
    // Both numbers are queried so the result shows where the settings row ended up; the expected
    // row is under 1904 with its line and interval kept.
    form.numberText = QStringLiteral("1904");
    ASSERT_EQ(registrar->changeDevice(904, formOf(904), form), 1904);
    EXPECT_EQ(one("select CONC_ID, RS_INTERFACE_NUM, INTERVAL_OPROSA from CONC_IP_NASTR where CONC_ID in (904, 1904)"),
              "1904|1|3600");
    EXPECT_EQ(one("select CONC_ID from CHANNEL where ID_CHANNEL = 41"), "1904");
}

TEST_F(RegistrarTest, DeletingADeviceTakesItsChannelsAndWhatHangsOnThem)
{
    const QStringList others = rows("select * from CHANNEL where CONC_ID <> 905 order by ID_CHANNEL");
    // Confirms are used in order: the first delete is answered Cancel, the second OK.
    person.confirms = {false, true};
    EXPECT_FALSE(registrar->deleteDevice(905));  // "Удалить концентратор 905" answered Cancel
    EXPECT_EQ(one("select count(*) from CHANNEL where CONC_ID = 905"), "2");
    EXPECT_TRUE(registrar->deleteDevice(905));
    // calls[0] is the question of the cancelled attempt, so both attempts asked the same text.
    EXPECT_EQ(person.calls[0].text,
              QStringLiteral("Удалить концентратор 905\r\nБудут удалены все данные накопленные этим концентратором"));
    EXPECT_EQ(one(kOrphans), "0");
    EXPECT_EQ(one("select count(*) from LASTRHV where CHANNEL_ID in (51, 52)"), "0");
    EXPECT_EQ(one("select count(*) from BOUNDS where CHANNEL_ID in (51, 52)"), "0");
    EXPECT_EQ(one("select count(*) from COMMANDS where CID in (51, 52)"), "0");
    EXPECT_EQ(rows("select * from CHANNEL order by ID_CHANNEL"), others);
    // The value row of channel 11, which belongs to another device, survives.
    EXPECT_EQ(one("select count(*) from LASTRHV where CHANNEL_ID = 11"), "1");

    // The last channel of a meter read by a driver takes its device along;
    // a pulse concentrator stays without channels.
    person.confirms = {true};
    // With its last channel gone, the device 904 and its settings row go too, and the result is
    // true. For the pulse concentrator 907 below the result is false and the device stays.
    EXPECT_EQ(registrar->deleteChannel(41), std::optional<bool>(true));
    EXPECT_EQ(one("select count(*) from CONC where ID_CONC = 904"), "0");
    EXPECT_EQ(one("select count(*) from CONC_IP_NASTR where CONC_ID = 904"), "0");
    // 907 is built straight through SQL, with model 2 and one channel of pulse type 5.
    exec("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID) values (907, 2, 1)");
    exec("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT) "
         "values (71, 907, 1, 5, 1, '0', 0, 0)");
    person.confirms = {true};
    EXPECT_EQ(registrar->deleteChannel(71), std::optional<bool>(false));
    EXPECT_EQ(one("select count(*) from CONC where ID_CONC = 907"), "1");
}

TEST_F(RegistrarTest, AFailureInsideAUnitLeavesNothing)
{
    const QStringList before = registration();
    // The hook throws just before each unit would commit, so every command below must leave the
    // tables exactly as they were.
    registrar->setBeforeCommit([] { throw std::runtime_error("injected"); });

    DeviceForm renumber = formOf(905);
    renumber.numberText = QStringLiteral("906");
    EXPECT_THROW(registrar->changeDevice(905, formOf(905), renumber), std::runtime_error);

    // A device on a master with its settings and first channel.
    DeviceForm added = formOf(901);
    added.numberText = QStringLiteral("950");
    added.rsNum = 300;
    EXPECT_THROW(registrar->addDevice(2, added), std::runtime_error);

    // Two confirms, one for the device delete and one for the channel delete, so both reach the
    // commit.
    person.confirms = {true, true};
    EXPECT_THROW(registrar->deleteDevice(905), std::runtime_error);
    EXPECT_THROW(registrar->deleteChannel(41), std::runtime_error);

    DeviceForm moved = formOf(901);
    moved.port = 5001;
    // The port change asks about the mass update; Yes makes that update part of the failing unit
    // too.
    person.answers = {Answer::Yes};
    EXPECT_THROW(registrar->changeDevice(901, formOf(901), moved), std::runtime_error);

    EXPECT_EQ(registration(), before);

    // The same device once the failure is gone: all of it at once.
    registrar->setBeforeCommit({});
    ASSERT_EQ(registrar->addDevice(2, added), 950);
    // Model 111 is expected for a non-zero meter type on IP, and the address and port are taken
    // from 901's form. The first channel's UIN "300" matches rsNum.
    EXPECT_EQ(one("select MODEL_ID, HOUSE_ID, IP_ADDRESS, IP_PORT, RS_NUM from CONC where ID_CONC = 950"),
              "111|2|10.0.0.5|4001|300");
    EXPECT_EQ(one("select MASTER, ARCTYPE, INTERVAL_OPROSA, RS_INTERFACE, RS_INTERFACE_NUM from CONC_IP_NASTR "
                  "where CONC_ID = 950"),
              "0|3|3600|1|1");
    EXPECT_EQ(one("select CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, IN_OUT, KT from CHANNEL where CONC_ID = 950"),
              "1|1015|4|300|0|0|1");
}

TEST_F(RegistrarTest, NeverShownFieldsGoBackOnlyToTheirOwnRow)
{
    // The form starts from the stored row. DN and TOTAL_PEOPLE are not in the form, and the
    // expected row shows them kept at 2 and 120.
    HouseRow h = *registrar->house(1);
    h.number = QStringLiteral("5А");
    h.qn = 0.75;
    h.account = QStringLiteral("4500123456");
    ASSERT_TRUE(registrar->changeHouse(1, h));
    EXPECT_EQ(one("select NUMBER, DN, QN, TOTAL_PEOPLE, PA1CRARUS from HOUSE where ID_HOUSE = 1"),
              QStringLiteral("5А|2|0.75|120|4500123456"));

    // A new house gets the natural values, not those of the house shown.
    h.number = QStringLiteral("9");
    // The same HouseRow, still holding house 1's data, is added to street 2; the new row still
    // gets DN 0 and a null TOTAL_PEOPLE.
    const auto added = registrar->addHouse(2, h);
    ASSERT_TRUE(added);
    EXPECT_EQ(one(QStringLiteral("select STREET_ID, NUMBER, DN, TOTAL_PEOPLE from HOUSE where ID_HOUSE = %1").arg(*added)),
              "2|9|0|<null>");

    // The same house again: only the extra data change.
    HouseRow again;
    // The padded " 7 " matches house 2 on street 1, so the existing id 2 comes back with a
    // message. Only QN changes; DN 1 and 40 residents stay.
    again.number = QStringLiteral(" 7 ");
    again.qn = 0.3;
    EXPECT_EQ(registrar->addHouse(1, again), 2);
    EXPECT_EQ(person.textsOf(Kind::Message).last(),
              QStringLiteral("Дом уже зарегистрирован.\r\nВ случае изменения обновляются только доп. данные"));
    EXPECT_EQ(one("select NUMBER, DN, QN, TOTAL_PEOPLE from HOUSE where ID_HOUSE = 2"), "7|1|0.3|40");

    // Street codes: kept on a rename, empty for a new street.
    ASSERT_TRUE(registrar->changeStreet(1, QStringLiteral("Ленина пр."), std::nullopt));
    EXPECT_EQ(one("select NAME, CODE_BTI, CODE_F0, CODE_OMK from STREET where ID_STREET = 1"),
              QStringLiteral("Ленина пр.|Б1|Ф1|77"));
    const auto street = registrar->addStreet(QStringLiteral("Новая"), std::nullopt);
    ASSERT_TRUE(street);
    EXPECT_EQ(one(QStringLiteral("select NAME, REGION_ID, CODE_BTI, CODE_F0, CODE_OMK from STREET where ID_STREET = %1")
                      .arg(*street)),
              QStringLiteral("Новая|2|<null>|<null>|<null>"));
}

TEST_F(RegistrarTest, MassUpdateReachesLikeDevicesOfTheMasterInEveryHouse)
{
    const QString settings = QStringLiteral(
        "select c.ID_CONC, c.IP_ADDRESS, c.IP_PORT, c.RS_NUM, n.MASTER, n.ARCTYPE, n.INTERVAL_OPROSA, n.RS_BAUD "
        "from CONC c join CONC_IP_NASTR n on n.CONC_ID = c.ID_CONC order by c.ID_CONC");
    const QStringList before = rows(settings);
    ASSERT_EQ(before.size(), 4);

    DeviceForm form = formOf(901);
    // Changing address, port, baud and interval on 901 triggers the question. Yes spreads the
    // change to 902 only, so the replacement count is 1. The 30 minutes are stored as 1800
    // seconds.
    form.ipAddress = QStringLiteral("10.0.0.6");
    form.port = 4002;
    form.settings.baud = 19200;
    form.settings.intervalMinutes = 30;
    person.answers = {Answer::Yes};
    ASSERT_EQ(registrar->changeDevice(901, formOf(901), form), 901);
    EXPECT_TRUE(person.textsOf(Kind::Ask).first().startsWith(
        QStringLiteral("Изменились параметры опроса.\r\nПовторить действие для прочих приборов Меркурий230 ")));
    EXPECT_EQ(person.textsOf(Kind::Message), (QStringList{QStringLiteral("Число замен: 1"), QStringLiteral("Выполнено")}));
    // 902 in the other house follows (its own archives, never shown, and
    // its RS identifier stay); 903 is on line 2 and 904 is another meter
    // type: both stay.
    EXPECT_EQ(rows(settings), (QStringList{
                                  QStringLiteral("901|10.0.0.6|4002|10|0|3|1800|19200"),
                                  QStringLiteral("902|10.0.0.6|4002|11|0|5|1800|19200"),
                                  before[2],
                                  before[3],
                              }));

    // The meter type: asked about like devices of the old type on the
    // remembered master, the edited one left out.
    person.calls.clear();
    form = formOf(901);
    const DeviceForm remembered = form;
    form.meterType = 1016;
    person.answers = {Answer::Yes};
    ASSERT_EQ(registrar->changeDevice(901, remembered, form), 901);
    EXPECT_EQ(one("select DEVICE_ID from CHANNEL where ID_CHANNEL = 11"), "1016");
    EXPECT_EQ(one("select DEVICE_ID from CHANNEL where ID_CHANNEL = 21"), "1016");
    EXPECT_EQ(one("select DEVICE_ID from CHANNEL where ID_CHANNEL = 31"), "1015");
    EXPECT_EQ(one("select DEVICE_ID from CHANNEL where ID_CHANNEL = 41"), "1005");

    // Answered No: only the edited device changes.
    form = formOf(901);
    form.port = 4444;
    // No limits the change to 901; 902 keeps the port 4002 from the first step.
    person.answers = {Answer::No};
    ASSERT_EQ(registrar->changeDevice(901, formOf(901), form), 901);
    EXPECT_EQ(one("select IP_PORT from CONC where ID_CONC = 901"), "4444");
    EXPECT_EQ(one("select IP_PORT from CONC where ID_CONC = 902"), "4002");
}

TEST_F(RegistrarTest, BadInputIsRefusedWithItsMessageAndWritesNothing)
{
    const QStringList before = registration();
    struct Case {
        const char* name;
        std::function<bool()> command;
        const char* message;
    };
    // Each case starts from a valid form: 901's form renumbered 960 for house 1, channel input 5
    // with pulse type 5 and service "ХВС", and house number "11". One field is then broken per
    // case.
    auto device = [this](auto change) {
        DeviceForm f = formOf(901);
        f.numberText = QStringLiteral("960");
        change(f);
        return bool(registrar->addDevice(1, f));
    };
    auto channel = [this](int conc, auto change) {
        ChannelForm f;
        f.input = 5;
        f.pulseType = 5;
        f.service = QStringLiteral("ХВС");
        change(f);
        return bool(registrar->addChannel(conc, f));
    };
    auto house = [this](auto change) {
        HouseRow h;
        h.number = QStringLiteral("11");
        change(h);
        return bool(registrar->addHouse(1, h));
    };
    const Case cases[] = {
        {"empty street", [&] { return bool(registrar->addStreet(QStringLiteral("  "), std::nullopt)); },
         "Необходимо ввести название улицы"},
        {"long street", [&] { return bool(registrar->addStreet(QString(65, u'ж'), std::nullopt)); },
         "Поле \"Улица\": не более 64 знаков"},
        {"street with houses", [&] { return registrar->deleteStreet(1); },
         "Не возможно удалить запись.\r\nНеобходимо предварительно удалить зарегистрированные строения."},
        {"no house parts", [&] { return house([](HouseRow& h) { h.number = QStringLiteral(" "); }); },
         "Необходимо ввести данные по зданию"},
        {"account of 9", [&] { return house([](HouseRow& h) { h.account = QStringLiteral("450012345"); }); },
         "Лицевой счет должен содержать 10 цифр"},
        {"house with devices", [&] { return registrar->deleteHouse(1); },
         "Не возможно удалить запись.\r\nНеобходимо предварительно удалить зарегистрированные концентраторы."},
        {"number 0", [&] { return device([](DeviceForm& f) { f.numberText = QStringLiteral("0"); }); },
         "Неверный номер коцентратора"},
        {"number above INTEGER", [&] { return device([](DeviceForm& f) { f.numberText = QStringLiteral("FFFFFFFF"); }); },
         "Неверный номер коцентратора"},
        {"number taken",
         [&] { return device([](DeviceForm& f) { f.numberText = QStringLiteral("905"); f.ip = false; }); },
         "Концентратор 905 уже зарегистрирован в БД"},
        {"no type", [&] { return device([](DeviceForm& f) { f.meterType.reset(); }); }, "Не указан прибор"},
        {"Практика", [&] { return device([](DeviceForm& f) { f.meterType = 1200; }); }, "Временно не поддерживается"},
        {"IP number", [&] { return device([](DeviceForm& f) { f.numberText = QStringLiteral("850"); }); },
         "Не верный номер концентратора (установите 0)"},
        {"IP address", [&] { return device([](DeviceForm& f) { f.ipAddress = QStringLiteral("10.0.0.300"); }); },
         "Неверный IP-адрес"},
        {"input 0", [&] { return channel(905, [](ChannelForm& f) { f.input = 0; }); },
         "Не верный номер канала / теплосистемы"},
        {"no service", [&] { return channel(905, [](ChannelForm& f) { f.service.clear(); }); }, "Не верный тип системы"},
        {"no pulse type", [&] { return channel(905, [](ChannelForm& f) { f.pulseType = 0; }); },
         "Не указан тип импульсного расходомера"},
        {"input 17 on a ZUV", [&] { return channel(905, [](ChannelForm& f) { f.input = 17; }); }, "Номер канала от 1 до 16"},
        {"input taken", [&] { return channel(905, [](ChannelForm& f) { f.input = 2; }); },
         "Данный номер канала уже используется"},
        {"KT 0", [&] { return channel(905, [](ChannelForm& f) { f.kt = 0; }); }, "Кт должен быть не меньше 1"},
        {"serial twice", [&] { return channel(905, [](ChannelForm& f) { f.serial = QStringLiteral("777"); }); },
         nullptr},
    };
    for (const Case& c : cases) {
        // Calls are cleared so that textsOf reports only this case's errors.
        person.calls.clear();
        EXPECT_FALSE(c.command()) << c.name;
        ASSERT_FALSE(person.textsOf(Kind::Error).isEmpty()) << c.name;
        if (c.message)
            EXPECT_EQ(person.textsOf(Kind::Error).last(), QString::fromUtf8(c.message)) << c.name;
        else
            EXPECT_TRUE(person.textsOf(Kind::Error).last().startsWith(QStringLiteral("Повтор Сер.№ прибора учета: \r\n")))
                << c.name;
        // Every case is checked against the same snapshot, so none may write anything, even a
        // partial row.
        EXPECT_EQ(registration(), before) << c.name;
    }
}

TEST_F(RegistrarTest, InputsExchangeOnlyWhenConfirmed)
{
    ChannelForm f = registrar->channel(52)->form;
    // Input 1 is held by channel 51, so the change needs the exchange question.
    f.input = 1;
    person.confirms = {false};
    EXPECT_FALSE(registrar->changeChannel(52, f));
    EXPECT_EQ(rows("select ID_CHANNEL, CHANNEL_NUMBER from CHANNEL where CONC_ID = 905 order by ID_CHANNEL"),
              (QStringList{"51|1", "52|2"}));
    person.confirms = {true};
    EXPECT_TRUE(registrar->changeChannel(52, f));
    EXPECT_EQ(person.textsOf(Kind::Confirm).last(), QStringLiteral("Номер канала уже используется. Меняем местами?"));
    // After confirming, the two channels swap numbers: 51 gets 2 and 52 gets 1.
    EXPECT_EQ(rows("select ID_CHANNEL, CHANNEL_NUMBER from CHANNEL where CONC_ID = 905 order by ID_CHANNEL"),
              (QStringList{"51|2", "52|1"}));
}

TEST_F(RegistrarTest, NumbersTreeAndMoves)
{
    EXPECT_EQ(registrar->nextNumber(QString(), true), "906");
    // "16777216" gives 16777217, printed in hex as "01000001". "1A" is read as hex 26 and gives
    // "27", which matches parseWideNumber plus one printed by concNumberText.
    EXPECT_EQ(registrar->nextNumber(QStringLiteral("16777216"), false), "01000001");
    EXPECT_EQ(registrar->nextNumber(QStringLiteral("1A"), false), "27");

    const QList<TreeStreet> tree = registrar->addressTree();
    ASSERT_EQ(tree.size(), 2);
    EXPECT_EQ(tree[0].name, QStringLiteral("Ленина"));
    ASSERT_EQ(tree[0].houses.size(), 2);
    EXPECT_EQ(tree[0].houses[0].text, QStringLiteral("д.5"));
    EXPECT_TRUE(tree[1].houses.isEmpty());
    const QList<TreeDevice> devices = registrar->devices(1);
    // House 1 holds 901, 903, 904 and 905. The pulse concentrator 905 is listed last, with its
    // flat in brackets.
    ASSERT_EQ(devices.size(), 4);
    EXPECT_EQ(devices[0].text, QStringLiteral("901 Меркурий230"));
    EXPECT_FALSE(devices[0].pulse);
    EXPECT_EQ(devices[3].text, QStringLiteral("905 [кв.12]"));
    EXPECT_TRUE(devices[3].pulse);
    ASSERT_EQ(devices[3].channels.size(), 2);
    EXPECT_EQ(devices[3].channels[1].text, QStringLiteral("2. ГВС Пр.[кв.12]"));

    // Two confirms, one for the device move and one for the house move.
    person.confirms = {true, true};
    EXPECT_TRUE(registrar->moveDevice(905, 2, devices[3].text, QStringLiteral("д.5"), QStringLiteral("д.7")));
    EXPECT_EQ(person.textsOf(Kind::Confirm).last(),
              QStringLiteral("Выполнить перенос концентратора 905 [кв.12]\r\nИз [ д.5 ]\r\nВ  [ д.7 ]"));
    EXPECT_EQ(one("select HOUSE_ID from CONC where ID_CONC = 905"), "2");
    EXPECT_TRUE(registrar->moveHouse(2, 2, QStringLiteral("д.7"), QStringLiteral("Ленина"), QStringLiteral("Мира")));
    EXPECT_EQ(one("select STREET_ID from HOUSE where ID_HOUSE = 2"), "2");

    // Everything of house 1 to house 2; a house that does not exist is refused.
    person.texts = {QStringLiteral("x"), QStringLiteral("77"), QStringLiteral("2")};
    EXPECT_FALSE(registrar->moveAllDevices(1));
    EXPECT_EQ(person.textsOf(Kind::Error).last(), QStringLiteral("Необходимо указать число"));
    EXPECT_FALSE(registrar->moveAllDevices(1));
    EXPECT_EQ(one("select count(*) from CONC where HOUSE_ID = 1"), "3");
    EXPECT_TRUE(registrar->moveAllDevices(1));
    EXPECT_EQ(one("select count(*) from CONC where HOUSE_ID = 1"), "0");
    EXPECT_EQ(person.textsOf(Kind::Message).last(),
              QStringLiteral("Выполнено успешно. Следует переоткрыть окно настроек"));
}

TEST_F(RegistrarTest, LookUpsAndDevicesByMaster)
{
    registrar->lookUpAddress(QStringLiteral("901"));
    registrar->lookUpAddress(QStringLiteral("999"));
    registrar->lookUpRs(QStringLiteral("10.0.0.5"), 11, 1, 1);
    registrar->lookUpRs(QStringLiteral("10.0.0.5"), 11, 1, 2);
    // Flat 12 of house 1 is found on 905 when asked from 901, but not when asked from 905 itself.
    registrar->lookUpFlat(1, 901, 12);
    registrar->lookUpFlat(1, 905, 12);
    registrar->lookUpSerial(5, QStringLiteral("777"));
    registrar->lookUpSerial(5, QStringLiteral("0"));
    const QStringList shown = person.textsOf(Kind::Message);
    // Each look-up shows exactly one message, so the eight messages line up with the calls.
    ASSERT_EQ(shown.size(), 8);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Концентратор 901 зарегистрирован\r\n[ОДС.Адрес] "))) << shown[0].toStdString();
    EXPECT_EQ(shown[1], QStringLiteral("Концентратор 999 не найден в БД"));
    EXPECT_EQ(shown[2], QStringLiteral("RS-идентификатор используется концентратором 902"));
    EXPECT_EQ(shown[3], QStringLiteral("RS-идентификатор не встречается в БД с такими IP, Интерфейс"));
    EXPECT_EQ(shown[4], QStringLiteral("Квартира присутствует в БД. См. конц. 905"));
    EXPECT_EQ(shown[5], QStringLiteral("Квартира для данного дома не встречается с другими концентраторами"));
    EXPECT_FALSE(shown[6].startsWith(QStringLiteral("Сер.№ не встречается")));
    EXPECT_EQ(shown[7], QStringLiteral("Следует указать поля Прибор учета и Сер.№ (> 0)"));

    const QList<IpTreeRow> byIp = registrar->devicesByIp(1);
    ASSERT_EQ(byIp.size(), 3);
    EXPECT_EQ(byIp[0].path, QStringLiteral("ЛОРИКС-IP~10.0.0.5~RS-485(1)~9600 8N1"));
    EXPECT_EQ(byIp[0].leaf, QStringLiteral("901 Меркурий230, RS: 10, Инт-л: 60 м, кв. 0"));
    EXPECT_EQ(byIp[2].path, QStringLiteral("ЛОРИКС-IP~10.0.0.5~RS-485(2)~9600 8N1"));
}

} // namespace
} // namespace registry
