#include "browser/ui/BrowserFeature.h"

#include "browser/ui/ChannelCommands.h"
#include "browser/ui/PageQueries.h"
#include "browser/ui/Pages.h"
#include "data/Tdm.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "ui/ErrorBox.h"
#include "ui/MainMenu.h"
#include "ui/Shell.h"

#include <QAction>
#include <QWidget>

namespace browser {

// Wires the browser into the shell. It builds the pages in three page hosts and the channel
// commands over them, then ties menu items and shell events to both. Menu actions and most event
// handlers check the connection when they fire and run through app::messages::guarded with the
// main window. Connection events rebuild or release Step 1's trees through rebuildHouseTree, which
// also decides whether sorting on the server can be used. The object is parented to the main
// window and is destroyed with it.
BrowserFeature::BrowserFeature(ui::Shell& shell)
    : QObject(shell.mainWindow())
    , m_shell(shell)
{
    m_pages =
        installPages(shell.pageHost(0), shell.pageHost(1), shell.pageHost(2), *shell.dataModule(), shell.selection());
    m_pages->setPerson(shell.person());
    m_commands = new ChannelCommands(shell, *m_pages);

    ui::MainMenu& menu = shell.menu();
    // The searches need the database; without it the items do nothing.
    auto whenConnected = [this](void (ChannelCommands::*command)()) {
        return [this, command] {
            if (m_shell.isConnected())
                app::messages::guarded([this, command] { (m_commands->*command)(); }, m_shell.mainWindow());
        };
    };
    menu.attach(QStringLiteral("miSearchConc"), this, whenConnected(&ChannelCommands::searchConcentrator));
    menu.attach(QStringLiteral("miSearchMeter"), this, whenConnected(&ChannelCommands::searchMeter));

    // Step 2 offers the current values while the database records them.
    QAction* instant = menu.item(QStringLiteral("miInstantAllow"));
    // Takes the item's current check state once, then follows every toggle.
    m_pages->setInstantValuesAllowed(instant->isChecked());
    connect(instant, &QAction::toggled, m_pages, &BrowserPages::setInstantValuesAllowed);

    menu.attach(QStringLiteral("miParamCodes"), this, [this] {
        if (m_shell.isConnected())
            app::messages::guarded([this] { showParameterCodes(); }, m_shell.mainWindow());
    });

    // Sorting on the server follows the database: enabled in region mode only.
    m_serverSort = menu.take(QStringLiteral("miServerSort"));
    // Stays disabled until rebuildHouseTree enables it for a server database.
    m_serverSort->setEnabled(false);
    connect(m_serverSort, &QAction::triggered, this, [this] {
        if (m_shell.isConnected())
            app::messages::guarded([this] { rebuildHouseTree(); }, m_shell.mainWindow());
    });

    ui::ShellEvents& events = shell.events();
    connect(&events, &ui::ShellEvents::connected, this, &BrowserFeature::showConnection);
    connect(&events, &ui::ShellEvents::disconnected, this, &BrowserFeature::showNoConnection);
    connect(&events, &ui::ShellEvents::addressesChanged, this, [this] {
        if (!m_shell.isConnected())
            return;
        // Both trees are rebuilt inside one guarded call, so a failure in the house tree also
        // skips the heat point tree.
        app::messages::guarded(
            [this] {
                rebuildHouseTree();
                m_pages->rebuildHeatPointTree();
            },
            m_shell.mainWindow());
    });
    connect(&events, &ui::ShellEvents::regionsChanged, this, [this] {
        if (m_shell.isConnected())
            app::messages::guarded([this] { m_pages->setRegionLabel(m_shell.dataModule()->regionLabel()); },
                                   m_shell.mainWindow());
    });
    // The same lock state goes to the pages and the commands. It is applied now with the shell's
    // state and again on every lockChanged.
    auto lock = [this](bool unlocked) {
        m_pages->setUnlocked(unlocked);
        m_commands->setUnlocked(unlocked);
    };
    lock(shell.isUnlocked());
    connect(&events, &ui::ShellEvents::lockChanged, this, lock);
    connect(&events, &ui::ShellEvents::dispatchRequest, this,
            [this](int concentrator, int service) { m_pages->showDispatch(concentrator, service); });
    connect(&events, &ui::ShellEvents::commandExecuted, this,
            [this](int concentrator, int errorCode) { m_commands->commandDone(concentrator, errorCode); });
}

void BrowserFeature::rebuildHouseTree()
{
    // The enabled state is set here first, so the sort flag passed below is true only for a server
    // database with the item checked.
    m_serverSort->setEnabled(m_shell.dataModule()->isServerDatabase());
    // Rebuilding releases every node and shows Step 1; a failed read leaves
    // the tree empty and reaches the error box.
    m_shell.showStep(0);
    m_pages->rebuildHouseTree(m_serverSort->isEnabled() && m_serverSort->isChecked());
}

void BrowserFeature::showParameterCodes()
{
    const QList<ParameterRow> rows = parameterRows(*m_shell.dataModule());
    const QString fileName = QStringLiteral("DBase/params.txt");
    // The folder is created before the file is written into it. The shell is then given the
    // relative name.
    platform::paths::ensureFolder(QStringLiteral("DBase"));
    platform::textfile::writeLines(platform::paths::resolve(fileName), parameterCodeLines(rows));
    m_shell.showTextFile(fileName);
}

void BrowserFeature::showConnection()
{
    const app::Tdm& dm = *m_shell.dataModule();
    QWidget* window = m_shell.mainWindow();
    // Each part on its own: a failed read of one leaves the others standing.
    m_serverSort->setChecked(dm.isServerDatabase());
    app::messages::guarded([this] { rebuildHouseTree(); }, window);
    m_pages->setRegionLabel(dm.connectedRegionLabel());
    app::messages::guarded([this] { m_pages->rebuildHeatPointTree(); }, window);
}

void BrowserFeature::showNoConnection()
{
    m_pages->setRegionLabel(app::Tdm::notConnectedLabel());
    // Only the house tree is released here; the heat point tree is left untouched.
    m_pages->releaseHouseTree();
}

BrowserFeature& install(ui::Shell& shell)
{
    // The object is owned by its QObject parent, the main window, so callers keep a reference and
    // never delete it.
    return *new BrowserFeature(shell);
}

} // namespace browser
