/*
 * Shows the house tree and the heat-point tree side by side, and keeps the chosen house, its
 * address text and its account pattern. A click on a node, or selectHouse by id, runs chooseNode,
 * which updates these three and emits houseSelected. Each item stores its key and its picture in
 * two user roles, so a filled tree can be turned back into TreeNode lists for counting. In
 * unlocked mode a house can be dragged onto a heat point, which writes the link and adds a copy of
 * the item. The context-menu commands ask through m_person and write through the data module
 * before they change the tree.
 */
#include "browser/ui/Step1Page.h"

#include "browser/AddressData.h"
#include "browser/BoxCaption.h"
#include "browser/ui/PageQueries.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QVBoxLayout>

namespace browser {

namespace {

constexpr int kKeyRole = Qt::UserRole;
constexpr int kPictureRole = Qt::UserRole + 1;

// A null item reads as key 0, the value every caller treats as no node.
int keyOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kKeyRole).toInt() : 0;
}

// Street nodes get the folder icon and house nodes the file icon. Any other picture value, heat
// points included, gets the drive icon.
QIcon pictureIcon(int picture)
{
    QStyle* style = QApplication::style();
    switch (picture) {
    case kStreetPicture: return style->standardIcon(QStyle::SP_DirIcon);
    case kHousePicture: return style->standardIcon(QStyle::SP_FileIcon);
    default: return style->standardIcon(QStyle::SP_DriveHDIcon);
    }
}

QTreeWidgetItem* makeItem(const QString& text, int key, int picture)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, kKeyRole, key);
    item->setData(0, kPictureRole, picture);
    item->setIcon(0, pictureIcon(picture));
    return item;
}

// Each item is attached to its parent, or to the top level, before its children are added beneath
// it recursively, so the whole subtree is built.
QTreeWidgetItem* addNode(QTreeWidgetItem* parent, QTreeWidget* tree, const TreeNode& node)
{
    QTreeWidgetItem* item = makeItem(node.text, node.key, node.picture);
    if (parent)
        parent->addChild(item);
    else
        tree->addTopLevelItem(item);
    for (const TreeNode& child : node.children)
        addNode(item, tree, child);
    return item;
}

// The inverse of addNode: it reads the text, the key and the picture back from the item and copies
// the children recursively.
TreeNode nodeOf(const QTreeWidgetItem* item)
{
    TreeNode node{item->text(0), keyOf(item), item->data(0, kPictureRole).toInt(), {}};
    for (int i = 0; i < item->childCount(); ++i)
        node.children.append(nodeOf(item->child(i)));
    return node;
}

} // namespace

HeatPointTree::HeatPointTree(QWidget* parent) : QTreeWidget(parent)
{
    setAcceptDrops(true);
    setDropIndicatorShown(true);
}

int HeatPointTree::draggedHouse(const QDropEvent* event)
{
    auto* source = qobject_cast<QTreeWidget*>(event->source());
    // Only drags that come from another QTreeWidget are accepted. A drag with no source widget, or
    // one from any HeatPointTree including this one, answers 0.
    if (!source || qobject_cast<HeatPointTree*>(source))
        return 0;
    // The dragged house is taken from the source tree's current item, not from the drag's mime
    // data.
    const int key = keyOf(source->currentItem());
    return isHouseKey(key) ? key : 0;
}

