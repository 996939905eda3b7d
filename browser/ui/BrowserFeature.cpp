#include "browser/ui/BrowserFeature.h"

#include "browser/ui/ChannelCommands.h"
#include "browser/ui/Pages.h"
#include "ui/ErrorBox.h"
#include "ui/MainMenu.h"
#include "ui/Shell.h"

#include <QAction>
#include <QWidget>

namespace browser {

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
    m_pages->setInstantValuesAllowed(instant->isChecked());
    connect(instant, &QAction::toggled, m_pages, &BrowserPages::setInstantValuesAllowed);

    ui::ShellEvents& events = shell.events();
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

BrowserFeature& install(ui::Shell& shell)
{
    return *new BrowserFeature(shell);
}

} // namespace browser
