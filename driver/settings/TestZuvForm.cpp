/*
 * The settings and test dialog builds all its widgets in the constructor. Each button handler then
 * returns at once while m_busy is set; otherwise it marks the window busy, leaves the line work to
 * ZuvTester and shows the result, cell values through callbacks and a final text through inform.
 * The sweep page keeps its contents in SweepGrid m_grid, and showGrid rebuilds the whole table
 * from it after every change. The busy and closing flags work with closeEvent and reject: a close
 * during a sweep is only recorded, the sweep's progress callback then returns false, and the
 * window closes once ZuvTester::sweep has returned.
 */
#include "driver/settings/TestZuvForm.h"

#include "driver/DayTime.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace rszuv::settings {
namespace {

// The highlight of a lowered operating time: C0DCC0 in the toolkit's BGR order.
const QColor kLowered(0xC0, 0xDC, 0xC0);

// The font is copied, changed and set back because QLabel offers no setter for boldness alone.
QLabel* boldLabel(const char* text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QPushButton* button(const char* text, QWidget* parent)
{
    return new QPushButton(QString::fromUtf8(text), parent);
}

// Builds 17 columns: column 0 takes the caption `first` and columns 1 to 16 the channel numbers. A
// grid column's index therefore equals its channel number, which the pause callbacks rely on when
// they call setItem(0, channel, ...).
QTableWidget* channelGrid(const char* first, int rows, QWidget* parent)
{
    auto* g = new QTableWidget(rows, 17, parent);
    QStringList captions{QString::fromUtf8(first)};
    for (int c = 1; c <= 16; ++c)
        captions << QString::number(c);
    g->setHorizontalHeaderLabels(captions);
    g->verticalHeader()->hide();
    // All sixteen channels side by side within the window's width.
    g->horizontalHeader()->setDefaultSectionSize(46);
    g->setColumnWidth(0, 90);
    return g;
}

// The timestamp text for a new poll row and for row 0 of each sweep block.
QString now()
{
    return QString::fromStdString(formatDateTime(localNow()));
}

} // namespace

TfrmTestZuv::TfrmTestZuv(ZuvTester& tester, const Opening& opening, QWidget* parent)
    : QDialog(parent), m_tester(tester), m_opening(opening)
{
    setObjectName(QStringLiteral("frmTestZuv"));
    setWindowTitle(QString::fromUtf8("Настройка и опрос каналов ЗУВ"));
    resize(878, 789);

    // The default answers open real dialogs; a test can assign other functions to these public
    // members after construction.
    askText = [this](const QString& caption, const QString& prompt, const QString& proposed) {
        bool ok = false;
        // The ok flag stays false on Cancel, which gives nullopt. OK with an empty field still
        // gives an empty string.
        const QString text = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, proposed, &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    };
    inform = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    confirm = [this](const QString& text) {
        // Only an explicit OK gives true. Cancel, Escape or closing the box count as no.
        return QMessageBox::question(this, windowTitle(), text, QMessageBox::Ok | QMessageBox::Cancel,
                                     QMessageBox::Cancel) == QMessageBox::Ok;
    };

    auto* top = new QVBoxLayout(this);
    m_pauseTitle = boldLabel(
        "Установка длительность паузы между импульсами для каналов ЗУВ-16 TLRS версии 21.1 и выше", this);
    top->addWidget(m_pauseTitle);
    m_pauseGrid = channelGrid("Канал", 1, this);
    m_pauseGrid->setItem(0, 0, new QTableWidgetItem(QString::fromUtf8("Значение")));
    // The "Значение" label cell is enabled but neither editable nor selectable, so only cells 1 to
    // 16 take values.
    m_pauseGrid->item(0, 0)->setFlags(Qt::ItemIsEnabled);
    m_pauseGrid->setMaximumHeight(70);
    top->addWidget(m_pauseGrid);
    auto* pauseButtons = new QHBoxLayout;
    m_pauseQuery = button("Опросить", this);
    m_write = button("Записать", this);
    m_writeAll = button("Записать одно для всех", this);
    pauseButtons->addWidget(m_pauseQuery);
    pauseButtons->addWidget(m_write);
    pauseButtons->addWidget(m_writeAll);
    pauseButtons->addStretch();
    top->addLayout(pauseButtons);

    top->addWidget(boldLabel("Опросить концентратор(ы)", this));
    auto* pages = new QTabWidget(this);
    top->addWidget(pages, 1);

    auto* one = new QWidget(pages);
    auto* oneLayout = new QVBoxLayout(one);
    oneLayout->addWidget(new QLabel(QString::fromUtf8("ЗУВ-16 TLRS или ЗУВ-8RS (канал Тарифной зоны 1)"), one));
    m_pollGrid = channelGrid("Время", 0, one);
    oneLayout->addWidget(m_pollGrid, 1);
    auto* oneButtons = new QHBoxLayout;
    m_poll = button("Опросить", one);
    m_pollAgain = button("Заново", one);
    oneButtons->addWidget(m_poll);
    oneButtons->addWidget(m_pollAgain);
    oneButtons->addStretch();
    oneLayout->addLayout(oneButtons);
    pages->addTab(one, QString::fromUtf8("Один"));

    auto* many = new QWidget(pages);
    auto* manyLayout = new QVBoxLayout(many);
    manyLayout->setContentsMargins(5, 5, 5, 5);  // the sweep grid spans the page less 10
    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QString::fromUtf8("Анализировать с номера"), many));
    m_first = new QLineEdit(QStringLiteral("0"), many);
    m_first->setMaximumWidth(60);
    range->addWidget(m_first);
    range->addWidget(new QLabel(QString::fromUtf8("по номер"), many));
    m_last = new QLineEdit(QStringLiteral("0"), many);
    m_last->setMaximumWidth(60);
    range->addWidget(m_last);
    range->addWidget(new QLabel(QString::fromUtf8("Процесс опроса"), many));
    m_progress = new QProgressBar(many);
    range->addWidget(m_progress);
    range->addWidget(new QLabel(QString::fromUtf8("Только ЗУВ-16 TLRS"), many));
    m_sweep = button("Опросить", many);
    range->addWidget(m_sweep);
    manyLayout->addLayout(range);
    m_sweepGrid = new QTableWidget(many);
    m_sweepGrid->verticalHeader()->hide();
    m_sweepGrid->setWordWrap(false);
    m_sweepGrid->horizontalHeader()->setMinimumSectionSize(1);  // hidden columns are 1 pixel wide
    manyLayout->addWidget(m_sweepGrid, 1);
    auto* boxes = new QHBoxLayout;
    m_hideClock = new QCheckBox(QString::fromUtf8("Скрыть Время ЗУВ"), many);
    m_hideBattery = new QCheckBox(QString::fromUtf8("Скрыть АКБ"), many);
    m_hideHours = new QCheckBox(QString::fromUtf8("Скрыть Наработку"), many);
    m_byTimer = new QCheckBox(QString::fromUtf8("Опрос по таймеру 10 минут"), many);
    m_sweepAgain = button("Заново", many);
    for (QWidget* w : {static_cast<QWidget*>(m_hideClock), static_cast<QWidget*>(m_hideBattery),
                       static_cast<QWidget*>(m_hideHours), static_cast<QWidget*>(m_byTimer),
                       static_cast<QWidget*>(m_sweepAgain)})
        boxes->addWidget(w);
    boxes->addStretch();
    manyLayout->addLayout(boxes);
    pages->addTab(many, QString::fromUtf8("Несколько ЗУВ-16"));

    m_clearTitle = boldLabel("Обнулить счетчики ЗУВ-16 TLRS", this);
    top->addWidget(m_clearTitle);
    m_clear = button("Обнулить", this);
    top->addWidget(m_clear, 0, Qt::AlignLeft);

    m_pauseGrid->setObjectName(QStringLiteral("sgPause"));
    m_writeAll->setObjectName(QStringLiteral("btnWriteAll"));
    m_first->setObjectName(QStringLiteral("edFrom"));
    m_last->setObjectName(QStringLiteral("edTo"));
    m_sweepGrid->setObjectName(QStringLiteral("sgSweep"));
    m_byTimer->setObjectName(QStringLiteral("cbTimer"));
    m_clear->setObjectName(QStringLiteral("btnClear"));

    m_timer = new QTimer(this);
    m_timer->setInterval(kTimerMs);

    // The boxes start ticked and the grid is told to hide the same columns directly. These
    // setChecked calls come before the toggled connections below, so no handler runs for them.
    for (QCheckBox* box : {m_hideClock, m_hideBattery, m_hideHours})
        box->setChecked(true);
    m_grid.hideClock(true);
    m_grid.hideBattery(true);
    m_grid.hideHours(true);
    showGrid();
    // Both write buttons stay disabled until a pause query reports a complete reading.
    setWriteButtons(false);
    // The Opening decides whether the pause query and the clearing may be offered at all; setBusy
    // keeps that choice.
    m_pauseQuery->setEnabled(m_opening.pauseQuery);
    m_clear->setEnabled(m_opening.clear);
    pages->setCurrentIndex(0);

    connect(m_pauseQuery, &QPushButton::clicked, this, &TfrmTestZuv::queryPause);
    connect(m_write, &QPushButton::clicked, this, &TfrmTestZuv::writePause);
    connect(m_writeAll, &QPushButton::clicked, this, &TfrmTestZuv::writeAll);
    connect(m_clear, &QPushButton::clicked, this, &TfrmTestZuv::clearCounters);
    connect(m_poll, &QPushButton::clicked, this, &TfrmTestZuv::pollOnce);
    // Empties the poll grid first, so the new reading becomes row 0.
    connect(m_pollAgain, &QPushButton::clicked, this, [this] {
        m_pollGrid->setRowCount(0);
        pollOnce();
    });
    connect(m_sweep, &QPushButton::clicked, this, &TfrmTestZuv::sweep);
    connect(m_sweepAgain, &QPushButton::clicked, this, &TfrmTestZuv::restartSweeps);
    // Typing in either range edit starts the sweep grid afresh. restartSweeps ignores this while a
    // sweep runs.
    connect(m_first, &QLineEdit::textEdited, this, &TfrmTestZuv::restartSweeps);
    connect(m_last, &QLineEdit::textEdited, this, &TfrmTestZuv::restartSweeps);
    connect(m_hideClock, &QCheckBox::toggled, this, [this](bool on) { m_grid.hideClock(on); showGrid(); });
    connect(m_hideBattery, &QCheckBox::toggled, this, [this](bool on) { m_grid.hideBattery(on); showGrid(); });
    connect(m_hideHours, &QCheckBox::toggled, this, [this](bool on) { m_grid.hideHours(on); showGrid(); });
    // Starting the timer gives a full ten-minute wait before the first timed sweep; no sweep runs
    // at the moment the box is ticked.
    connect(m_byTimer, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_timer->start();
        else
            m_timer->stop();
    });
    connect(m_timer, &QTimer::timeout, this, &TfrmTestZuv::timerTick);
}

