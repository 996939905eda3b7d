/*
 * Second wizard page: the systems of the chosen house or flat, the values of the highlighted
 * system, the archive kind, the date pickers and, for three-phase electricity, two phase diagrams.
 * showHouse and showDispatch fill the flat box and the systems model. chooseSystemRow then sets
 * the archive buttons, rebuilds the shared QuickModeRecord from the row and loads values through
 * reloadValues, which also decides whether the diagrams show. The interval lives in m_pickers, and
 * showPickers copies it into the date edits, with m_syncing stopping those copies from feeding
 * back. Unlocked mode shows ids, hints and the delete and parameter-archive buttons.
 */
#include "browser/ui/Step2Page.h"

#include "browser/BoxCaption.h"
#include "browser/ChartBuffer.h"
#include "browser/SystemData.h"
#include "browser/ui/ArchiveWindow.h"
#include "browser/ui/PageQueries.h"
#include "data/DisplayRules.h"
#include "data/Tdm.h"
#include "db/Codes.h"
#include "ui/ErrorBox.h"

#include <QButtonGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QShortcut>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace browser {

namespace {

void drawArrow(QPainter& p, const Arrow& a, const QRectF& box)
{
    // The shaft and both strokes of the head are drawn with the current pen, and then the label,
    // if there is one.
    p.drawLine(a.shaft);
    p.drawLine(a.head1);
    p.drawLine(a.head2);
    if (a.label.isEmpty())
        return;
    // Beside the tip, but inside the box: the arrows reach its edge.
    const QFontMetricsF metrics(p.font());
    // The label rectangle starts 3 px to the right of the tip and ascends from 3 px above it. Both
    // axes are clamped so the whole label stays inside the box; a tip on the right edge, for
    // example, pushes the text left by its full width.
    QRectF text(a.shaft.p2() + QPointF(3, -3 - metrics.ascent()), metrics.size(0, a.label));
    text.moveLeft(std::clamp(text.left(), box.left(), box.right() - text.width()));
    text.moveTop(std::clamp(text.top(), box.top(), box.bottom() - text.height()));
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop, a.label);
}

// Indexed by phase 0 to 2 in paintEvent.
const QColor kPhaseColours[] = {Qt::green /* lime */, QColor(0, 128, 0), Qt::red};

QTableView* makeGrid(const QString& name, QAbstractItemModel* model, QWidget* parent)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    // Rows are a fixed 18 px high.
    grid->verticalHeader()->setDefaultSectionSize(18);
    // The code column is one pixel wide while locked; the header's own
    // minimum would leave it a clipped stub.
    grid->horizontalHeader()->setMinimumSectionSize(1);
    // The grids share the page in halves at the window's designed size:
    // a point smaller, a time and a serial still fit their columns.
    QFont small = grid->font();
    // Only fonts larger than 8 points are made one point smaller, so a font that is already small
    // keeps its size.
    if (small.pointSizeF() > 8)
        small.setPointSizeF(small.pointSizeF() - 1);
    grid->setFont(small);
    grid->horizontalHeader()->setFont(small);
    return grid;
}

} // namespace

PhaseBox::PhaseBox(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind)
{
    setMinimumSize(60, 60);
}

void PhaseBox::setPhases(const PhaseSet& set)
{
    m_set = set;
    // update schedules a repaint that draws the new set.
    update();
}

void PhaseBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The background is filled with the palette's base colour before any line is drawn.
    p.fillRect(rect(), palette().base());
    const QRectF box(rect());
    if (m_kind == VoltageCurrent) {
        const PhaseDiagramPicture picture = voltageDiagram(m_set, box);
        p.setPen(Qt::gray);
        p.drawEllipse(picture.circle);
        // Two arrows per valid phase, in phase order: voltage, then current.
        int phase = 0;
        for (int i = 0; i < picture.arrows.size(); ++i) {
            const Arrow& a = picture.arrows.at(i);
            if (!a.label.isEmpty()) {
                phase = a.label.right(1).toInt() - 1;
                if (phase < 0 || phase > 2)
                    phase = 0;
            }
            p.setPen(QPen(kPhaseColours[phase], 2));
            drawArrow(p, a, box);
        }
    } else {
        const PowerPlanePicture picture = powerPlane(m_set, box);
        p.setPen(Qt::gray);
        p.drawEllipse(picture.circle);
        p.setPen(QPen(Qt::black, 1));
        for (const Arrow& a : picture.axes)
            drawArrow(p, a, box);
        // The total is optional. When it is absent only the circle and the axes are drawn.
        if (picture.total) {
            p.setPen(QPen(Qt::red, 2));
            drawArrow(p, *picture.total, box);
        }
    }
}

