/*
 * Implements the database-update menu commands and the host callbacks that the db::update routines
 * call back into, all over the shell's data-module connection. install creates one UpdateCommands
 * per main window, deletes it when the window is destroyed, and wires menu items to commands
 * through messages::guarded. The commands take the location and credentials from the connected
 * data module and derive the current-values file from settings. They then build FbUpdateDatabase,
 * FirebirdTools and ScriptLoader for an UpdateRun or a current-values routine. The dialog
 * callbacks use injected Dialogs first, give the negative answer when unattended, and hide the
 * wait form before showing anything.
 */
#include "maintenance/UpdateCommands.h"

#include "data/Tdm.h"
#include "db/update/FbUpdateDatabase.h"
#include "db/update/ScriptTable.h"
#include "maintenance/SharedConnection.h"
#include "settings/ConfigReader.h"
#include "ui/ErrorBox.h"
#include "ui/MainMenu.h"
#include "ui/Shell.h"
#include "ui/TWaitForm.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace maintenance {

using app::Credentials;
using app::Tdm;
namespace messages = app::messages;

namespace {

/// The update-in-progress mark lives with the report settings: the reports
/// must not read a database whose schema is half-way between versions.
constexpr char kMarkSection[] = "Reports";
constexpr char kMarkName[] = "UpdateInProgress";
// The mark defaults to false; setUpdateMark writes it through TConfigReader.
constexpr settings::BoolKey kUpdateMark{kMarkSection, kMarkName, false};

/// The database side of the update over the data module's connection. The
/// data module drops its attachment object when the connection closes, so
/// each step looks the attachment up afresh instead of keeping a pointer.
class SharedConnectionDatabase : public db::update::UpdateDatabase {
public:
    SharedConnectionDatabase(Tdm& dm, QString location, fb::ConnectionParams params,
                             db::update::FbUpdateDatabase::Options options)
        : m_dm(dm), m_location(std::move(location)), m_params(std::move(params)), m_options(std::move(options))
    {
    }

    std::optional<int> attachmentCount() override { return current().attachmentCount(); }
    bool isILine() override { return current().isILine(); }
    bool isServerDatabase() override { return current().isServerDatabase(); }
    int readVersion() override { return current().readVersion(); }
    void correctZuvModels() override { current().correctZuvModels(); }
    void seedCatalogues() override { current().seedCatalogues(); }
    void ensureFunctionLibrary() override { current().ensureFunctionLibrary(); }
    void dropAllProcedures(const QStringList& keep) override { current().dropAllProcedures(keep); }

private:
    db::update::FbUpdateDatabase& current()
    {
        // emplace destroys any earlier FbUpdateDatabase and builds a new one on every call, so
        // each override works on an object made for the present connection state. The data
        // module's DB is passed only while it is connected, otherwise nullptr.
        m_current.emplace(m_location, m_params, m_dm.isConnected() ? &m_dm.DB() : nullptr, m_options);
        return *m_current;
    }

    Tdm& m_dm;
    QString m_location;
    fb::ConnectionParams m_params;
    db::update::FbUpdateDatabase::Options m_options;
    // Holds only the object built by the latest current() call.
    std::optional<db::update::FbUpdateDatabase> m_current;
};

} // namespace

UpdateCommands::UpdateCommands(ui::Shell& shell)
    : m_shell(shell)
{
}

void UpdateCommands::setDialogs(Dialogs dialogs)
{
    m_dialogs = std::move(dialogs);
}

const char* UpdateCommands::updateMarkSection()
{
    return kMarkSection;
}

const char* UpdateCommands::updateMarkName()
{
    return kMarkName;
}

// Returns false when there is no data module or it is not connected, and then leaves both outputs
// untouched; otherwise it sets the location, the user and the password only.
bool UpdateCommands::connection(QString* location, fb::ConnectionParams* params) const
{
    Tdm* dm = m_shell.dataModule();
    if (!dm || !dm->isConnected())
        return false;
    *location = dm->databaseName();
    const Credentials credentials = dm->credentials();
    params->user = credentials.user;
    params->password = credentials.password;
    return true;
}

db::update::CurrentValuesPlace UpdateCommands::place() const
{
    // A stored m_place takes precedence over the settings file.
    if (m_place)
        return *m_place;
    db::update::CurrentValuesPlace place;
    QString file = Tdm::settingsFromIni().currentValuesFile;
    if (file.isEmpty())
        file = Tdm::defaultCurrentValuesFile();
    // One setting names the file: the table, "Новый файл" and the size
    // warning at connect all use the same path.
    place.folder = QFileInfo(file).absolutePath();
    place.name = QFileInfo(file).fileName();
    return place;
}

