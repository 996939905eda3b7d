/*
 * A window edits the ZUV registrations of one house in a grid, in either wired or radio mode.
 * open() sets the house and mode, relabels the columns, fills the meter types from the device
 * cache and reloads rows from houseZuvRows. Moving to a row copies its cells into the edit fields.
 * Ok validates the fields, stores them through addRadioZuv, then reloads the grid or rewrites the
 * row in place. Delete removes the stored channel through deleteRadioZuv. The hidden CID column
 * holds each row's channel and links it to its stored registration; it is empty or 0 for rows not
 * yet saved.
 */
#include "registry/zuv/TFRadioZUV.h"

#include "registry/zuv/ZuvRules.h"
#include "registry/zuv/ZuvStore.h"

#include "data/Tdm.h"
#include "platform/Format.h"
#include "ui/Operator.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace registry::zuv {

namespace {
// The service combo puts a blank item before these, and ok() passes the chosen text to
// serviceCode.
const QStringList kServices = {QStringLiteral("ХВС"), QStringLiteral("ГВС"), QStringLiteral("ЭЛЕ"),
                               QStringLiteral("ОТО"), QStringLiteral("ГВСо")};
}

TFRadioZUV::TFRadioZUV(app::Tdm& dm, ui::Operator& person, QWidget* parent)
    : QWidget(parent, Qt::Window), m_dm(dm), m_person(person)
{
    setObjectName(QStringLiteral("FRadioZUV"));
    resize(980, 600);
    auto* layout = new QVBoxLayout(this);

    m_grid = new QTableWidget(0, cCount, this);
    m_grid->setObjectName(QStringLiteral("Grid"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    layout->addWidget(m_grid, 1);
    // The slot takes the new current row, the signal's first argument.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) { showRow(row); });

    auto* fields = new QGridLayout;
    auto edit = [this](const char* name, int maxLength) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        return e;
    };
    m_flat = edit("edFlat", 10);
    m_service = new QComboBox(this);
    m_service->setObjectName(QStringLiteral("cbService"));
    // The blank first item means no service chosen; ok() refuses it.
    m_service->addItem(QString());
    m_service->addItems(kServices);
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("cbType"));
    connect(m_type, &QComboBox::currentIndexChanged, this, [this] { showWeight(); });
    m_serial = edit("edSerial", 32);
    m_conc = edit("edConc", 16);
    m_input = new QSpinBox(this);
    m_input->setObjectName(QStringLiteral("seInput"));
    m_comment = edit("edComment", 32);
    m_concLabel = new QLabel(this);
    m_inputLabel = new QLabel(this);
    m_weight = new QLabel(this);
    m_weight->setObjectName(QStringLiteral("lWeight"));
    int col = 0;
    // Each field gets its caption in row 0 and its widget in row 1 of the next column. The
    // concentrator and input fields bring their own labels, which setHeaders retitles per mode.
    auto add = [&](const QString& caption, QWidget* w, QLabel* label = nullptr) {
        if (!label)
            label = new QLabel(caption, this);
        fields->addWidget(label, 0, col);
        fields->addWidget(w, 1, col++);
    };
    add(QStringLiteral("Кв."), m_flat);
    add(QStringLiteral("Ресурс"), m_service);
    add(QStringLiteral("Тип ИПУ"), m_type);
    add(QStringLiteral("Сер.номер"), m_serial);
    add(QString(), m_conc, m_concLabel);
    add(QString(), m_input, m_inputLabel);
    add(QStringLiteral("Комментарий"), m_comment);
    // The pulse weight sits under the type field, column 2.
    fields->addWidget(m_weight, 2, 2);
    layout->addLayout(fields);

    m_rpBox = new QWidget(this);
    auto* rp = new QHBoxLayout(m_rpBox);
    rp->setContentsMargins(0, 0, 0, 0);
    m_rpNumber = edit("edRpNum", 9);
    m_rpNumber->setToolTip(QStringLiteral("Трехзначный номер в линии связи ОРВЕЛ-248\r\nНапример: 102, 314, 831."));
    m_rpMac = edit("edRpMac", 16);
    m_rpMac->setToolTip(QStringLiteral("МАС-адрес ЗУВ-РП (как указано на наклейке)\r\nНапример: 1F021А05"));
    m_rpPosition = new QSpinBox(m_rpBox);
    m_rpPosition->setObjectName(QStringLiteral("seRpPos"));
    m_rpPosition->setRange(0, 16);
    m_rpPosition->setToolTip(QStringLiteral("Порядковый номер подключаемого ЗУВ-КМ\r\nУсловный номер от 1 до 16"));
    rp->addWidget(new QLabel(QStringLiteral("Номер ЗУВ-РП"), m_rpBox));
    rp->addWidget(m_rpNumber);
    rp->addWidget(new QLabel(QStringLiteral("MAC ЗУВ-РП"), m_rpBox));
    rp->addWidget(m_rpMac);
    rp->addWidget(new QLabel(QStringLiteral("Вход ЗУВ-РП"), m_rpBox));
    rp->addWidget(m_rpPosition);
    rp->addStretch();
    layout->addWidget(m_rpBox);

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const QString& caption, auto slot) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    button("btAdd", QStringLiteral("Добавить"), [this] { addRow(false); });
    button("btInsert", QStringLiteral("Вставить"), [this] { addRow(true); });
    button("btCopy", QStringLiteral("Копия"), [this] { copyRow(); });
    button("btOk", QStringLiteral("Ok"), [this] { ok(); });
    // Closing drops any unsaved edits in the fields.
    button("btCancel", QStringLiteral("Отмена"), [this] { close(); });
    button("btDelete", QStringLiteral("Удалить"), [this] { deleteRow(); });
    buttons->addStretch();
    m_getNumber = edit("edGetNumber", 16);
    m_getNumber->setToolTip(QStringLiteral("Номер ЗУВ-16 или МАС-адрес ЗУВ-КМ"));
    buttons->addWidget(m_getNumber);
    button("btGet", QStringLiteral("Получить"), [this] { fetchConcentrator(); });
    layout->addLayout(buttons);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo"));
    m_memo->setReadOnly(true);
    m_memo->setMaximumHeight(120);
    layout->addWidget(m_memo);
}

