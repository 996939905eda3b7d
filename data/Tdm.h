#pragma once

#include "fb/Attachment.h"
#include "fb/Error.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace ui {
class Operator;
}

namespace app {

/// The schema version this program brings a database to.
inline constexpr int kCurrentDbVersion = 188;
/// The version of a database whose version generator exists but could not be
/// read: no update is offered on it.
inline constexpr int kUnknownDbVersion = -1;
/// Whether the update brings a database of this version on: a known
/// version below the current one.
inline constexpr bool updateAvailable(int version)
{
    return version != kUnknownDbVersion && version < kCurrentDbVersion;
}

/// How the program was started; the connection and the exclusive-access
/// checks read it.
struct TdmStartup {
    /// Started with command-line parameters: the update offer and the
    /// current-values warning are skipped.
    bool commandLineParameters = false;
    /// Started inside the dispatch program.
    bool insideDispatchProgram = false;
};

/// Where and as whom to connect, and the site settings the connection
/// procedure reads. Filled from "database.ini" by default (see
/// Tdm::setSettingsSource).
struct TdmSettings {
    /// "server:path", or the bare path for the embedded engine.
    QString databaseName;
    QString user;
    /// Never logged or shown.
    QString password;
    /// The setting `Region`: the region label in region mode.
    QString region;
    /// The current-values file of the table RASHOD_M (setting
    /// "CurrentValuesFile" of "PARAMS").
    QString currentValuesFile;
};

/// A pulse meter type of the device cache: `DEVICE` rows below 1000.
struct DeviceCacheEntry {
    int id = 0;
    QString name;
    /// The pulse weight: `FACTOR` as is when at most 1, its reciprocal when
    /// above 1 (it was entered as pulses per unit).
    double coefficient = 1.0;
};

/// A temperature schedule with its points, outdoor temperature descending.
struct TemperatureSchedule {
    int id = 0;
    QString name;
    /// (outdoor temperature, required supply temperature), °C.
    QList<QPair<int, int>> points;
};

/// A special system: a `SERVICE` row from 200 upward.
struct SpecialSystem {
    int code = 0;
    /// At most 20 characters.
    QString name;
};

/// The channel record of the shared look-up.
struct ChannelRecord {
    int channelId = 0;
    int deviceId = 0;
    QString deviceName;
    int houseId = 0;
    int concId = 0;
    int serviceId = 0;
    QString serial;
    int flat = 0;
    int direction = 0;
    QString comment;
    QString personalAccount;
    int kt = 1;
    int inputNumber = 0;
};

/// User and password of the open connection, for the server tools. The
/// password is never logged or shown; the tools get it in their environment.
struct Credentials {
    QString user;
    QString password;
};

/// The shared data module: the one database connection of the workstation.
///
/// One instance, created in app/ before the main window connects and handed
/// by reference to every window; nothing else opens a connection. All calls
/// come on the main thread.
///
/// Transactions (made at each connect, gone at disconnect):
/// - `ibtrReadOnly`: read-only, read committed, started right after
///   connecting and kept open; every reading query runs in it.
/// - `Tr2`: writing statements and the editable datasets.
/// - `tr3`: the heat-supplier report query and the metadata reads.
/// - `ibtrBatch`: the batch loader of the table transfer.
/// Writing transactions are started when inactive and committed at the end
/// of each unit of work; use writeUnit(), which also rolls back on any error
/// before the error travels on to the error box.
class Tdm {
public:
    Tdm();
    /// Commits ibtrReadOnly when active and closes the connection.
    ~Tdm();
    Tdm(const Tdm&) = delete;
    Tdm& operator=(const Tdm&) = delete;

    /// The operator of the main window (boxes, wait window, status bar);
    /// without one the module runs silent (no boxes, the trace instead).
    void setPerson(ui::Operator* person) { m_person = person; }
    ui::Operator* person() const { return m_person; }
    /// How the program was started.
    void setStartup(const TdmStartup& startup) { m_startup = startup; }