Step2Page::Step2Page(app::Tdm& dm, QuickModeRecord& selection, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_selection(selection), m_systems(dm), m_values(dm),
      m_pickers(QDate::currentDate())
{
    setObjectName(QStringLiteral("Step2Page"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(makeHouseLabel());

    // Two halves under the address: the values of the chosen system on the
    // left (the archive kinds above them, the phase diagrams below), the
    // systems, their commands, the flat and the interval on the right.
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    layout->addLayout(columns, 1);

    // The panels are made in the order the Tab key visits them.
    QHBoxLayout* systemCommands = makeSystemsPanel(right);
    makeArchiveKinds(left);
    makeSystemCommands(systemCommands);
    makeValuesPanel(left);
    makeIntervalPanel(right);
    connectGrids();
    // Copies the initial interval into the date edits and into the selection record.
    showPickers();
}

QLabel* Step2Page::makeHouseLabel()
{
    m_houseLabel = new QLabel(QString::fromUtf8(captions::kHouseAtDesign), this);
    m_houseLabel->setObjectName(QStringLiteral("lHouse"));
    m_houseLabel->setAlignment(Qt::AlignCenter);
    QFont bold = m_houseLabel->font();
    bold.setBold(true);
    m_houseLabel->setFont(bold);
    return m_houseLabel;
}

QHBoxLayout* Step2Page::makeSystemsPanel(QVBoxLayout* right)
{
    auto* systemsTitle = new QHBoxLayout;
    auto* label1 = new QLabel(QString::fromUtf8(captions::kSystems), this);
    label1->setObjectName(QStringLiteral("Label1"));
    systemsTitle->addWidget(label1);
    m_idLabel = new QLabel(QStringLiteral("ID"), this);
    m_idLabel->setObjectName(QStringLiteral("Label5"));
    // The ID label stays hidden until a system is chosen on an unlocked page.
    m_idLabel->hide();
    systemsTitle->addWidget(m_idLabel);
    systemsTitle->addStretch();
    m_ktLabel = new QLabel(this);
    m_ktLabel->setObjectName(QStringLiteral("lblKt"));
    m_ktLabel->hide();
    systemsTitle->addWidget(m_ktLabel);
    m_flatLabel = new QLabel(QString::fromUtf8(captions::kFlat), this);
    m_flatLabel->setObjectName(QStringLiteral("lblFlat"));
    m_flatBox = new QComboBox(this);
    m_flatBox->setObjectName(QStringLiteral("cbFlatNumber"));
    right->addLayout(systemsTitle);
    // The system commands, and the flat box right-aligned above the systems grid.
    auto* flatRow = new QHBoxLayout;
    auto* systemCommands = new QHBoxLayout;
    systemCommands->setSpacing(2);
    flatRow->addLayout(systemCommands);
    flatRow->addStretch();
    flatRow->addWidget(m_flatLabel);
    flatRow->addWidget(m_flatBox);
    right->addLayout(flatRow);

    m_systemsGrid = makeGrid(QStringLiteral("DBGrid4"), &m_systems, this);
    right->addWidget(m_systemsGrid, 1);
    return systemCommands;
}

void Step2Page::makeArchiveKinds(QVBoxLayout* left)
{
    // The four archive kinds share the width of the values grid in quarters.
    auto* kinds = new QHBoxLayout;
    // The group keeps the four buttons exclusive. Each button's id is its archive kind index 0 to
    // 3.
    auto* group = new QButtonGroup(this);
    const char* const names[] = {"sbNow", "sbHour", "sbDays", "sbMonth"};
    for (int k = 0; k < 4; ++k) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(names[k]));
        b->setText(QString::fromUtf8(captions::kArchiveKinds[k]));
        b->setCheckable(true);
        group->addButton(b, k);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        kinds->addWidget(b, 1);
        m_kindButtons[k] = b;
        // Each button passes its own index to chooseArchiveKind, which reloads the values.
        connect(b, &QToolButton::clicked, this, [this, k] { chooseArchiveKind(k); });
    }
    // The page starts on the current-values kind until a system row picks another.
    m_kindButtons[kCurrent]->setChecked(true);
    left->addLayout(kinds);
    m_hideZeros = new QCheckBox(QString::fromUtf8(captions::kHideZeros), this);
    m_hideZeros->setObjectName(QStringLiteral("chkNotZero"));
    // Connected to clicked rather than toggled, so the setChecked call inside setHideZeros does
    // not call back into it.
    connect(m_hideZeros, &QCheckBox::clicked, this, &Step2Page::setHideZeros);
}

void Step2Page::makeSystemCommands(QHBoxLayout* systemCommands)
{
    m_archiveButton = new QPushButton(this);
    m_archiveButton->setObjectName(QStringLiteral("btSysCmd0"));
    m_archiveButton->setText(QStringLiteral("A"));
    m_archiveButton->setToolTip(QString::fromUtf8(captions::kSystemArchiveHint));
    systemCommands->addWidget(m_archiveButton);
    m_readingsButton = new QPushButton(QString::fromUtf8(captions::kReadingsButton), this);
    m_readingsButton->setObjectName(QStringLiteral("btSysCmd1"));
    m_readingsButton->setToolTip(QString::fromUtf8(captions::kReadingsHint));
    systemCommands->addWidget(m_readingsButton);
    m_deleteButton = new QPushButton(QStringLiteral("X"), this);
    m_deleteButton->setObjectName(QStringLiteral("btDelParam"));
    m_deleteButton->hide();
    systemCommands->addWidget(m_deleteButton);
    m_showParamButton = new QPushButton(QStringLiteral("?"), this);
    m_showParamButton->setObjectName(QStringLiteral("btShowParam"));
    m_showParamButton->hide();
    systemCommands->addWidget(m_showParamButton);
    // All four buttons are 32 px wide, hidden ones included.
    for (QPushButton* b : {m_archiveButton, m_readingsButton, m_deleteButton, m_showParamButton})
        b->setFixedWidth(32);
    // The system reports live in the report module, which this page does
    // not carry yet; the buttons say so rather than do nothing.
    connect(m_archiveButton, &QPushButton::clicked, this, [this] {
        m_person->message(QStringLiteral("Отчёт \"Архив системы\" пока не доступен."), pageCaption());
    });
    connect(m_readingsButton, &QPushButton::clicked, this, [this] {
        m_person->message(QStringLiteral("Отчёт \"Показания ИПУ\" пока не доступен."), pageCaption());
    });
    connect(m_deleteButton, &QPushButton::clicked, this, &Step2Page::deleteSelectedValues);
    connect(m_showParamButton, &QPushButton::clicked, this, [this] {
        // openParameterArchive answers null when the prompt is cancelled, the code is not a
        // number, or no system is chosen. Otherwise the form runs modally.
        if (TTestForm* form = openParameterArchive())
            form->exec();
    });
    // Escape deletes too, while the button is there.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut fires while focus is anywhere inside the page.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // On a locked page the delete button is hidden, so Escape does nothing.
        if (!m_deleteButton->isHidden())
            deleteSelectedValues();
    });
}

