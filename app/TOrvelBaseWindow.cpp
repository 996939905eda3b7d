/*
 * Main window of the workstation: a three-step tab wizard with a navigation row, menus, the
 * administrator lock, the session bus port, and handling of posted messages and dispatch requests.
 * The constructor builds the UI, installs the features and runs creationSteps(). formShow() then
 * runs showSteps(), which connects the database, ends scheduled jobs, and hands over to a running
 * copy when this one cannot own the bus name. Posted messages are queued to the main thread and
 * handled in handleMessage(). A dispatch request waits as pending until a connection exists.
 * formDestroy() writes size, zoom and line width back to the settings.
 */
#include "app/TOrvelBaseWindow.h"

#include "app/AdminLock.h"
#include "app/ShellQueries.h"
#include "app/WindowMessages.h"
#include "browser/ui/BrowserFeature.h"
#include "browser/ui/ChannelCommands.h"
#include "browser/ui/Pages.h"
#include "browser/ui/Step1Page.h"
#include "browser/ui/Step2Page.h"
#include "browser/ui/Step3Page.h"
#include "maintenance/UpdateCommands.h"
#include "registry/RegistryFeature.h"
#include "registry/zuv/ZuvFeature.h"
#include "platform/Md5.h"
#include "platform/Paths.h"
#include "platform/Scheduler.h"
#include "platform/TextFile.h"
#include "platform/Trace.h"
#include "settings/ConfigReader.h"
#include "settings/Tcform.h"
#include "ui/ErrorBox.h"
#include "ui/MainMenu.h"
#include "ui/TTextForm.h"
#include "ui/TWaitForm.h"
#include "ui/Version.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>
#include <QVBoxLayout>

#include <functional>

namespace app {

namespace {

using platform::trace;

/// A window size never stored counts as the size the window was designed with.
constexpr int kDesignWidth = 623;
constexpr int kDesignHeight = 481;

const QString kNoAddress = QStringLiteral("Необходимо выбрать адрес");

/// Exit codes of unattended runs.
constexpr int kExitFailure = 1;
constexpr int kExitNoConnection = 2;
constexpr int kExitNotAvailable = 3;

// The page and its layout get object names built from one name, for example "tsStep1" and
// "tsStep1Layout".
QWidget* makePage(const char* name)
{
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(page);
    layout->setObjectName(QString::fromLatin1(name) + QStringLiteral("Layout"));
    return page;
}

// action() looks actions up by object name, so the name set here is what callers search for.
QAction* makeAction(QMenu* menu, const char* name, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

} // namespace

TOrvelBaseWindow::TOrvelBaseWindow(const CommandLine& commandLine, QWidget* parent)
    : QMainWindow(parent)
    , m_commandLine(commandLine)
{
    setObjectName(QStringLiteral("TOrvelBaseWindow"));
    setWindowTitle(formCaption());
    resize(kDesignWidth, kDesignHeight);
    // The callbacks reach the wait window and the status label. setStatusText needs m_status,
    // which buildUi creates on the next line, so none of them may run before it.
    m_person = std::make_unique<ui::DialogOperator>(
        this, ui::DialogOperator::WindowParts{[this](const QString& text) { waitShow(text); },
                                              [this] { waitHide(); },
                                              [this](const QString& text) { setStatusText(text); }});
    buildUi();
    // The features are installed after buildUi, once the menus and pages exist. The maintenance
    // feature's reference is kept in m_update.
    m_update = &maintenance::install(*this);
    registry::install(*this);
    registry::zuv::install(*this);
    // The port is a child of the window and is destroyed with it; its destructor unregisters the
    // name and the object. It must exist before creationSteps, which exports the object and claims
    // the name through it.
    m_port = new DbusPort(*this, this);
    creationSteps();
}

TOrvelBaseWindow::~TOrvelBaseWindow()
{
    // formDestroy returns at once after its first run, so the settings are saved at most once.
    formDestroy();
}

// --- user interface ------------------------------------------------------

void TOrvelBaseWindow::buildUi()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlMain"));
    auto* layout = new QVBoxLayout(central);

    // Tab index equals step index. currentStep, showStep and pageShown all count the steps 0, 1
    // and 2.
    m_pages = new QTabWidget(central);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    QWidget* step1 = makePage("tsStep1");
    QWidget* step2 = makePage("tsStep2");
    QWidget* step3 = makePage("tsStep3");
    m_pages->addTab(step1, QStringLiteral("Шаг 1. Выбор адреса"));
    m_pages->addTab(step2, QStringLiteral("Шаг2. Параметры выборки"));
    m_pages->addTab(step3, QStringLiteral("Шаг 3. Графики"));
    layout->addWidget(m_pages, 1);

