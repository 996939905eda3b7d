/*
 * Fixes the rules behind Step 2 of the browser with literal inputs and exact expected strings or
 * numbers. It covers how a chosen system row and the selection context fill a QuickModeRecord, and
 * the SQL text and columns of the systems grid. It also covers the flat box of a house and the
 * values grid's statement, archive buttons, cell colours and hints. The last test checks the text
 * describing a concentrator connection. A changed format or threshold therefore fails here first.
 */
#include "browser/SystemsGrid.h"
#include "browser/ValuesGrid.h"
#include "selection/QuickModeRecord.h"

#include <gtest/gtest.h>

using namespace browser;

TEST(QuickModeRecord, FilledFromTheChosenSystemRow)
{
    SystemRow row{501, 1, "ГВС", "Пульсар", "A-17", 3, 12, "ванная", 905, 1};
    SelectionContext ctx{42, "Ленина, д.1", QDate(2024, 3, 1), QDate(2024, 3, 5), kDaily, "27"};
    int askedType = 0;
    // The service lookup maps "ГВС" to 2 and everything else to 3. The coefficient lookup records
    // the meter type it was asked for, so the test can tell whether it ran at all.
    SelectionLookups lookups{[](const QString& name) { return name == QStringLiteral("ГВС") ? 2 : 3; },
                             [&](int type) {
                                 askedType = type;
                                 return 0.01;
                             }};
    const QuickModeRecord r = fillQuickModeRecord(row, ctx, lookups);
    EXPECT_EQ(r.channel, 501);
    EXPECT_EQ(r.house, 42);
    EXPECT_EQ(r.serial, QStringLiteral("A-17"));
    EXPECT_EQ(r.dateFrom, QDate(2024, 3, 1));
    EXPECT_EQ(r.dateTo, QDate(2024, 3, 5));
    EXPECT_EQ(r.meterType, 12);
    EXPECT_EQ(r.address, QStringLiteral("Ленина, д.1"));
    EXPECT_EQ(r.meterName, QStringLiteral("Пульсар"));
    EXPECT_EQ(r.service, 2);
    EXPECT_EQ(r.concentrator, 905);
    EXPECT_EQ(r.channelNumber, 3);
    EXPECT_EQ(r.meterInput, QStringLiteral("ванная"));
    EXPECT_EQ(r.direction, 1);
    EXPECT_DOUBLE_EQ(r.coefficient, 0.01);
    // The coefficient lookup is asked with the row's meter type, 12.
    EXPECT_EQ(askedType, 12);
    EXPECT_EQ(r.archiveKind, kDaily);
    EXPECT_EQ(r.flat, QStringLiteral("27"));
    EXPECT_EQ(r.transformerRatio, 1);

    // Meters read by drivers carry no pulse weight.
    row.meterType = 1005;
    askedType = 0;
    EXPECT_DOUBLE_EQ(fillQuickModeRecord(row, ctx, lookups).coefficient, 1.0);
    // For type 1005 the lookup is never called and the coefficient is fixed at 1.0.
    EXPECT_EQ(askedType, 0);
}

TEST(SystemsGrid, StatementsBindTheFlatAndReadKt)
{
    const QString houseSql = QString::fromUtf8(kSystemsSql);
    // The flat is bound as a named parameter, not spliced into the text with a "%s" format.
    EXPECT_TRUE(houseSql.contains(QLatin1String("c.flat = :flat")));
    EXPECT_FALSE(houseSql.contains(QLatin1String("%s")));
    EXPECT_TRUE(houseSql.contains(QLatin1String(":house_id")));
    const QString dispatchSql = QString::fromUtf8(kDispatchSystemsSql);
    EXPECT_TRUE(dispatchSql.contains(QLatin1String("c.conc_id = :conc_id")));
    // Same columns as the house statement, KT last, so one row reader serves both.
    EXPECT_TRUE(dispatchSql.contains(QLatin1String("c.conc_id, c.kt from")));
    EXPECT_TRUE(houseSql.contains(QLatin1String("c.conc_id, c.kt from")));
}