void Step2Page::makeValuesPanel(QVBoxLayout* left)
{
    m_valuesGrid = makeGrid(QStringLiteral("dbgrValues"), &m_values, this);
    // The values grid takes three parts of the left column and the phase panel two.
    left->addWidget(m_valuesGrid, 3);

    // The diagrams and the power factors come and go together: one panel
    // under the values, which takes its room from the values grid.
    auto* phasePanel = new QWidget(this);
    phasePanel->setObjectName(QStringLiteral("pnlPhases"));
    auto* phases = new QGridLayout(phasePanel);
    phases->setContentsMargins(0, 0, 0, 0);
    m_voltageBox = new PhaseBox(PhaseBox::VoltageCurrent, phasePanel);
    m_voltageBox->setObjectName(QStringLiteral("pbUI"));
    m_powerBox = new PhaseBox(PhaseBox::PowerPlane, phasePanel);
    m_powerBox->setObjectName(QStringLiteral("pbS"));
    m_eleInfo = new QLabel(phasePanel);
    m_eleInfo->setObjectName(QStringLiteral("lblEleInfo"));
    phases->addWidget(m_voltageBox, 0, 0);
    phases->addWidget(m_powerBox, 0, 1);
    phases->addWidget(m_eleInfo, 1, 0, 1, 2);
    left->addWidget(phasePanel, 2);
    left->addWidget(m_hideZeros);
    // The panel and its parts all start hidden, until updatePhaseDiagrams finds three-phase data.
    phasePanel->hide();
    m_voltageBox->hide();
    m_powerBox->hide();
    m_eleInfo->hide();
}

