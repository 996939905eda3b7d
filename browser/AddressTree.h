#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace browser {

/// A node of the trees of Step 1. Streets carry their id + 10000000, houses
/// their house id, heat points their id; plain nodes carry no key (0).
struct TreeNode {
    QString text;
    int key = 0;
    int picture = 0;
    QList<TreeNode> children;
};

/// Pictures of the tree nodes.
enum TreePicture { kStreetPicture = 0, kHousePicture = 1, kHeatPointPicture = 2 };

/// Street keys start here: street id + 10000000.
inline constexpr int kStreetKeyOffset = 10000000;

/// A key of 10000001 or more is a street, any other positive key a house.
bool isStreetKey(int key);
bool isHouseKey(int key);

/// One row of FULL_ADDRESS / FULL_ADDRESS_REGION: A_TYPE and ADDRESS.
struct AddressRow {
    int type = 0;
    QString address;
};

/// One row of the sorted address statement (street code, house parts).
struct SortedAddressRow {
    int streetId = 0;
    std::optional<int> codeOmk; ///< CODE_OMK; null or 0 never groups
    int houseId = 0;
    QString number;
    QString building;
    QString korpus;
    QString streetName;
};

/// A heat point (CTP row) with the houses it supplies.
struct HeatPointRow {
    int id = 0;
    QString name;
    QString contract; ///< DOGOVOR
};
struct HeatPointHouseRow {
    QString streetName;
    QString number;
    QString building;
    QString korpus;
    int houseId = 0;
};

/// The statement of the sorted house tree; the program builds the labels.
extern const char* const kSortedAddressSql;

/// The house label of the sorted tree: "д." + number + ",c." + building
/// (Latin c) + ", корп." + block, empty parts omitted: "д.1,c.4, корп.5".
QString sortedHouseLabel(const QString& number, const QString& building, const QString& korpus);

/// The long label of the heat-point tree: street + " д." + number + ",c." +
/// building + ", корп." + block, empty parts omitted.
QString longHouseLabel(const QString& street, const QString& number, const QString& building,
                       const QString& korpus);

/// The house tree from the rows of the address procedure, in their order:
/// streets at the root, houses under the last street, plain rows (type 0 or
/// less) under the last house, or at the root when there is none yet.
QList<TreeNode> buildHouseTree(const QList<AddressRow>& rows);

/// The sorted house tree: rows sharing a non-zero street code with the
/// current group join its street node; any other row opens a new street
/// node (so streets without a code get one node per house).
QList<TreeNode> buildSortedHouseTree(const QList<SortedAddressRow>& rows);

/// Text of a heat-point node: name, then "(" + contract + ")" when the
/// contract is not empty.
QString heatPointText(const QString& name, const QString& contract);

/// One root node per heat point with its houses; `housesOf` answers the
/// houses of a heat point id.
template <typename HousesOf>
QList<TreeNode> buildHeatPointTree(const QList<HeatPointRow>& points, HousesOf housesOf)
{
    QList<TreeNode> roots;
    for (const HeatPointRow& p : points) {
        TreeNode node{heatPointText(p.name, p.contract), p.id, kHeatPointPicture, {}};
        const QList<HeatPointHouseRow> houses = housesOf(p.id);
        for (const HeatPointHouseRow& h : houses)
            node.children.append(TreeNode{
                longHouseLabel(h.streetName, h.number, h.building, h.korpus), h.houseId,
                kHousePicture, {}});
        roots.append(node);
    }
    return roots;
}

/// The answer of the heat-point dialog split into name and contract: text
/// before the first "(" (at most 23 characters) and the text after it
/// without its last character (at most 15); without "(" the whole text is
/// the name and the contract is empty.
struct HeatPointAnswer {
    QString name;
    QString contract;
};
HeatPointAnswer splitHeatPointAnswer(const QString& answer);

/// Address text of a chosen node: parent text + ", " + node text; the
/// parent's text alone with the special address format (shopping centres);
/// empty for a root node (no parent).
QString addressText(const std::optional<QString>& parentText, const QString& nodeText,
                    bool specialAddressFormat);

/// Personal account of a flat: the house's account pattern with its last
/// characters overwritten by the flat number's digits (45XXX, 27 → 45X27).
/// Empty when either is empty or the flat is not a number.
QString personalAccount(const QString& pattern, const QString& flat);

/// The selected house of a clicked node: its key for a house, 0 for a
/// street, a plain node or nothing (then "Далее" is refused).
int selectedHouseOf(int key);

/// The window hint of a selected house: "ID дома: " + id.
QString houseHint(int houseId);

/// Position of a node in display order (children after their parent).
int preorderCount(const QList<TreeNode>& roots);

/// Houses among the nodes from display position `from` to the end.
int countHouses(const QList<TreeNode>& roots, int from);

/// Address text of the first house node whose key is `houseId`, with its
/// street as parent; nullopt when no node has that key.
std::optional<QString> addressOfHouse(const QList<TreeNode>& roots, int houseId,
                                      bool specialAddressFormat);

} // namespace browser
