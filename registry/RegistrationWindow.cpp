/*
 * Runs a modal editor for an address registry in which streets hold houses, houses hold devices
 * and devices hold channels. The tree is rebuilt from the registrar's address tree, but a house
 * gets only a placeholder row until it is expanded or selected; only then are its devices and
 * channels read and the house marked as filled. Choosing a node fills the forms for that node and
 * for every node above it. The command buttons read the forms, call the registrar, then rebuild
 * either one house or the whole tree and select the changed node again. Ok commits the registrar's
 * pending changes and Cancel rolls them back.
 */
#include "registry/RegistrationWindow.h"

#include "ui/ErrorBox.h"
#include "ui/MainMenu.h"
#include "ui/Operator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace registry {

namespace {

/// Whether `source` may be dropped on `target`: a device on a house, a
/// house on a street.
bool dropAllowed(const QModelIndex& source, const QModelIndex& target)
{
    // Invalid indexes, such as a drop onto empty space, are refused, and so is dropping a node
    // onto itself.
    if (!source.isValid() || !target.isValid() || source == target)
        return false;
    const auto s = NodeKind(source.data(RegistrationWindow::KindRole).toInt());
    const auto t = NodeKind(target.data(RegistrationWindow::KindRole).toInt());
    // Dropping onto the node's own parent would move it nowhere. For example, a device under house
    // 5 dropped on house 5 is refused.
    if (source.parent() == target)
        return false;
    // Only two moves exist. Streets and channels can never be dragged, and nothing can be dropped
    // onto a device or a channel. This matches the drag and drop flags that node() sets.
    return (s == NodeKind::Device && t == NodeKind::House) || (s == NodeKind::House && t == NodeKind::Street);
}

// autoDefault is off, so pressing Enter in a field of the dialog does not click whichever button
// last had focus. The connection uses the parent as its context, so it is dropped together with
// the parent.
QPushButton* button(const QString& text, QWidget* parent, const std::function<void()>& action)
{
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, parent, [action] { action(); });
    return b;
}

// Lays the widgets out in one row. The first widget gets stretch 1 and the rest get 0.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets)
{
    // The field takes the room; its buttons keep their size.
    auto* layout = new QHBoxLayout;
    bool first = true;
    for (QWidget* w : widgets) {
        layout->addWidget(w, first ? 1 : 0);
        first = false;
    }
    return layout;
}

// If no item carries the value, findData returns -1, and the combo box is left with nothing
// selected.
void selectData(QComboBox* box, int value)
{
    box->setCurrentIndex(box->findData(value));
}

} // namespace

// The base class decides first. A drag that dropAllowed refuses is then ignored, so no drop
// indicator is offered. The current index is used as the source, which is the item the drag began
// on.
void RegistryTree::dragMoveEvent(QDragMoveEvent* event)
{
    QTreeView::dragMoveEvent(event);
    if (!dropAllowed(currentIndex(), indexAt(event->position().toPoint())))
        event->ignore();
}

// The same check runs again at the drop, because the drop may land on a different item than the
// last move event reported.
void RegistryTree::dropEvent(QDropEvent* event)
{
    const QModelIndex source = currentIndex();
    const QModelIndex target = indexAt(event->position().toPoint());
    // The model never moves rows itself: the window moves them in the
    // database and rebuilds the nodes.
    event->setDropAction(Qt::IgnoreAction);
    // Accepting the event with IgnoreAction ends the drag. It also stops the InternalMove handling
    // of the base view from removing the source row.
    event->accept();
    if (dropAllowed(source, target) && dropped)
        dropped(source, target);
}

// The order of these calls matters. build() creates the combo boxes that fillLists() fills and the
// model that loadTree() fills.
RegistrationWindow::RegistrationWindow(Registrar& registrar, ui::Operator& person, QWidget* parent)
    : QDialog(parent), m_registrar(registrar), m_person(person)
{
    setObjectName(QStringLiteral("TNastrForm1"));
    setWindowTitle(QStringLiteral("Внесение изменений в Базу Данных"));
    setModal(true);
    build();
    fillLists();
    loadTree();
}

void RegistrationWindow::run(const std::function<void()>& command)
{
    // Nearly every button and tree handler passes its command through here. The hint button, the
    // buttons that report "not yet available" and the Ok and Cancel wiring are the only exceptions
    // in this window.
    app::messages::guarded(command, this);
}