void Step2Page::makeIntervalPanel(QVBoxLayout* right)
{
    auto* interval = new QGroupBox(QString::fromUtf8(captions::kIntervalGroup), this);
    // In the right half at the window's designed size: the pickers, their
    // marks, then the presets two by two.
    auto* intervalRows = new QVBoxLayout(interval);
    auto* pickerRow = new QHBoxLayout;
    auto* markRow = new QHBoxLayout;
    auto* presetRows = new QGridLayout;
    intervalRows->addLayout(pickerRow);
    intervalRows->addLayout(markRow);
    intervalRows->addLayout(presetRows);
    m_from = new QDateEdit(interval);
    m_from->setObjectName(QStringLiteral("DTP1"));
    m_to = new QDateEdit(interval);
    m_to->setObjectName(QStringLiteral("DTP2"));
    for (QDateEdit* e : {m_from, m_to}) {
        e->setDisplayFormat(QString::fromLatin1(captions::kPickerFormat));
        e->setCalendarPopup(true);
    }
    auto* correct = new QPushButton(QStringLiteral(">"), interval);
    correct->setObjectName(QStringLiteral("btCorrect"));
    correct->setToolTip(QString::fromUtf8(captions::kCorrectHint));
    // The correction button is capped at 24 px so the two pickers keep their width.
    correct->setMaximumWidth(24);
    m_fixDates = new QCheckBox(QString::fromUtf8(captions::kFixDates), interval);
    m_fixDates->setObjectName(QStringLiteral("cbFixTime"));
    pickerRow->addWidget(m_from);
    pickerRow->addWidget(correct);
    pickerRow->addWidget(m_to);
    pickerRow->addWidget(new QLabel(QStringLiteral("*"), interval));
    pickerRow->addStretch(1);
    markRow->addWidget(new QLabel(QString::fromUtf8(captions::kInclusive), interval));
    markRow->addStretch(1);
    markRow->addWidget(m_fixDates);
    // The four presets fill a 2 by 2 grid: preset i goes to row i / 2 and column i % 2, so the
    // third one sits at row 1, column 0.
    const IntervalPreset presets[] = {IntervalPreset::CurrentDay, IntervalPreset::PreviousDay,
                                      IntervalPreset::CurrentMonth, IntervalPreset::PreviousMonth};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(presetCaption(presets[i]), interval);
        b->setObjectName(QStringLiteral("btPreset%1").arg(i));
        presetRows->addWidget(b, i / 2, i % 2);
        // Each lambda captures its own preset by value.
        connect(b, &QPushButton::clicked, this, [this, p = presets[i]] { choosePreset(p); });
    }
    right->addWidget(interval);
    auto* legend = new QHBoxLayout;
    auto* lbl1 = new QLabel(QString::fromUtf8(captions::kLegendCumulative), this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    auto* lbl2 = new QLabel(QString::fromUtf8(captions::kLegendComputed), this);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    legend->addWidget(lbl1);
    legend->addWidget(lbl2);
    legend->addStretch();
    right->addLayout(legend);

    connect(correct, &QPushButton::clicked, this, &Step2Page::correctInterval);
    connect(m_fixDates, &QCheckBox::toggled, this, [this](bool on) {
        // Only a change by the operator reaches the pickers. showPickers sets the box itself while
        // m_syncing is true.
        if (!m_syncing)
            m_pickers.setFixed(on);
    });
    connect(m_from, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (m_syncing)
            return;
        // The operator's date goes into m_pickers first. showPickers then writes the pickers'
        // resulting interval back into both edits and into the record.
        m_pickers.setFrom(d);
        showPickers();
    });
    connect(m_to, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (m_syncing)
            return;
        m_pickers.setTo(d);
        showPickers();
    });
}

void Step2Page::connectGrids()
{
    // A system is chosen by a click or by moving onto it with the keyboard:
    // the values below always belong to the highlighted row.
    connect(m_systemsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // A mouse press is left to the click, which follows it.
                if (current.isValid() && current.row() != m_systemRow && QApplication::mouseButtons() == Qt::NoButton)
                    chooseSystemRow(current.row());
            });
    // A click chooses the row again even when it is chosen: the values are read anew.
    connect(m_systemsGrid, &QTableView::clicked, this,
            [this](const QModelIndex& index) { chooseSystemRow(index.row()); });
    connect(m_systemsGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        app::messages::guarded(
            [&] {
                if (const auto text = connectionInfo(index.row()))
                    m_person->message(*text, pageCaption());
            },
            this);
    });
    connect(m_valuesGrid, &QTableView::clicked, this,
            [this](const QModelIndex& index) { chooseValueRow(index.row()); });
    // A double click on a value acts as "Далее".
    connect(m_valuesGrid, &QTableView::doubleClicked, this, [this] { emit nextRequested(); });
    // activated fires only on the operator's choice, not on the setCurrentIndex calls in
    // rebuildFlatBox and chooseFlat.
    connect(m_flatBox, &QComboBox::activated, this, &Step2Page::chooseFlat);
}

