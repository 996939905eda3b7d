#pragma once

#include "registry/Registrar.h"

#include <QDialog>
#include <QTreeView>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStandardItem;
class QStandardItemModel;

namespace ui {
class Operator;
}

namespace registry {

/// The address tree of the window: a street, house, device or channel is
/// dragged onto its new parent; the window decides and moves the rows.
class RegistryTree : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;
    /// Called with the dragged node and the node it was dropped on.
    std::function<void(const QModelIndex& source, const QModelIndex& target)> dropped;

protected:
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

/// "Внесение изменений в Базу Данных": the address tree with the houses'
/// devices and channels, and the fields of the chosen node. Every command
/// goes to the Registrar; the window shows what it returns.
class RegistrationWindow : public QDialog {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, IdRole };

    RegistrationWindow(Registrar& registrar, ui::Operator& person, QWidget* parent = nullptr);

    /// How the window was left: "Cancel" ends the program.
    bool cancelled() const { return m_cancelled; }
    /// "Перенести все на другой Адрес" closed it.
    QStandardItemModel& model() { return *m_model; }
    RegistryTree& tree() { return *m_tree; }

    /// Selects the node (loading a house's devices on the way); false when
    /// there is none.
    bool selectNode(const NodeRef& node);
    std::optional<NodeRef> currentNode() const;

    // The commands, as the buttons run them.
    void addStreet();
    void changeStreet();
    void deleteStreet();
    void lookUpStreet();
    void addHouse();
    void changeHouse();
    void deleteHouse();
    void addDevice();
    void changeDevice();
    void deleteDevice();
    void addChannel();
    void changeChannel();
    void deleteChannel();
    void showByIp();
    void moveAll();
    void ok();
    void cancel();

    // The fields a test fills.
    QLineEdit* streetName() const { return m_streetName; }
    QLineEdit* houseNumber() const { return m_houseNumber; }
    QLineEdit* deviceNumber() const { return m_number; }
    QComboBox* meterType() const { return m_meterType; }
    QCheckBox* ipConnection() const { return m_ip; }
    QLineEdit* ipAddress() const { return m_ipAddress; }
    QSpinBox* channelInput() const { return m_input; }
    QComboBox* service() const { return m_service; }
    QComboBox* pulseType() const { return m_pulseType; }
    QSpinBox* flat() const { return m_flat; }

private:
    void build();
    void fillLists();
    void loadTree();
    QStandardItem* streetItem(const TreeStreet& street);
    QStandardItem* houseItem(const TreeHouse& house);
    void fillHouseDevices(QStandardItem* house);
    QStandardItem* findItem(const NodeRef& node, QStandardItem* under = nullptr) const;
    QStandardItem* itemOf(const QModelIndex& index) const;
    std::optional<int> enclosing(NodeKind kind) const;
    void nodeChosen(const QModelIndex& index);
    void showStreet(int id);
    void showHouse(int id);
    void showDevice(int id);
    void showChannel(int id);
    void reloadHouse(int house, const std::optional<NodeRef>& select);
    void reloadTree(const std::optional<NodeRef>& select);
    void drop(const QModelIndex& source, const QModelIndex& target);
    void ipToggled(bool on);
    void enableIpFields(bool on);
    void notYetAvailable(const QString& caption);
    DeviceForm deviceForm() const;
    ChannelForm channelForm() const;
    HouseRow houseForm() const;
    void run(const std::function<void()>& command);

    Registrar& m_registrar;
    ui::Operator& m_person;
    Lists m_lists;
    QStandardItemModel* m_model = nullptr;
    RegistryTree* m_tree = nullptr;
    bool m_cancelled = false;
    int m_lastFlat = 0;

    // The rows as loaded: never-shown fields go back only to them.
    std::optional<StreetRow> m_street;
    /// Codes of the look-up "?" and the street name they were found for.
    std::optional<QPair<QString, StreetCodes>> m_foundCodes;
    std::optional<DeviceRow> m_device;
    int m_arcType = 0;

    QLineEdit* m_streetName = nullptr;
    QLineEdit* m_houseNumber = nullptr;
    QLineEdit* m_building = nullptr;
    QLineEdit* m_korpus = nullptr;
    QDoubleSpinBox* m_qn = nullptr;
    QLineEdit* m_account = nullptr;

    QLineEdit* m_number = nullptr;
    QComboBox* m_meterType = nullptr;
    QCheckBox* m_ip = nullptr;
    QLineEdit* m_ipAddress = nullptr;
    QSpinBox* m_port = nullptr;
    QSpinBox* m_rsNum = nullptr;
    QComboBox* m_master = nullptr;
    QComboBox* m_interface = nullptr;
    QComboBox* m_interfaceNum = nullptr;
    QComboBox* m_baud = nullptr;
    QComboBox* m_dataBits = nullptr;
    QComboBox* m_parity = nullptr;
    QComboBox* m_stopBits = nullptr;
    QSpinBox* m_interval = nullptr;
    QComboBox* m_modbus = nullptr;
    QLineEdit* m_extra = nullptr;
    QList<QWidget*> m_ipWidgets;

    QSpinBox* m_input = nullptr;
    QComboBox* m_pulseType = nullptr;
    QComboBox* m_service = nullptr;
    QComboBox* m_direction = nullptr;
    QLineEdit* m_serial = nullptr;
    QLineEdit* m_comment = nullptr;
    QSpinBox* m_flat = nullptr;
    QLineEdit* m_personalAccount = nullptr;
    QSpinBox* m_kt = nullptr;
};

} // namespace registry
