/*
 * Builds the three wizard pages inside their host widgets and routes the wizard's navigation to
 * them. Step 1 holds the chosen house and its address, and Step 2 reads them each time it is
 * shown. Step 3 draws from this object's chart buffer, which is cleared on the way back to steps 0
 * and 1 and filled from Step 2's selected value rows when a chart is drawn with the buffer empty.
 * The selection record is shared by reference with Step 2 and is updated from the pickers when the
 * dates shift. houseSelected and nextRequested are forwarded from the pages.
 */
#include "browser/ui/Pages.h"

#include "browser/ui/Step1Page.h"
#include "browser/ui/Step2Page.h"
#include "browser/ui/Step3Page.h"

#include <QComboBox>
#include <QLayout>
#include <QVBoxLayout>

namespace browser {

namespace {

// A host that already has a layout keeps it, margins included. A bare host gets a vertical layout
// with no margins.
void put(QWidget* host, QWidget* page)
{
    QLayout* layout = host->layout();
    if (!layout) {
        layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(page);
}

} // namespace

BrowserPages::BrowserPages(QWidget* step1Host, QWidget* step2Host, QWidget* step3Host, app::Tdm& dm,
                           QuickModeRecord& selection)
    : QObject(step1Host), m_dm(dm), m_selection(selection)
{
    m_step1 = new Step1Page(dm, step1Host);
    m_step2 = new Step2Page(dm, selection, step2Host);
    // Step 3 is handed this object's chart buffer, the same one that drawChart and stepShown fill
    // and clear.
    m_step3 = new Step3Page(dm, m_buffer, step3Host);
    put(step1Host, m_step1);
    put(step2Host, m_step2);
    put(step3Host, m_step3);
    connect(m_step1, &Step1Page::houseSelected, this, &BrowserPages::houseSelected);
    connect(m_step1, &Step1Page::nextRequested, this, &BrowserPages::nextRequested);
    connect(m_step2, &Step2Page::nextRequested, this, &BrowserPages::nextRequested);
}

bool BrowserPages::selectHouse(int houseId)
{
    m_step1->selectHouse(houseId);
    // Id 0 means no house. It never counts as found, even though selectedHouse also answers 0 when
    // nothing is chosen.
    return houseId != 0 && m_step1->selectedHouse() == houseId;
}

int BrowserPages::selectedHouse() const
{
    return m_step1->selectedHouse();
}

QString BrowserPages::addressText() const
{
    return m_step1->addressText();
}

void BrowserPages::stepShown(int step, int previousStep)
{
    switch (step) {
    case 0:
        // Going back to an earlier page empties the buffer, so the next chart is filled anew from
        // the rows selected at that time.
        m_buffer.clear();
        m_step1->houseTree()->setFocus();
        break;
    case 1:
        m_buffer.clear();
        // previousStep == 2 tells Step 2 that it is being shown again on the way back from the
        // chart. It then keeps its grids if the house has not changed.
        m_step2->showHouse(m_step1->selectedHouse(), m_step1->addressText(), previousStep == 2);
        break;
    case 2:
        // Only the forward move from Step 2 draws a chart. Arriving at step 2 from any other page
        // clears it.
        if (previousStep == 1)
            drawChart();
        else
            m_step3->clearChart();
        break;
    default:
        break;
    }
}

void BrowserPages::drawChart()
{
    // A buffer that is already filled is kept, so a redraw from shiftDates charts the same places
    // as before.
    if (m_buffer.isEmpty())
        m_buffer.fillFromSelection(m_step2->selectedPlaceSources());
    ChartRequest request;
    request.interval = m_step2->pickers().interval();
    request.startHour = m_step2->pickers().startHour();
    request.endHour = m_step2->pickers().endHour();
    request.meterType = m_selection.meterType;
    request.address = m_selection.address;
    const int row = m_step2->currentSystemRow();
    // Row -1 means no system is chosen, and the request then keeps its default service name.
    if (row >= 0)
        request.serviceName = m_step2->systemsModel().rows().at(row).serviceName;
    // The bounds of the parameter drawn first, which "Добавить график" may
    // have taken from another row than the one chosen now.
    request.vmin = m_buffer.place(0).vmin;
    request.vmax = m_buffer.place(0).vmax;
    request.instantValuesAllowed = m_instantValues;
    request.channel = m_selection.channel;
    // Passes whether the flat box is enabled. Step 2 enables it only when the house offers more
    // than one flat item.
    request.flatBoxEnabled = m_step2->flatBox()->isEnabled();
    m_step3->draw(request);
}

void BrowserPages::showDispatch(int concId, int serviceCode)
{
    m_buffer.clear();
    m_step2->showDispatch(m_step1->selectedHouse(), m_step1->addressText(), concId, serviceCode);
}

void BrowserPages::refresh()
{
    m_step2->showHouse(m_step1->selectedHouse(), m_step1->addressText(), false);
}

void BrowserPages::shiftDates(int days)
{
    // The pickers move first, and the record then copies their new interval, so the record and the
    // chart request agree on the dates.
    m_step2->pickers().shift(days);
    m_selection.dateFrom = m_step2->pickers().interval().from;
    m_selection.dateTo = m_step2->pickers().interval().to;
    drawChart();
}

void BrowserPages::rebuildHouseTree(bool sorted)
{
    // A rebuild releases every node: whoever follows the chosen house hears
    // of it whether the read succeeded or not.
    try {
        m_step1->rebuildHouseTree(sorted);
    } catch (...) {
        // The signal is emitted before the exception travels on, so listeners drop a house whose
        // node the rebuild has already released.
        emit houseSelected(selectedHouse());
        throw;
    }
    emit houseSelected(selectedHouse());
}

void BrowserPages::rebuildHeatPointTree()
{
    m_step1->rebuildHeatPointTree();
}

void BrowserPages::setPerson(ui::Operator& person)
{
    m_step1->setPerson(person);
    m_step2->setPerson(person);
    m_step3->setPerson(person);
}

void BrowserPages::releaseHouseTree()
{
    m_step1->releaseHouseTree();
}

void BrowserPages::setRegionLabel(const QString& text)
{
    m_step1->setRegionLabel(text);
}

void BrowserPages::setUnlocked(bool unlocked)
{
    m_step1->setUnlocked(unlocked);
    m_step2->setUnlocked(unlocked);
}

BrowserPages* installPages(QWidget* step1Host, QWidget* step2Host, QWidget* step3Host, app::Tdm& dm,
                           QuickModeRecord& selection)
{
    return new BrowserPages(step1Host, step2Host, step3Host, dm, selection);
}

} // namespace browser