int Step2Page::serviceCodeOf(const QString& name) const
{
    QList<db::SpecialSystem> specials;
    // The data module's special systems are converted to the db type on every call, then matched
    // by name.
    for (const app::SpecialSystem& s : m_dm.specialSystems())
        specials.append(db::SpecialSystem{s.code, s.name});
    return db::serviceCode(name, specials);
}

void Step2Page::showPickers()
{
    // m_syncing is set around the setters, so the dateChanged and toggled handlers ignore these
    // echoes of the pickers' own state.
    m_syncing = true;
    m_from->setDate(m_pickers.interval().from);
    m_to->setDate(m_pickers.interval().to);
    m_fixDates->setChecked(m_pickers.fixed());
    m_syncing = false;
    m_selection.dateFrom = m_pickers.interval().from;
    m_selection.dateTo = m_pickers.interval().to;
}

void Step2Page::showHouse(int house, const QString& address, bool fromStep3)
{
    m_ktLabel->hide();
    // Coming back from Step 3 to the same house keeps everything on the page, values and pickers
    // included; only the Kt label is hidden.
    if (house == m_shownHouse && fromStep3)
        return;
    m_values.clear();
    // The pickers are reset for today's date each time the page is shown.
    m_pickers.stepShown(QDate::currentDate());
    showPickers();
    m_house = house;
    m_address = address;
    m_selection.address = address;
    m_houseLabel->setText(address);
    // Applying the flat box opens the systems of its flat (0 for a house
    // without flats): one statement for the grid.
    if (house != m_shownHouse) {
        rebuildFlatBox(house);
        m_shownHouse = house;
    }
    // Loads the systems of whichever flat the box now shows and chooses the first row.
    applyFlatBox();
}

void Step2Page::showDispatch(int house, const QString& address, int concId, int serviceCode)
{
    m_ktLabel->hide();
    m_values.clear();
    // A dispatch always starts from today's date, whatever the pickers held.
    m_pickers.setToday(QDate::currentDate());
    showPickers();
    m_house = house;
    m_address = address;
    m_selection.address = address;
    m_houseLabel->setText(address);
    // Always rebuilt here, and the flat is set to 0, because the systems come from the
    // concentrator rather than from a flat.
    rebuildFlatBox(house);
    m_shownHouse = house;
    m_flatText = QStringLiteral("0");
    m_selection.flat = m_flatText;
    m_systems.loadConcentrator(concId);
    setSystemColumns();
    const std::optional<int> row = dispatchRowIndex(m_systems.rows(), concId, serviceCode);
    // With no matching row, row 0 is chosen. An empty model makes chooseSystemRow clear the
    // values.
    chooseSystemRow(row.value_or(0));
}

void Step2Page::rebuildFlatBox(int house)
{
    const HouseFlats flats = readFlats(m_dm, house);
    const QStringList items = flatBoxItems(flats.flats, flats.premises);
    m_flatBox->clear();
    m_flatBox->addItems(items);
    const std::optional<QString> sizing = flatBoxSizingText(items);
    // With sizing text, the width is that text's advance plus 30 px. Without it, the plain width
    // is used.
    m_flatBox->setFixedWidth(sizing ? m_flatBox->fontMetrics().horizontalAdvance(*sizing) + 30
                                    : kFlatBoxPlainWidth);
    // The box is enabled only with more than one item. A single item is shown but cannot be
    // changed.
    m_flatBox->setEnabled(items.size() > 1);
    // With no items both the box and its label are hidden, and applyFlatBox then uses "0".
    m_flatBox->setVisible(!items.isEmpty());
    m_flatLabel->setVisible(!items.isEmpty());
    if (!items.isEmpty())
        m_flatBox->setCurrentIndex(0);
}

void Step2Page::chooseFlat(int index)
{
    if (index >= 0 && index < m_flatBox->count())
        m_flatBox->setCurrentIndex(index);
    // The flat is applied even when the index did not change, so choosing the same flat again
    // reloads its systems.
    applyFlatBox();
}

