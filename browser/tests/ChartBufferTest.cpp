/*
 * Checks how a PlaceSource (a meter selection plus one parameter row) becomes a ChartPlace through
 * placeForChart, and how ChartBuffer holds up to two such places for charting. The source helper
 * fixes meter name, serial, input and address, so cases differ only in channel, meter type,
 * service, code and labels. add refuses sources without a usable code and otherwise fills the two
 * slots in turn, with the third add overwriting slot 0. fillFromSelection replaces both slots at
 * once, and chartTitle and deltaTitleLine join the places' labels into headings.
 */
#include "browser/ChartBuffer.h"

#include <gtest/gtest.h>

using namespace browser;

namespace {

// Every source gets the same meter name, serial, input and address, which is why the expected
// label2 texts end in "[СВК-15 123]" and the viewText lines end in that address. The coefficient
// defaults to 0.01, and no call here passes another.
PlaceSource source(int channel, int meterType, int service, const char* serviceName, int code,
                   const char* name, const char* unit, double coefficient = 0.01)
{
    PlaceSource s;
    s.selection.channel = channel;
    s.selection.meterType = meterType;
    s.selection.service = service;
    s.selection.meterName = QStringLiteral("СВК-15");
    s.selection.serial = QStringLiteral("123");
    s.selection.meterInput = QStringLiteral("кухня");
    s.selection.address = QStringLiteral("Ленина, д.1");
    s.selection.coefficient = coefficient;
    s.serviceName = QString::fromUtf8(serviceName);
    s.row.code = code;
    s.row.name = QString::fromUtf8(name);
    s.row.unit = QString::fromUtf8(unit);
    return s;
}

} // namespace