void TFRadioZUV::setHeaders()
{
    const bool radio = m_mode == kRadio;
    setWindowTitle(radio ? QStringLiteral("Регистрация Радио-ЗУВ") : QStringLiteral("Регистрация ЗУВ"));
    QStringList headers{QStringLiteral("Кв."), QStringLiteral("Ресурс"), QStringLiteral("Тип ИПУ"),
                        QStringLiteral("Сер.номер")};
    if (radio)
        headers << QStringLiteral("МАС КМ*") << QStringLiteral("Вх.КМ*") << QStringLiteral("Комментарий")
                << QStringLiteral("Ном.РП**") << QStringLiteral("МАС РП**") << QStringLiteral("Вх.РП**");
    else
        headers << QStringLiteral("Номер") << QStringLiteral("Вход") << QStringLiteral("Комментарий") << QString()
                << QString() << QString();
    headers << QStringLiteral("CID");
    m_grid->setHorizontalHeaderLabels(headers);
    // The RP columns are shown only in radio mode; in wired mode their headers are blank.
    for (int c = cRpNum; c <= cRpPos; ++c)
        m_grid->setColumnHidden(c, !radio);
    // CID stays hidden in both modes; it only carries the channel.
    m_grid->setColumnHidden(cCid, true);
    m_concLabel->setText(radio ? QStringLiteral("MAC ЗУВ-КМ") : QStringLiteral("Номер ЗУВ"));
    m_conc->setToolTip(radio ? QStringLiteral("МАС-адрес ЗУВ-КМ (как указано на наклейке)\r\nНапример: 01021А05")
                             : QStringLiteral("Номер ЗУВ в линии ОРВЕЛ\r\nНапример: 102, 314"));
    m_inputLabel->setText(radio ? QStringLiteral("Вход ЗУВ-КМ") : QStringLiteral("Вход ЗУВ"));
    // A radio KM has inputs 1–2, a wired ZUV has inputs 1–16.
    m_input->setRange(1, radio ? 2 : 16);
    m_rpBox->setVisible(radio);
}