void RegistrationWindow::build()
{
    auto* top = new QHBoxLayout(this);

    // --- the tree ---------------------------------------------------------------
    auto* left = new QVBoxLayout;
    // The model and the tree are owned by the dialog. loadTree() clears and refills the model, but
    // never replaces it.
    m_model = new QStandardItemModel(this);
    m_tree = new RegistryTree(this);
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    // Items can't be edited in place. Names change only through the form fields and the registrar.
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setDragEnabled(true);
    m_tree->setAcceptDrops(true);
    m_tree->setDropIndicatorShown(true);
    // InternalMove gives the drag gestures and the indicator. The actual move is made in the
    // database by drop().
    m_tree->setDragDropMode(QAbstractItemView::InternalMove);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // run() executes at once, so capturing the indexes by reference in the inner lambda is valid
    // for the whole call.
    m_tree->dropped = [this](const QModelIndex& s, const QModelIndex& t) { run([&] { drop(s, t); }); };
    // Every change of the current item, whether by the user or by selectNode(), refills the forms
    // through nodeChosen().
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) { run([&] { nodeChosen(index); }); });
    connect(m_tree, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        QStandardItem* item = itemOf(index);
        // Qt::UserRole + 10 is the same role as kFilledRole below, and the two must stay equal.
        // Only houses whose devices are still unread are filled here, so expanding a house twice
        // does not read it twice.
        if (item && NodeKind(item->data(KindRole).toInt()) == NodeKind::House && !item->data(Qt::UserRole + 10).toBool())
            run([&] { fillHouseDevices(item); });
    });
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        QAction* moveAll = menu.addAction(QStringLiteral("Перенести все на другой Адрес"));
        // The menu entry is enabled only when the current node is a house or sits under one.
        moveAll->setEnabled(enclosing(NodeKind::House).has_value());
        if (menu.exec(m_tree->viewport()->mapToGlobal(pos)) == moveAll)
            run([this] { this->moveAll(); });
    });
    left->addWidget(m_tree, 1);
    left->addWidget(button(QStringLiteral("Показать по IP"), this, [this] { run([this] { showByIp(); }); }));
    // The tree gets stretch 1 and the forms get stretch 2, so the tree takes about a third of the
    // width.
    top->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    top->addLayout(right, 2);

    // --- street ------------------------------------------------------------------
    auto* street = new QGroupBox(QStringLiteral("Улица"), this);
    auto* sl = new QHBoxLayout(street);
    m_streetName = new QLineEdit(street);
    m_streetName->setMaxLength(64);
    sl->addWidget(m_streetName, 1);
    sl->addWidget(button(QStringLiteral("?"), street, [this] { run([this] { lookUpStreet(); }); }));
    sl->addWidget(button(QStringLiteral("Добавить"), street, [this] { run([this] { addStreet(); }); }));
    sl->addWidget(button(QStringLiteral("Изменить"), street, [this] { run([this] { changeStreet(); }); }));
    sl->addWidget(button(QStringLiteral("Удалить"), street, [this] { run([this] { deleteStreet(); }); }));
    right->addWidget(street);

    // --- house -------------------------------------------------------------------
    auto* house = new QGroupBox(QStringLiteral("Дом"), this);
    auto* hl = new QGridLayout(house);
    m_houseNumber = new QLineEdit(house);
    m_building = new QLineEdit(house);
    m_korpus = new QLineEdit(house);
    for (QLineEdit* e : {m_houseNumber, m_building, m_korpus})
        e->setMaxLength(10);
    // The heat norm ranges from 0 to 999.99 with two decimals.
    m_qn = new QDoubleSpinBox(house);
    m_qn->setRange(0, 999.99);
    m_qn->setDecimals(2);
    m_account = new QLineEdit(house);
    m_account->setMaxLength(10);
    hl->addWidget(new QLabel(QStringLiteral("Номер"), house), 0, 0);
    hl->addWidget(m_houseNumber, 0, 1);
    hl->addWidget(new QLabel(QStringLiteral("Строение"), house), 0, 2);
    hl->addWidget(m_building, 0, 3);
    hl->addWidget(new QLabel(QStringLiteral("Корпус"), house), 0, 4);
    hl->addWidget(m_korpus, 0, 5);
    hl->addWidget(new QLabel(QStringLiteral("Норма тепла (QN)"), house), 1, 0);
    hl->addWidget(m_qn, 1, 1);
    hl->addWidget(new QLabel(QStringLiteral("Л/с 1С-РАРУС"), house), 1, 2);
    hl->addWidget(m_account, 1, 3);
    // The house buttons fill row 2 and span all six columns of the grid above them.
    hl->addLayout(row({button(QStringLiteral("Добавить"), house, [this] { run([this] { addHouse(); }); }),
                       button(QStringLiteral("Изменить"), house, [this] { run([this] { changeHouse(); }); }),
                       button(QStringLiteral("Удалить"), house, [this] { run([this] { deleteHouse(); }); })}),
                  2, 0, 1, 6);
    right->addWidget(house);

    // --- concentrator --------------------------------------------------------------
    auto* conc = new QGroupBox(QStringLiteral("Концентратор"), this);
    auto* cl = new QGridLayout(conc);
    m_number = new QLineEdit(conc);
    m_number->setObjectName(QStringLiteral("edNumber"));
    m_meterType = new QComboBox(conc);
    m_ip = new QCheckBox(QStringLiteral("IP соединение"), conc);
    m_ipAddress = new QLineEdit(conc);
    m_ipAddress->setMaxLength(15);
    m_port = new QSpinBox(conc);
    m_port->setRange(0, 65535);
    m_rsNum = new QSpinBox(conc);
    // The RS identifier accepts the whole non-negative int range.
    m_rsNum->setRange(0, 2147483647);
    m_master = new QComboBox(conc);
    m_interface = new QComboBox(conc);
    m_interfaceNum = new QComboBox(conc);
    m_baud = new QComboBox(conc);
    m_dataBits = new QComboBox(conc);
    m_parity = new QComboBox(conc);
    m_stopBits = new QComboBox(conc);
    m_interval = new QSpinBox(conc);
    m_interval->setRange(0, 100000);
    m_modbus = new QComboBox(conc);
    m_extra = new QLineEdit(conc);
    m_extra->setMaxLength(255);
    // The item data of the master, interface and parity combos is the position in their name list.
    // selectData() therefore matches a stored value by that index.
    for (int i = 0; i < masterNames().size(); ++i)
        m_master->addItem(masterNames()[i], i);
    for (int i = 0; i < interfaceNames().size(); ++i)
        m_interface->addItem(interfaceNames()[i], i);
    for (int n : {1, 2, 3})
        m_interfaceNum->addItem(QString::number(n), n);
    for (int b : baudRates())
        m_baud->addItem(QString::number(b), b);
    for (int d : {7, 8})
        m_dataBits->addItem(QString::number(d), d);
    for (int i = 0; i < parityNames().size(); ++i)
        m_parity->addItem(parityNames()[i], i);
    for (int s : {1, 2})
        m_stopBits->addItem(QString::number(s), s);
    // These defaults apply until a device is loaded. After that, showDevice() overwrites them.
    selectData(m_baud, 9600);
    selectData(m_dataBits, 8);

    // Each r++ sits on the widget in column 3, so r moves to the next grid row only after the
    // right-hand pair of a row has been placed.
    int r = 0;
    cl->addWidget(new QLabel(QStringLiteral("Номер"), conc), r, 0);
    // "+" asks the registrar for the next number, based on the text already typed and on whether
    // the IP mode is on.
    cl->addLayout(row({m_number,
                       button(QStringLiteral("+"), conc,
                              [this] { run([this] { m_number->setText(m_registrar.nextNumber(m_number->text(), m_ip->isChecked())); }); }),
                       button(QStringLiteral("Адрес"), conc,
                              [this] { run([this] { m_registrar.lookUpAddress(m_number->text()); }); })}),
                  r, 1);
    cl->addWidget(new QLabel(QStringLiteral("Прибор"), conc), r, 2);
    cl->addWidget(m_meterType, r++, 3);
    cl->addWidget(m_ip, r, 0);
    cl->addLayout(row({m_ipAddress, button(QStringLiteral("P"), conc,
                                            [this] { run([this] { m_registrar.ping(m_ipAddress->text().trimmed()); }); })}),
                  r, 1);
    cl->addWidget(new QLabel(QStringLiteral("Порт"), conc), r, 2);
    cl->addWidget(m_port, r++, 3);
    cl->addWidget(new QLabel(QStringLiteral("RS идентификатор"), conc), r, 0);
    cl->addLayout(row({m_rsNum, button(QStringLiteral("?"), conc, [this] {
                           run([this] {
                               // The RS look-up takes the trimmed IP address, the RS number and
                               // the data values of both interface combos. It does not take the
                               // visible text.
                               m_registrar.lookUpRs(m_ipAddress->text().trimmed(), m_rsNum->value(),
                                                    m_interface->currentData().toInt(), m_interfaceNum->currentData().toInt());
                           });
                       })}),
                  r, 1);
    cl->addWidget(new QLabel(QStringLiteral("Мастер"), conc), r, 2);
    cl->addWidget(m_master, r++, 3);
    cl->addWidget(new QLabel(QStringLiteral("Интерфейс"), conc), r, 0);
    cl->addLayout(row({m_interface, m_interfaceNum}), r, 1);
    cl->addWidget(new QLabel(QStringLiteral("Скорость"), conc), r, 2);
    cl->addLayout(row({m_baud, m_dataBits, m_parity, m_stopBits}), r++, 3);
    cl->addWidget(new QLabel(QStringLiteral("Интервал (мин.)"), conc), r, 0);
    cl->addWidget(m_interval, r, 1);
    cl->addWidget(new QLabel(QStringLiteral("Modbus"), conc), r, 2);
    cl->addLayout(row({m_modbus, button(QStringLiteral("+"), conc, [this] { notYetAvailable(QStringLiteral("+")); }),
                       button(QStringLiteral("..."), conc, [this] { notYetAvailable(QStringLiteral("...")); }),
                       button(QStringLiteral("-"), conc, [this] { notYetAvailable(QStringLiteral("-")); })}),
                  r++, 3);
    cl->addWidget(new QLabel(QStringLiteral("Доп.инфо"), conc), r, 0);
    // The extra information row spans columns 1 to 3.
    cl->addLayout(row({m_extra,
                       button(QStringLiteral("..."), conc,
                              [this] {
                                  run([this] {
                                      // askText returns an empty optional when nothing is entered.
                                      // In that case the field keeps its text.
                                      if (const auto text = m_person.askText(QStringLiteral("Доп.инфо"),
                                                                             QStringLiteral("Доп.инфо"), m_extra->text()))
                                          m_extra->setText(*text);
                                  });
                              }),
                       button(QStringLiteral("D"), conc,
                              [this] {
                                  run([this] {
                                      // Some meter types have no default extra settings; for
                                      // those, a message says none are needed. Before a default
                                      // replaces a field that already has text, the user must
                                      // confirm.
                                      const auto value = extraSettingsDefault(m_meterType->currentData().toInt());
                                      if (!value) {
                                          m_person.message(extraSettingsNotNeededText());
                                          return;
                                      }
                                      if (!m_extra->text().isEmpty()
                                          && !m_person.confirm(QStringLiteral("Заменить поле дополнительной информации "
                                                                              "\r\nна значение по умолчанию?")))
                                          return;
                                      m_extra->setText(*value);
                                  });
                              }),
                       button(QStringLiteral("?"), conc,
                              [this] {
                                  // The hint is shown directly, without run().
                                  m_person.message(extraSettingsHint(m_meterType->currentData().toInt()));
                              })}),
                  r++, 1, 1, 3);
    cl->addLayout(row({button(QStringLiteral("Опрос"), conc, [this] { notYetAvailable(QStringLiteral("Опрос")); }),
                       button(QStringLiteral("Опрос подряд"), conc,
                              [this] { notYetAvailable(QStringLiteral("Опрос подряд")); }),
                       button(QStringLiteral("Стоп"), conc, [this] { notYetAvailable(QStringLiteral("Стоп")); }),
                       button(QStringLiteral("Добавить"), conc, [this] { run([this] { addDevice(); }); }),
                       button(QStringLiteral("Изменить"), conc, [this] { run([this] { changeDevice(); }); }),
                       button(QStringLiteral("Удалить"), conc, [this] { run([this] { deleteDevice(); }); })}),
                  r++, 0, 1, 4);
    // These widgets are enabled only while the IP box is ticked. They start disabled, and
    // showDevice() sets them from the loaded device.
    m_ipWidgets = {m_ipAddress, m_port, m_rsNum, m_master, m_interface, m_interfaceNum,
                   m_baud, m_dataBits, m_parity, m_stopBits, m_interval, m_extra};
    // The handler listens to clicked rather than toggled, so setChecked() in showDevice() does not
    // call ipToggled(). That is why showDevice() calls enableIpFields() itself.
    connect(m_ip, &QCheckBox::clicked, this, [this](bool on) { run([&] { ipToggled(on); }); });
    enableIpFields(false);
    right->addWidget(conc);

    // --- channel -------------------------------------------------------------------
    auto* channel = new QGroupBox(QStringLiteral("Канал"), this);
    auto* chl = new QGridLayout(channel);
    m_input = new QSpinBox(channel);
    m_input->setRange(0, 32767);
    m_pulseType = new QComboBox(channel);
    m_service = new QComboBox(channel);
    m_direction = new QComboBox(channel);
    for (int i = 0; i < directionNames().size(); ++i)
        m_direction->addItem(directionNames()[i], i);
    m_serial = new QLineEdit(channel);
    m_serial->setMaxLength(16);
    m_comment = new QLineEdit(channel);
    m_comment->setMaxLength(16);
    m_flat = new QSpinBox(channel);
    m_flat->setRange(0, 99999);
    m_personalAccount = new QLineEdit(channel);
    m_personalAccount->setMaxLength(32);
    m_kt = new QSpinBox(channel);
    // The coefficient Kt starts at 1, so it can never be saved as zero.
    m_kt->setRange(1, 100000);
    r = 0;
    chl->addWidget(new QLabel(QStringLiteral("Канал"), channel), r, 0);
    chl->addWidget(m_input, r, 1);
    chl->addWidget(new QLabel(QStringLiteral("Прибор*"), channel), r, 2);
    chl->addWidget(m_pulseType, r++, 3);
    chl->addWidget(new QLabel(QStringLiteral("Cистема"), channel), r, 0);
    chl->addLayout(row({m_service, m_direction}), r, 1);
    chl->addWidget(new QLabel(QStringLiteral("Сер. №"), channel), r, 2);
    chl->addLayout(row({m_serial, button(QStringLiteral("?"), channel, [this] {
                            run([this] {
                                // A pulse meter has its own channel type. When the pulse type
                                // combo is disabled, the serial is looked up under the device's
                                // meter type.
                                const int type = m_pulseType->isEnabled() ? m_pulseType->currentData().toInt()
                                                                          : m_meterType->currentData().toInt();
                                m_registrar.lookUpSerial(type, m_serial->text());
                            });
                        })}),
                   r++, 3);
    chl->addWidget(new QLabel(QStringLiteral("Ком."), channel), r, 0);
    chl->addWidget(m_comment, r, 1);
    chl->addWidget(new QLabel(QStringLiteral("Квартира"), channel), r, 2);
    chl->addLayout(row({m_flat, button(QStringLiteral("?"), channel, [this] {
                            run([this] {
                                // The flat look-up needs an enclosing house. When no device is
                                // selected, 0 is passed as the device id.
                                if (const auto house = enclosing(NodeKind::House))
                                    m_registrar.lookUpFlat(*house, enclosing(NodeKind::Device).value_or(0), m_flat->value());
                            });
                        })}),
                   r++, 3);
    chl->addWidget(new QLabel(QStringLiteral("Лиц.счет"), channel), r, 0);
    chl->addWidget(m_personalAccount, r, 1);
    chl->addWidget(new QLabel(QStringLiteral("Кт"), channel), r, 2);
    chl->addWidget(m_kt, r++, 3);
    chl->addLayout(row({button(QStringLiteral("Добавить"), channel, [this] { run([this] { addChannel(); }); }),
                        button(QStringLiteral("Изменить"), channel, [this] { run([this] { changeChannel(); }); }),
                        button(QStringLiteral("Удалить"), channel, [this] { run([this] { deleteChannel(); }); })}),
                   r++, 0, 1, 4);
    right->addWidget(channel);

    auto* buttons = new QDialogButtonBox(this);
    // The roles only place the buttons. The box's accepted and rejected signals are not connected,
    // so only ok() and cancel() close the dialog.
    QPushButton* okButton = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    QPushButton* cancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    okButton->setAutoDefault(false);
    cancelButton->setAutoDefault(false);
    connect(okButton, &QPushButton::clicked, this, [this] { run([this] { ok(); }); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { run([this] { cancel(); }); });
    right->addStretch(1);
    right->addWidget(buttons);
    resize(1100, 720);
}

