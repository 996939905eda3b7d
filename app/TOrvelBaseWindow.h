#pragma once

#include "app/CommandLine.h"
#include "app/DbusPort.h"
#include "app/ShellQueries.h"
#include "data/Tdm.h"
#include "selection/QuickModeRecord.h"
#include "ui/DialogOperator.h"
#include "ui/Shell.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDateTimeEdit;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;

namespace browser {
class BrowserFeature;
class BrowserPages;
class ChannelCommands;
}
namespace maintenance {
class UpdateCommands;
}
namespace ui {
class MainMenu;
}

namespace app {

class TTextForm;

/// The main window: the three-step wizard, its navigation, title, status
/// bar and menus, the start-up steps (creation in the constructor, show in
/// formShow()), the requests of the dispatch software and the closing rules.
///
/// The pages are host widgets ("tsStep1", "tsStep2", "tsStep3", each with a
/// vertical layout); the address, values and chart pages fill them as soon
/// as the data module they read through is known.
///
/// The menus come from the one menu table; each feature installs itself
/// on the window as its ui::Shell, and every item no feature took says
/// that the command is not available yet.
class TOrvelBaseWindow : public QMainWindow, public DbusPortHost, public ui::Shell {
    Q_OBJECT
public:
    /// Runs the creation steps (folders, trace, title, settings, scheduled
    /// tasks, window size). Touches no database: the data module comes later.
    explicit TOrvelBaseWindow(const CommandLine& commandLine, QWidget* parent = nullptr);
    ~TOrvelBaseWindow() override;

    /// The shared data module, created after this window. The first one set
    /// brings the three pages of the wizard.
    void setDataModule(Tdm* dm);
    Tdm* dataModule() const override { return m_dm; }

    /// The show steps: connect, the unattended jobs, the start-up clean-ups,
    /// the single-instance rule.
    void formShow();

    /// Connects through the data module; on success sets the connected flag
    /// and processes a pending dispatch request. False when it failed.
    bool connectDatabase();

    const CommandLine& commandLine() const { return m_commandLine; }
    /// The process's exit code: 0, or why an unattended run failed.
    int exitCode() const { return m_exitCode; }

    // --- state ----------------------------------------------------------

    bool databaseConnected() const { return m_connected; }
    int databaseVersion() const override { return m_dbVersion; }
    bool dispatchPending() const { return m_dispatchPending; }
    int selectedHouse() const { return m_selectedHouse; }
    QString addressText() const { return m_addressText; }

    /// Chooses the house in the address tree of Step 1; answers true when
    /// the tree has it. Without pages (no data module yet) the id is only
    /// recorded.
    bool selectHouse(int houseId);
    /// Clears the selected house and its address text.
    void clearHouse();

    /// The print counters shown in lPrintManager ("placed : per sheet").
    void setPrintCounters(int placed, int perSheet);
    QString printCounterText() const;

    QString statusText() const;
    QString regionLabel() const;

    /// The wizard page shown (0, 1, 2).
    int currentStep() const;
    /// Moves to `step`; leaving Step 1 without a house is refused with
    /// "Необходимо выбрать адрес". Answers whether the page changed.
    bool showStep(int step) override;
    QTabWidget* pages() const { return m_pages; }
    /// The three pages (nullptr until a data module is set).
    browser::BrowserPages* browserPages() const { return m_browser; }
    /// The selection the pages share (place, channel, dates).
    const browser::QuickModeRecord& quickMode() const { return m_selection; }

    /// The menu item with this object name (nullptr when missing).
    QAction* action(const QString& objectName) const;

    /// Handles one posted window message (1042, 1135, 2825).
    void handleMessage(int msg, int wParam, int lParam);

    /// The administrator lock: unlocked, "Настройка" is enabled, the
    /// systems grid has its command menu and values can be written.
    bool isUnlocked() const override { return m_unlocked; }
    void setUnlocked(bool unlocked);
    /// "Ввод пароля" / "Сброс пароля": locks an unlocked program, or asks
    /// for the password (`entry` answers the password window; nullopt for
    /// its Cancel; without `entry` the window is shown).
    void passwordCommand(const std::function<std::optional<QString>()>& entry = {});
    /// "Новый пароль".
    void newPasswordCommand();
    /// The commands on the chosen channel (nullptr until a data module is set).
    browser::ChannelCommands* channelCommands() const { return m_channelCommands; }