    /// Replaces the reading of "database.ini" at each connect (tests, the
    /// unattended modes). The default source reads the connection through
    /// TConfigReader::resolveConnection and the keys `Region` and
    /// "CurrentValuesFile".
    void setSettingsSource(std::function<TdmSettings()> source);
    /// The default source.
    static TdmSettings settingsFromIni();
    /// The default location of the current-values file.
    static QString defaultCurrentValuesFile();

    // --- connection -----------------------------------------------------

    /// Opens the connection with every check of a connect: wait window,
    /// failure message ("Невозможно установить соединение с БД: ..."),
    /// version and update offer, region mode and label, current values,
    /// data format and the server functions. The features read what they
    /// show from here once the shell reports the connection (the address
    /// trees of Step 1, the "Разрешить" item). Returns 0 on
    /// success and -1 when the connection failed (message shown already).
    ///
    /// A database without one of installationTables() is refused as not
    /// being this installation's, and a database that shows damage (a read
    /// error of the engine, a broken page, unreadable metadata) is refused
    /// at the first sign of it and detached at once, never attached again
    /// by this call: every open of a damaged file writes into it. Reads that
    /// fail otherwise leave the connection standing and are shown in one
    /// message at the end. Whatever else fails, the wait window is hidden,
    /// the failure shown and -1 answered: nothing escapes.
    int Connect();

    /// Forces the connection closed: every transaction of DB is rolled back
    /// and the transactions are gone until the next connect; statements made
    /// before fail with fb::Error from then on. Before a maintenance
    /// operation the caller commits ibtrReadOnly first. Nothing happens when
    /// not connected.
    void Disconnect();

    bool isConnected() const;

    /// The connection. Throws fb::Error when not connected.
    fb::Attachment& DB();
    fb::Transaction& ibtrReadOnly();
    fb::Transaction& Tr2();
    fb::Transaction& tr3();
    fb::Transaction& ibtrBatch();

    /// The database name of the last connect ("server:path" or the path).
    const QString& databaseName() const { return m_databaseName; }

    // --- connection flags, recomputed at each connect --------------------

    /// Value of the generator DBVERSION; 0 when it cannot be read.
    int dbVersion() const { return m_dbVersion; }
    /// Server (region) database: `REGION` has a column `IP`.
    bool isServerDatabase() const { return m_serverDatabase; }
    /// `REP$RASHOD2004` can be read.
    bool replicaTablePresent() const { return m_replicaTable; }
    /// The procedure `UCV_M` writes the current values (it contains an insert).
    bool currentValuesAllowed() const { return m_currentValuesAllowed; }
    /// The "I" line: `LASTRHV` has a column `ATIME`.
    bool isILine() const { return m_iLine; }
    /// `RASHOD2004.RASHOD_VALUE` is stored in 8 bytes (false also when the
    /// column could not be found).
    bool dataFormatOk() const { return m_dataFormatOk; }
    /// The functions that replace the server's extension library exist.
    bool serverFunctionsPresent() const { return m_serverFunctions; }
    /// The region used by the address tree; 2 after each connect.
    int currentRegion() const { return m_currentRegion; }
    void setCurrentRegion(int region) { m_currentRegion = region; }

    // --- statements -----------------------------------------------------

    /// Names of the shared reading queries, in declaration order.
    static QStringList namedQueries();
    /// The fixed text of a named query; empty for an unknown name.
    static QString namedQueryText(const QString& name);
    /// A named query prepared on its transaction (ibtrReadOnly, or tr3 for
    /// QrJFReport); bind by name, execute, fetch. Throws fb::Error for an
    /// unknown name or when the database lacks its procedure.
    fb::Statement query(const QString& name);
    /// A free reading statement on ibtrReadOnly.
    fb::Statement readStatement(const QString& sql);
    /// A free statement of a writing transaction (default Tr2), which is
    /// started when inactive. Commit through writeUnit or the transaction.
    fb::Statement writeStatement(const QString& sql);
    fb::Statement writeStatement(fb::Transaction& transaction, const QString& sql);