void HeatPointTree::dragEnterEvent(QDragEnterEvent* event)
{
    if (draggedHouse(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void HeatPointTree::dragMoveEvent(QDragMoveEvent* event)
{
    if (draggedHouse(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void HeatPointTree::dropEvent(QDropEvent* event)
{
    const int house = draggedHouse(event);
    if (!house) {
        event->ignore();
        return;
    }
    // The drop is accepted as a copy and the base QTreeWidget handler never runs, so nothing moves
    // between the trees. The page adds the copy itself.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The target is null when the drop lands on empty space, and attachHouse then returns without
    // writing.
    emit houseDropped(itemAt(event->position().toPoint()), house);
}

Step1Page::Step1Page(app::Tdm& dm, QWidget* parent)
    : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("Step1Page"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(makeRegionLabel());
    auto* trees = new QHBoxLayout;
    trees->addWidget(makeHouseTree(), 1);
    trees->addWidget(makeHeatPointTree(), 1);
    layout->addLayout(trees);
}

QLabel* Step1Page::makeRegionLabel()
{
    m_region = new QLabel(this);
    m_region->setObjectName(QStringLiteral("lRegionName"));
    m_region->setAlignment(Qt::AlignCenter);
    return m_region;
}

QTreeWidget* Step1Page::makeHouseTree()
{
    m_houses = new QTreeWidget(this);
    m_houses->setObjectName(QStringLiteral("tv"));
    m_houses->setHeaderLabel(QStringLiteral("Дома"));
    m_houses->setDragDropMode(QAbstractItemView::DragOnly);
    // Dragging starts switched off, and setUnlocked turns it on for administrators.
    m_houses->setDragEnabled(false);
    connect(m_houses, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { chooseNode(item); });
    connect(m_houses, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        chooseNode(item);
        // A double click goes on to the next step only when the node resolved to a house. Any
        // other node is just chosen.
        if (m_house > 0)
            emit nextRequested();
    });
    return m_houses;
}

HeatPointTree* Step1Page::makeHeatPointTree()
{
    m_points = new HeatPointTree(this);
    m_points->setObjectName(QStringLiteral("ExpCTPTV"));
    m_points->setHeaderLabel(QStringLiteral("ЦТП"));
    m_points->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_points, &HeatPointTree::houseDropped, this, &Step1Page::attachHouse);
    connect(m_points, &QWidget::customContextMenuRequested, this, &Step1Page::showContextMenu);
    return m_points;
}

void Step1Page::setRegionLabel(const QString& text)
{
    m_region->setText(text);
}

void Step1Page::setUnlocked(bool unlocked)
{
    m_unlocked = unlocked;
    m_houses->setDragEnabled(unlocked);
    // The house ids are shown to administrators only.
    m_houses->setToolTip(unlocked && m_house > 0 ? houseHint(m_house) : QString());
}

void Step1Page::fillTree(QTreeWidget* tree, const QList<TreeNode>& roots)
{
    // Repainting is suspended while the tree is cleared and refilled, so it is drawn once at the
    // end.
    tree->setUpdatesEnabled(false);
    tree->clear();
    for (const TreeNode& node : roots)
        addNode(nullptr, tree, node);
    tree->setUpdatesEnabled(true);
}

QList<TreeNode> Step1Page::nodesOf(const QTreeWidget* tree) const
{
    QList<TreeNode> roots;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        roots.append(nodeOf(tree->topLevelItem(i)));
    return roots;
}

// Empties the tree and forgets the house, address and pattern without emitting houseSelected.
// rebuildHouseTree emits it after the refill.
void Step1Page::releaseHouseTree()
{
    m_houses->clear();
    m_house = 0;
    m_address.clear();
    m_accountPattern.clear();
}

void Step1Page::rebuildHouseTree(bool sorted)
{
    releaseHouseTree();
    fillTree(m_houses, readHouseTree(m_dm, sorted));
    // 0 after the refill: nothing is chosen in the new tree, so listeners drop their house.
    emit houseSelected(0);
}

void Step1Page::rebuildHeatPointTree()
{
    fillTree(m_points, readHeatPointTree(m_dm));
}

void Step1Page::chooseNode(QTreeWidgetItem* item)
{
    const int key = keyOf(item);
    // m_house > 0 below is the test for a house node. Any other key leaves nothing chosen.
    m_house = selectedHouseOf(key);
    // The old pattern is cleared first, so a non-house node, or a failed read, leaves it empty.
    m_accountPattern.clear();
    std::optional<QString> parent;
    if (item && item->parent())
        parent = item->parent()->text(0);
    // The parent's text goes into the address when the node has a parent. A top-level node passes
    // none, and a null item leaves the address empty.
    m_address = item ? browser::addressText(parent, item->text(0), m_specialAddress) : QString();
    if (m_house > 0) {
        m_houses->setToolTip(m_unlocked ? houseHint(m_house) : QString());
        // One database read for each house chosen. accountPattern answers an empty string when the
        // read fails.
        m_accountPattern = browser::accountPattern(m_dm, m_house);
    }
    emit houseSelected(m_house);
}

QString Step1Page::selectHouse(int houseId, bool focus)
{
    // The iterator visits the items in depth-first pre-order, so when a key occurs more than once
    // the first one in tree order wins.
    QTreeWidgetItemIterator it(m_houses);
    for (; *it; ++it) {
        if (keyOf(*it) == houseId) {
            if (focus) {
                m_houses->setCurrentItem(*it);
                m_houses->scrollToItem(*it);
                m_houses->setFocus();
            }
            // chooseNode runs whether or not focus is asked for, so houseSelected is emitted in
            // both cases.
            chooseNode(*it);
            return m_address;
        }
    }
    // With no match nothing changes, and the previous house stays chosen.
    return QString();
}

int Step1Page::housesFromSelection() const
{
    int position = 0;
    QTreeWidgetItemIterator it(m_houses);
    // position counts items in the iterator's pre-order; for example, a current item that is the
    // fourth one visited gives 3. countHouses receives that index together with the tree rebuilt
    // as nodes. With no current item the loop runs to the end and counting starts at 0.
    for (; *it; ++it, ++position)
        if (*it == m_houses->currentItem())
            return countHouses(nodesOf(m_houses), position);
    return countHouses(nodesOf(m_houses), 0);
}

void Step1Page::attachHouse(QTreeWidgetItem* target, int house)
{
    if (!target || !isHouseKey(house))
        return;
    // A drop on a house under a heat point is redirected to that heat point, so the link always
    // names a top-level node.
    if (target->parent())
        target = target->parent();
    // The link is written before the tree is searched. If the house is not found in the house
    // tree, the link stays in the database but no item is added.
    browser::attachHouse(m_dm, keyOf(target), house);
    QTreeWidgetItemIterator it(m_houses);
    for (; *it; ++it) {
        if (keyOf(*it) == house) {
            // The copy is labelled with the street and then the house: a house "5" under a street
            // "S" shows as "S 5". A house without a parent keeps its own text.
            const QString street = (*it)->parent() ? (*it)->parent()->text(0) + QLatin1Char(' ') : QString();
            target->addChild(makeItem(street + (*it)->text(0), house, kHousePicture));
            target->setExpanded(true);
            return;
        }
    }
}

void Step1Page::addHeatPoint()
{
    const std::optional<QString> answer =
        m_person->askText(QStringLiteral("Абонент"), QStringLiteral("ЦТП-xx (№ Договора)"), QStringLiteral("ЦТП - "));
    if (!answer)
        return;
    // An id of 0 from createHeatPoint is treated as failure, and the tree is left as it was.
    const int id = createHeatPoint(m_dm, splitHeatPointAnswer(*answer));
    if (!id) {
        m_person->message(QStringLiteral("Невозможно создать ЦТП"), pageCaption());
        return;
    }
    m_points->addTopLevelItem(makeItem(*answer, id, kHeatPointPicture));
}

void Step1Page::editHeatPoint(QTreeWidgetItem* item)
{
    // Only top-level heat points can be edited. A null item, or a house under a heat point,
    // returns at once.
    if (!item || item->parent())
        return;
    const std::optional<QString> answer =
        m_person->askText(QStringLiteral("Абонент"), QStringLiteral("ЦТП-xx (№ Договора)"), item->text(0));
    if (!answer)
        return;
    updateHeatPoint(m_dm, keyOf(item), splitHeatPointAnswer(*answer));
    item->setText(0, *answer);
}

void Step1Page::findContract()
{
    if (m_points->topLevelItemCount() == 0)
        return;
    const std::optional<QString> answer =
        m_person->askText(QStringLiteral("Введит номер договора"), QStringLiteral("Поиск"), QString());
    if (!answer)
        return;
    for (int i = 0; i < m_points->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_points->topLevelItem(i);
        // The first top-level heat point whose text contains the answer is chosen; the comparison
        // is case-sensitive. An empty answer matches the first heat point.
        if (item->text(0).contains(*answer)) {
            m_points->setCurrentItem(item);
            m_points->scrollToItem(item);
            return;
        }
    }
    m_person->message(QStringLiteral("Ничего не найдено"), pageCaption());
}

void Step1Page::setContractForAll()
{
    const std::optional<QString> answer =
        m_person->askText(QStringLiteral("Введит номер договора"), QStringLiteral("Договор"), QString());
    if (!answer)
        return;
    setOneContract(m_dm, *answer);
    // The whole tree is read again after the contract is set for every heat point.
    rebuildHeatPointTree();
}

void Step1Page::deleteNode(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // A top-level item is a heat point and is removed. A child is a house link and is detached.
    // Deleting the item also drops its children from the tree.
    if (!item->parent())
        removeHeatPoint(m_dm, keyOf(item));
    else
        detachHouse(m_dm, keyOf(item));
    delete item;
}

void Step1Page::deleteAll()
{
    // The tree is cleared before the database removal runs.
    m_points->clear();
    removeAllHeatPoints(m_dm);
}

void Step1Page::showContextMenu(const QPoint& pos)
{
    // A locked page shows no menu at all.
    if (!m_unlocked)
        return;
    // The item is null on empty space. Edit and Delete then do nothing, because both return on
    // null.
    QTreeWidgetItem* item = m_points->itemAt(pos);
    QMenu menu(this);
    menu.addAction(QStringLiteral("Добавить"), this, &Step1Page::addHeatPoint);
    menu.addAction(QStringLiteral("Изменить"), this, [this, item] { editHeatPoint(item); });
    menu.addAction(QStringLiteral("Поиск договора"), this, &Step1Page::findContract);
    menu.addAction(QStringLiteral("Один договор на все ЦТП"), this, &Step1Page::setContractForAll);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Удалить"), this, [this, item] { deleteNode(item); });
    menu.addAction(QStringLiteral("Удалить все"), this, &Step1Page::deleteAll);
    // customContextMenuRequested reports the position in viewport coordinates, so it is mapped
    // from the viewport, not from the tree.
    menu.exec(m_points->viewport()->mapToGlobal(pos));
}

} // namespace browser