TEST(SystemsGrid, ColumnsAndWidths)
{
    const QList<GridColumn> cols = systemsGridColumns();
    // Eleven columns whose width shares add up to 1. columnWidth scales a share by the grid width,
    // so the system column gets 207 of 1000 pixels.
    ASSERT_EQ(cols.size(), 11);
    EXPECT_EQ(cols[2].title, QStringLiteral("Cистема"));
    EXPECT_EQ(cols[2].title.at(0), QChar(u'C')); // Latin, as the grid has always shown it
    EXPECT_EQ(cols[1].title, QStringLiteral(" СТ."));
    // A zero share keeps this column at no width even while it is visible.
    EXPECT_EQ(cols[1].widthShare, 0.0);
    EXPECT_EQ(cols[5].title, QStringLiteral(" Конц."));
    EXPECT_FALSE(cols[0].visible);
    EXPECT_FALSE(cols[7].visible);
    EXPECT_EQ(columnWidth(cols[2].widthShare, 1000), 207);
    EXPECT_EQ(columnWidth(cols[3].widthShare, 1000), 173);
    EXPECT_EQ(columnWidth(cols[5].widthShare, 1000), 153);
    double total = 0;
    for (const GridColumn& c : cols)
        total += c.widthShare;
    EXPECT_NEAR(total, 1.0, 1e-9);
}

TEST(SystemsGrid, ConcentratorText)
{
    // Values up to 16777216 (2^24) print in decimal. Larger ones print as "$" plus hex, so
    // 16777217 becomes 1000001, followed by the second number in parentheses.
    EXPECT_EQ(concentratorText(905, 3), QStringLiteral("905(3)"));
    EXPECT_EQ(concentratorText(16777216, 1), QStringLiteral("16777216(1)"));
    EXPECT_EQ(concentratorText(16777217, 2), QStringLiteral("$1000001(2)"));
    EXPECT_EQ(concentratorText(0x12ABCDEF, 8), QStringLiteral("$12ABCDEF(8)"));
}

TEST(SystemsGrid, DispatchRowIsTheFirstOfConcentratorAndService)
{
    // Concentrator 700 has only ХВС. Concentrator 701 has ГВС, ХВС, ОТО and ХВС again, in rows 1
    // to 4.
    const QList<SystemRow> rows = {
        {1, 0, "ХВС", "", "", 1, 1, "", 700, 1}, {2, 0, "ГВС", "", "", 2, 1, "", 701, 1},
        {3, 0, "ХВС", "", "", 3, 1, "", 701, 1}, {4, 0, "ОТО", "", "", 4, 1, "", 701, 1},
        {5, 0, "ХВС", "", "", 5, 1, "", 701, 1},
    };
    // The service number picks the system name (1 ХВС, 2 ГВС, 3 ОТО, as the results show). The
    // first matching row of that concentrator wins: row 2, not the later ХВС in row 4.
    EXPECT_EQ(dispatchRowIndex(rows, 701, 1), 2);
    EXPECT_EQ(dispatchRowIndex(rows, 701, 2), 1);
    EXPECT_EQ(dispatchRowIndex(rows, 701, 3), 3);
    // No matching row, or a service number outside 1 to 3, gives no index.
    EXPECT_EQ(dispatchRowIndex(rows, 700, 2), std::nullopt);
    EXPECT_EQ(dispatchRowIndex(rows, 701, 4), std::nullopt);
    EXPECT_EQ(dispatchRowIndex(rows, 701, 0), std::nullopt);
}