void Step2Page::applyFlatBox()
{
    // An empty box reads as "0", the value for a house without flats.
    const QString text = m_flatBox->count() > 0 ? m_flatBox->currentText() : QStringLiteral("0");
    const std::optional<int> flat = flatOfItem(text);
    // An item that flatOfItem cannot turn into a flat leaves the systems and the values as they
    // were.
    if (!flat)
        return;
    m_values.clear();
    m_systems.loadHouse(m_house, *flat);
    setSystemColumns();
    m_flatText = QString::number(*flat);
    m_selection.flat = m_flatText;
    m_houseLabel->setText(houseLabel(m_address, *flat, m_specialAddress));
    // m_systemRow is reset so that chooseSystemRow(0) and the keyboard filter treat row 0 as a new
    // choice.
    m_systemRow = -1;
    chooseSystemRow(0);
}

std::optional<int> Step2Page::availableKinds(int channel)
{
    // A failed call counts as all kinds available.
    return availableArchiveKinds(m_dm, channel);
}

void Step2Page::chooseSystemRow(int row)
{
    // An out-of-range row, including -1 and any row of an empty model, clears the values, forgets
    // the system and hides the diagrams.
    if (row < 0 || row >= m_systems.rows().size()) {
        m_values.clear();
        m_systemRow = -1;
        updatePhaseDiagrams();
        return;
    }
    const SystemRow& r = m_systems.rows().at(row);
    // A row without a channel cannot be chosen. The values stay as they were, and only the
    // highlight is moved back.
    if (r.channelId == 0) {
        // Nothing to show for a row without a channel: the highlight goes
        // back to the system whose values are on screen.
        if (m_systemRow >= 0)
            m_systemsGrid->selectRow(m_systemRow);
        return;
    }
    m_systemRow = row;
    m_systemsGrid->selectRow(row);
    m_systemsGrid->setToolTip(m_unlocked ? systemHint(r.channelId) : QString());

    // availableKinds may answer nullopt. archiveButtons decides which of the four buttons are
    // enabled and may name a kind to press.
    const ArchiveButtons buttons = archiveButtons(availableKinds(r.channelId));
    m_kindsEnabled = buttons.enabled;
    for (int k = 0; k < 4; ++k)
        m_kindButtons[k]->setEnabled(buttons.enabled[k]);
    // The kind chosen before is kept unless archiveButtons presses another one.
    if (buttons.pressed)
        m_archiveKind = *buttons.pressed;
    m_kindButtons[m_archiveKind]->setChecked(true);

    SelectionContext context;
    context.house = m_house;
    context.address = m_address;
    context.dateFrom = m_pickers.interval().from;
    context.dateTo = m_pickers.interval().to;
    context.archiveKind = m_archiveKind;
    context.flat = m_flatText;
    SelectionLookups lookups;
    lookups.serviceCode = [this](const QString& name) { return serviceCodeOf(name); };
    lookups.pulseWeight = [this](int type) { return m_dm.deviceCoefficient(type); };
    // The whole record is replaced from the row. The dates come back from the pickers and the flat
    // from m_flatText through the context.
    m_selection = fillQuickModeRecord(r, context, lookups);

    // The Kt label is shown only when transformerLabel answers for this service.
    const std::optional<QString> kt = transformerLabel(m_selection.service, r.kt);
    m_ktLabel->setVisible(kt.has_value());
    m_ktLabel->setText(kt.value_or(QString()));
    m_idLabel->setText(idLabel(r.channelId, m_house));
    m_idLabel->setVisible(m_unlocked);
    m_readingsButton->setVisible(pulseReadingsButtonVisible(r.meterType));
    reloadValues();
}

void Step2Page::reloadValues()
{
    // With no system chosen there is nothing to load, and the grid keeps whatever it last held.
    if (m_systemRow < 0)
        return;
    ValuesModel::Context c;
    c.channel = m_selection.channel;
    c.meterType = m_selection.meterType;
    c.direction = m_selection.direction;
    c.service = m_selection.service;
    c.archiveKind = m_archiveKind;
    c.pulseWeight = m_selection.coefficient;
    c.hideZeros = m_hideZeros->isChecked();
    c.heatInGcal = m_heatInGcal;
    c.unlocked = m_unlocked;
    // The record's kind is set here as well, because chooseArchiveKind changes the kind without
    // rebuilding the record.
    m_selection.archiveKind = m_archiveKind;
    m_values.load(c);
    setValueColumns();
    // The diagrams are recomputed after every load of the values.
    updatePhaseDiagrams();
}