void RegistrationWindow::fillLists()
{
    // The lists are kept in m_lists. Services are added by text only, with no item data, and
    // showChannel() finds them again by that text.
    m_lists = m_registrar.lists();
    for (const QString& s : m_lists.services)
        m_service->addItem(s);
    for (const auto& [name, id] : m_lists.meterTypes)
        m_meterType->addItem(name, id);
    for (const auto& [name, id] : m_lists.pulseTypes)
        m_pulseType->addItem(name, id);
    // The blank first Modbus entry has data 0. selectData() picks it when a device has no map, and
    // deviceForm() then reports 0.
    m_modbus->addItem(QString(), 0);
    for (const auto& [name, id] : m_lists.modbusMaps)
        m_modbus->addItem(name, id);
    // No meter type, pulse type or service is chosen until a device or channel is loaded.
    // deviceForm() and channelForm() treat index -1 as "none".
    m_meterType->setCurrentIndex(-1);
    m_pulseType->setCurrentIndex(-1);
    m_service->setCurrentIndex(-1);
}

// --- the tree ------------------------------------------------------------------------

namespace {
// Marks a house whose devices have been read. loadTree() clears the flag by rebuilding every item.
constexpr int kFilledRole = Qt::UserRole + 10;

// Every real node carries its kind, its id and a combined nodeInteger value. A placeholder row
// carries none of these, which lets other code tell it apart.
QStandardItem* node(const QString& text, NodeKind kind, int id, QStyle::StandardPixmap picture, QStyle* style)
{
    auto* item = new QStandardItem(style->standardIcon(picture), text);
    item->setData(int(kind), RegistrationWindow::KindRole);
    item->setData(id, RegistrationWindow::IdRole);
    item->setData(nodeInteger({kind, id}), Qt::UserRole);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The drag and drop flags mirror dropAllowed(). Devices and houses can be dragged, and houses
    // and streets accept drops.
    if (kind == NodeKind::Device || kind == NodeKind::House)
        flags |= Qt::ItemIsDragEnabled;
    if (kind == NodeKind::House || kind == NodeKind::Street)
        flags |= Qt::ItemIsDropEnabled;
    item->setFlags(flags);
    return item;
}
} // namespace

