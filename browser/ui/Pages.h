#pragma once

#include "browser/ChartBuffer.h"
#include "selection/QuickModeRecord.h"

#include <QObject>
#include <QString>

class QWidget;

namespace app {
class Tdm;
}
namespace ui {
class Operator;
}

namespace browser {

class Step1Page;
class Step2Page;
class Step3Page;

/// The three pages of the main window's wizard, installed into its page
/// host widgets. The main window calls these from its navigation and its
/// dispatch handling; the pages share the data module and the current
/// selection and never open a connection of their own.
class BrowserPages : public QObject {
    Q_OBJECT
public:
    BrowserPages(QWidget* step1Host, QWidget* step2Host, QWidget* step3Host, app::Tdm& dm,
                 QuickModeRecord& selection);

    Step1Page& step1() const { return *m_step1; }
    Step2Page& step2() const { return *m_step2; }
    Step3Page& step3() const { return *m_step3; }
    ChartBuffer& chartBuffer() { return m_buffer; }

    /// Chooses a house of Step 1 by id (dispatch requests, unattended runs);
    /// false when the tree has no such house.
    bool selectHouse(int houseId);
    int selectedHouse() const;
    QString addressText() const;

    /// The wizard shows page `step` (0..2), coming from `previousStep`.
    void stepShown(int step, int previousStep);
    /// A dispatch request (message 1135): Step 2 with the systems of the
    /// concentrator and the row of the requested service chosen.
    void showDispatch(int concId, int serviceCode);
    /// Step 2 read again for the chosen house.
    void refresh();
    /// "<" and ">" of Step 3: both pickers move and the chart is drawn again.
    void shiftDates(int days);

    /// Connection hooks.
    void rebuildHouseTree(bool sorted);
    void rebuildHeatPointTree();
    void releaseHouseTree();
    void setRegionLabel(const QString& text);
    void setInstantValuesAllowed(bool allowed) { m_instantValues = allowed; }
    /// The operator every page asks and tells (the shell's; tests give a fake).
    void setPerson(ui::Operator& person);
    /// Administrator mode: hints, ids, deleting values, heat-point edits.
    void setUnlocked(bool unlocked);

signals:
    void houseSelected(int house);
    /// A double click that acts as "Далее".
    void nextRequested();

private:
    void drawChart();

    app::Tdm& m_dm;
    QuickModeRecord& m_selection;
    ChartBuffer m_buffer;
    Step1Page* m_step1 = nullptr;
    Step2Page* m_step2 = nullptr;
    Step3Page* m_step3 = nullptr;
    bool m_instantValues = false;
};

/// Creates the three pages inside the hosts (each gets the page in its
/// layout, or a new one). The pages object is owned by the first host.
BrowserPages* installPages(QWidget* step1Host, QWidget* step2Host, QWidget* step3Host, app::Tdm& dm,
                           QuickModeRecord& selection);

} // namespace browser