// Runs on every show, after construction. Only for a type-3 device it retitles the pause section
// and hides the channel grid, the write-all button and the whole clearing section. The single
// write button stays and asks for one value.
void TfrmTestZuv::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_opening.type != kTypeZuv8RsPause)
        return;
    m_pauseTitle->setText(QString::fromUtf8("Установка общей длительности паузы для ЗУВ-8RS с прошивкой 09.2021"));
    for (QWidget* w : {static_cast<QWidget*>(m_pauseGrid), static_cast<QWidget*>(m_writeAll),
                       static_cast<QWidget*>(m_clearTitle), static_cast<QWidget*>(m_clear)})
        w->hide();
}

// Restores each button from the Opening flags and m_writesEnabled rather than from its earlier
// state. For example, with m_opening.pauseQuery false the query button stays off after busy ends.
// Write-all comes back only for a ZUV-16 TL, and only after a complete query.
void TfrmTestZuv::setBusy(bool busy)
{
    m_busy = busy;
    for (QPushButton* b : {m_pauseQuery, m_poll, m_pollAgain, m_sweep, m_sweepAgain})
        b->setEnabled(!busy && (b != m_pauseQuery || m_opening.pauseQuery));
    m_write->setEnabled(!busy && m_writesEnabled);
    m_writeAll->setEnabled(!busy && m_writesEnabled && m_opening.type == kTypeZuv16Tl);
    m_clear->setEnabled(!busy && m_opening.clear);
}