// A street's houses are built at once. Only the devices under a house are read later.
QStandardItem* RegistrationWindow::streetItem(const TreeStreet& street)
{
    QStandardItem* item = node(street.name, NodeKind::Street, street.id, QStyle::SP_DirIcon, style());
    for (const TreeHouse& h : street.houses)
        item->appendRow(houseItem(h));
    return item;
}

QStandardItem* RegistrationWindow::houseItem(const TreeHouse& house)
{
    QStandardItem* item = node(house.text, NodeKind::House, house.id, QStyle::SP_DirHomeIcon, style());
    // A placeholder until the house is opened: its devices are read then.
    item->appendRow(new QStandardItem);
    return item;
}

void RegistrationWindow::fillHouseDevices(QStandardItem* house)
{
    // Removing every child drops both the placeholder and any device rows already built. A refill
    // after a change therefore shows the current database state.
    house->removeRows(0, house->rowCount());
    for (const TreeDevice& d : m_registrar.devices(house->data(IdRole).toInt())) {
        QStandardItem* device = node(d.text, NodeKind::Device, d.id,
                                     d.pulse ? QStyle::SP_DriveHDIcon : QStyle::SP_ComputerIcon, style());
        for (const TreeChannel& c : d.channels)
            device->appendRow(node(c.text, NodeKind::Channel, c.id, QStyle::SP_FileIcon, style()));
        house->appendRow(device);
    }
    house->setData(true, kFilledRole);
}