TEST(ChartPlaceLabels, OnEnteringStep3)
{
    struct Case {
        const char* what;
        int meterType;
        int service;
        const char* serviceName;
        int code;
        const char* name;
        const char* unit;
        bool gcal;
        const char* label1;
        const char* label2;
        int placeCode;
        double coefficient;
    };
    // For meter type 12 the code may change: 3181 becomes 1181 for service 1, and for service 3
    // with heatInGcal set, but stays 3181 for service 4. Code 1081 is kept. label1 then comes from
    // the service and heatInGcal, not from the row's name. Meter type 1100 drops input and service
    // from label2, leaving a leading space.
    const Case cases[] = {
        {"driver meter", 1005, 3, "ОТО", 30, "T1", "C", false, "T1(C)", "кухня ОТО [СВК-15 123]", 30, 1.0},
        {"meter type 1100", 1100, 4, "ЭЛЕ", 70, "W", "кВт*ч", false, "W", " [СВК-15 123]", 70, 1.0},
        {"cold water pulses", 12, 1, "ХВС", 3181, "Имп", "имп.", false, "V (куб.м)", "кухня ХВС [СВК-15 123]", 1181, 0.01},
        {"hot water pulses", 12, 2, "ГВС", 1081, "Имп", "имп.", false, "V (куб.м)", "кухня ГВС [СВК-15 123]", 1081, 0.01},
        {"heat pulses in Gcal", 12, 3, "ОТО", 3181, "Имп", "имп.", true, "Q (Гкал)", "кухня ОТО [СВК-15 123]", 1181, 0.01},
        {"heat pulses in kWh", 12, 3, "ОТО", 1081, "Имп", "имп.", false, "Q (кВт*ч)", "кухня ОТО [СВК-15 123]", 1081, 0.01},
        {"electricity pulses keep 3181", 12, 4, "ЭЛЕ", 3181, "Имп", "имп.", false, "W (кВт*ч)", "кухня ЭЛЕ [СВК-15 123]", 3181, 0.01},
        {"pulse meter consumption", 12, 1, "ХВС", 1, "V", "м3", false, "V(м3)", "кухня ХВС [СВК-15 123]", 1, 0.01},
        {"pulse meter battery", 12, 1, "ХВС", 10087, "Uбат", "В", false, "Uбат(В)", "кухня ХВС [СВК-15 123]", 10087, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The selection coefficient is 0.01 in every case, so cases expecting 1.0 (meter types
        // 1005 and 1100, and battery code 10087) show placeForChart replacing it.
        PlaceSource s = source(501, c.meterType, c.service, c.serviceName, c.code, c.name, c.unit);
        s.heatInGcal = c.gcal;
        const ChartPlace p = placeForChart(s);
        EXPECT_EQ(p.label1, QString::fromUtf8(c.label1));
        EXPECT_EQ(p.label2, QString::fromUtf8(c.label2));
        EXPECT_EQ(p.code, c.placeCode);
        EXPECT_DOUBLE_EQ(p.coefficient, c.coefficient);
        EXPECT_EQ(p.channel, 501);
    }
}

TEST(ChartPlaceLabels, AreCutToTheirLength)
{
    // An 80-character name and a 90-character address come out exactly kLabelLength and
    // kAddressLength long.
    PlaceSource s = source(1, 1005, 3, "ОТО", 30, "", "C");
    s.row.name = QString(80, u'x');
    s.selection.address = QString(90, u'a');
    const ChartPlace p = placeForChart(s);
    EXPECT_EQ(p.label1.size(), kLabelLength);
    EXPECT_EQ(p.address.size(), kAddressLength);
}

TEST(ChartBuffer, AddFillsPlacesInTurn)
{
    ChartBuffer buffer;
    EXPECT_TRUE(buffer.isEmpty());
    PlaceSource noCode = source(1, 12, 1, "ХВС", 0, "x", "y");
    // A zero code and an absent code get the same refusal, and the buffer stays empty.
    EXPECT_EQ(buffer.add(noCode), QStringLiteral("Необходимо выбрать параметр"));
    noCode.row.code.reset();
    EXPECT_EQ(buffer.add(noCode), QStringLiteral("Необходимо выбрать параметр"));
    EXPECT_TRUE(buffer.isEmpty());

    EXPECT_EQ(buffer.add(source(1, 12, 1, "ХВС", 1, "V", "м3")), std::nullopt);
    EXPECT_EQ(buffer.position(), 1);
    // For the same source, the stored labels differ from placeForChart's: label1 gains a trailing
    // space and label2 leaves out the input name.
    EXPECT_EQ(buffer.place(0).label1, QStringLiteral("V(м3) "));
    EXPECT_EQ(buffer.place(0).label2, QStringLiteral("ХВС [СВК-15 123]"));
    EXPECT_DOUBLE_EQ(buffer.place(0).coefficient, 0.01);
    EXPECT_EQ(buffer.add(source(2, 1005, 3, "ОТО", 30, "T1", "C")), std::nullopt);
    // position() is the slot the next add fills: 0, then 1, then 0 again. So the third add
    // overwrites slot 0, and slot 1 keeps channel 2.
    EXPECT_EQ(buffer.position(), 0);
    EXPECT_DOUBLE_EQ(buffer.place(1).coefficient, 1.0);
    EXPECT_TRUE(buffer.hasTwo());
    EXPECT_EQ(buffer.add(source(3, 1005, 3, "ОТО", 31, "T2", "C")), std::nullopt);
    EXPECT_EQ(buffer.place(0).channel, 3);
    EXPECT_EQ(buffer.place(1).channel, 2);

    // viewText is a header, then slot 0 and slot 1, joined by \r\n. Each place line is label1, a
    // space, label2, a space and the address, so label1's trailing space shows as a double space.
    EXPECT_EQ(buffer.viewText(), QStringLiteral("Построение графиков по двум параметрам:\r\n"
                                                "T2(C)  ОТО [СВК-15 123] Ленина, д.1\r\n"
                                                "T1(C)  ОТО [СВК-15 123] Ленина, д.1"));
    buffer.clear();
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_EQ(buffer.position(), 0);
}

TEST(ChartBuffer, SelectionFillsAtMostTwoPlaces)
{
    ChartBuffer buffer;
    // Only the first two sources are kept. A later one-source selection empties slot 1 instead of
    // leaving the old place there.
    buffer.fillFromSelection({source(1, 1005, 3, "ОТО", 30, "T1", "C"), source(1, 1005, 3, "ОТО", 31, "T2", "C"),
                              source(1, 1005, 3, "ОТО", 32, "T3", "C")});
    EXPECT_EQ(buffer.place(0).code, 30);
    EXPECT_EQ(buffer.place(1).code, 31);
    buffer.fillFromSelection({source(1, 1005, 3, "ОТО", 33, "T", "C")});
    EXPECT_EQ(buffer.place(0).code, 33);
    EXPECT_TRUE(buffer.place(1).isEmpty());
}

TEST(ChartTitle, OneOrTwoPlaces)
{
    ChartPlace a, b;
    a.channel = b.channel = 1;
    a.label1 = "T1(C)";
    a.label2 = "ввод ОТО [КМ-5 1]";
    b.label1 = "T2(C)";
    b.label2 = "ввод ОТО [КМ-5 1]";
    // A null or empty second place gives the one-place title. When both label2 texts match, label2
    // is written once after the label1 texts joined by ", ". When they differ, each label1 is
    // followed directly by its own label2.
    EXPECT_EQ(chartTitle("Адрес", a, nullptr), QStringLiteral("Адрес\nT1(C) ввод ОТО [КМ-5 1]"));
    EXPECT_EQ(chartTitle("Адрес", a, &b), QStringLiteral("Адрес\nT1(C), T2(C) ввод ОТО [КМ-5 1]"));
    ChartPlace empty;
    EXPECT_EQ(chartTitle("Адрес", a, &empty), QStringLiteral("Адрес\nT1(C) ввод ОТО [КМ-5 1]"));
    b.label2 = "ввод ГВС [КМ-5 2]";
    EXPECT_EQ(chartTitle("Адрес", a, &b),
              QStringLiteral("Адрес\nT1(C)ввод ОТО [КМ-5 1], T2(C)ввод ГВС [КМ-5 2]"));
    // deltaTitleLine joins the label1 texts with " - " when true and ", " when false. It uses only
    // the first place's label2, even though b's now differs.
    EXPECT_EQ(deltaTitleLine(a, b, true), QStringLiteral("T1(C) - T2(C) ввод ОТО [КМ-5 1]"));
    EXPECT_EQ(deltaTitleLine(a, b, false), QStringLiteral("T1(C), T2(C) ввод ОТО [КМ-5 1]"));
}