    // The navigation row with the print controls of Step 3.
    auto* navigation = new QWidget(central);
    navigation->setObjectName(QStringLiteral("pnlButtons"));
    auto* navLayout = new QHBoxLayout(navigation);
    navLayout->setContentsMargins(0, 0, 0, 0);
    m_print = new QPushButton(QStringLiteral("Печать"), navigation);
    m_print->setObjectName(QStringLiteral("btPrint"));
    m_printManager = new QLabel(navigation);
    m_printManager->setObjectName(QStringLiteral("lPrintManager"));
    m_dateBack = new QPushButton(QStringLiteral("<"), navigation);
    m_dateBack->setObjectName(QStringLiteral("btDateBack"));
    m_dateForward = new QPushButton(QStringLiteral(">"), navigation);
    m_dateForward->setObjectName(QStringLiteral("btDateForward"));
    m_back = new QPushButton(QStringLiteral("Назад"), navigation);
    m_back->setObjectName(QStringLiteral("btBack"));
    m_next = new QPushButton(QStringLiteral("Далее"), navigation);
    m_next->setObjectName(QStringLiteral("btNext"));
    navLayout->addWidget(m_print);
    navLayout->addWidget(m_printManager);
    navLayout->addWidget(m_dateBack);
    navLayout->addWidget(m_dateForward);
    navLayout->addStretch(1);
    navLayout->addWidget(m_back);
    navLayout->addWidget(m_next);
    layout->addWidget(navigation);
    setCentralWidget(central);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(m_status, 1);

    // Next and Back stay within the three steps. The change itself goes through onPageChanged,
    // which may refuse to leave Step 1.
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (currentStep() < 2)
            showStep(currentStep() + 1);
    });
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (currentStep() > 0)
            showStep(currentStep() - 1);
    });
    connect(m_pages, &QTabWidget::currentChanged, this, &TOrvelBaseWindow::onPageChanged);
    // The date shifts of Step 3 move both pickers by a day and draw again.
    connect(m_dateBack, &QPushButton::clicked, this, [this] { shiftDates(-1); });
    connect(m_dateForward, &QPushButton::clicked, this, [this] { shiftDates(1); });

    buildMenus();
}

void TOrvelBaseWindow::buildMenus()
{
    m_menu = new ui::MainMenu(*menuBar());
    ui::MainMenu& menu = *m_menu;
    // The window's own commands; whatever escapes one goes to the error box.
    auto own = [this, &menu](const char* name, std::function<void()> command) {
        return menu.attach(QString::fromLatin1(name), this,
                           [this, command] { messages::guarded(command, this); });
    };
    // The password item is kept because setUnlocked switches its text between entry and reset.
    m_passwordItem = own("miPassword", [this] { passwordCommand(); });
    own("miConnect", [this] { connectCommand(); });
    own("miNewPassword", [this] { newPasswordCommand(); });
    own("miHelp", [this] { showHelp(); });
    own("miAbout", [this] { showAbout(); });

    // The chart menu of Step 3.
    m_zoom = new QAction(QStringLiteral("Разрешить Zoom"), this);
    m_zoom->setObjectName(QStringLiteral("miZoom"));
    m_zoom->setCheckable(true);
    // Before the browser pages exist, toggling only changes the checked state; installBrowserPages
    // passes that state on to the chart later.
    connect(m_zoom, &QAction::toggled, this, [this](bool allowed) {
        if (m_browser)
            m_browser->step3().setZoomAllowed(allowed);
    });
    QWidget* step3 = m_pages->widget(2);
    // Until the chart has its own menu, the Zoom action sits in the Step 3 page's context menu.
    // installBrowserPages removes it from there.
    step3->setContextMenuPolicy(Qt::ActionsContextMenu);
    step3->addAction(m_zoom);
    finishMenus();
}

void TOrvelBaseWindow::finishMenus()
{
    // What no feature took tells the operator so, one way for all.
    m_menu->finishInstallation([this](const QString& text) { messages::information(text, this); });
}

// A QAction with the object name is found first, then a QMenu of that name, which is returned as
// its menu action. This lets callers hide a whole submenu the same way. Returns nullptr when
// neither exists.
QAction* TOrvelBaseWindow::action(const QString& objectName) const
{
    if (QAction* found = findChild<QAction*>(objectName))
        return found;
    if (QMenu* menu = findChild<QMenu*>(objectName))
        return menu->menuAction();
    return nullptr;
}

// --- the pages -----------------------------------------------------------

void TOrvelBaseWindow::setDataModule(Tdm* dm)
{
    // Passing nullptr clears the module but keeps the pages. The browser pages are installed only
    // once, on the first non-null module.
    m_dm = dm;
    if (m_dm) {
        m_dm->setPerson(m_person.get());
        // The startup info is set again on each connect and on each dispatch message, because
        // m_startedByDispatch can change after this call.
        m_dm->setStartup(startup());
    }
    if (m_dm && !m_browser)
        installBrowserPages();
}