void RegistrationWindow::loadTree()
{
    // Clearing the model deletes every item and every filled flag, and it resets the current
    // index. All houses become placeholders again.
    m_model->clear();
    for (const TreeStreet& s : m_registrar.addressTree())
        m_model->appendRow(streetItem(s));
}

// Searches depth first for a node with the same kind and id, starting under `under` or at the
// root. It sees only rows already built, so it can't find devices of a house that has not been
// read.
QStandardItem* RegistrationWindow::findItem(const NodeRef& node, QStandardItem* under) const
{
    QStandardItem* root = under ? under : m_model->invisibleRootItem();
    for (int i = 0; i < root->rowCount(); ++i) {
        QStandardItem* child = root->child(i);
        if (!child || !child->data(KindRole).isValid())
            continue;
        if (NodeKind(child->data(KindRole).toInt()) == node.kind && child->data(IdRole).toInt() == node.id)
            return child;
        if (QStandardItem* found = findItem(node, child))
            return found;
    }
    return nullptr;
}

QStandardItem* RegistrationWindow::itemOf(const QModelIndex& index) const
{
    return index.isValid() ? m_model->itemFromIndex(index) : nullptr;
}

std::optional<NodeRef> RegistrationWindow::currentNode() const
{
    // A placeholder or an empty selection gives no node.
    const QStandardItem* item = itemOf(m_tree->currentIndex());
    if (!item || !item->data(KindRole).isValid())
        return std::nullopt;
    return NodeRef{NodeKind(item->data(KindRole).toInt()), item->data(IdRole).toInt()};
}

std::optional<int> RegistrationWindow::enclosing(NodeKind kind) const
{
    // Walks from the current item up to the top and returns the id of the first node of that kind,
    // counting the current item itself. For example, with a channel selected, enclosing(House)
    // returns the id of its house. With nothing selected, it returns nullopt.
    for (QStandardItem* item = itemOf(m_tree->currentIndex()); item; item = item->parent())
        if (item->data(KindRole).isValid() && NodeKind(item->data(KindRole).toInt()) == kind)
            return item->data(IdRole).toInt();
    return std::nullopt;
}

bool RegistrationWindow::selectNode(const NodeRef& node)
{
    QStandardItem* item = findItem(node);
    // A device or channel missing from the tree may belong to a house that is still unread. Houses
    // already filled were searched by the first findItem() call.
    if (!item && (node.kind == NodeKind::Device || node.kind == NodeKind::Channel)) {
        // Houses read their devices when opened: open each in turn.
        for (int s = 0; s < m_model->rowCount() && !item; ++s) {
            QStandardItem* street = m_model->item(s);
            for (int h = 0; h < street->rowCount() && !item; ++h) {
                QStandardItem* house = street->child(h);
                // Houses are read one at a time, and the search stops at the first match. A node
                // that does not exist causes every unread house in the tree to be read.
                if (!house->data(kFilledRole).toBool()) {
                    fillHouseDevices(house);
                    item = findItem(node, house);
                }
            }
        }
    }
    if (!item)
        return false;
    // Making the item current triggers nodeChosen() through currentChanged, so the forms follow
    // the selection.
    m_tree->setCurrentIndex(item->index());
    m_tree->scrollTo(item->index());
    return true;
}