void TFRadioZUV::open(int house, Mode mode)
{
    m_house = house;
    m_mode = mode;
    setHeaders();
    // Signals are blocked so refilling the type list does not run showWeight for every item added.
    m_type->blockSignals(true);
    m_type->clear();
    // A blank item with data 0 stands for no meter type; ok() refuses any id of 0 or less.
    m_type->addItem(QString(), 0);
    for (const app::DeviceCacheEntry& d : m_dm.deviceCache())
        m_type->addItem(d.name, d.id);
    m_type->blockSignals(false);
    m_memo->clear();
    reload();
}

void TFRadioZUV::reload()
{
    const std::vector<ZuvRow> rows = houseZuvRows(m_dm, m_house);
    // Signals are blocked so inserting rows does not run showRow each time; it is called once at
    // the end.
    m_grid->blockSignals(true);
    m_grid->setRowCount(0);
    for (const ZuvRow& r : rows) {
        const bool radio = r.concentrator > kStartMac;
        // A row goes to the radio grid when its concentrator is above kStartMac, to the wired grid
        // when below. A row equal to kStartMac appears in neither grid.
        if (radio != (m_mode == kRadio) || r.concentrator == kStartMac)
            continue;
        const int row = m_grid->rowCount();
        m_grid->insertRow(row);
        setCell(row, cFlat, QString::number(r.flat));
        setCell(row, cService, r.service.trimmed());
        setCell(row, cType, r.meterType.trimmed());
        setCell(row, cSerial, r.serial.trimmed());
        setCell(row, cConc, concentratorText(r.concentrator));
        setCell(row, cInput, QString::number(r.input));
        setCell(row, cComment, r.comment.trimmed());
        if (radio) {
            setCell(row, cRpNum, r.rpNumber.trimmed());
            const auto mac = parseDecimal(r.rpMac);
            // The stored RP MAC is shown through concentratorText when it reads as decimal, and as
            // its raw trimmed text otherwise.
            setCell(row, cRpMac, mac ? concentratorText(*mac) : r.rpMac.trimmed());
            setCell(row, cRpPos, QString::number(r.rpPosition));
        }
        setCell(row, cCid, QString::number(r.channel));
    }
    m_grid->blockSignals(false);
    if (m_grid->rowCount() > 0)
        m_grid->setCurrentCell(0, 0);
    // With an empty grid currentRow() is -1, which clears every field.
    showRow(m_grid->currentRow());
}

QString TFRadioZUV::cell(int row, int column) const
{
    const QTableWidgetItem* item = m_grid->item(row, column);
    // Rows inserted by addRow have no items, so their cells read as empty.
    return item ? item->text() : QString();
}

void TFRadioZUV::setCell(int row, int column, const QString& text)
{
    auto* item = m_grid->item(row, column);
    if (!item)
        m_grid->setItem(row, column, item = new QTableWidgetItem);
    item->setText(text);
}

bool TFRadioZUV::rowEmpty(int row) const
{
    // CID is checked too, so a saved row always has text and never counts as empty.
    for (int c = 0; c < cCount; ++c)
        if (!cell(row, c).trimmed().isEmpty())
            return false;
    return true;
}

void TFRadioZUV::showRow(int row)
{
    const bool valid = row >= 0 && row < m_grid->rowCount();
    // An invalid row, such as -1, clears every field.
    auto text = [&](int c) { return valid ? cell(row, c) : QString(); };
    m_flat->setText(text(cFlat));
    // findText answers -1 for an unknown or empty text, which maps to the blank item 0.
    m_service->setCurrentIndex(std::max(0, m_service->findText(text(cService))));
    m_type->setCurrentIndex(std::max(0, m_type->findText(text(cType))));
    m_serial->setText(text(cSerial));
    m_conc->setText(text(cConc));
    // Empty text gives 0, which the spin box clamps to its minimum of 1.
    m_input->setValue(text(cInput).toInt());
    m_comment->setText(text(cComment));
    m_rpNumber->setText(text(cRpNum));
    m_rpMac->setText(text(cRpMac));
    m_rpPosition->setValue(text(cRpPos).toInt());
    showWeight();
}

void TFRadioZUV::showWeight()
{
    const int id = m_type->currentData().toInt();
    // No weight is shown while the blank type, id 0, is chosen.
    m_weight->setText(id > 0 ? QStringLiteral("Вес импульса: ") + platform::fmt::trimmed(m_dm.deviceCoefficient(id), 6)
                             : QString());
}

