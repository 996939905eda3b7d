#pragma once

#include "browser/AddressTree.h"

#include <QTreeWidget>
#include "ui/DialogOperator.h"

#include <QWidget>

class QLabel;

namespace app {
class Tdm;
}

namespace browser {

/// The heat-point tree: accepts a house dragged from the house tree.
class HeatPointTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit HeatPointTree(QWidget* parent = nullptr);

signals:
    void houseDropped(QTreeWidgetItem* target, int house);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    /// The house node dragged from the house tree, or 0.
    static int draggedHouse(const QDropEvent* event);
};

/// The page "Шаг 1. Выбор адреса": the house tree and the heat-point tree.
class Step1Page : public QWidget {
    Q_OBJECT
public:
    Step1Page(app::Tdm& dm, QWidget* parent = nullptr);

    /// Builds the house tree: sorted on the server's street codes when
    /// `sorted`, otherwise from the address procedure of the database.
    void rebuildHouseTree(bool sorted);
    void rebuildHeatPointTree();
    void releaseHouseTree();
    void setRegionLabel(const QString& text);

    /// Chooses the first house node with this key (dispatch requests,
    /// unattended runs) and answers its address text (empty when none).
    QString selectHouse(int houseId, bool focus = true);
    /// A click on a node of the house tree.
    void chooseNode(QTreeWidgetItem* item);

    int selectedHouse() const { return m_house; }
    const QString& addressText() const { return m_address; }
    const QString& accountPattern() const { return m_accountPattern; }
    /// Houses from the chosen node to the end of the tree.
    int housesFromSelection() const;

    QTreeWidget* houseTree() const { return m_houses; }
    HeatPointTree* heatPointTree() const { return m_points; }

    // The heat-point commands; each ends without writing on Cancel.
    void addHeatPoint();
    void editHeatPoint(QTreeWidgetItem* item);
    void findContract();
    void setContractForAll();
    void deleteNode(QTreeWidgetItem* item);
    void deleteAll();
    /// Drop of a house on a heat-point node (or a house under it).
    void attachHouse(QTreeWidgetItem* target, int house);

    void setUnlocked(bool unlocked);
    void setSpecialAddressFormat(bool on) { m_specialAddress = on; }
    void setPerson(ui::Operator& person) { m_person = &person; }

signals:
    /// The selected house changed (0: none).
    void houseSelected(int house);
    /// A double click on a house acts as "Далее".
    void nextRequested();

private:
    // The panels of the page, made in the order the Tab key visits them.
    QLabel* makeRegionLabel();
    QTreeWidget* makeHouseTree();
    HeatPointTree* makeHeatPointTree();

    void fillTree(QTreeWidget* tree, const QList<TreeNode>& roots);
    QList<TreeNode> nodesOf(const QTreeWidget* tree) const;
    void showContextMenu(const QPoint& pos);

    app::Tdm& m_dm;
    /// The boxes and questions: standard dialogs until the shell lends its operator.
    ui::DialogOperator m_dialogs{this};
    ui::Operator* m_person = &m_dialogs;
    QLabel* m_region = nullptr;
    QTreeWidget* m_houses = nullptr;
    HeatPointTree* m_points = nullptr;
    int m_house = 0;
    QString m_address;
    QString m_accountPattern;
    bool m_unlocked = false;
    bool m_specialAddress = false;
};

} // namespace browser
