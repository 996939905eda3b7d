#pragma once

#include "browser/commands/ChannelEdits.h"
#include "browser/commands/CommandQueue.h"
#include "browser/commands/FollowUp.h"
#include "selection/QuickModeRecord.h"
#include "ui/Operator.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace commands {
class TfrmConfirm;
class TGranForm;
class TfrmSampleGrid;
}

namespace app {
class Tdm;
}
namespace ui {
class Shell;
}

namespace browser {

class BrowserPages;

/// The commands on the chosen channel, as the main window offers them: the
/// menu of the values grid (`GraphMenu`), the menu of the systems grid
/// (`AdminsPopMenu`, only while unlocked), the searches of "Дополнительно",
/// and the follow-up of a queued command (the one-second timer `Timer1` and
/// message 2825). Boxes and questions go to the shell's operator, which
/// tests replace.
class ChannelCommands : public QObject, public commands::FollowUpHost {
    Q_OBJECT
public:
    /// The shell parents the dialogs and lends its status bar, wait window
    /// and wizard (the search of a meter walks from Step 1 to Step 2).
    ChannelCommands(ui::Shell& shell, BrowserPages& pages);
    ~ChannelCommands() override;

    /// The systems grid has its menu only while the program is unlocked;
    /// writing a value needs the unlocked program too.
    void setUnlocked(bool unlocked);
    bool unlocked() const { return m_unlocked; }

    /// Message 2825: the status line and, with error code 0, the follow-up step.
    void commandDone(int concentrator, int errorCode);

    QMenu* graphMenu() const { return m_graphMenu; }
    QMenu* adminsMenu() const { return m_adminsMenu; }
    /// Sets each item's enabled state and caption as the menu does when it opens.
    void prepareGraphMenu();
    void prepareAdminsMenu();

    // --- the values grid ---------------------------------------------------
    void writeValue();
    void reread();
    void bounds();
    void addChart();
    void viewChartBuffer();
    void clearChartBuffer();

    // --- the systems grid --------------------------------------------------
    void moveToService(int service);
    void editSerial();
    void editComment();
    void editHeatFormula();
    void deleteData();
    void deleteCircuit();
    void exportData();
    void importData();

    // --- "Дополнительно" -----------------------------------------------------
    void searchConcentrator();
    void searchMeter();

    commands::FollowUp& followUp() { return m_followUp; }
    QTimer& timer() { return m_timer; }
    commands::CommandQueue& queue() { return m_queue; }

    /// Another operator for the boxes and questions from here on (tests).
    void setPerson(ui::Operator& person);
    /// Replaces the value-entry dialog (tests); the default runs `TfrmConfirm`.
    void setEntryDialog(commands::EntryDialog dialog) { m_entryDialog = std::move(dialog); }
    /// Replaces running the modal bounds dialog (tests); answers true for OK.
    void setBoundsRunner(std::function<bool(commands::TGranForm&)> run) { m_runBounds = std::move(run); }
    /// Replaces the file dialog of the import (tests); empty for Cancel.
    void setImportFileChooser(std::function<QString()> choose) { m_chooseImportFile = std::move(choose); }
    /// Replaces showing the information window of the concentrator search.
    void setInfoWindowRunner(std::function<void(commands::TfrmSampleGrid&)> run) { m_runInfo = std::move(run); }

    // --- FollowUpHost -----------------------------------------------------------
    int selectedChannel() const override;
    QList<ValueRow> reloadValues() override;
    void setStatusText(const QString& text) override;
    void showMessage(const QString& text) override;
    void setTimerRunning(bool running) override;

private:
    void buildMenus();
    /// The systems-grid row the command acts on; nullopt (and nothing
    /// happens) when no system is chosen.
    std::optional<commands::ChannelRow> systemsRow() const;
    std::optional<ValueRow> valueRow() const;
    /// Step 2 read again for the chosen house.
    void showStep2Again();
    /// Runs a command; an error reaches the error box.
    void guarded(const std::function<void()>& command);
    void notYetAvailable();

    ui::Shell& m_shell;
    QWidget* m_window;
    app::Tdm& m_dm;
    BrowserPages& m_pages;
    QuickModeRecord& m_selection;
    ui::Operator* m_person;
    commands::FollowUp m_followUp;
    commands::CommandQueue m_queue;
    commands::ChannelEdits m_edits;
    QTimer m_timer;
    bool m_unlocked = false;

    commands::EntryDialog m_entryDialog;
    std::function<bool(commands::TGranForm&)> m_runBounds;
    std::function<QString()> m_chooseImportFile;
    std::function<void(commands::TfrmSampleGrid&)> m_runInfo;
    QPointer<commands::TfrmConfirm> m_confirmDialog;
    QPointer<commands::TGranForm> m_boundsDialog;

    QMenu* m_graphMenu = nullptr;
    QMenu* m_adminsMenu = nullptr;
    QAction* m_writeItem = nullptr;
    QAction* m_rereadItem = nullptr;
    QAction* m_testPollItem = nullptr;
    QAction* m_heatFormulaItem = nullptr;
    QList<QAction*> m_zuvChannelItems;
};

} // namespace browser
