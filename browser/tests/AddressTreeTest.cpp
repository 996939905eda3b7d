/*
 * Tests the pure helpers that turn address rows into tree nodes and labels. They cover house
 * labels, the address-procedure tree, the sorted tree, street and house keys, preorder counting,
 * address texts, personal accounts, heat-point answers and the heat-point tree. Street nodes carry
 * keys above 10000000, houses carry their positive ids and plain nodes carry 0. The key helpers
 * and the counting rely on that split.
 */
#include "browser/AddressTree.h"

#include <gtest/gtest.h>

using namespace browser;

namespace {

QStringList texts(const QList<TreeNode>& nodes)
{
    QStringList out;
    for (const TreeNode& n : nodes)
        out << n.text;
    return out;
}

} // namespace

TEST(HouseLabels, PartsAreOmittedWhenEmpty)
{
    struct Case {
        const char* number;
        const char* building;
        const char* korpus;
        const char* sorted;
        const char* longLabel;
    };
    // Each part brings its own prefix: "д." for the number, ",c." for the building and ", корп."
    // for the korpus. The long label puts a space after the street only when a number is present,
    // giving "Ленина,c.3".
    const Case cases[] = {
        {"1", "4", "5", "д.1,c.4, корп.5", "Ленина д.1,c.4, корп.5"},
        {"12", "", "", "д.12", "Ленина д.12"},
        {"12а", "", "2", "д.12а, корп.2", "Ленина д.12а, корп.2"},
        {"", "3", "", ",c.3", "Ленина,c.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sorted);
        const QString n = QString::fromUtf8(c.number), b = QString::fromUtf8(c.building),
                      k = QString::fromUtf8(c.korpus);
        EXPECT_EQ(sortedHouseLabel(n, b, k), QString::fromUtf8(c.sorted));
        EXPECT_EQ(longHouseLabel(QStringLiteral("Ленина"), n, b, k), QString::fromUtf8(c.longLabel));
    }
    // The "c" is the Latin letter, as the operators have always seen it.
    EXPECT_TRUE(sortedHouseLabel("1", "4", "").contains(QLatin1String(",c.")));
}

TEST(HouseTree, ProcedureRowsNestByType)
{
    const QList<AddressRow> rows = {
        {10000005, "Абрикосовая"},                 // street without houses
        {10000007, "Ленина"},
        {11, "д.1"},
        {0, "ТЦ Восток"},                          // plain node under the last house
        {12, "д.2, стр.1"},
        {10000009, "Мира"},
        {-1, "без дома"},                          // no house yet: at the root
        {13, "д.3"},
    };
    // Trace: Абрикосовая opens a street, then Ленина another. 11 joins Ленина, 0 nests under house
    // 11 and 12 joins Ленина. Мира opens a third street, -1 becomes a root, and 13 still joins
    // Мира.
    const QList<TreeNode> tree = buildHouseTree(rows);
    EXPECT_EQ(texts(tree), (QStringList{"Абрикосовая", "Ленина", "Мира", "без дома"}));
    EXPECT_TRUE(tree[0].children.isEmpty());
    ASSERT_EQ(tree[1].children.size(), 2);
    EXPECT_EQ(tree[1].children[0].key, 11);
    EXPECT_EQ(tree[1].children[0].picture, kHousePicture);
    EXPECT_EQ(texts(tree[1].children[0].children), QStringList{"ТЦ Восток"});
    EXPECT_EQ(tree[1].children[0].children[0].key, 0);
    // A house after a plain root node still belongs to the last street.
    ASSERT_EQ(tree[2].children.size(), 1);
    EXPECT_EQ(tree[2].children[0].key, 13);
    // The -1 row keeps no key of its own; its root node carries 0.
    EXPECT_EQ(tree[3].key, 0);
}

TEST(HouseTree, SortedRowsMergeOnNonZeroStreetCode)
{
    const QList<SortedAddressRow> rows = {
        {1, std::nullopt, 100, "1", "", "", "Безкодовая"},
        {1, std::nullopt, 101, "2", "", "", "Безкодовая"},
        {2, 0, 102, "5", "", "", "Нулевая"},
        {2, 0, 103, "6", "", "", "Нулевая"},
        {3, 77, 104, "1", "2", "", "Садовая"},
        {4, 77, 105, "3", "", "1", "Садовый пер."},
    };
    // Code 77 merges Садовая and Садовый пер. under the first row's name. Street keys are 10000000
    // plus the row's first field, so 1 gives 10000001.
    const QList<TreeNode> tree = buildSortedHouseTree(rows);
    // Null and zero codes never group: one street node per house.
    EXPECT_EQ(texts(tree), (QStringList{"Безкодовая", "Безкодовая", "Нулевая", "Нулевая", "Садовая"}));
    EXPECT_EQ(tree[0].key, 10000001);
    ASSERT_EQ(tree[4].children.size(), 2);
    EXPECT_EQ(tree[4].children[0].text, QStringLiteral("д.1,c.2"));
    EXPECT_EQ(tree[4].children[1].text, QStringLiteral("д.3, корп.1"));
    EXPECT_EQ(tree[4].children[1].key, 105);
}

TEST(HouseTree, KeysAndCountingHouses)
{
    EXPECT_TRUE(isStreetKey(10000001));
    EXPECT_FALSE(isStreetKey(10000000));
    EXPECT_TRUE(isHouseKey(1));
    EXPECT_FALSE(isHouseKey(0));
    EXPECT_FALSE(isHouseKey(10000001));

    const QList<TreeNode> tree = buildHouseTree(
        {{10000001, "A"}, {1, "д.1"}, {0, "x"}, {2, "д.2"}, {10000002, "B"}, {3, "д.3"}});
    // Display order: A, д.1, x, д.2, B, д.3.
    EXPECT_EQ(preorderCount(tree), 6);
    // Counting starts at that preorder position and includes it: from 0 all three houses, from 5
    // only д.3, and from 6, past the end, none.
    EXPECT_EQ(countHouses(tree, 0), 3);
    EXPECT_EQ(countHouses(tree, 2), 2); // from the plain node "x": it is no house
    EXPECT_EQ(countHouses(tree, 5), 1);
    EXPECT_EQ(countHouses(tree, 6), 0);
}

TEST(AddressText, ParentCommaNodeOrSpecialFormat)
{
    EXPECT_EQ(addressText(QStringLiteral("Ленина"), QStringLiteral("д.1"), false), QStringLiteral("Ленина, д.1"));
    EXPECT_EQ(addressText(QStringLiteral("ТЦ Радуга"), QStringLiteral("д.1"), true), QStringLiteral("ТЦ Радуга"));
    // Without a parent the text is empty, even when a node text is given.
    EXPECT_EQ(addressText(std::nullopt, QStringLiteral("Ленина"), false), QString());

    const QList<TreeNode> tree = buildHouseTree({{10000001, "Ленина"}, {7, "д.7"}});
    EXPECT_EQ(addressOfHouse(tree, 7, false), QStringLiteral("Ленина, д.7"));
    EXPECT_EQ(addressOfHouse(tree, 7, true), QStringLiteral("Ленина"));
    // An unknown house key answers nullopt rather than an empty text.
    EXPECT_EQ(addressOfHouse(tree, 8, false), std::nullopt);
}

TEST(PersonalAccount, FlatDigitsOverwriteThePatternsEnd)
{
    struct Case {
        const char* pattern;
        const char* flat;
        const char* expected;
    };
    // The flat overwrites the pattern from the right, and a flat longer than the pattern replaces
    // it. An empty pattern, an empty flat or a non-digit flat gives an empty account, while a flat
    // of 0 still writes its digit.
    const Case cases[] = {
        {"45XXX", "27", "45X27"},
        {"45XXX", "5", "45XX5"},
        {"45XXX", "0", "45XX0"},
        {"45XXX", "", ""},
        {"", "27", ""},
        {"45XXX", "кв", ""},
        {"4X", "1234", "1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flat);
        EXPECT_EQ(personalAccount(QString::fromUtf8(c.pattern), QString::fromUtf8(c.flat)),
                  QString::fromUtf8(c.expected));
    }
}

TEST(HeatPoints, AnswerSplitAndNodeText)
{
    struct Case {
        const char* answer;
        const char* name;
        const char* contract;
    };
    // The name is the text before "(" cut to 23 characters, trailing space kept. The contract is
    // the text inside the brackets cut to 15 characters, and is empty when nothing follows "(".
    const Case cases[] = {
        {"ЦТП-12 (Д-77)", "ЦТП-12 ", "Д-77"},
        {"ЦТП - 3", "ЦТП - 3", ""},
        {"Очень длинное имя теплового пункта", "Очень длинное имя тепло", ""},
        {"ЦТП-1(", "ЦТП-1", ""},
        {"Очень длинное имя теплового пункта(1234567890123456789)", "Очень длинное имя тепло",
         "123456789012345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const HeatPointAnswer a = splitHeatPointAnswer(QString::fromUtf8(c.answer));
        EXPECT_EQ(a.name, QString::fromUtf8(c.name));
        EXPECT_EQ(a.contract, QString::fromUtf8(c.contract));
    }
    EXPECT_EQ(heatPointText("ЦТП-1", "Д-7"), QStringLiteral("ЦТП-1(Д-7)"));
    EXPECT_EQ(heatPointText("ЦТП-1", ""), QStringLiteral("ЦТП-1"));

    // The callback is asked for houses by heat-point id. Each house becomes a child with the long
    // house label and the row's last field as its key.
    const QList<TreeNode> tree = buildHeatPointTree(
        QList<HeatPointRow>{{5, "ЦТП-1", "Д-7"}, {6, "ЦТП-2", ""}}, [](int id) {
            QList<HeatPointHouseRow> rows;
            if (id == 5)
                rows.append({"Ленина", "1", "2", "", 11});
            return rows;
        });
    ASSERT_EQ(tree.size(), 2);
    EXPECT_EQ(tree[0].picture, kHeatPointPicture);
    EXPECT_EQ(tree[0].key, 5);
    ASSERT_EQ(tree[0].children.size(), 1);
    EXPECT_EQ(tree[0].children[0].text, QStringLiteral("Ленина д.1,c.2"));
    EXPECT_EQ(tree[0].children[0].key, 11);
    EXPECT_TRUE(tree[1].children.isEmpty());
}

TEST(HouseSelection, StreetsAndPlainNodesSelectNoHouse)
{
    // Only a house key selects a house; street keys and plain nodes give 0.
    EXPECT_EQ(selectedHouseOf(17), 17);
    EXPECT_EQ(selectedHouseOf(10000017), 0);
    EXPECT_EQ(selectedHouseOf(0), 0);
    EXPECT_EQ(houseHint(17), QStringLiteral("ID дома: 17"));
}