void TFRadioZUV::addRow(bool above)
{
    const int current = m_grid->currentRow();
    // With no current row (-1), both add and insert put the new row at 0. The selection change
    // then runs showRow, which clears the fields.
    const int row = above ? std::max(0, current) : current + 1;
    m_grid->insertRow(row);
    m_grid->setCurrentCell(row, 0);
}

void TFRadioZUV::copyRow()
{
    const int row = m_grid->currentRow();
    // Copying needs a row above the current one, and the current row must be a fresh empty one.
    if (row <= 0 || !rowEmpty(row)) {
        m_person.message(QStringLiteral("Необходимо предварительно добавить строку"));
        return;
    }
    // Flat, type, serial, concentrator and RP MAC come from the row above. Service, input,
    // comment, RP number and RP input stay blank.
    for (int c : {int(cFlat), int(cType), int(cSerial), int(cConc), int(cRpMac)})
        setCell(row, c, cell(row - 1, c));
    showRow(row);
}

void TFRadioZUV::ok()
{
    const QString caption = QStringLiteral("Ошибка");
    const int row = m_grid->currentRow();
    const auto service = serviceCode(m_service->currentText());
    // Fields are checked in order: service, type, flat, then the mode's concentrator fields. The
    // first failure shows its message and stops.
    if (m_service->currentText().isEmpty() || !service) {
        m_person.errorCaptioned(caption, QStringLiteral("Не указан тип ресурса"));
        return;
    }
    const int type = m_type->currentData().toInt();
    if (type <= 0) {
        m_person.errorCaptioned(caption, QStringLiteral("Не указан тип прибора учета"));
        return;
    }
    const auto flat = parseDecimal(m_flat->text());
    // Limiting the flat to 0–INT_MAX makes the int cast below exact.
    if (!flat || *flat < 0 || *flat > std::numeric_limits<int>::max()) {
        m_person.errorCaptioned(caption, QStringLiteral("Не верно указан номер квартиры"));
        return;
    }
    const bool radio = m_mode == kRadio;
    std::optional<qint64> conc;
    qint64 rpMac = 0;
    // Set to 0 up front so wired registrations carry RP number 0.
    std::optional<qint64> rpNumber = 0;
    if (radio) {
        // In radio mode both MACs are read as hex; in wired mode the ZUV number is read as
        // decimal.
        conc = parseHex(m_conc->text());
        const auto mac = parseHex(m_rpMac->text());
        if (!conc || !isKmMac(*conc) || !mac || !isRpMac(*mac)) {
            m_person.errorCaptioned(caption, QStringLiteral("Не верно указан MAC ЗУВ-КМ и/или ЗУВ-РП"));
            return;
        }
        rpMac = *mac;
        rpNumber = parseDecimal(m_rpNumber->text());
        // The RP number must lie between 1 and kStartMac - 1.
        if (!rpNumber || *rpNumber <= 0 || *rpNumber >= kStartMac) {
            m_person.errorCaptioned(caption, QStringLiteral("Не верно указан номер ЗУВ-РП"));
            return;
        }
    } else {
        conc = parseDecimal(m_conc->text());
        if (!conc || !isWiredNumber(*conc)) {
            m_person.errorCaptioned(caption, QStringLiteral("Не верно указан номер ЗУВ"));
            return;
        }
    }
    int moveMode = 0;
    // The concentrator the row held before editing, read with the current mode's base.
    const QString before = row >= 0 ? cell(row, cConc).trimmed() : QString();
    const auto beforeNumber = radio ? parseHex(before) : parseDecimal(before);
    // When the concentrator of a row that had one changes, the operator chooses: Ok gives mode 2
    // (move every channel) and Cancel gives mode 1 (only this channel). New rows and unchanged
    // concentrators keep mode 0.
    if (!before.isEmpty() && beforeNumber != conc)
        moveMode = m_person.confirm(QStringLiteral("Изменился номер ЗУВ.\r\nВыполнить перенос всех каналов ЗУВ на новый "
                                                   "номер (Ок)\r\nИли выполнить перенос только указанного канала (Cancel)"))
                       ? 2
                       : 1;
    ZuvRegistration r;
    r.house = m_house;
    r.flat = int(*flat);
    r.service = *service;
    r.meterType = type;
    r.serial = m_serial->text().trimmed();
    r.concentrator = *conc;
    r.input = m_input->value();
    r.comment = m_comment->text().trimmed();
    if (radio) {
        r.rpNumber = int(*rpNumber);
        r.rpMac = rpMac;
        r.rpPosition = m_rpPosition->value();
    }
    // An unsaved row has an empty CID, which reads as 0, and so does having no current row.
    r.channel = row >= 0 ? cell(row, cCid).toInt() : 0;
    r.moveMode = moveMode;
    const ZuvResult result = addRadioZuv(m_dm, r);
    // Any result other than kDone shows its message and leaves the grid as it was.
    if (result.res != kDone) {
        m_person.error(resultMessage(result.res));
        return;
    }
    if (m_changed)
        m_changed();
    // A newly created channel, a move of all channels, or no current row means other rows may
    // differ, so the grid is rebuilt. The saved channel is then selected again.
    if (result.newChannel > 0 || moveMode == 2 || row < 0) {
        reload();
        selectChannel(result.newChannel > 0 ? result.newChannel : r.channel);
        return;
    }
    // Otherwise only this row is rewritten, from the values that were stored. Service and type
    // take the combos' texts.
    setCell(row, cFlat, QString::number(r.flat));
    setCell(row, cService, m_service->currentText());
    setCell(row, cType, m_type->currentText());
    setCell(row, cSerial, r.serial);
    setCell(row, cConc, concentratorText(r.concentrator));
    setCell(row, cInput, QString::number(r.input));
    setCell(row, cComment, r.comment);
    if (radio) {
        setCell(row, cRpNum, QString::number(r.rpNumber));
        setCell(row, cRpMac, concentratorText(r.rpMac));
        setCell(row, cRpPos, QString::number(r.rpPosition));
    }
    setCell(row, cCid, QString::number(r.channel));
}