void Step2Page::chooseArchiveKind(int kind)
{
    // Indices outside 0 to 3 are ignored.
    if (kind < 0 || kind > 3)
        return;
    m_archiveKind = kind;
    m_kindButtons[kind]->setChecked(true);
    reloadValues();
}

void Step2Page::setHideZeros(bool hide)
{
    // setChecked matters only when the call comes from code. After a click the box already has
    // this state.
    m_hideZeros->setChecked(hide);
    reloadValues();
}

void Step2Page::chooseValueRow(int row)
{
    if (row < 0 || row >= m_values.rows().size())
        return;
    const ValueRow& r = m_values.rows().at(row);
    // Rows without a code, or with code 0, ignore the click: no hint is shown and the pickers do
    // not move.
    if (r.code.value_or(0) == 0)
        return;
    m_valuesGrid->setToolTip(valueHint(r, m_unlocked));
    // Fixed pickers stay where they are. Otherwise they follow the row's date for the current
    // archive kind.
    if (!m_pickers.fixed() && r.time.isValid()) {
        m_pickers.followValueRow(r.time.date(), m_archiveKind);
        showPickers();
    }
}

void Step2Page::choosePreset(IntervalPreset preset)
{
    m_pickers.choosePreset(preset, QDate::currentDate());
    showPickers();
}

void Step2Page::correctInterval()
{
    m_pickers.correct();
    showPickers();
}

void Step2Page::updatePhaseDiagrams()
{
    bool show = false;
    // The diagrams are considered only for an electricity service with a system chosen. Anything
    // else hides them.
    if (m_systemRow >= 0 && m_selection.service == app::DisplayRules::kElectricity) {
        QHash<int, double> values;
        // Rows without a code are skipped. When a code repeats, QHash::insert keeps the value of
        // the last such row.
        for (const ValueRow& r : m_values.rows())
            if (r.code)
                values.insert(*r.code, r.value);
        const PhaseSet set = readPhases(values);
        show = set.threePhase;
        if (show) {
            m_voltageBox->setPhases(set);
            m_powerBox->setPhases(set);
            m_eleInfo->setText(powerFactorText(set));
        }
    }
    m_voltageBox->setVisible(show);
    m_powerBox->setVisible(show);
    m_eleInfo->setVisible(show);
    // The whole panel is shown or hidden with the boxes, so the values grid gets its room back
    // when they hide.
    m_voltageBox->parentWidget()->setVisible(show);
}

bool Step2Page::phaseDiagramsShown() const
{
    // isHidden is used rather than isVisible, so the answer holds even while the page itself is
    // not on screen.
    return !m_voltageBox->isHidden();
}

void Step2Page::setSystemColumns()
{
    const QList<GridColumn> columns = systemsGridColumns();
    const int width = m_systemsGrid->viewport()->width();
    for (int i = 0; i < columns.size(); ++i) {
        const GridColumn& c = columns.at(i);
        // A column with no width share is hidden, except the comment column, which stays and takes
        // the remaining width.
        const bool hidden = !c.visible || (c.widthShare <= 0.0 && c.title != QStringLiteral("Комментарий"));
        m_systemsGrid->setColumnHidden(i, hidden);
        if (!hidden && c.widthShare > 0.0)
            m_systemsGrid->setColumnWidth(i, columnWidth(c.widthShare, width));
    }
    m_systemsGrid->horizontalHeader()->setStretchLastSection(false);
    const int comment = 8;
    // Section 8 stretches to fill whatever width the other columns leave.
    m_systemsGrid->horizontalHeader()->setSectionResizeMode(comment, QHeaderView::Stretch);
}

void Step2Page::setValueColumns()
{
    const QList<GridColumn> columns = valuesGridColumns();
    const int width = m_valuesGrid->viewport()->width();
    // The code column is 50 px on an unlocked page and kLockedCodeWidth on a locked one. The other
    // columns share the viewport width.
    m_valuesGrid->setColumnWidth(ValuesModel::kCode, m_unlocked ? 50 : kLockedCodeWidth);
    for (int i = ValuesModel::kName; i < ValuesModel::kColumnCount; ++i)
        m_valuesGrid->setColumnWidth(i, columnWidth(columns.at(i).widthShare, width));
}

void Step2Page::resizeEvent(QResizeEvent* event)
{
    // The base handler runs first; the columns are then sized from the new viewport widths.
    QWidget::resizeEvent(event);
    setSystemColumns();
    setValueColumns();
}

