/*
 * Runs the menu commands "Радио ЗУВ", "Проводные ЗУВ" and "Импорт конфигураций" for the house last
 * chosen in the shell. A hidden Feature object, parented to the main window, stores that house
 * from the houseSelected signal and keeps a weak pointer to the single registration window. Each
 * command first passes houseChosen, then either reuses or creates that window, or runs the KPU
 * import dialog modally. Both paths emit addressesChanged after a registration change so other
 * views reload.
 */
#include "registry/zuv/ZuvFeature.h"

#include "registry/zuv/TFImportKpu.h"
#include "registry/zuv/TFRadioZUV.h"
#include "registry/zuv/ZuvStore.h"

#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "platform/Trace.h"
#include "ui/ErrorBox.h"
#include "ui/MainMenu.h"
#include "ui/Operator.h"
#include "ui/Shell.h"

#include <QPointer>

namespace registry::zuv {
namespace {

/// The feature's state, living as long as the main window.
struct Feature : QObject {
    int house = 0;
    QPointer<TFRadioZUV> window;
};

// Creates the Feature on first use and finds it by object name on later calls, so install and the
// open functions share one instance per main window.
Feature* feature(ui::Shell& shell)
{
    QWidget* main = shell.mainWindow();
    // Only direct children are searched, so a same-named object deeper in the widget tree is never
    // picked up.
    auto* f = main->findChild<Feature*>(QStringLiteral("registryZuvFeature"), Qt::FindDirectChildrenOnly);
    if (!f) {
        f = new Feature;
        f->setParent(main);
        f->setObjectName(QStringLiteral("registryZuvFeature"));
    }
    return f;
}

// A house must be above zero, and the shell must have a data module and a live connection;
// otherwise the operator gets the address prompt and the command stops.
bool houseChosen(ui::Shell& shell, int house)
{
    if (house > 0 && shell.dataModule() && shell.isConnected())
        return true;
    shell.person().message(QStringLiteral("Необходимо выбрать адрес"));
    return false;
}

} // namespace

void openRadioZuv(ui::Shell& shell, int house, int mode)
{
    if (!houseChosen(shell, house))
        return;
    Feature* f = feature(shell);
    // The window deletes itself on close and the QPointer then reads null, so the next command
    // builds a fresh window instead of touching a freed one.
    if (!f->window) {
        f->window = new TFRadioZUV(*shell.dataModule(), shell.person(), shell.mainWindow());
        f->window->setAttribute(Qt::WA_DeleteOnClose);
        // The handler keeps the shell by reference, so the shell must outlive the window.
        f->window->setChangedHandler([&shell] { emit shell.events().addressesChanged(); });
    }
    // Any mode other than 1 opens radio mode.
    f->window->open(house, mode == 1 ? TFRadioZUV::kWired : TFRadioZUV::kRadio);
    f->window->show();
    f->window->raise();
    f->window->activateWindow();
}

void openRegistrationFiles(ui::Shell& shell, int house)
{
    if (!houseChosen(shell, house))
        return;
    app::Tdm& dm = *shell.dataModule();
    HouseTarget target;
    target.house = house;
    target.address = houseAddress(dm, house);
    TFImportKpu dialog(dm, shell.person(), target, shell.mainWindow());
    bool changed = false;
    // The flag only collects changes; the signal is emitted once, after the modal dialog closes.
    dialog.setChangedHandler([&] { changed = true; });
    dialog.setReportViewer([&shell](const QString& text) {
        const QString name = QStringLiteral("DBase/import_kpu.txt");
        // The DBase folder is created before writing, because the report file is placed inside it.
        platform::paths::ensureFolder(QStringLiteral("DBase"));
        platform::textfile::writeText(platform::paths::resolve(name), text);
        shell.showTextFile(name);
    });
    dialog.exec();
    if (changed)
        emit shell.events().addressesChanged();
    // The settings export that follows the window is not built yet.
    platform::trace(QStringLiteral("Экспорт настроек после импорта КПУ: пока не доступен"));
}

void install(ui::Shell& shell)
{
    Feature* f = feature(shell);
    // The stored house is read each time a command runs, so the menu always acts on the latest
    // selection, and before any selection it acts on 0.
    QObject::connect(&shell.events(), &ui::ShellEvents::houseSelected, f, [f](int house) { f->house = house; });
    QWidget* window = shell.mainWindow();
    ui::MainMenu& menu = shell.menu();
    auto attach = [&](const char* name, std::function<void()> command) {
        menu.attach(QString::fromLatin1(name), window,
                    [command, window] { app::messages::guarded(command, window); });
    };
    attach("miRadioZuv", [&shell, f] { openRadioZuv(shell, f->house, 0); });
    attach("miWiredZuv", [&shell, f] { openRadioZuv(shell, f->house, 1); });
    attach("miConfigImport", [&shell, f] { openRegistrationFiles(shell, f->house); });
}

} // namespace registry::zuv