    /// One unit of work on a writing transaction: starts it when inactive,
    /// runs `work`, commits; on any error rolls back and rethrows, so the
    /// error box never sees a half-done unit still pending.
    template <class F>
    decltype(auto) writeUnit(fb::Transaction& transaction, F&& work);
    template <class F>
    decltype(auto) writeUnit(F&& work) { return writeUnit(Tr2(), std::forward<F>(work)); }

    // --- state loaded at connect ------------------------------------------

    const QList<DeviceCacheEntry>& deviceCache() const { return m_devices; }
    /// The pulse weight of a meter type; 1 when the type is not cached.
    double deviceCoefficient(int deviceId) const;
    const QList<TemperatureSchedule>& temperatureSchedules() const { return m_schedules; }
    /// Reloads the device cache (after the pulse meter types were edited).
    /// Throws fb::Error; the cache is then empty.
    void loadDeviceCache();
    /// Throws fb::Error; the list is then empty.
    void loadTemperatureSchedules();
    /// Throws fb::Error; the list is then empty.
    void loadSpecialSystems();

    /// The pulse weight of the channel shown in the values grid (1.0 for
    /// meter types above 999); set by the values grid when it opens ChannelsAll.
    double pulseWeight() const { return m_pulseWeight; }
    void setPulseWeight(double weight) { m_pulseWeight = weight; }

    // --- shared look-ups ------------------------------------------------------

    /// True when no channel other than `excludeChannel` of meter type
    /// `deviceId` carries `serial`. Otherwise false, and `otherText` gets the
    /// address of the other channel's concentrator, ", " and
    /// "кв. %d, %s, Концентратор %d (вход %d)".
    bool serialNumberIsFree(int excludeChannel, int deviceId, const QString& serial,
                            QString* otherText = nullptr);
    /// Address of a concentrator ("д", "стр", "корп"); a test address
    /// ("Тестовая") keeps only the part after the first ". ". Empty when the
    /// concentrator has none.
    QString concAddress(int concId);
    /// The channel with its meter type, house and concentrator; std::nullopt
    /// when there is no such channel.
    std::optional<ChannelRecord> channelRecord(int channelId);
    /// The value of the line "QF<system>=..." in DEV_INFO of the
    /// concentrator's input 1; empty when missing.
    QString channelInfoValue(int concId, int systemNumber);
    /// Replaces or adds the line "QF<system>=text" and writes the
    /// information back, committed (Tr2). A concentrator without input 1
    /// throws fb::Error; an input without information gets a new row.
    void setChannelInfoValue(int concId, int systemNumber, const QString& text);

    const QList<SpecialSystem>& specialSystems() const { return m_specialSystems; }
    /// Name of a special system code; "ОТО" when unknown.
    QString specialSystemName(int code) const;
    /// Code of a special system name; 3 when unknown.
    int specialSystemCode(const QString& name) const;
    /// All special system names separated by line breaks.
    QString specialSystemNames() const;

    /// User and password of the open connection (empty when not connected).
    Credentials credentials() const;

    // --- exclusive-access checks of the maintenance commands ---------------
    // Each answers true when the operation must not run, and shows its
    // message (error box) when `showMessage` is set.

    /// The dispatch program is running (a process with its executable).
    bool dispatchProgramRunning(bool showMessage = true);
    /// The program was started inside the dispatch program.
    bool embeddedStart(bool showMessage = true);
    /// More than one attachment to the database, or the number could not be
    /// read (an unverified database must not be taken off-line).
    bool otherAttachments(bool showMessage = true);
    /// Executable name of the dispatch program (compared without case, with
    /// or without ".exe").
    static QString dispatchProgramExecutable();

    // --- start-up clean-ups ------------------------------------------------------

    /// Deletes EVENTS rows older than `today` minus 200 days or without
    /// TIME1. A failure is rolled back silently; answers false then.
    bool deleteOldEvents(const QDate& today = QDate::currentDate());
    /// Removes the surplus copies of duplicated (DEVICE_ID, PARAM_ID) rows
    /// of DEV_PARAM, keeping one row of each; committed. Answers the number
    /// of rows removed. Throws fb::Error.
    int removeDevParamDuplicates();

