#pragma once

#include "db/update/UpdateRun.h"
#include "fb/Attachment.h"

#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <stdexcept>
#include <optional>

namespace db::update::testing {

/// The main window as the tests play it: answers from fields, records the rest.
struct FakeHost : UpdateHost {
    bool dispatchRunning = false;
    bool embedded = false;
    bool answerOk = true;
    std::optional<QString> textAnswer;

    QStringList confirms, messages, errors, waits;
    std::optional<bool> mark;
    int disconnects = 0, reconnects = 0;
    std::optional<int> currentVersion;
    bool ended = false;

    bool dispatchProgramRunning() override { return dispatchRunning; }
    bool startedEmbedded() override { return embedded; }
    bool confirm(const QString& text, const QString&) override
    {
        confirms << text;
        return answerOk;
    }
    std::optional<QString> askText(const QString&, const QString&, const QString&) override
    {
        return textAnswer;
    }
    void message(const QString& text, const QString&) override { messages << text; }
    void error(const QString& text) override { errors << text; }
    void showWait(const QString& text) override { waits << text; }
    void hideWait() override {}
    void setUpdateMark(bool on) override { mark = on; }
    void disconnect() override { ++disconnects; }
    void reconnect() override { ++reconnects; }
    void setCurrentVersion(int version) override { currentVersion = version; }
    void endProgram() override { ended = true; }
};

/// The main window's shared connection, played by an attachment of the test
/// that the update closes and opens again like the real one.
struct AttachedHost : FakeHost {
    QString location;
    std::optional<fb::Attachment> connection;
    void disconnect() override
    {
        ++disconnects;
        if (connection)
            connection->forceDetach();
    }
    void reconnect() override
    {
        ++reconnects;
        connection = fb::Attachment::attach(location, {});
    }
};

/// A database that only keeps a version and writes down what was done to it.
struct FakeDatabase : UpdateDatabase {
    int version = 0;
    bool iLine = false;
    bool serverDb = false;
    std::optional<int> attachments = 1;
    QStringList* log = nullptr;

    std::optional<int> attachmentCount() override { return attachments; }
    bool isILine() override { return iLine; }
    bool isServerDatabase() override { return serverDb; }
    bool readFails = false;
    int readVersion() override
    {
        if (readFails)
            throw std::runtime_error("Error reading data from the connection.");
        return version;
    }
    void correctZuvModels() override { *log << QStringLiteral("zuv"); }
    void seedCatalogues() override { *log << QStringLiteral("seed"); }
    void ensureFunctionLibrary() override { *log << QStringLiteral("functions"); }
    void dropAllProcedures(const QStringList&) override { *log << QStringLiteral("drop"); }
};

/// The tool: reads the script file the run wrote (first line "-- NAME
/// VERSION") and stores VERSION in the fake database, as a good script does.
struct FakeTools : ServerTools {
    FakeDatabase* db = nullptr;
    QStringList* log = nullptr;
    /// Scripts that fail with exit code 1, and scripts that end with exit
    /// code 0 without raising the version.
    QStringList failing, silent;
    bool backupFails = false;
    /// What validation reports (empty: sound) and the version a restore
    /// brings back (std::nullopt: the restore fails).
    QString damage;
    std::optional<int> restoredVersion;

    QString missingTool() override { return {}; }
    ToolResult runScript(const QString& scriptFile) override;
    ToolResult backup(const QString&) override
    {
        *log << QStringLiteral("backup");
        if (backupFails)
            return {false, 1, QStringLiteral("gbak: ERROR: I/O error")};
        return {true, 0, {}};
    }
    ToolResult restore(const QString& file) override
    {
        *log << QStringLiteral("restore ") + file;
        if (!restoredVersion)
            return {false, 1, QStringLiteral("gbak: ERROR: cannot open backup file")};
        db->version = *restoredVersion;
        failing.clear();
        return {true, 0, {}};
    }
    /// Others stay attached: the database cannot be held.
    bool holdFails = false;
    int held = 0;
    ToolResult hold() override
    {
        if (holdFails)
            return {false, 1, QStringLiteral("lock time-out on wait transaction")};
        ++held;
        return {true, 0, {}};
    }
    ToolResult release() override
    {
        --held;
        return {true, 0, {}};
    }
    ToolResult validate() override
    {
        *log << QStringLiteral("validate");
        return {damage.isEmpty(), 0, damage};
    }
};

/// A folder with one tiny script for every entry of the table (and the
/// "I" twins), each naming itself and its version on its first line.
class FakeScripts {
public:
    FakeScripts();
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace db::update::testing