void TFRadioZUV::selectChannel(int channel)
{
    for (int row = 0; row < m_grid->rowCount(); ++row)
        if (cell(row, cCid).toInt() == channel) {
            m_grid->setCurrentCell(row, 0);
            return;
        }
}

void TFRadioZUV::deleteRow()
{
    const int row = m_grid->currentRow();
    if (row < 0)
        return;
    if (!m_person.confirm(QStringLiteral("Будут удалены данные, Вы уверены?")))
        return;
    const int channel = cell(row, cCid).toInt();
    // A row with channel 0 was never stored, so it is only removed from the grid.
    if (channel > 0) {
        const bool radio = m_mode == kRadio;
        // A concentrator that does not parse is passed as 0.
        const auto conc = radio ? parseHex(cell(row, cConc)) : parseDecimal(cell(row, cConc));
        deleteRadioZuv(m_dm, channel, conc.value_or(0), cell(row, cRpNum).toInt());
        if (m_changed)
            m_changed();
    }
    m_grid->removeRow(row);
    // Every other blank row, such as one left by Add, is dropped with it.
    removeEmptyRows();
}

void TFRadioZUV::removeEmptyRows()
{
    // Walking from the bottom keeps the indices still to visit valid as rows are removed.
    for (int row = m_grid->rowCount() - 1; row >= 0; --row)
        if (rowEmpty(row))
            m_grid->removeRow(row);
}

void TFRadioZUV::fetchConcentrator()
{
    // The number is read as hex in radio mode and as decimal in wired mode, and must lie within
    // 1–INT_MAX.
    const auto number = m_mode == kRadio ? parseHex(m_getNumber->text()) : parseDecimal(m_getNumber->text());
    if (!number || *number <= 0 || *number > std::numeric_limits<int>::max()) {
        m_person.message(QStringLiteral("Неверно указан номер концентратора"));
        return;
    }
    QStringList lines{QStringLiteral("Данные о регистрации концентратора: ") + m_getNumber->text().trimmed(),
                      QStringLiteral("Входа Квартира Cчетчик")};
    // The concentrator's channel lines follow the two heading lines in the memo.
    lines << concentratorChannelLines(m_dm, *number);
    m_memo->setPlainText(lines.join(QLatin1Char('\n')));
}

} // namespace registry::zuv