// Records the flag so that setBusy can restore the write buttons after each task.
void TfrmTestZuv::setWriteButtons(bool enabled)
{
    m_writesEnabled = enabled;
    m_write->setEnabled(enabled);
    m_writeAll->setEnabled(enabled && m_opening.type == kTypeZuv16Tl);
}

void TfrmTestZuv::queryPause()
{
    if (m_busy)
        return;
    setBusy(true);
    // Each value is placed in the column of its channel, and the viewport is repainted at once so
    // values show while the query still runs without the event loop.
    const auto reading = m_tester.queryPause([this](int channel, int value) {
        m_pauseGrid->setItem(0, channel, new QTableWidgetItem(QString::number(value)));
        m_pauseGrid->viewport()->update();
    });
    setBusy(false);
    // Only a complete reading enables writing. An incomplete later query leaves enabled buttons as
    // they are.
    if (reading.complete)
        setWriteButtons(true);
    if (!reading.message.empty())
        inform(QString::fromStdString(reading.message));
}

void TfrmTestZuv::writePause()
{
    if (m_busy)
        return;
    std::string message;
    // A ZUV-16 TL writes all 16 grid cells as typed; a cell without an item goes in as an empty
    // string, and checking the texts is left to the tester. Any other type asks for one
    // whole-device value instead.
    if (m_opening.type == kTypeZuv16Tl) {
        std::array<std::string, 16> cells;
        for (int c = 1; c <= 16; ++c) {
            const QTableWidgetItem* item = m_pauseGrid->item(0, c);
            cells[static_cast<size_t>(c - 1)] = item ? item->text().toStdString() : std::string();
        }
        setBusy(true);
        message = m_tester.writeChannels(cells);
        setBusy(false);
    } else {
        const auto text = askText(QString::fromUtf8("Установить длительность"),
                                  QString::fromUtf8("Значение от 1 до 7"), QString());
        // Cancel returns before the window turns busy, so nothing is written.
        if (!text)
            return;
        setBusy(true);
        message = m_tester.writeDevice(text->toStdString());
        setBusy(false);
    }
    if (!message.empty())
        inform(QString::fromStdString(message));
}