    // --- debug journal ----------------------------------------------------

    /// A line in the debug trace (only with "/debug"). Never pass a password.
    static void journal(const QString& text);

    // --- texts of the connection procedure (exact) ----------------------------------

    static QString connectFailedText(const QString& databaseName, const QString& error);
    static QString updateAvailableText(int version);
    static QString currentValuesFileText();
    static QString dataFormatText();
    static QString serverFunctionsMissingText(const QStringList& missing);
    /// Why a database is refused: it lacks the installation's table `table`.
    static QString foreignDatabaseText(const QString& table);
    /// Why a database is refused: it is damaged; `serverText` is the
    /// engine's report (its first line goes into the sentence).
    static QString damagedDatabaseText(const QString& serverText);
    /// The one message of the reads that failed at connect, one line each.
    static QString failedReadsText(const QStringList& failures);

    /// The base tables every database of the installation has, whatever its
    /// version (the polling service creates them).
    static QStringList installationTables();
    /// True when the error is a sign of a damaged database file rather than
    /// of a missing object or a refused request.
    static bool isDamage(const fb::Error& error);
    /// The region label after a failed connection.
    static QString notConnectedLabel();
    /// The region label read at the last connect (empty when it could not be
    /// read or nothing is connected).
    const QString& connectedRegionLabel() const { return m_regionLabel; }
    /// The region label of Step 1 for the open database: the setting
    /// "Region" on a server, the name of region 2 in a local file (empty for
    /// the test district of a demonstration database).
    QString regionLabel();

private:
    /// Thrown inside the connection procedure to refuse the database.
    struct Refusal {
        QString reason;
        QString detail;
    };
    int refuse(const QString& reason, const QString& detail = {});
    void checkInstallation();
    /// Runs one read of the connection procedure: a sign of damage refuses
    /// the database; any other failure is noted under `what` for the one
    /// message at the end (missing objects only while the version is below
    /// the current one, whose update creates them) and answers false.
    bool connectRead(const QString& what, const std::function<void()>& read);
    void runChecksAfterConnect(const TdmSettings& settings);
    int readVersion();
    bool columnExists(const QString& table, const QString& column);
    bool tableReadable(const QString& table);
    bool procedureContainsInsert(const QString& procedure);
    std::optional<int> columnByteLength(const QString& table, const QString& column);
    QStringList missingServerFunctions();
    void showMessage(const QString& text);
    void showError(const QString& text);

    ui::Operator* m_person = nullptr;
    TdmStartup m_startup;
    QString m_regionLabel;
    std::function<TdmSettings()> m_settingsSource;

    std::optional<fb::Attachment> m_db;
    std::optional<fb::Transaction> m_ibtrReadOnly;
    std::optional<fb::Transaction> m_tr2;
    std::optional<fb::Transaction> m_tr3;
    std::optional<fb::Transaction> m_ibtrBatch;

    QString m_databaseName;
    int m_dbVersion = 0;
    bool m_serverDatabase = false;
    /// The setting "Region" of the current connection.
    QString m_serverRegion;
    bool m_replicaTable = false;
    bool m_currentValuesAllowed = false;
    bool m_iLine = false;
    bool m_dataFormatOk = true;
    bool m_serverFunctions = true;
    int m_currentRegion = 2;
    double m_pulseWeight = 1.0;

    QList<DeviceCacheEntry> m_devices;
    QList<TemperatureSchedule> m_schedules;
    QList<SpecialSystem> m_specialSystems;
    /// Reads that failed during the running connect.
    QStringList m_failedReads;
};

template <class F>
decltype(auto) Tdm::writeUnit(fb::Transaction& transaction, F&& work)
{
    transaction.ensureStarted();
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            transaction.commit();
        } else {
            auto result = work();
            transaction.commit();
            return result;
        }
    } catch (...) {
        transaction.rollbackQuietly();
        throw;
    }
}

} // namespace app