void RegistrationWindow::nodeChosen(const QModelIndex& index)
{
    QStandardItem* item = itemOf(index);
    if (!item || !item->data(KindRole).isValid())
        return;
    // Every enclosing node fills its fields too.
    QList<QStandardItem*> chain;
    for (QStandardItem* i = item; i; i = i->parent())
        chain.prepend(i);
    for (QStandardItem* i : chain) {
        const int id = i->data(IdRole).toInt();
        switch (NodeKind(i->data(KindRole).toInt())) {
        case NodeKind::Street:
            showStreet(id);
            break;
        case NodeKind::House:
            // A house selected without being expanded is read here, so selectNode() and
            // enclosing() can find its devices.
            if (!i->data(kFilledRole).toBool())
                fillHouseDevices(i);
            showHouse(id);
            break;
        case NodeKind::Device:
            showDevice(id);
            break;
        case NodeKind::Channel:
            showChannel(id);
            break;
        }
    }
}

void RegistrationWindow::showStreet(int id)
{
    // The street is kept in m_street. A street that is not found clears the name field.
    m_street = m_registrar.street(id);
    m_streetName->setText(m_street ? m_street->name : QString());
}

void RegistrationWindow::showHouse(int id)
{
    const auto h = m_registrar.house(id);
    // A house that is not found leaves the previous house fields in place.
    if (!h)
        return;
    m_houseNumber->setText(h->number);
    m_building->setText(h->building);
    m_korpus->setText(h->korpus);
    m_qn->setValue(h->qn);
    m_account->setText(h->account);
}

void RegistrationWindow::showDevice(int id)
{
    // The loaded device is kept. changeDevice() sends its form as the old values, and addDevice()
    // checks whether one was loaded.
    m_device = m_registrar.device(id);
    if (!m_device)
        return;
    const DeviceForm& f = m_device->form;
    m_number->setText(f.numberText);
    // A device with no meter type maps to -1, which leaves the combo box empty.
    selectData(m_meterType, f.meterType.value_or(-1));
    // setChecked does not emit clicked, so the enabled state of the IP fields is set explicitly on
    // the next line.
    m_ip->setChecked(f.ip);
    enableIpFields(f.ip);
    m_ipAddress->setText(f.ipAddress);
    m_port->setValue(f.port);
    m_rsNum->setValue(f.rsNum);
    selectData(m_modbus, f.modbusMap);
    selectData(m_master, f.settings.master);
    selectData(m_interface, f.settings.rsInterface);
    selectData(m_interfaceNum, f.settings.rsInterfaceNum);
    selectData(m_baud, f.settings.baud);
    selectData(m_dataBits, f.settings.dataBits);
    selectData(m_parity, f.settings.parity);
    selectData(m_stopBits, f.settings.stopBits);
    m_interval->setValue(f.settings.intervalMinutes);
    m_extra->setText(f.settings.extra);
    // There is no widget for the archive type, so it is carried in m_arcType until deviceForm()
    // reads it.
    m_arcType = f.settings.arcType;
    // Only pulse meter types use a per-channel pulse type. A device with no meter type is checked
    // as type 0.
    m_pulseType->setEnabled(isPulseType(f.meterType.value_or(0)));
}

void RegistrationWindow::showChannel(int id)
{
    const auto c = m_registrar.channel(id);
    if (!c)
        return;
    m_input->setValue(c->form.input);
    selectData(m_pulseType, c->form.pulseType);
    // A service text that is not in the list gives -1, which leaves the combo box empty.
    m_service->setCurrentIndex(m_service->findText(c->form.service));
    // The direction is set by index. This works because each direction item's data equals its
    // index.
    m_direction->setCurrentIndex(c->form.direction);
    m_serial->setText(c->form.serial);
    m_comment->setText(c->form.comment);
    m_flat->setValue(c->form.flat);
    m_personalAccount->setText(c->form.account);
    m_kt->setValue(c->form.kt);
}

// Refills one house from the database and expands it, leaving the rest of the tree as it is. If
// the requested node can't be selected, the house itself is selected instead. If the house is not
// in the tree, only the selection is tried.
void RegistrationWindow::reloadHouse(int house, const std::optional<NodeRef>& select)
{
    if (QStandardItem* item = findItem({NodeKind::House, house})) {
        fillHouseDevices(item);
        m_tree->expand(item->index());
    }
    if (select && !selectNode(*select))
        selectNode({NodeKind::House, house});
}

void RegistrationWindow::reloadTree(const std::optional<NodeRef>& select)
{
    // The rebuild clears the current index, so without a node to select the forms keep their last
    // contents.
    loadTree();
    if (select)
        selectNode(*select);
}

// --- forms ---------------------------------------------------------------------------

HouseRow RegistrationWindow::houseForm() const
{
    HouseRow h;
    h.number = m_houseNumber->text();
    h.building = m_building->text();
    h.korpus = m_korpus->text();
    h.qn = m_qn->value();
    // Only the account is trimmed. The number, building and korpus are stored exactly as typed.
    h.account = m_account->text().trimmed();
    return h;
}

DeviceForm RegistrationWindow::deviceForm() const
{
    DeviceForm f;
    f.numberText = m_number->text();
    // With no meter type chosen, the optional stays empty.
    if (m_meterType->currentIndex() >= 0)
        f.meterType = m_meterType->currentData().toInt();
    f.ip = m_ip->isChecked();
    f.ipAddress = m_ipAddress->text().trimmed();
    f.port = m_port->value();
    f.rsNum = m_rsNum->value();
    f.modbusMap = m_modbus->currentData().toInt();
    IpSettings& s = f.settings;
    s.master = m_master->currentData().toInt();
    // The archives are never shown: those of the loaded device, else none.
    s.arcType = m_arcType;
    s.intervalMinutes = m_interval->value();
    s.rsInterface = m_interface->currentData().toInt();
    s.rsInterfaceNum = m_interfaceNum->currentData().toInt();
    s.baud = m_baud->currentData().toInt();
    s.dataBits = m_dataBits->currentData().toInt();
    s.parity = m_parity->currentData().toInt();
    s.stopBits = m_stopBits->currentData().toInt();
    s.extra = m_extra->text();
    return f;
}

