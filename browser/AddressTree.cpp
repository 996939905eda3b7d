/*
 * Pure construction of the Step 1 trees with no database access: row lists become TreeNode
 * hierarchies, and house parts and heat-point answers become labels. All functions share one key
 * scheme, in which street keys sit above kStreetKeyOffset and house keys at or below it, so
 * isStreetKey and isHouseKey classify any node. buildHouseTree and buildSortedHouseTree consume
 * rows in the order the caller's statements return them and rely on that order for grouping. The
 * preorder walk gives the display positions that preorderCount and countHouses count over.
 */
#include "browser/AddressTree.h"

#include <functional>

namespace browser {

// The column order must match the indexes read in sortedAddressRows; ordering by code_omk puts
// rows with the same code next to each other, which the grouping in buildSortedHouseTree depends
// on.
const char* const kSortedAddressSql =
    "select s.id_street, s.code_omk, h.id_house, h.number, h.building, h.korpus, s.name "
    "from street s, house h "
    "where s.id_street = h.street_id "
    "order by code_omk, h.sortnum, h.number, h.building, h.korpus";

// Street 5 becomes key 10000005, which is above the offset and so a street.
bool isStreetKey(int key)
{
    return key > kStreetKeyOffset;
}

// Zero and negative keys are neither kind; the offset itself still counts as a house.
bool isHouseKey(int key)
{
    return key > 0 && key <= kStreetKeyOffset;
}

namespace {

// Each present part carries its own prefix, so number "1", no building, block "5" gives " д.1,
// корп.5" with a leading space.
QString houseParts(const QString& number, const QString& building, const QString& korpus)
{
    QString text;
    if (!number.isEmpty())
        text += QStringLiteral(" д.") + number;
    if (!building.isEmpty())
        text += QStringLiteral(",c.") + building;
    if (!korpus.isEmpty())
        text += QStringLiteral(", корп.") + korpus;
    return text;
}

} // namespace

QString sortedHouseLabel(const QString& number, const QString& building, const QString& korpus)
{
    QString text = houseParts(number, building, korpus);
    // Only the leading space from " д." is dropped; with no number the text starts with ",c." and
    // stays unchanged.
    if (text.startsWith(u' '))
        text.remove(0, 1);
    return text;
}

QString longHouseLabel(const QString& street, const QString& number, const QString& building,
                       const QString& korpus)
{
    // The leading space of the parts separates them from the street name.
    return street + houseParts(number, building, korpus);
}

QList<TreeNode> buildHouseTree(const QList<AddressRow>& rows)
{
    // Indexes, not pointers: appending to a list moves its elements.
    QList<TreeNode> roots;
    qsizetype street = -1;
    // house indexes roots[street].children, or roots itself when houseAtRoot is set.
    qsizetype house = -1; // under roots[street], or at the root when street is -1
    bool houseAtRoot = false;
    for (const AddressRow& row : rows) {
        if (isStreetKey(row.type)) {
            roots.append(TreeNode{row.address, row.type, kStreetPicture, {}});
            street = roots.size() - 1;
            // Resetting house sends plain rows that come after a new street but before its first
            // house to the root.
            house = -1;
        } else if (row.type > 0) {
            TreeNode node{row.address, row.type, kHousePicture, {}};
            if (street >= 0) {
                roots[street].children.append(node);
                house = roots[street].children.size() - 1;
                houseAtRoot = false;
            } else {
                // A house before any street has nowhere else to go.
                roots.append(node);
                house = roots.size() - 1;
                houseAtRoot = true;
            }
        } else {
            TreeNode plain{row.address, 0, kStreetPicture, {}};
            // Example: street 10000001, house 7, plain row: the plain row lands in
            // roots[0].children[0].children.
            if (house >= 0 && houseAtRoot)
                roots[house].children.append(plain);
            else if (house >= 0)
                roots[street].children[house].children.append(plain);
            else
                roots.append(plain);
        }
    }
    return roots;
}

QList<TreeNode> buildSortedHouseTree(const QList<SortedAddressRow>& rows)
{
    QList<TreeNode> roots;
    std::optional<int> currentCode;
    for (const SortedAddressRow& row : rows) {
        // Both codes must be present, equal and non-zero; codes 12, 12, null, null give one street
        // node with two houses, then one node per null row.
        const bool sameGroup = !roots.isEmpty() && currentCode && row.codeOmk
                               && *row.codeOmk != 0 && *row.codeOmk == *currentCode;
        if (!sameGroup) {
            // The group's node takes the first row's street name and id; later rows with the same
            // code but another street id still join it under that name.
            roots.append(TreeNode{row.streetName, row.streetId + kStreetKeyOffset, kStreetPicture, {}});
            currentCode = row.codeOmk;
        }
        roots.last().children.append(TreeNode{sortedHouseLabel(row.number, row.building, row.korpus),
                                              row.houseId, kHousePicture, {}});
    }
    return roots;
}

QString heatPointText(const QString& name, const QString& contract)
{
    if (contract.isEmpty())
        return name;
    return name + u'(' + contract + u')';
}

HeatPointAnswer splitHeatPointAnswer(const QString& answer)
{
    // Only the first "(" splits; any later one stays inside the contract.
    const qsizetype open = answer.indexOf(u'(');
    // CTP.NAME holds 23 characters, with or without a contract after it.
    if (open < 0)
        return {answer.left(23), QString()};
    QString contract = answer.mid(open + 1);
    // The last character is dropped whatever it is: "ЦТП-1(Д15)" gives name "ЦТП-1", contract
    // "Д15".
    contract.chop(1);
    return {answer.left(open).left(23), contract.left(15)};
}

QString addressText(const std::optional<QString>& parentText, const QString& nodeText,
                    bool specialAddressFormat)
{
    // A root node has no parent text, so its address is empty.
    if (!parentText)
        return QString();
    if (specialAddressFormat)
        return *parentText;
    return *parentText + QStringLiteral(", ") + nodeText;
}

QString personalAccount(const QString& pattern, const QString& flat)
{
    if (pattern.isEmpty() || flat.trimmed().isEmpty())
        return QString();
    bool ok = false;
    // A flat of " 7 " reads as 7; "12а" or a negative number gives no account.
    const int number = flat.trimmed().toInt(&ok);
    if (!ok || number < 0)
        return QString();
    const QString digits = QString::number(number);
    // A number as long as the pattern or longer replaces it entirely; leading zeros are lost,
    // since "007" becomes "7".
    if (digits.size() >= pattern.size())
        return digits;
    // Pattern "45XXX", flat 27: 5 - 2 = 3 kept characters "45X", then "27", giving "45X27".
    return pattern.left(pattern.size() - digits.size()) + digits;
}

int selectedHouseOf(int key)
{
    return isHouseKey(key) ? key : 0;
}

QString houseHint(int houseId)
{
    return QStringLiteral("ID дома: ") + QString::number(houseId);
}

namespace {

// Depth first, each node before its children, which is the display order the counters rely on.
void walk(const QList<TreeNode>& nodes, const std::function<void(const TreeNode&)>& visit)
{
    for (const TreeNode& n : nodes) {
        visit(n);
        walk(n.children, visit);
    }
}

} // namespace

int preorderCount(const QList<TreeNode>& roots)
{
    int count = 0;
    walk(roots, [&](const TreeNode&) { ++count; });
    return count;
}

int countHouses(const QList<TreeNode>& roots, int from)
{
    int index = 0;
    int houses = 0;
    // index counts every visited node, but only house keys at position from or later count as
    // houses; from 0 counts every house.
    walk(roots, [&](const TreeNode& n) {
        if (index++ >= from && isHouseKey(n.key))
            ++houses;
    });
    return houses;
}

std::optional<QString> addressOfHouse(const QList<TreeNode>& roots, int houseId,
                                      bool specialAddressFormat)
{
    // Only roots and their direct children are searched, in order; a matching root has no parent,
    // so its address is empty.
    for (const TreeNode& root : roots) {
        if (root.key == houseId)
            return QString();
        for (const TreeNode& child : root.children) {
            if (child.key == houseId)
                return addressText(root.text, child.text, specialAddressFormat);
        }
    }
    return std::nullopt;
}

} // namespace browser