    /// "Справка": writes the change log to "a-read.txt" and shows it.
    void showHelp();
    /// "О программе".
    void showAbout();
    /// The lines of the about box.
    static QString aboutText(const QString& title, const QString& programFolder,
                             const QString& currentFolder, const QString& declaredDigest,
                             const QString& executableDigest);

    /// The database maintenance commands of "Работа с БД" and "Мгновеные
    /// значения".
    maintenance::UpdateCommands& updateCommands() { return *m_update; }
    /// The status bar after the version changed: the update offer below the
    /// current version, the database name otherwise.
    void showVersionStatus() override;

    /// The D-Bus port of this window.
    DbusPort& port() { return *m_port; }

    // --- the wait window and the status bar --------------------------------
    void waitShow(const QString& text) override;
    void waitHide() override;
    void setStatusText(const QString& text) override;
    bool hasCommandLineParameters() const override;

    // --- ui::Shell --------------------------------------------------------
    QWidget* mainWindow() override { return this; }
    ui::MainMenu& menu() override { return *m_menu; }
    ui::ShellEvents& events() override { return m_events; }
    ui::Operator& person() override { return *m_person; }
    browser::QuickModeRecord& selection() override { return m_selection; }
    QWidget* pageHost(int step) override;
    bool isConnected() const override { return m_connected; }
    bool unattended() const override;
    void markDisconnected() override;
    bool reconnect() override { return connectDatabase(); }
    void showTextFile(const QString& fileName) override;
    void setDatabaseVersion(int version) override;
    void endProgram() override;

    // --- DbusPortHost ---------------------------------------------------
    void postMessage(int msg, int wParam, int lParam) override;
    DispatchRequest& dispatchRequest() override { return m_request; }
    bool dispatchMode() const override { return m_dispatchMode; }
    void leaveDispatchMode() override;
    void comeForward() override;

signals:
    /// A posted message was handled (tests wait for it).
    void messageHandled(int msg, int wParam, int lParam);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildUi();
    void buildMenus();
    /// Items no feature took answer with the not-yet-available message.
    void finishMenus();
    void creationSteps();
    void registerScheduledTasks();
    void applyStoredSize();
    void formDestroy();
    void saveWindowSettings();

    void enterDispatchMode();
    void setDispatchMode(bool on);
    void processDispatchRequest();
    void onApplicationStateChanged(Qt::ApplicationState state);
    void onPageChanged(int index);
    void pageShown(int index, int previous);
    void installBrowserPages();
    void onHouseSelected(int house);
    /// How this program was started, for the data module.
    TdmStartup startup() const;
    void shiftDates(int days);
    void setPrintControlsVisible(bool visible);
    void setIntervalToday();

    void showSteps();
    void connectCommand();
    /// Ends an unattended job: the outcome goes to the exit code and a close
    /// request is posted.
    void finishJob(int exitCode, const QString& message = {});
    void postClose();

    CommandLine m_commandLine;
    Tdm* m_dm = nullptr;
    DbusPort* m_port = nullptr;

    bool m_connected = false;
    int m_dbVersion = 0;
    bool m_dispatchMode = false;
    bool m_dispatchPending = false;
    bool m_startedByDispatch = false;
    DispatchRequest m_request;
    int m_selectedHouse = 0;
    QString m_addressText;
    int m_printPlaced = 0;
    int m_printPerSheet = 0;
    int m_lineWidth = 1;
    int m_exitCode = 0;
    bool m_jobFinished = false;
    bool m_destroyed = false;
    int m_lastPage = 0;
    bool m_revertingPage = false;

    QTabWidget* m_pages = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_dateBack = nullptr;
    QPushButton* m_dateForward = nullptr;
    QLabel* m_printManager = nullptr;
    QLabel* m_regionName = nullptr;
    QLabel* m_status = nullptr;
    QDateTimeEdit* m_dtp1 = nullptr;
    QDateTimeEdit* m_dtp2 = nullptr;

    ui::MainMenu* m_menu = nullptr;
    ui::ShellEvents m_events;
    std::unique_ptr<ui::DialogOperator> m_person;
    QAction* m_zoom = nullptr;
    QAction* m_passwordItem = nullptr;
    bool m_unlocked = false;
    browser::BrowserFeature* m_browserFeature = nullptr;
    browser::ChannelCommands* m_channelCommands = nullptr;
    QPointer<TTextForm> m_textForm;
    maintenance::UpdateCommands* m_update = nullptr;

    browser::QuickModeRecord m_selection;
    browser::BrowserPages* m_browser = nullptr;
};

} // namespace app
