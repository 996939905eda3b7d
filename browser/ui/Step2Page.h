#pragma once

#include "browser/Interval.h"
#include "browser/PhaseDiagram.h"
#include "browser/ui/GridModels.h"
#include "selection/QuickModeRecord.h"

#include "ui/DialogOperator.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QTableView;
class QToolButton;
class QVBoxLayout;
class QPushButton;

namespace app {
class Tdm;
}

namespace browser {

struct PlaceSource;

/// One phase diagram box (`pbUI` or `pbS`) drawn from the phases of the
/// current values.
class PhaseBox : public QWidget {
    Q_OBJECT
public:
    enum Kind { VoltageCurrent, PowerPlane };
    PhaseBox(Kind kind, QWidget* parent = nullptr);
    void setPhases(const PhaseSet& set);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Kind m_kind;
    PhaseSet m_set;
};

/// The page "Шаг2. Параметры выборки": the systems of the chosen house,
/// the latest values of the chosen system, the interval and the flat box.
/// Every choice fills the shared current selection.
class Step2Page : public QWidget {
    Q_OBJECT
public:
    Step2Page(app::Tdm& dm, QuickModeRecord& selection, QWidget* parent = nullptr);

    /// Showing the page for a house; coming back from Step 3 to the same
    /// house keeps everything as it was.
    void showHouse(int house, const QString& address, bool fromStep3);
    /// A dispatch request: the systems of the concentrator, and the row of
    /// the requested service chosen (service codes 1..3).
    void showDispatch(int house, const QString& address, int concId, int serviceCode);

    /// Chooses a systems-grid row: fills the selection and reloads the values.
    void chooseSystemRow(int row);
    /// The archive-kind buttons: reload keeping the pressed kind.
    void chooseArchiveKind(int kind);
    void setHideZeros(bool hide);
    /// Chooses a flat box item by index.
    void chooseFlat(int index);
    /// Chooses a value row (the interval follows unless "Фикс. дат.").
    void chooseValueRow(int row);
    void choosePreset(IntervalPreset preset);
    /// The button ">" between the pickers.
    void correctInterval();

    /// "Удалить" of the values: asks, deletes the latest values and their
    /// archive records of the selected rows, commits, reloads.
    void deleteSelectedValues();
    /// "?": asks for a code and opens the archive window of that parameter
    /// of the chosen channel over the interval. Answers the window (shown,
    /// modal) or nullptr on Cancel or without a chosen system.
    class TTestForm* openParameterArchive();

    /// The double click in the systems grid: the connection box text, or
    /// nullopt when the concentrator has no IP address.
    std::optional<QString> connectionInfo(int row);

    /// The selected value rows as chart sources, at most two, in selection order.
    QList<PlaceSource> selectedPlaceSources() const;
    /// The chosen value row, if any.
    std::optional<ValueRow> currentValueRow() const;
    int currentSystemRow() const { return m_systemRow; }

    void setUnlocked(bool unlocked);
    void setHeatInGcal(bool on) { m_heatInGcal = on; }
    bool heatInGcal() const { return m_heatInGcal; }
    void setSpecialAddressFormat(bool on) { m_specialAddress = on; }
    void setPerson(ui::Operator& person) { m_person = &person; }

    IntervalPickers& pickers() { return m_pickers; }
    SystemsModel& systemsModel() { return m_systems; }
    ValuesModel& valuesModel() { return m_values; }
    QTableView* systemsGrid() const { return m_systemsGrid; }
    QTableView* valuesGrid() const { return m_valuesGrid; }
    QComboBox* flatBox() const { return m_flatBox; }
    bool phaseDiagramsShown() const;
    const std::array<bool, 4>& archiveKindsEnabled() const { return m_kindsEnabled; }

signals:
    /// A double click on a value row acts as "Далее".
    void nextRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The panels of the page and the signals of its grids.
    QLabel* makeHouseLabel();
    /// The systems' title, the flat box, the grid; answers the row the
    /// system commands go into.
    QHBoxLayout* makeSystemsPanel(QVBoxLayout* right);
    /// The archive kinds and "Скрыть значения = 0".
    void makeArchiveKinds(QVBoxLayout* left);
    void makeSystemCommands(QHBoxLayout* systemCommands);
    /// The values grid, the phase diagrams under it, "Скрыть значения = 0".
    void makeValuesPanel(QVBoxLayout* left);
    /// The interval with its pickers and presets, and the legend.
    void makeIntervalPanel(QVBoxLayout* right);
    void connectGrids();

    void rebuildFlatBox(int house);
    void applyFlatBox();
    void reloadValues();
    void showPickers();
    void setSystemColumns();
    void setValueColumns();
    void updatePhaseDiagrams();
    std::optional<int> availableKinds(int channel);
    int serviceCodeOf(const QString& name) const;

    app::Tdm& m_dm;
    QuickModeRecord& m_selection;
    SystemsModel m_systems;
    ValuesModel m_values;
    IntervalPickers m_pickers;
    /// The boxes and questions: standard dialogs until the shell lends its operator.
    ui::DialogOperator m_dialogs{this};
    ui::Operator* m_person = &m_dialogs;

    QLabel* m_houseLabel = nullptr;
    QLabel* m_ktLabel = nullptr;
    QLabel* m_idLabel = nullptr;
    QLabel* m_eleInfo = nullptr;
    QTableView* m_systemsGrid = nullptr;
    QTableView* m_valuesGrid = nullptr;
    QComboBox* m_flatBox = nullptr;
    QLabel* m_flatLabel = nullptr;
    std::array<QToolButton*, 4> m_kindButtons{};
    QCheckBox* m_hideZeros = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QCheckBox* m_fixDates = nullptr;
    QPushButton* m_archiveButton = nullptr;
    QPushButton* m_readingsButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_showParamButton = nullptr;
    PhaseBox* m_voltageBox = nullptr;
    PhaseBox* m_powerBox = nullptr;

    std::array<bool, 4> m_kindsEnabled{true, true, true, true};
    int m_archiveKind = kCurrent;
    int m_systemRow = -1;
    int m_shownHouse = -1;
    int m_house = 0;
    QString m_address;
    QString m_flatText = QStringLiteral("0");
    bool m_unlocked = false;
    bool m_heatInGcal = false;
    bool m_specialAddress = false;
    bool m_syncing = false;
};

} // namespace browser