void TOrvelBaseWindow::installBrowserPages()
{
    m_browserFeature = &browser::install(*this);
    m_browser = &m_browserFeature->pages();
    m_channelCommands = &m_browserFeature->commands();
    // The window's own handles on what the pages show.
    m_regionName = m_pages->widget(0)->findChild<QLabel*>(QStringLiteral("lRegionName"));
    m_dtp1 = m_pages->widget(1)->findChild<QDateTimeEdit*>(QStringLiteral("DTP1"));
    m_dtp2 = m_pages->widget(1)->findChild<QDateTimeEdit*>(QStringLiteral("DTP2"));
    // The chart's own menu carries "Разрешить Zoom" and the line width from
    // here on; the window keeps the stored values and writes Zoom back.
    browser::Step3Page& chart = m_browser->step3();
    // The stored line width and the current Zoom state go to the chart before the window's own
    // Zoom action leaves the page, so neither is lost in the handover.
    chart.setLineWidth(QString::number(m_lineWidth));
    chart.setZoomAllowed(m_zoom->isChecked());
    m_pages->widget(2)->removeAction(m_zoom);
    m_pages->widget(2)->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Each checkable item in the chart's menu with the same text as the Zoom action now drives
    // m_zoom. Its state is what saveWindowSettings stores. m_zoom in turn still pushes changes
    // into the chart through the connection made in buildMenus.
    if (QWidget* view = chart.findChild<QWidget*>(QStringLiteral("DBChart1"))) {
        for (QAction* item : view->actions())
            if (item->isCheckable() && item->text() == m_zoom->text())
                connect(item, &QAction::toggled, m_zoom, &QAction::setChecked);
    }
    connect(m_browser, &browser::BrowserPages::houseSelected, this, &TOrvelBaseWindow::onHouseSelected);
    connect(m_browser, &browser::BrowserPages::nextRequested, this, [this] {
        if (currentStep() < 2)
            showStep(currentStep() + 1);
    });
}

void TOrvelBaseWindow::onHouseSelected(int house)
{
    // houseSelected is emitted only when the house changes, but the address text is refreshed on
    // every call.
    const bool changed = house != m_selectedHouse;
    m_selectedHouse = house;
    m_addressText = m_browser ? m_browser->addressText() : QString();
    if (changed)
        emit m_events.houseSelected(house);
}

void TOrvelBaseWindow::shiftDates(int days)
{
    // Date shifts apply only on Step 3 and only once the pages exist. A failing redraw goes to the
    // error box.
    if (m_browser && currentStep() == 2)
        messages::guarded([this, days] { m_browser->shiftDates(days); }, this);
}

// --- creation ------------------------------------------------------------

void TOrvelBaseWindow::creationSteps()
{
    TWaitForm& wait = TWaitForm::instance();
    // 1, 2
    if (m_commandLine.silent)
        wait.setSilent(true);
    // In silent mode the wait window is made silent before it is first shown.
    wait.Show(QStringLiteral("Инициализация приложения ..."));
    wait.setForeground(this);

    // 3. The folders every report and export writes to.
    for (const char* folder : {"DBase", "DBase/Reports", "DBase/EIRC", "DBase/ЭНЕРГО", "DBase/МОЭК", "settings"})
        platform::paths::ensureFolder(QString::fromUtf8(folder));
    const QString points = platform::paths::resolve(QStringLiteral("settings/80020_points.txt"));
    // An empty points file is created only when it is absent, so an existing one is never
    // truncated. A failed open is ignored.
    if (!QFileInfo::exists(points)) {
        QFile file(points);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }

    // 4
    setPrintCounters(0, 0);
    // action() returns nullptr when the receipt item does not exist, which makes this a no-op.
    if (QAction* receipt = action(QStringLiteral("miReceipt")))
        receipt->setVisible(false);

    // 5
    if (m_commandLine.debug)
        platform::tracing::setEnabled(true);
    // Traced after tracing is switched on, so debug runs record this mark.
    trace(QStringLiteral("C1"));

    // 6
    m_connected = false;
    m_dispatchPending = false;
    // setIntervalToday does nothing before the browser pages exist.
    setIntervalToday();
    m_pages->setCurrentIndex(0);
    // pageShown is called directly because the tabs are already at index 0, so setting index 0
    // emits no currentChanged.
    pageShown(0, 0);
    // The program always starts locked.
    setUnlocked(false);

    // 7. From here on this copy counts as a running workstation.
    setWindowTitle(app::windowTitle());
    // A scheduled job is no workstation for the dispatch software to drive.
    if (!m_commandLine.isJob() && m_port->exportObject())
        m_port->claimName();

    // 8 – 10
    try {
        // A failing settings read shows the error, but creation carries on with whatever was not
        // read left at its default. The scheduler flag is only set once registration succeeds, so
        // each start retries until then.
        settings::TConfigReader config;
        m_lineWidth = config.get(settings::keys::lw);
        m_zoom->setChecked(config.get(settings::keys::Zoom));
        if (!config.get(settings::keys::SchedulerNewUpd))
            registerScheduledTasks();
    } catch (...) {
        messages::commandFailed(std::current_exception(), this);
    }

    // 11
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &TOrvelBaseWindow::onApplicationStateChanged);

    // 12, 13
    applyStoredSize();
    trace(QStringLiteral("C7"));
}