TEST(SystemsGrid, TransformerLabelAndSmallRules)
{
    // The label appears only when the first argument is 4 and the ratio is not 1.
    EXPECT_EQ(transformerLabel(4, 40), QStringLiteral("Kt=K(I)*K(U)=40"));
    EXPECT_EQ(transformerLabel(4, 1), std::nullopt);
    EXPECT_EQ(transformerLabel(3, 40), std::nullopt);
    EXPECT_EQ(systemHint(501), QStringLiteral("ID: 501"));
    EXPECT_EQ(idLabel(501, 42), QStringLiteral("CID: 501 ID  дом: 42"));
    // Rereading needs a value above 900; the pulse readings button needs a value below 1000.
    EXPECT_TRUE(rereadAllowed(901));
    EXPECT_FALSE(rereadAllowed(900));
    EXPECT_TRUE(pulseReadingsButtonVisible(999));
    EXPECT_FALSE(pulseReadingsButtonVisible(1000));
}

TEST(FlatBox, ItemsFromFlatsAndPremises)
{
    // A house with only flat 0 and no premises gives an empty box. Otherwise flats appear as
    // numbers and premises as "name (id)".
    EXPECT_TRUE(flatBoxItems({0}, {}).isEmpty());
    EXPECT_EQ(flatBoxItems({0, 1, 2}, {}), (QStringList{"0", "1", "2"}));
    EXPECT_EQ(flatBoxItems({5}, {}), QStringList{"5"});
    EXPECT_EQ(flatBoxItems({0}, {{1005, "Магазин"}}), (QStringList{"0", "Магазин (1005)"}));

    // When a premise item is present, the sizing text is that item followed by "(1000)". With
    // plain flats there is no sizing text.
    EXPECT_EQ(flatBoxSizingText({"0", "Магазин (1005)"}), QStringLiteral("Магазин (1005)(1000)"));
    EXPECT_EQ(flatBoxSizingText({"0", "12"}), std::nullopt);
}