std::optional<int> UpdateCommands::attachments(const QString& location, const fb::ConnectionParams& params)
{
    Tdm* dm = m_shell.dataModule();
    if (!dm)
        return std::nullopt;
    // Counts through a temporary SharedConnectionDatabase with default options; with no data
    // module the count is unknown (nullopt).
    return SharedConnectionDatabase(*dm, location, params, {}).attachmentCount();
}

// --- the menu commands -----------------------------------------------------

std::optional<db::update::UpdateRun::Outcome> UpdateCommands::update()
{
    QString location;
    fb::ConnectionParams params;
    // Without a connected database nothing runs and the result is nullopt.
    if (!connection(&location, &params))
        return std::nullopt;
    const db::update::CurrentValuesPlace values = place();
    db::update::FbUpdateDatabase::Options options;
    // The tariff file is looked for in the folder of the current-values file.
    options.tariffIniFiles = {values.folder + QStringLiteral("/tariff.ini")};
    // connection() succeeded, so the data module exists and can be dereferenced here.
    SharedConnectionDatabase database(*m_shell.dataModule(), location, params, options);
    db::update::FirebirdTools tools(location, params, m_programs);
    const db::update::ScriptLoader scripts;
    db::update::UpdateRun run(*this, database, tools, scripts);
    const db::update::UpdateRun::Outcome outcome = run.run({location, m_shell.databaseVersion(), true});
    // A refused, cancelled or failed run leaves the program running: the
    // status bar tells the operator where the database stands.
    if (outcome != db::update::UpdateRun::Outcome::Completed)
        m_shell.showVersionStatus();
    return outcome;
}

void UpdateCommands::resetVersion()
{
    Tdm* dm = m_shell.dataModule();
    if (!dm || !dm->isConnected())
        return;
    db::update::resetVersion(*this, dm->DB(), m_shell.databaseVersion());
    // The status is refreshed after the reset so it shows the version now stored.
    m_shell.showVersionStatus();
}

void UpdateCommands::checkZuvModels()
{
    Tdm* dm = m_shell.dataModule();
    if (!dm || !dm->isConnected())
        return;
    db::update::checkZuvModels(*this, dm->DB(), true);
}

bool UpdateCommands::setCurrentValuesRecording(bool enable)
{
    QString location;
    fb::ConnectionParams params;
    Tdm* dm = m_shell.dataModule();
    // When not connected, this returns the state the data module already reports (false with no
    // module), so the menu item keeps showing the present state.
    if (!connection(&location, &params))
        return dm && dm->currentValuesAllowed();
    db::update::CurrentValuesRequest request;
    request.enable = enable;
    request.currentVersion = m_shell.databaseVersion();
    request.location = location;
    // The attachment count is taken before the request goes to setCurrentValuesRecording.
    request.attachments = attachments(location, params);
    db::update::FirebirdTools tools(location, params, m_programs);
    const db::update::ScriptLoader scripts;
    return db::update::setCurrentValuesRecording(*this, tools, scripts, place(), request);
}

void UpdateCommands::newCurrentValuesFile()
{
    QString location;
    fb::ConnectionParams params;
    if (!connection(&location, &params))
        return;
    db::update::newCurrentValuesFile(*this, place(), attachments(location, params));
}

void UpdateCommands::currentValuesInfo()
{
    // Needs no connection: only the file place derived from settings is described.
    messages::information(db::update::currentValuesInfo(place()), m_shell.mainWindow());
}

// --- UpdateHost --------------------------------------------------------------

bool UpdateCommands::dispatchProgramRunning()
{
    Tdm* dm = m_shell.dataModule();
    // Each of these two queries answers false when there is no data module.
    return dm && dm->dispatchProgramRunning(false);
}

bool UpdateCommands::startedEmbedded()
{
    Tdm* dm = m_shell.dataModule();
    return dm && dm->embeddedStart(false);
}

bool UpdateCommands::confirm(const QString& text, const QString& title)
{
    // Injected dialogs take precedence, even in unattended mode.
    if (m_dialogs.confirm)
        return m_dialogs.confirm(text, title);
    // Unattended, the question is answered as Cancel without showing anything.
    if (m_shell.unattended())
        return false;
    // Hides the wait form so it does not sit over the question.
    hideWait();
    return QMessageBox::question(m_shell.mainWindow(), title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel)
           == QMessageBox::Ok;
}