ChannelForm RegistrationWindow::channelForm() const
{
    ChannelForm f;
    f.input = m_input->value();
    // With no pulse type chosen, 0 is sent.
    f.pulseType = m_pulseType->currentIndex() >= 0 ? m_pulseType->currentData().toInt() : 0;
    f.service = m_service->currentText();
    // The direction is stored as its list position.
    f.direction = m_direction->currentIndex();
    f.serial = m_serial->text();
    f.comment = m_comment->text();
    f.flat = m_flat->value();
    f.account = m_personalAccount->text().trimmed();
    f.kt = m_kt->value();
    return f;
}

void RegistrationWindow::enableIpFields(bool on)
{
    for (QWidget* w : m_ipWidgets)
        w->setEnabled(on);
}

void RegistrationWindow::ipToggled(bool on)
{
    if (on) {
        const auto number = parseConcNumber(m_number->text());
        // A number that is zero and a number that can't be parsed are treated alike. Either one is
        // replaced by the next free IP number. A nonzero number that is not an IP device number
        // unticks the box, so the fields stay disabled.
        if (number.value_or(0) == 0)
            m_number->setText(m_registrar.nextNumber(QString(), true));
        else if (!isIpDeviceNumber(*number)) {
            m_person.error(QStringLiteral("Не верный номер концентратора (установите 0)"));
            m_ip->setChecked(false);
            on = false;
        }
    }
    enableIpFields(on);
}

void RegistrationWindow::notYetAvailable(const QString& caption)
{
    m_person.message(ui::notYetAvailableText(caption));
}

// --- commands --------------------------------------------------------------------------

void RegistrationWindow::addStreet()
{
    // The street codes are passed only if the last look-up was for this very name after trimming.
    // If the name is edited after the look-up, the street is saved without codes.
    const QString name = m_streetName->text();
    // Codes only from the look-up of this very name; a new street has none.
    std::optional<StreetCodes> codes;
    if (m_foundCodes && m_foundCodes->first == name.trimmed())
        codes = m_foundCodes->second;
    if (const auto id = m_registrar.addStreet(name, codes))
        reloadTree(NodeRef{NodeKind::Street, *id});
}

void RegistrationWindow::changeStreet()
{
    // The street is taken from the current node or from any node above it. Changing a street
    // therefore works even while a house or channel under it is selected.
    const auto id = enclosing(NodeKind::Street);
    if (!id)
        return;
    std::optional<StreetCodes> codes;
    if (m_foundCodes && m_foundCodes->first == m_streetName->text().trimmed())
        codes = m_foundCodes->second;
    if (m_registrar.changeStreet(*id, m_streetName->text(), codes))
        reloadTree(NodeRef{NodeKind::Street, *id});
}

void RegistrationWindow::deleteStreet()
{
    const auto id = enclosing(NodeKind::Street);
    // After a deletion nothing is selected, so the forms keep their last values.
    if (id && m_registrar.deleteStreet(*id))
        reloadTree(std::nullopt);
}

void RegistrationWindow::lookUpStreet()
{
    // A look-up that finds nothing keeps the earlier name and codes pair.
    if (const auto codes = m_registrar.lookUpStreetCodes(m_streetName->text()))
        m_foundCodes = qMakePair(m_streetName->text().trimmed(), *codes);
}

void RegistrationWindow::addHouse()
{
    // A house is added under the street that encloses the current selection.
    const auto street = enclosing(NodeKind::Street);
    if (!street)
        return;
    if (const auto id = m_registrar.addHouse(*street, houseForm()))
        reloadTree(NodeRef{NodeKind::House, *id});
}

void RegistrationWindow::changeHouse()
{
    const auto id = enclosing(NodeKind::House);
    if (id && m_registrar.changeHouse(*id, houseForm()))
        reloadTree(NodeRef{NodeKind::House, *id});
}

void RegistrationWindow::deleteHouse()
{
    const auto id = enclosing(NodeKind::House);
    // The street is read before the deletion, because rebuilding the tree removes the items that
    // enclosing() walks. The street is then selected again.
    const auto street = enclosing(NodeKind::Street);
    if (id && m_registrar.deleteHouse(*id))
        reloadTree(street ? std::optional<NodeRef>(NodeRef{NodeKind::Street, *street}) : std::nullopt);
}

void RegistrationWindow::addDevice()
{
    const auto house = enclosing(NodeKind::House);
    if (!house)
        return;
    // A device registered without one loaded first reads no archives.
    if (!m_device)
        m_arcType = 0;
    // m_lastFlat is the flat from the last successful channel save, and it is passed to the
    // registrar with the new device.
    if (const auto id = m_registrar.addDevice(*house, deviceForm(), m_lastFlat))
        reloadHouse(*house, NodeRef{NodeKind::Device, *id});
}

void RegistrationWindow::changeDevice()
{
    const auto id = enclosing(NodeKind::Device);
    const auto house = enclosing(NodeKind::House);
    // A change needs a loaded device, because its form is the old state that the registrar
    // compares against.
    if (!id || !house || !m_device)
        return;
    // The registrar returns the device's id after the change, which may differ from the old id,
    // and that id is selected.
    if (const auto changed = m_registrar.changeDevice(*id, m_device->form, deviceForm()))
        reloadHouse(*house, NodeRef{NodeKind::Device, *changed});
}