void TfrmTestZuv::writeAll()
{
    if (m_busy)
        return;
    // Proposes 6. The callback copies each written value back into its channel's cell.
    const auto text = askText(QString::fromUtf8("Укажите значение"),
                              QString::fromUtf8("Значение будет записано в настройку всех каналов ЗУВ"),
                              QStringLiteral("6"));
    if (!text)
        return;
    setBusy(true);
    const std::string message = m_tester.writeAllChannels(text->toStdString(), [this](int channel, int value) {
        m_pauseGrid->setItem(0, channel, new QTableWidgetItem(QString::number(value)));
    });
    setBusy(false);
    if (!message.empty())
        inform(QString::fromStdString(message));
}

void TfrmTestZuv::clearCounters()
{
    // The question comes before anything else; with Cancel as its default answer, nothing is
    // cleared unless OK is pressed.
    if (m_busy || !confirm(QString::fromUtf8("Обнулить счетчики ЗУВ-16 TLRS?")))
        return;
    setBusy(true);
    const std::string message = m_tester.clearCounters();
    setBusy(false);
    // The tester's text is shown even when it is empty.
    inform(QString::fromStdString(message));
}

void TfrmTestZuv::pollOnce()
{
    if (m_busy)
        return;
    // The row and its timestamp are added before the poll, so the time is when the poll started
    // and the row remains even when no cells come back. Cells fill from column 1; fewer than 16
    // leave the rest empty.
    const int row = m_pollGrid->rowCount();
    m_pollGrid->insertRow(row);
    m_pollGrid->setItem(row, 0, new QTableWidgetItem(now()));
    setBusy(true);
    const auto cells = m_tester.pollOnce();
    setBusy(false);
    for (size_t i = 0; i < cells.size(); ++i)
        m_pollGrid->setItem(row, static_cast<int>(i) + 1, new QTableWidgetItem(QString::fromStdString(cells[i])));
}