void TOrvelBaseWindow::registerScheduledTasks()
{
    // The user's crontab needs no administrator rights; the flag is set only
    // when both tasks went in, so a failed write is retried at the next start.
    const platform::CrontabScheduler scheduler;
    // A disabled scheduler returns without setting the flag, so the next start tries again.
    if (!scheduler.isEnabled())
        return;
    const QString site = platform::paths::siteFolder();
    // When the site folder is the program folder, an empty site is passed; otherwise the site path
    // is passed along.
    const bool siteIsProgramFolder = QDir(site) == QDir(platform::paths::programFolder());
    const auto result = scheduler.registerStandardTasks(platform::paths::programPath(),
                                                        siteIsProgramFolder ? QString() : site);
    if (result.ok) {
        settings::TConfigReader config;
        config.set(settings::keys::SchedulerNewUpd, true);
    } else {
        platform::tracing::report(result.message);
    }
}

void TOrvelBaseWindow::applyStoredSize()
{
    try {
        settings::TConfigReader config;
        const int width = config.get(settings::keys::fw);
        const int height = config.get(settings::keys::hw);
        // A zero in either dimension keeps the design size. For example, 800 by 0 leaves 623 by
        // 481.
        if (width != 0 && height != 0)
            resize(width, height);
    } catch (...) {
        // A damaged settings file leaves the designed size.
    }
}

// --- show ----------------------------------------------------------------

void TOrvelBaseWindow::formShow()
{
    // An unattended run ends with its exit code whatever fails on the way;
    // an operator sees the failure and keeps the program.
    try {
        showSteps();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (m_commandLine.unattended()) {
            // A failure before any connection exits with 2, and any later failure exits with 1.
            finishJob(m_connected ? kExitFailure : kExitNoConnection, messages::errorText(error));
            return;
        }
        messages::commandFailed(error, this);
    }
}

void TOrvelBaseWindow::showSteps()
{
    // 1
    trace(QStringLiteral("S1"));
    // 2. The lock shows them again after unlocking.
    for (const char* name : {"btDelParam", "btShowParam"})
        if (QWidget* button = findChild<QWidget*>(QString::fromLatin1(name)))
            button->hide();
    // 3. One note file per house lands here.
    platform::paths::ensureFolder(QStringLiteral("DBase/Trubles"));
    // 4
    if (m_dm)
        m_dm->Disconnect();
    markDisconnected();
    setPrintCounters(0, 0);

    // 5
    if (m_commandLine.mode == CommandLine::Mode::Set) {
        // The settings form is modal and runs before connecting, so its changes apply to the
        // connection made below.
        settings::Tcform form(this);
        form.exec();
    } else if (m_commandLine.mode == CommandLine::Mode::Restore) {
        // Restore only reports that it is unavailable; startup still goes on to connect.
        messages::error(QStringLiteral("Функция \"Восстановление\" недоступна в этой версии программы."), this);
    }

    // 6
    const bool connected = connectDatabase();
    if (!connected && m_commandLine.isJob()) {
        // The scheduled run must end by itself and say that it failed.
        finishJob(kExitNoConnection);
        return;
    }
    if (connected) {
        // Backup jobs switch to the site folder and end with code 3 without touching any table.
        // The message names the table the switch stands for.
        if (m_commandLine.mode == CommandLine::Mode::BackupLastValues
            || m_commandLine.mode == CommandLine::Mode::BackupEtalon) {
            QDir::setCurrent(platform::paths::siteFolder());
            const QString table = m_commandLine.mode == CommandLine::Mode::BackupLastValues
                                      ? QStringLiteral("LASTRHV")
                                      : QStringLiteral("COUNTER_ETALON");
            finishJob(kExitNotAvailable,
                      QStringLiteral("Резервирование таблицы %1 недоступно в этой версии программы.").arg(table));
            return;
        }
        trace(QStringLiteral("S2 Delete Events"));
        // Old events are removed only on a connected run. An Auto run does this too before it ends
        // with code 3.
        TWaitForm::instance().Show(QStringLiteral("Проверка таблицы событий ..."));
        m_dm->deleteOldEvents();
        TWaitForm::instance().Hide();
        if (m_commandLine.mode == CommandLine::Mode::Auto) {
            finishJob(kExitNotAvailable,
                      QStringLiteral("Автоматические отчеты недоступны в этой версии программы."));
            return;
        }
    }

    // 7. Single instance: the copy that owns the port's name has finished
    // its start-up; this one hands over to it.
    trace(QStringLiteral("S6"));
    // Evaluated left to right. A copy that already owns the name skips the check. Otherwise export
    // and claim are tried, and only a failed claim while another process owns the name closes this
    // copy. Without a bus, exportObject fails and this copy carries on alone.
    if (!m_port->ownsName() && m_port->exportObject() && !m_port->claimName()
        && DbusPort::nameOwnedByOther()) {
        DbusPort::askOwnerToComeForward();
        postClose();
        return;
    }
    if (!connected && m_commandLine.unattended()) {
        // A silent run that is not handing over to a running copy: nobody
        // is there to choose another database, so it ends and says so.
        finishJob(kExitNoConnection);
        return;
    }

    // 8
    trace(QStringLiteral("S7"));
    if (connected) {
        // Runs guarded, so a failure shows an error but startup still completes.
        messages::guarded([this] {
            if (m_dm->removeDevParamDuplicates() > 0)
                trace(QStringLiteral("DEV_PARAM duplicates removed"));
        }, this);
    }
}

