/*
 * Opens the registration window, modal, from the main-menu entry "miRegistration", with a hook
 * before it and a hook after it. openRegistration returns early without a data module. It builds a
 * Registrar over the data module and the operator, runs the window, and commits what is pending
 * only when the window was not cancelled. It then emits addressesChanged on both paths, and after
 * that either ends the program (Cancel) or runs the export hook.
 */
#include "registry/RegistryFeature.h"

#include "data/Tdm.h"
#include "platform/Trace.h"
#include "registry/Registrar.h"
#include "registry/RegistrationWindow.h"
#include "ui/ErrorBox.h"
#include "ui/MainMenu.h"
#include "ui/Shell.h"

namespace registry {

Hooks& hooks()
{
    // A function-local static built once, on first use, with two trace-only lambdas; callers
    // replace a member through the returned reference, and an emptied member is skipped by the
    // checks in openRegistration.
    static Hooks hooks{
        [](ui::Shell&) {
            platform::trace(QStringLiteral("Регистрация: типы приборов установленных драйверов не добавляются "
                                           "(пока не доступно)"));
        },
        [](ui::Shell&) {
            platform::trace(QStringLiteral("Регистрация: экспорт настроек после регистрации пока не доступен"));
        },
    };
    return hooks;
}

void openRegistration(ui::Shell& shell)
{
    app::Tdm* dm = shell.dataModule();
    if (!dm)
        return;
    // The driver hook runs only for a non-server database and only while the member holds a
    // callable.
    if (!dm->isServerDatabase() && hooks().addDriverMeterTypes)
        hooks().addDriverMeterTypes(shell);
    Registrar registrar(*dm, shell.person());
    bool cancelled = false;
    {
        RegistrationWindow window(registrar, shell.person(), shell.mainWindow());
        window.exec();
        cancelled = window.cancelled();
    }
    // Hiding the window commits what is still open; Step 1 reads the
    // streets and houses as they now stand.
    if (!cancelled)
        registrar.commitPending();
    // Emitted after a cancel too, before the program is told to end.
    emit shell.events().addressesChanged();
    if (cancelled) {
        shell.endProgram();
        return;
    }
    if (hooks().exportSettings)
        hooks().exportSettings(shell);
}

void install(ui::Shell& shell)
{
    QWidget* window = shell.mainWindow();
    // The menu action keeps this pointer, so the shell must outlive the menu entry.
    ui::Shell* s = &shell;
    shell.menu().attach(QStringLiteral("miRegistration"), window,
                        [s, window] { app::messages::guarded([s] { openRegistration(*s); }, window); });
}

} // namespace registry