void RegistrationWindow::deleteDevice()
{
    const auto id = enclosing(NodeKind::Device);
    const auto house = enclosing(NodeKind::House);
    if (id && house && m_registrar.deleteDevice(*id)) {
        // Forgetting the device means a later addDevice() without a newly loaded device resets the
        // archive type to 0.
        m_device.reset();
        reloadHouse(*house, NodeRef{NodeKind::House, *house});
    }
}

void RegistrationWindow::addChannel()
{
    const auto conc = enclosing(NodeKind::Device);
    const auto house = enclosing(NodeKind::House);
    if (!conc || !house)
        return;
    const ChannelForm form = channelForm();
    if (const auto id = m_registrar.addChannel(*conc, form)) {
        // Only a positive flat number is remembered for the next device.
        if (form.flat > 0)
            m_lastFlat = form.flat;
        reloadHouse(*house, NodeRef{NodeKind::Channel, *id});
    }
}

void RegistrationWindow::changeChannel()
{
    const auto id = enclosing(NodeKind::Channel);
    const auto house = enclosing(NodeKind::House);
    if (!id || !house)
        return;
    const ChannelForm form = channelForm();
    if (m_registrar.changeChannel(*id, form)) {
        if (form.flat > 0)
            m_lastFlat = form.flat;
        reloadHouse(*house, NodeRef{NodeKind::Channel, *id});
    }
}

void RegistrationWindow::deleteChannel()
{
    const auto id = enclosing(NodeKind::Channel);
    const auto conc = enclosing(NodeKind::Device);
    const auto house = enclosing(NodeKind::House);
    if (!id || !conc || !house)
        return;
    // The result is empty when the deletion fails. It holds true when the device was removed along
    // with its last channel, and in that case the house is selected instead of the device.
    if (const auto deviceGone = m_registrar.deleteChannel(*id))
        reloadHouse(*house, *deviceGone ? NodeRef{NodeKind::House, *house} : NodeRef{NodeKind::Device, *conc});
}

void RegistrationWindow::drop(const QModelIndex& source, const QModelIndex& target)
{
    QStandardItem* s = itemOf(source);
    QStandardItem* t = itemOf(target);
    // A top-level item has no parent. Both moves need the source's parent, either as the old house
    // or as the old street's name.
    if (!s || !t || !s->parent())
        return;
    const int sourceId = s->data(IdRole).toInt();
    const int targetId = t->data(IdRole).toInt();
    if (NodeKind(s->data(KindRole).toInt()) == NodeKind::Device) {
        const int from = s->parent()->data(IdRole).toInt();
        // The node texts are passed alongside the ids. The old house is refilled without a
        // selection, and then the target house is refilled with the moved device selected.
        if (m_registrar.moveDevice(sourceId, targetId, s->text(), s->parent()->text(), t->text())) {
            reloadHouse(from, std::nullopt);
            reloadHouse(targetId, NodeRef{NodeKind::Device, sourceId});
        }
    } else if (m_registrar.moveHouse(sourceId, targetId, s->text(), s->parent()->text(), t->text())) {
        // Moving a house changes two streets, so the whole tree is rebuilt.
        reloadTree(NodeRef{NodeKind::House, sourceId});
    }
}

void RegistrationWindow::moveAll()
{
    const auto house = enclosing(NodeKind::House);
    // A successful move of all devices commits the pending changes at once and closes the window
    // without asking for confirmation.
    if (house && m_registrar.moveAllDevices(*house)) {
        m_registrar.commitPending();
        accept();
    }
}

void RegistrationWindow::showByIp()
{
    const auto house = enclosing(NodeKind::House);
    if (!house)
        return;
    // Each row's path is split on '~' into levels, and each level reuses a child with the same
    // text or creates a new one. For example, the paths "a~b" and "a~c" share one "a" node. The
    // leaf then goes under the last level.
    const QList<IpTreeRow> rows = m_registrar.devicesByIp(*house);
    QDialog window(this);
    window.setObjectName(QStringLiteral("TSortIpForm"));
    window.setWindowTitle(QStringLiteral("Сортировка настроек дома по IP"));
    auto* layout = new QVBoxLayout(&window);
    auto* tree = new QTreeWidget(&window);
    tree->setHeaderHidden(true);
    layout->addWidget(tree);
    for (const IpTreeRow& r : rows) {
        QTreeWidgetItem* parent = nullptr;
        for (const QString& level : r.path.split(u'~')) {
            QTreeWidgetItem* found = nullptr;
            const int count = parent ? parent->childCount() : tree->topLevelItemCount();
            for (int i = 0; i < count && !found; ++i) {
                QTreeWidgetItem* c = parent ? parent->child(i) : tree->topLevelItem(i);
                if (c->text(0) == level)
                    found = c;
            }
            if (!found) {
                found = parent ? new QTreeWidgetItem(parent, {level}) : new QTreeWidgetItem(tree, {level});
            }
            parent = found;
        }
        new QTreeWidgetItem(parent, {r.leaf});
    }
    tree->expandAll();
    window.resize(520, 420);
    // The window is local and blocks until it is closed, so the tree it builds lives only while it
    // is shown.
    window.exec();
}

void RegistrationWindow::ok()
{
    // Nothing is written unless the user confirms. Declining leaves the dialog open with its
    // changes still pending.
    if (!m_person.confirm(QStringLiteral("Внести изменения в БД?"), QStringLiteral("Внимание")))
        return;
    m_registrar.commitPending();
    accept();
}

void RegistrationWindow::cancel()
{
    // The pending changes are rolled back before the dialog closes. m_cancelled records that the
    // window ended through Cancel.
    m_registrar.rollbackPending();
    m_person.message(QStringLiteral("Все изменения будут отменены.\r\nНеобходимо перезапустить программу!"));
    m_cancelled = true;
    reject();
}

} // namespace registry