bool TOrvelBaseWindow::connectDatabase()
{
    if (!m_dm)
        return false;
    // Refreshed before Connect because a dispatch message may have set m_startedByDispatch since
    // the module was set.
    m_dm->setStartup(startup());
    // Any nonzero result from Connect counts as failure and resets the connected state, including
    // the chosen house.
    if (m_dm->Connect() != 0) {
        markDisconnected();
        return false;
    }
    m_connected = true;
    m_dbVersion = m_dm->dbVersion();
    emit m_events.connected();
    // A dispatch request that arrived before the connection is answered as soon as one exists.
    if (m_dispatchPending)
        processDispatchRequest();
    return true;
}

void TOrvelBaseWindow::connectCommand()
{
    settings::Tcform form(this);
    if (form.exec() == QDialog::Accepted)
        connectDatabase();
}

void TOrvelBaseWindow::finishJob(int exitCode, const QString& message)
{
    // The message goes to the trace report only when it is non-empty. The exit code and the
    // finished flag are recorded before the close is posted.
    if (!message.isEmpty())
        platform::tracing::report(message);
    m_exitCode = exitCode;
    m_jobFinished = true;
    TWaitForm::instance().Hide();
    postClose();
}

void TOrvelBaseWindow::postClose()
{
    // Queued so that the close runs after the current handler has returned, for example once
    // showSteps and formShow are done.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// --- state ---------------------------------------------------------------

bool TOrvelBaseWindow::selectHouse(int houseId)
{
    // Without pages, the id is only stored and counts as found when it is nonzero, so 0 returns
    // false.
    if (!m_browser) {
        m_selectedHouse = houseId;
        return houseId != 0;
    }
    const bool found = m_browser->selectHouse(houseId);
    // The window takes the browser's actual selection, which may differ from the requested id when
    // that id was not found.
    onHouseSelected(m_browser->selectedHouse());
    return found;
}

void TOrvelBaseWindow::clearHouse()
{
    if (m_browser) {
        // The tree stays; only its choice goes, as a click beside every node.
        m_browser->step1().houseTree()->setCurrentItem(nullptr);
        m_browser->step1().chooseNode(nullptr);
    }
    m_selectedHouse = 0;
    m_addressText.clear();
}

void TOrvelBaseWindow::setPrintCounters(int placed, int perSheet)
{
    m_printPlaced = placed;
    m_printPerSheet = perSheet;
    // The label reads "placed : per sheet", for example "0 : 0" after a reset.
    m_printManager->setText(printCounterText());
}

QString TOrvelBaseWindow::printCounterText() const
{
    return QStringLiteral("%1 : %2").arg(m_printPlaced).arg(m_printPerSheet);
}

QString TOrvelBaseWindow::statusText() const
{
    return m_status->text();
}

QString TOrvelBaseWindow::regionLabel() const
{
    return m_regionName ? m_regionName->text() : QString();
}

void TOrvelBaseWindow::setIntervalToday()
{
    if (!m_browser)
        return;
    const QDate today = QDate::currentDate();
    m_browser->step2().pickers().setToday(today);
    m_selection.dateFrom = today;
    m_selection.dateTo = today;
    // The pickers show what the interval holds; the widgets must not report
    // this back as the operator's own change.
    for (QDateTimeEdit* picker : {m_dtp1, m_dtp2}) {
        if (!picker)
            continue;
        const QSignalBlocker blocker(picker);
        picker->setDate(today);
    }
}

// --- pages ---------------------------------------------------------------

int TOrvelBaseWindow::currentStep() const
{
    return m_pages->currentIndex();
}

bool TOrvelBaseWindow::showStep(int step)
{
    // Steps outside 0 to 2 are refused, and asking for the current step succeeds without a change.
    // Otherwise success means onPageChanged did not send the pages back to Step 1.
    if (step < 0 || step > 2)
        return false;
    if (step == currentStep())
        return true;
    m_pages->setCurrentIndex(step);
    return currentStep() == step;
}

void TOrvelBaseWindow::onPageChanged(int index)
{
    // The re-entrant signal from setting index 0 below is ignored, so the revert touches neither
    // m_lastPage nor pageShown.
    if (m_revertingPage)
        return;
    // Checked against the page last accepted. For example, clicking tab 3 on Step 1 with no house
    // selected returns to Step 1 and shows the address error.
    if (m_lastPage == 0 && index != 0 && m_selectedHouse == 0) {
        // Tabs and buttons alike: nothing beyond Step 1 without a house.
        m_revertingPage = true;
        m_pages->setCurrentIndex(0);
        m_revertingPage = false;
        messages::error(kNoAddress, this);
        return;
    }
    // m_lastPage changes only after the check, so a refused change keeps Step 1 as the last page.
    const int previous = m_lastPage;
    m_lastPage = index;
    pageShown(index, previous);
}

void TOrvelBaseWindow::pageShown(int index, int previous)
{
    m_back->setEnabled(index > 0);
    m_next->setEnabled(index < 2);
    setPrintControlsVisible(index == 2);
    if (m_browser) {
        // The browser pages react to a step change only while connected, and their errors go to
        // the error box.
        if (m_connected)
            messages::guarded([this, index, previous] { m_browser->stepShown(index, previous); }, this);
    } else if (index == 0) {
        // Without pages, the widget named "tv", if there is one, gets focus on Step 1.
        if (QWidget* tree = findChild<QWidget*>(QStringLiteral("tv")))
            tree->setFocus();
    }
}

void TOrvelBaseWindow::setPrintControlsVisible(bool visible)
{
    for (QWidget* control : {static_cast<QWidget*>(m_print), static_cast<QWidget*>(m_printManager),
                             static_cast<QWidget*>(m_dateBack), static_cast<QWidget*>(m_dateForward)})
        control->setVisible(visible);
}

// --- messages and dispatch requests ----------------------------------------

void TOrvelBaseWindow::postMessage(int msg, int wParam, int lParam)
{
    // The lambda runs in the window's thread on a later pass of its event loop, so posting is
    // allowed from bus calls at any point.
    QMetaObject::invokeMethod(this, [this, msg, wParam, lParam] {
        messages::guarded([&] { handleMessage(msg, wParam, lParam); }, this);
        // Emitted after the guarded handler, even when the handler threw, so anyone waiting sees
        // every message.
        emit messageHandled(msg, wParam, lParam);
    }, Qt::QueuedConnection);
}

void TOrvelBaseWindow::handleMessage(int msg, int wParam, int lParam)
{
    switch (msg) {
    case kMsgDispatch:
        // Any dispatch message marks the run as started by dispatch and refreshes the module's
        // startup info.
        m_startedByDispatch = true;
        if (m_dm)
            m_dm->setStartup(startup());
        trace(QStringLiteral("Message  HT:%1  CN:%2 SID:%3")
                  .arg(m_request.houseType).arg(m_request.concNumber).arg(m_request.serviceId));
        trace(QStringLiteral("HwCreateImVigiroCommand"));
        // wParam 2 shows the concentrator held in m_request. wParam 3 closes the window, which
        // closeEvent refuses while dispatch mode is on.
        if (wParam == 2) {
            if (!m_dispatchMode) {
                trace(QStringLiteral("HwCreateImVigiroCommand 3"));
                enterDispatchMode();
            }
            trace(QStringLiteral("HwCreateImVigiroCommand 4"));
            // Marked pending before processing; processDispatchRequest clears the mark again.
            // Without a connection, connectDatabase answers the request later.
            m_dispatchPending = true;
            if (m_connected)
                processDispatchRequest();
        } else if (wParam == 3) {
            close();
        }
        break;
    case kMsgShowStep2:
        setIntervalToday();
        // The request is passed on only when Step 2 was reached and the database is connected.
        if (showStep(1) && m_connected)
            emit m_events.dispatchRequest(m_request.concNumber, m_request.serviceId);
        break;
    case kMsgCommandDone:
        // The polling service executed a command: the status line, and the
        // follow-up looks at once whether the watched value arrived.
        emit m_events.commandExecuted(wParam, lParam);
        break;
    default:
        break;
    }
}

void TOrvelBaseWindow::enterDispatchMode()
{
    setDispatchMode(true);
}

void TOrvelBaseWindow::leaveDispatchMode()
{
    setDispatchMode(false);
}

void TOrvelBaseWindow::setDispatchMode(bool on)
{
    // While the dispatch software holds the window it has no close box and
    // no database maintenance.
    m_dispatchMode = on;
    m_menu->setDispatchMode(on);
    // Changing window flags hides a shown widget, so the window is shown again only if it was
    // visible before.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowSystemMenuHint, !on);
    setWindowFlag(Qt::WindowCloseButtonHint, !on);
    if (visible)
        show();
}

void TOrvelBaseWindow::processDispatchRequest()
{
    trace(QStringLiteral("Answer on Vigiro Query"));
    trace(QStringLiteral("Answer on not Super Query"));
    m_dispatchPending = false;
    const int conc = m_request.concNumber;
    // Concentrator 0 or a missing data module ends the request without a message, and it no longer
    // counts as pending.
    if (conc == 0 || !m_dm)
        return;
    const std::optional<int> house = houseOfConcentrator(*m_dm, conc);
    // A house of 0, or one the browser cannot select, shows the error with the concentrator
    // number. Otherwise Step 2 follows through a posted message.
    if (house && *house != 0 && selectHouse(*house)) {
        trace(QStringLiteral("Go-go post"));
        postMessage(kMsgShowStep2, 0, 0);
    } else {
        messages::error(QStringLiteral("Не возможно определить адрес установки концентратора\nНомер: ")
                            + QString::number(conc),
                        this);
    }
}

void TOrvelBaseWindow::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Only losing activation while in dispatch mode resets the window to Step 1 with no house
    // selected.
    if (state == Qt::ApplicationActive || !m_dispatchMode)
        return;
    trace(QStringLiteral("My Deactivate ..."));
    showStep(0);
    clearHouse();
}