std::optional<QString> UpdateCommands::askText(const QString& title, const QString& prompt,
                                               const QString& defaultValue)
{
    if (m_dialogs.askText)
        return m_dialogs.askText(title, prompt, defaultValue);
    if (m_shell.unattended())
        return std::nullopt;
    hideWait();
    bool ok = false;
    const QString answer = QInputDialog::getText(m_shell.mainWindow(), title, prompt, QLineEdit::Normal, defaultValue, &ok);
    // Cancel gives nullopt; an accepted empty answer comes back as an empty string.
    if (!ok)
        return std::nullopt;
    return answer;
}

// The title is ignored; the text goes out through the program's information box.
void UpdateCommands::message(const QString& text, const QString& /*title*/)
{
    hideWait();
    messages::information(text, m_shell.mainWindow());
}

void UpdateCommands::error(const QString& text)
{
    hideWait();
    messages::error(text, m_shell.mainWindow());
}

void UpdateCommands::showWait(const QString& text)
{
    m_shell.waitShow(text);
}

void UpdateCommands::hideWait()
{
    m_shell.waitHide();
}

void UpdateCommands::setUpdateMark(bool on)
{
    settings::TConfigReader config;
    config.set(kUpdateMark, on);
}

void UpdateCommands::disconnect()
{
    Tdm* dm = m_shell.dataModule();
    // Does nothing when not connected; otherwise it closes the shared connection, then tells the
    // shell it is disconnected.
    if (!dm || !dm->isConnected())
        return;
    closeSharedConnection(*dm);
    m_shell.markDisconnected();
}

void UpdateCommands::reconnect()
{
    m_shell.reconnect();
}

void UpdateCommands::setCurrentVersion(int version)
{
    m_shell.setDatabaseVersion(version);
}

void UpdateCommands::endProgram()
{
    // An injected endProgram replaces the shell's, and the shell's is then not called.
    if (m_dialogs.endProgram) {
        m_dialogs.endProgram();
        return;
    }
    m_shell.endProgram();
}

void UpdateCommands::pumpMessages()
{
    // Lets queued Qt events run during long update steps.
    QCoreApplication::processEvents();
}

UpdateCommands& install(ui::Shell& shell)
{
    // Allocated with new and owned by the window through the destroyed connection below.
    auto* commands = new UpdateCommands(shell);
    QWidget* window = shell.mainWindow();
    // The commands go with the window.
    QObject::connect(window, &QObject::destroyed, [commands] { delete commands; });
    ui::MainMenu& menu = shell.menu();
    // Wraps a void member command in messages::guarded, with the main window as the parent for any
    // error message.
    auto attach = [&](const char* name, void (UpdateCommands::*command)()) {
        menu.attach(QString::fromLatin1(name), window,
                    [commands, command, window] { messages::guarded([&] { (commands->*command)(); }, window); });
    };
    attach("miInstantNewFile", &UpdateCommands::newCurrentValuesFile);
    attach("miInstantInfo", &UpdateCommands::currentValuesInfo);
    // update returns its outcome, so it does not fit the void command signature of attach and is
    // wired directly.
    menu.attach(QStringLiteral("miDbUpdate"), window,
                [commands, window] { messages::guarded([&] { commands->update(); }, window); });
    attach("miDbResetVersion", &UpdateCommands::resetVersion);
    attach("miCheckZuvModels", &UpdateCommands::checkZuvModels);
    // A click asks for the other state; the item shows the state the
    // database ends up in, which stays the old one when the change failed.
    QAction* allow = menu.take(QStringLiteral("miInstantAllow"));
    QObject::connect(allow, &QAction::triggered, window, [commands, allow, window](bool requested) {
        // result starts as the state before the click and changes only if
        // setCurrentValuesRecording returns a value.
        bool result = !requested;
        messages::guarded([&] { result = commands->setCurrentValuesRecording(requested); }, window);
        allow->setChecked(result);
    });
    // The item shows whether the connected database records current values.
    QObject::connect(&shell.events(), &ui::ShellEvents::connected, window, [allow, &shell] {
        // With no data module the item is left as it was.
        if (const Tdm* dm = shell.dataModule())
            allow->setChecked(dm->currentValuesAllowed());
    });
    // The caller gets a reference only; the window's destruction deletes the object.
    return *commands;
}

} // namespace maintenance