void Step2Page::setUnlocked(bool unlocked)
{
    m_unlocked = unlocked;
    // The ID label shows only when the page is unlocked and a system is chosen.
    m_idLabel->setVisible(unlocked && m_systemRow >= 0);
    if (!unlocked)
        m_systemsGrid->setToolTip(QString());
    else if (m_systemRow >= 0)
        m_systemsGrid->setToolTip(systemHint(m_systems.rows().at(m_systemRow).channelId));
    m_deleteButton->setVisible(unlocked);
    m_showParamButton->setVisible(unlocked);
    m_values.setUnlocked(unlocked);
    // The values hint is cleared because its text depends on the unlock state.
    m_valuesGrid->setToolTip(QString());
    setValueColumns();
}

std::optional<ValueRow> Step2Page::currentValueRow() const
{
    const QModelIndex index = m_valuesGrid->currentIndex();
    // An index beyond the current rows, such as one left over from before a reload, answers
    // nullopt.
    if (!index.isValid() || index.row() >= m_values.rows().size())
        return std::nullopt;
    return m_values.rows().at(index.row());
}

QList<PlaceSource> Step2Page::selectedPlaceSources() const
{
    QList<PlaceSource> out;
    if (m_systemRow < 0)
        return out;
    const QString serviceName = m_systems.rows().at(m_systemRow).serviceName;
    // Selection order, not grid order: the first row chosen is charted first.
    const QModelIndexList chosen = m_valuesGrid->selectionModel()->selectedRows();
    for (const QModelIndex& index : chosen) {
        // At most two rows go to the chart; any further selected rows are left out.
        if (out.size() == 2)
            break;
        PlaceSource s;
        // Each source carries its own copy of the current selection record.
        s.selection = m_selection;
        s.serviceName = serviceName;
        s.row = m_values.rows().at(index.row());
        s.heatInGcal = m_heatInGcal;
        out.append(s);
    }
    return out;
}

void Step2Page::deleteSelectedValues()
{
    const QModelIndexList chosen = m_valuesGrid->selectionModel()->selectedRows();
    // With nothing selected, or no system chosen, the page warns and writes nothing.
    if (chosen.isEmpty() || m_systemRow < 0) {
        m_person->warning(QStringLiteral("Необходимо указать удаляемые параметры."), pageCaption());
        return;
    }
    if (!m_person->confirm(QStringLiteral("Удалить параметр(ы)?"), QStringLiteral("Внимание")))
        return;
    QList<ValueRow> rows;
    for (const QModelIndex& index : chosen)
        rows.append(m_values.rows().at(index.row()));
    // Both answers are taken before the unit starts, so that no question
    // waits on the operator while the writing transaction is open.
    const bool wholeArchive = m_person->confirm(
        QStringLiteral("Удалить значения данного параметра(ов) полностью из архива?"), QStringLiteral("Внимание"));
    // The rows were copied before the delete, because reloadValues afterwards replaces the model's
    // rows.
    deleteValues(m_dm, m_selection.channel, rows, wholeArchive);
    reloadValues();
}

TTestForm* Step2Page::openParameterArchive()
{
    if (m_systemRow < 0)
        return nullptr;
    const std::optional<ValueRow> row = currentValueRow();
    // Without a current row, or for a row without a code, the prompt offers 0.
    const int currentCode = row ? row->code.value_or(0) : 0;
    const std::optional<QString> answer =
        m_person->askText(QStringLiteral("Индекс"), QStringLiteral("Параметр"), QString::number(currentCode));
    if (!answer)
        return nullptr;
    bool ok = false;
    const int code = answer->trimmed().toInt(&ok);
    // An answer that is not a number ends the command without opening anything.
    if (!ok)
        return nullptr;
    // The current value row decides the table: its current values, or the archive.
    const QList<ArchiveRecord> records = TTestForm::read(m_dm, m_selection.channel, code, m_pickers.interval().from,
                                                         m_pickers.interval().to, currentCode > 9999);
    return new TTestForm(m_dm, m_selection.channel, code, records, *m_person, window(), currentCode > 9999);
}

std::optional<QString> Step2Page::connectionInfo(int row)
{
    if (row < 0 || row >= m_systems.rows().size())
        return std::nullopt;
    // The connection is read for the row's concentrator. A missing connection shows nothing.
    const std::optional<ConcentratorConnection> c = readConnection(m_dm, m_systems.rows().at(row).concId);
    if (!c)
        return std::nullopt;
    return connectionInfoText(*c);
}

} // namespace browser