TEST(FlatBox, ChosenItemGivesTheFlat)
{
    struct Case {
        const char* item;
        std::optional<int> flat;
    };
    // An item that is a number is the flat itself; otherwise the flat is the number in the last
    // parentheses, so "Офис (2) (1010)" gives 1010. Non-numeric parentheses, an empty item or a
    // stray ")" give no flat.
    const Case cases[] = {
        {"0", 0},
        {"27", 27},
        {"Магазин (1005)", 1005},
        {"Офис (2) (1010)", 1010},
        {"Склад (кв)", std::nullopt},
        {"", std::nullopt},
        {"27)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(flatOfItem(QString::fromUtf8(c.item)), c.flat);
    }
}

TEST(FlatBox, HouseLabel)
{
    // Flat 0 leaves the address alone. A flat adds ", кв.N", while a premise (third argument true)
    // adds just ", N".
    EXPECT_EQ(houseLabel("Ленина, д.1", 0, false), QStringLiteral("Ленина, д.1"));
    EXPECT_EQ(houseLabel("Ленина, д.1", 27, false), QStringLiteral("Ленина, д.1, кв.27"));
    EXPECT_EQ(houseLabel("ТЦ", 1005, true), QStringLiteral("ТЦ, 1005"));
}

TEST(ValuesGrid, StatementHidesZerosOnRequest)
{
    EXPECT_EQ(valuesSql(false), QStringLiteral("select * from ahp3 (:cid,:did,:io,:rtype)"));
    // Hiding zeros only appends a filter on rvalues to the same procedure call.
    EXPECT_EQ(valuesSql(true), QStringLiteral("select * from ahp3 (:cid,:did,:io,:rtype) where rvalues <> 0"));
}

TEST(ValuesGrid, ArchiveButtonsFromTheKindMask)
{
    struct Case {
        std::optional<int> mask;
        std::array<bool, 4> enabled;
        std::optional<int> pressed;
    };
    // Mask bits 1, 2, 4 and 8 enable the four buttons, and the lowest set bit is pressed. For
    // example, 6 enables buttons 1 and 2 and presses 1. A failed call enables all four and presses
    // the first; a mask of 0 presses none.
    const Case cases[] = {
        {std::nullopt, {true, true, true, true}, 0}, // the call failed
        {15, {true, true, true, true}, 0},
        {6, {false, true, true, false}, 1},
        {8, {false, false, false, true}, 3},
        {4, {false, false, true, false}, 2},
        {0, {false, false, false, false}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask.value_or(-1));
        const ArchiveButtons b = archiveButtons(c.mask);
        EXPECT_EQ(b.enabled, c.enabled);
        EXPECT_EQ(b.pressed, c.pressed);
    }
}

TEST(ValuesGrid, CellColours)
{
    const std::optional<QColor> none;
    const double noLo = kNoLowerBound, noHi = kNoUpperBound;
    struct Case {
        const char* what;
        int code;
        int service;
        int meterType;
        double vmin;
        double vmax;
        double value;
        std::optional<QColor> colour;
    };
    // Bounds colour a value red above and blue below, and a value exactly on a bound stays plain.
    // Codes 1000 and 11000 use bounds; 1001 and 11001 do not. Codes 10084 and 84 flag battery
    // states except on service 4. 10069 turns blue beyond 180 minutes either way unless a bound
    // already applies. 11060 is blue below 48. 10082 is blue at 0 whatever its bounds. 11066 is
    // red on type 999 but not on 1000. Code 0 is never coloured.
    const Case cases[] = {
        {"inside bounds", 10030, 3, 1005, 10, 20, 15, none},
        {"above upper", 10030, 3, 1005, 10, 20, 25, kAlarmRed},
        {"below lower", 10030, 3, 1005, 10, 20, 5, kAlarmBlue},
        {"on the bound", 10030, 3, 1005, 10, 20, 20, none},
        {"hourly code with bounds", 1000, 1, 12, 10, 20, 21, kAlarmRed},
        {"1001 has no bounds", 1001, 1, 12, 10, 20, 21, none},
        {"11000 has bounds", 11000, 1, 12, 10, 20, 21, kAlarmRed},
        {"11001 has no bounds", 11001, 1, 12, 10, 20, 21, none},
        {"no bounds set", 10030, 3, 1005, noLo, noHi, 1e6, none},
        {"battery charging", 10084, 1, 12, noLo, noHi, 4, none},
        {"battery normal", 10084, 1, 12, noLo, noHi, 0, none},
        {"battery on accumulator", 10084, 1, 12, noLo, noHi, 7, kAlarmRed},
        {"battery missing", 84, 3, 1005, noLo, noHi, 1, kAlarmRed},
        {"electricity 84 is no battery", 10084, 4, 1100, noLo, noHi, 7, none},
        {"clock off by 181 min", 10069, 3, 1005, noLo, noHi, -181, kAlarmBlue},
        {"clock off by 180 min", 10069, 3, 1005, noLo, noHi, 180, none},
        {"clock bound comes first", 10069, 3, 1005, noLo, 100, 181, kAlarmRed},
        {"running hours low", 11060, 3, 1005, noLo, noHi, 47.9, kAlarmBlue},
        {"running hours enough", 11060, 3, 1005, noLo, noHi, 48, none},
        {"state code 0", 10082, 3, 1005, 1, 5, 0, kAlarmBlue},
        {"state code ignores bounds", 10082, 3, 1005, 1, 5, 10, none},
        {"error hours on pulse meter", 11066, 1, 999, noLo, noHi, 1, kAlarmRed},
        {"error hours on heat meter", 11066, 3, 1000, noLo, noHi, 1, none},
        {"code 0", 0, 3, 1005, 10, 20, 25, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(valueCellColour(c.code, c.service, c.meterType, c.vmin, c.vmax, c.value), c.colour);
    }
    ValueRow noCode;
    noCode.vmax = 1;
    noCode.value = 5;
    // A default ValueRow has no code, so even a value above its upper bound stays plain.
    EXPECT_EQ(valueCellColour(noCode, 3, 1005), none);
}

TEST(ValuesGrid, NameCellHintAndWriteCaption)
{
    ValueRow row;
    row.code = 10069;
    row.fullName = QStringLiteral("Дельта времени");
    row.allowWrite = 1;
    // A writable parameter gets the sky-blue name cell; a read-only one gets no colour.
    EXPECT_EQ(nameCellColour(row), kSkyBlue);
    EXPECT_EQ(kSkyBlue, QColor(0xA6, 0xCA, 0xF0));
    row.allowWrite = 0;
    EXPECT_EQ(nameCellColour(row), std::nullopt);
    EXPECT_EQ(valueHint(row, false), QStringLiteral("Дельта времени"));
    // With the flag set, the hint appends the code in parentheses.
    EXPECT_EQ(valueHint(row, true), QStringLiteral("Дельта времени (ID: 10069)"));
    // Only code 10069 gets its own caption; other codes use the generic write caption.
    EXPECT_EQ(writeCommandCaption(10069), QStringLiteral("Коррекция времени"));
    EXPECT_EQ(writeCommandCaption(10030), QStringLiteral("Записать значение"));
}

TEST(ValuesGrid, ColumnsOfTheValues)
{
    const QList<GridColumn> cols = valuesGridColumns();
    ASSERT_GE(cols.size(), 5);
    EXPECT_EQ(cols[1].title, QStringLiteral("Параметр"));
    EXPECT_EQ(cols[2].title, QStringLiteral("Ед. изм."));
    EXPECT_EQ(cols[3].title, QStringLiteral("Значение"));
    EXPECT_EQ(cols[4].title, QStringLiteral("Время"));
    // The value column takes 266 of 1000 pixels. Every column after the fifth is hidden.
    EXPECT_EQ(columnWidth(cols[3].widthShare, 1000), 266);
    for (qsizetype i = 5; i < cols.size(); ++i)
        EXPECT_FALSE(cols[i].visible) << i;
}

TEST(ConcentratorConnection, InterfaceAndInformationText)
{
    struct Case {
        int iface;
        int number;
        int parity;
        const char* text;
    };
    // Interface 0 is RS-232 and 1 is RS-485. For RS-485, number 1 adds "(A0-B0)", 2 adds "(A1-B1)"
    // and 3 adds nothing. Parity 0, 1 and 2 print N, O and E.
    const Case cases[] = {
        {0, 0, 0, "RS-232 9600 8-N-1"},
        {1, 1, 1, "RS-485 (A0-B0) 9600 8-O-1"},
        {1, 2, 2, "RS-485 (A1-B1) 9600 8-E-1"},
        {1, 3, 0, "RS-485 9600 8-N-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ConcentratorConnection conn;
        conn.rsInterface = c.iface;
        conn.rsInterfaceNumber = c.number;
        conn.baud = 9600;
        conn.parity = c.parity;
        EXPECT_EQ(interfaceText(conn), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(masterName(0), QStringLiteral("ЛОРИКС-IP"));
    EXPECT_EQ(masterName(5), QStringLiteral("Пульсар Mb2E"));
    // A master index past the known names gives an empty string.
    EXPECT_EQ(masterName(6), QString());

    ConcentratorConnection conn;
    conn.ipAddress = "10.0.0.7";
    conn.rsNumber = 3;
    conn.master = 2;
    conn.baud = 19200;
    // 179 seconds shows as 2 minutes: the interval is truncated, not rounded.
    conn.pollingSeconds = 179;
    // The device text is copied as it is; its "%1" is not substituted.
    conn.deviceInfo = "QF1=%1";
    conn.updateTime = QDateTime(QDate(1980, 1, 17), QTime(23, 59));
    EXPECT_EQ(connectionInfoText(conn),
              QStringLiteral("Информация о подключении : \r\nЛОРИКС-IPM: 10.0.0.7\r\nИнтерфейс: RS-232 19200 8-N-1 "
                             "RS-номер: 3 \r\nИнтервал опроса (мин): 2\r\nИнформация о приборе: \r\nQF1=%1\r\n"
                             "Последнее обновление информации:\r\n(нет данных)"));
    conn.updateTime = QDateTime(QDate(1980, 1, 18), QTime(0, 0));
    // One minute earlier, the time counts as missing and prints "(нет данных)". From this time on,
    // it is printed with seconds.
    EXPECT_TRUE(connectionInfoText(conn).endsWith(QLatin1String("18.01.1980 00:00:00")));
}
