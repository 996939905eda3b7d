#include "app/UpdateCommands.h"

#include "app/TOrvelBaseWindow.h"
#include "db/update/FbUpdateDatabase.h"
#include "db/update/ScriptTable.h"
#include "fb/Error.h"
#include "settings/ConfigReader.h"
#include "ui/ErrorBox.h"
#include "ui/TWaitForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace app {

namespace {

/// The update-in-progress mark lives with the report settings: the reports
/// must not read a database whose schema is half-way between versions.
constexpr char kMarkSection[] = "Reports";
constexpr char kMarkName[] = "UpdateInProgress";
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
        m_current.emplace(m_location, m_params, m_dm.isConnected() ? &m_dm.DB() : nullptr, m_options);
        return *m_current;
    }

    Tdm& m_dm;
    QString m_location;
    fb::ConnectionParams m_params;
    db::update::FbUpdateDatabase::Options m_options;
    std::optional<db::update::FbUpdateDatabase> m_current;
};

} // namespace

UpdateCommands::UpdateCommands(TOrvelBaseWindow& window)
    : m_window(window)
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

bool UpdateCommands::connection(QString* location, fb::ConnectionParams* params) const
{
    Tdm* dm = m_window.dataModule();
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
    Tdm* dm = m_window.dataModule();
    if (!dm)
        return std::nullopt;
    return SharedConnectionDatabase(*dm, location, params, {}).attachmentCount();
}

// --- the menu commands -----------------------------------------------------

std::optional<db::update::UpdateRun::Outcome> UpdateCommands::update()
{
    QString location;
    fb::ConnectionParams params;
    if (!connection(&location, &params))
        return std::nullopt;
    const db::update::CurrentValuesPlace values = place();
    db::update::FbUpdateDatabase::Options options;
    options.tariffIniFiles = {values.folder + QStringLiteral("/tariff.ini")};
    SharedConnectionDatabase database(*m_window.dataModule(), location, params, options);
    db::update::FirebirdTools tools(location, params, m_programs);
    const db::update::ScriptLoader scripts;
    db::update::UpdateRun run(*this, database, tools, scripts);
    const db::update::UpdateRun::Outcome outcome = run.run({location, m_window.databaseVersion(), true});
    // A refused, cancelled or failed run leaves the program running: the
    // status bar tells the operator where the database stands.
    if (outcome != db::update::UpdateRun::Outcome::Completed)
        m_window.showVersionStatus();
    return outcome;
}

void UpdateCommands::resetVersion()
{
    Tdm* dm = m_window.dataModule();
    if (!dm || !dm->isConnected())
        return;
    db::update::resetVersion(*this, dm->DB(), m_window.databaseVersion());
    m_window.showVersionStatus();
}

void UpdateCommands::checkZuvModels()
{
    Tdm* dm = m_window.dataModule();
    if (!dm || !dm->isConnected())
        return;
    db::update::checkZuvModels(*this, dm->DB(), true);
}

bool UpdateCommands::setCurrentValuesRecording(bool enable)
{
    QString location;
    fb::ConnectionParams params;
    Tdm* dm = m_window.dataModule();
    if (!connection(&location, &params))
        return dm && dm->currentValuesAllowed();
    db::update::CurrentValuesRequest request;
    request.enable = enable;
    request.currentVersion = m_window.databaseVersion();
    request.location = location;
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
    messages::information(db::update::currentValuesInfo(place()), &m_window);
}

// --- UpdateHost --------------------------------------------------------------

bool UpdateCommands::dispatchProgramRunning()
{
    Tdm* dm = m_window.dataModule();
    return dm && dm->dispatchProgramRunning(false);
}

bool UpdateCommands::startedEmbedded()
{
    Tdm* dm = m_window.dataModule();
    return dm && dm->embeddedStart(false);
}

bool UpdateCommands::confirm(const QString& text, const QString& title)
{
    if (m_dialogs.confirm)
        return m_dialogs.confirm(text, title);
    if (m_window.commandLine().unattended())
        return false;
    hideWait();
    return QMessageBox::question(&m_window, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel)
           == QMessageBox::Ok;
}

std::optional<QString> UpdateCommands::askText(const QString& title, const QString& prompt,
                                               const QString& defaultValue)
{
    if (m_dialogs.askText)
        return m_dialogs.askText(title, prompt, defaultValue);
    if (m_window.commandLine().unattended())
        return std::nullopt;
    hideWait();
    bool ok = false;
    const QString answer = QInputDialog::getText(&m_window, title, prompt, QLineEdit::Normal, defaultValue, &ok);
    if (!ok)
        return std::nullopt;
    return answer;
}

void UpdateCommands::message(const QString& text, const QString& /*title*/)
{
    hideWait();
    messages::information(text, &m_window);
}

void UpdateCommands::error(const QString& text)
{
    hideWait();
    messages::error(text, &m_window);
}

void UpdateCommands::showWait(const QString& text)
{
    m_window.waitShow(text);
}

void UpdateCommands::hideWait()
{
    m_window.waitHide();
}

void UpdateCommands::setUpdateMark(bool on)
{
    settings::TConfigReader config;
    config.set(kUpdateMark, on);
}

void UpdateCommands::disconnect()
{
    Tdm* dm = m_window.dataModule();
    if (!dm || !dm->isConnected())
        return;
    // What the pages read is finished; the rest is rolled back.
    try {
        if (dm->ibtrReadOnly().isActive())
            dm->ibtrReadOnly().commit();
    } catch (const fb::Error&) {
    }
    dm->Disconnect();
    m_window.m_connected = false;
}

void UpdateCommands::reconnect()
{
    m_window.connectDatabase();
}

void UpdateCommands::setCurrentVersion(int version)
{
    m_window.m_dbVersion = version;
}

void UpdateCommands::endProgram()
{
    if (m_dialogs.endProgram) {
        m_dialogs.endProgram();
        return;
    }
    // The final message has been shown; the window closes and the event
    // loop ends once the close has run.
    m_window.close();
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void UpdateCommands::pumpMessages()
{
    QCoreApplication::processEvents();
}

} // namespace app