void TOrvelBaseWindow::comeForward()
{
    // A minimized window is restored rather than merely shown before it is raised and activated.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

TdmStartup TOrvelBaseWindow::startup() const
{
    // The pair is whether any parameters were given and whether a dispatch message has arrived.
    return {m_commandLine.hasParameters(), m_startedByDispatch};
}

// --- the wait window and the status bar ---------------------------------------------------------------

void TOrvelBaseWindow::waitShow(const QString& text)
{
    TWaitForm::instance().Show(text);
    // processEvents lets the wait window paint before the slow work that follows in the same
    // handler.
    QCoreApplication::processEvents();
}

void TOrvelBaseWindow::waitHide()
{
    TWaitForm::instance().Hide();
}

void TOrvelBaseWindow::setStatusText(const QString& text)
{
    m_status->setText(text);
}

void TOrvelBaseWindow::showVersionStatus()
{
    // An available update takes the status line in place of the database name. Without either, the
    // status stays as it is.
    if (updateAvailable(m_dbVersion))
        setStatusText(Tdm::updateAvailableText(m_dbVersion));
    else if (m_dm)
        setStatusText(QStringLiteral("БД: ") + m_dm->databaseName());
}

bool TOrvelBaseWindow::hasCommandLineParameters() const
{
    return m_commandLine.hasParameters();
}

// --- ui::Shell ---------------------------------------------------------------

QWidget* TOrvelBaseWindow::pageHost(int step)
{
    return m_pages->widget(step);
}

bool TOrvelBaseWindow::unattended() const
{
    return m_commandLine.unattended();
}

void TOrvelBaseWindow::markDisconnected()
{
    // The browser releases the address tree: no house stays chosen.
    m_connected = false;
    m_selectedHouse = 0;
    m_addressText.clear();
    emit m_events.disconnected();
}

void TOrvelBaseWindow::setDatabaseVersion(int version)
{
    m_dbVersion = version;
}

void TOrvelBaseWindow::endProgram()
{
    // The final message has been shown; the window closes and the event
    // loop ends once the close has run.
    close();
    // close() is refused in dispatch mode, but the queued exit still ends the event loop with 0.
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// --- help and about --------------------------------------------------------

void TOrvelBaseWindow::showHelp()
{
    QFile news(QStringLiteral(":/NEWS"));
    // A missing resource throws. From the menu, that ends in the error box through guarded.
    if (!news.open(QIODevice::ReadOnly))
        throw platform::FileError(QStringLiteral("Список изменений отсутствует в программе."));
    const QString fileName = QStringLiteral("a-read.txt");
    const QStringList lines = platform::textfile::splitLines(QString::fromUtf8(news.readAll()));
    // The notes are written to "a-read.txt" in the site folder, replacing any earlier copy, and
    // shown from there.
    platform::textfile::writeLines(platform::paths::resolve(fileName), lines);
    showTextFile(fileName);
}

void TOrvelBaseWindow::showTextFile(const QString& fileName)
{
    // The text window is made once and reused. It is sized from the main window each time, at
    // least 200 by 150.
    if (!m_textForm)
        m_textForm = new TTextForm(this);
    m_textForm->resize(qMax(200, width() - 80), qMax(150, height() - 90));
    m_textForm->loadFile(fileName);
    m_textForm->show();
    m_textForm->raise();
}

QString TOrvelBaseWindow::aboutText(const QString& title, const QString& programFolder,
                                    const QString& currentFolder, const QString& declaredDigest,
                                    const QString& executableDigest)
{
    const QStringList lines = {
        title,
        QStringLiteral("Анализ показаний ЗУВ/ЛОРИКС системы ОРВЕЛ-248."),
        QString(),
        QStringLiteral("Каталог приложения : ") + programFolder,
        QStringLiteral("Рабочий каталог : ") + currentFolder,
        QString(),
        QStringLiteral("MD5 хеш*    : ") + declaredDigest,
        QStringLiteral("MD5 хеш**  : ") + executableDigest,
        QStringLiteral("* - метрологической части ПО,"),
        QStringLiteral("** - текущей версии ПО"),
        QString(),
        QStringLiteral(ORVEL_VENDOR_NAME),
        QStringLiteral(ORVEL_VENDOR_CONTACT),
    };
    return lines.join(QLatin1Char('\n'));
}

void TOrvelBaseWindow::showAbout()
{
    const QString text = aboutText(windowTitle(), platform::paths::programFolder(), QDir::currentPath(),
                                   declaredDigest(), platform::md5OfFile(platform::paths::programPath()));
    messages::information(text, this);
}

// --- closing -------------------------------------------------------------

void TOrvelBaseWindow::closeEvent(QCloseEvent* event)
{
    // Step 1 is shown on every close attempt, even a refused one. In dispatch mode the close is
    // ignored.
    showStep(0);
    if (m_dispatchMode) {
        event->ignore();
        return;
    }
    event->accept();
}

void TOrvelBaseWindow::formDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    trace(QStringLiteral("FormDestroy Enter"));
    saveWindowSettings();
    trace(QStringLiteral("FormDestroy Done"));
}

void TOrvelBaseWindow::saveWindowSettings()
{
    try {
        settings::TConfigReader config;
        int storedWidth = config.get(settings::keys::fw);
        int storedHeight = config.get(settings::keys::hw);
        // Zero stored sizes count as the design size, so a window still at 623 by 481 with nothing
        // stored writes no size.
        if (storedWidth == 0)
            storedWidth = kDesignWidth;
        if (storedHeight == 0)
            storedHeight = kDesignHeight;
        // Both dimensions are written together when either one differs.
        if (width() != storedWidth || height() != storedHeight) {
            config.set(settings::keys::fw, width());
            config.set(settings::keys::hw, height());
        }
        config.set(settings::keys::Zoom, m_zoom->isChecked());
        // The width the chart was last drawn with, changed or not.
        if (m_browser)
            m_lineWidth = m_browser->step3().lineWidth();
        config.set(settings::keys::lw, m_lineWidth);
    } catch (...) {
        // The window is going away; a settings file that cannot be written
        // only loses the size.
        platform::tracing::report(messages::errorText(std::current_exception()));
    }
}

// --- the administrator lock ------------------------------------------------

void TOrvelBaseWindow::setUnlocked(bool unlocked)
{
    m_unlocked = unlocked;
    m_menu->setUnlocked(unlocked);
    m_passwordItem->setText(unlocked ? QStringLiteral("Сброс пароля") : QStringLiteral("Ввод пароля"));
    emit m_events.lockChanged(unlocked);
}

void TOrvelBaseWindow::passwordCommand(const std::function<std::optional<QString>()>& entry)
{
    // With the lock open, the same command locks it again without asking.
    if (m_unlocked) {
        setUnlocked(false);
        return;
    }
    AdminLock lock = AdminLock::ofSite();
    bool accepted = false;
    // A supplied entry callback replaces the dialog, and std::nullopt counts as refused.
    if (entry) {
        const std::optional<QString> answer = entry();
        accepted = answer && lock.accepts(*answer);
    } else {
        TPasswdForm form(lock, TPasswdForm::Mode::Entry, this);
        accepted = form.exec() == QDialog::Accepted;
    }
    // A cancelled dialog reports a wrong password too, because TPasswdForm rejects both on Cancel
    // and on a wrong entry.
    if (!accepted) {
        messages::error(AdminLock::wrongPasswordText(), this);
        return;
    }
    setUnlocked(true);
}

void TOrvelBaseWindow::newPasswordCommand()
{
    // Does nothing while locked. The dialog's result is not used, because the file is already
    // written by the time it closes with OK.
    if (!m_unlocked)
        return;
    AdminLock lock = AdminLock::ofSite();
    TPasswdForm form(lock, TPasswdForm::Mode::Change, this);
    form.exec();
}

} // namespace app