void TfrmTestZuv::sweep()
{
    if (m_busy)
        return;
    const auto range = sweepRange(m_first->text().toStdString(), m_last->text().toStdString());
    // A range whose last address lies below the first ends the sweep silently.
    if (!range)
        return;
    setBusy(true);
    // One progress step per address, for example 0 to 31 gives a maximum of 32.
    m_progress->setRange(0, range->count());
    m_progress->setValue(0);
    // processEvents lets a close or Escape arrive during the sweep. Clicks that come in meanwhile
    // find m_busy set and do nothing, and the return value reports whether a close is pending.
    m_tester.sweep(m_grid, *range, now().toStdString(), [this](int done) {
        m_progress->setValue(done);
        showGrid();
        QCoreApplication::processEvents();
        return !m_closing;
    });
    showGrid();
    setBusy(false);
    // m_busy is false again here, so this close() is accepted by closeEvent.
    if (m_closing)
        close();
}

void TfrmTestZuv::restartSweeps()
{
    if (m_busy)
        return;
    // Keeps the widths the hide boxes set and drops every row and sweep block.
    m_grid.clear();
    showGrid();
}

void TfrmTestZuv::timerTick()
{
    // Stopping first means the next period is measured from the end of this sweep, so a long sweep
    // does not overlap the next tick.
    m_timer->stop();
    if (!m_busy) {
        sweep();
        // Counts only ticks that actually swept, not those skipped while busy.
        ++m_timerSweeps;
    }
    // The timer restarts only while its box is ticked and no close is pending.
    if (m_byTimer->isChecked() && !m_closing)
        m_timer->start();
}

void TfrmTestZuv::closeEvent(QCloseEvent* event)
{
    // A sweep in progress ends after its current address and closes then.
    if (m_busy) {
        m_closing = true;
        event->ignore();
        return;
    }
    // The timer is stopped so that no tick fires into a window that is closing.
    m_timer->stop();
    QDialog::closeEvent(event);
}

void TfrmTestZuv::reject()
{
    // Escape goes this way. Not calling QDialog::reject keeps the window open until the sweep ends
    // and closes it.
    if (m_busy) {
        m_closing = true;
        return;
    }
    m_timer->stop();
    QDialog::reject();
}

// Rebuilds every header, width and cell item from m_grid on each call. Cells that lowered() marks
// get the kLowered background.
void TfrmTestZuv::showGrid()
{
    QTableWidget* g = m_sweepGrid;
    g->setColumnCount(m_grid.columnCount());
    g->setRowCount(m_grid.rowCount());
    for (int c = 0; c < m_grid.columnCount(); ++c) {
        g->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromStdString(m_grid.column(c).caption)));
        g->setColumnWidth(c, m_grid.column(c).width);
    }
    for (int r = 0; r < m_grid.rowCount(); ++r)
        for (int c = 0; c < m_grid.columnCount(); ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(m_grid.cell(c, r)));
            if (m_grid.lowered(c, r))
                item->setBackground(kLowered);
            g->setItem(r, c, item);
        }
}

} // namespace rszuv::settings
