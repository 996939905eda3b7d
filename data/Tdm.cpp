/*
 * Holds the program's database connection. It attaches, opens one read-only and three writing
 * transactions, checks that the file has this installation's tables, reads the version, loads
 * small caches and runs start-up probes. Connect() starts from Disconnect(). Failures go through
 * refuse(), which detaches, tells the operator (or the journal when none is set) and answers -1; 0
 * means connected. Reads share ibtrReadOnly through readStatement and query, and writes use a
 * writing transaction through writeStatement or writeUnit. Several probes run under connectRead,
 * which journals and collects ordinary read failures but rethrows damage.
 */
#include "data/Tdm.h"

#include "fb/Error.h"
#include "platform/Cp1251.h"
#include "platform/ProcessRunner.h"
#include "platform/Trace.h"
#include "settings/ConfigReader.h"
#include "ui/Operator.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <ibase.h>

namespace app {

namespace {

// Lines of operator messages are joined with CRLF.
const QString kBreak = QStringLiteral("\r\n");

/// Where the current-values table keeps its file; the server writes it, so
/// it lies in the folder the server's ExternalFileAccess allows.
constexpr settings::TextKey kCurrentValuesFile{settings::kParams, "CurrentValuesFile",
                                               "/var/lib/orvelbase/db/rashod_m"};

/// The stored functions that stand in for the server's extension library.
const QStringList kServerFunctions{QStringLiteral("F_ADDMONTH"), QStringLiteral("F_ADDHOUR")};

/// A component of the connection, which exists only while connected.
template <class T>
T& required(std::optional<T>& component)
{
    // The optional is empty before Connect and after Disconnect; each accessor then throws the
    // same fb::Error instead of dereferencing.
    if (!component)
        throw fb::Error(QStringLiteral("Нет подключения к БД"));
    return *component;
}

} // namespace

Tdm::Tdm() = default;

Tdm::~Tdm()
{
    // Work in the read-only transaction is committed on exit, not rolled back; a commit failure is
    // ignored because Disconnect follows.
    if (m_ibtrReadOnly && m_ibtrReadOnly->isActive()) {
        try {
            m_ibtrReadOnly->commit();
        } catch (const fb::Error&) {
            // the connection is going away anyway; closing rolls back
        }
    }
    Disconnect();
}

void Tdm::setSettingsSource(std::function<TdmSettings()> source)
{
    m_settingsSource = std::move(source);
}

QString Tdm::defaultCurrentValuesFile()
{
    return QString::fromUtf8(kCurrentValuesFile.def);
}

// The connection comes from TConfigReader::resolveConnection; the region and the current-values
// file come from the same config.
TdmSettings Tdm::settingsFromIni()
{
    settings::TConfigReader config;
    const settings::ResolvedConnection connection = config.resolveConnection();
    TdmSettings s;
    s.databaseName = connection.databaseName;
    s.user = connection.user;
    s.password = connection.password;
    s.region = config.get(settings::keys::Region);
    s.currentValuesFile = config.get(kCurrentValuesFile);
    return s;
}

// --- texts ---------------------------------------------------------------

QString Tdm::connectFailedText(const QString& databaseName, const QString& error)
{
    return QStringLiteral("Невозможно установить соединение с БД:") + kBreak + QStringLiteral("   >> ")
           + databaseName + kBreak + error;
}

QString Tdm::updateAvailableText(int version)
{
    // Puts the version this program updates to next to the version found.
    return QStringLiteral("Внимание! Доступно обновление БД: ") + QString::number(kCurrentDbVersion)
           + QStringLiteral(". Текущая версия: ") + QString::number(version);
}

QString Tdm::currentValuesFileText()
{
    return QStringLiteral("Размер файла мгновенных значений более 500 Мб.") + kBreak
           + QStringLiteral("Создайте новый файл:") + kBreak
           + QStringLiteral("Меню Настройка \\ Мгновенные значения");
}

QString Tdm::dataFormatText()
{
    return QStringList{QStringLiteral("Внимание!"),
                       QStringLiteral("Обнаружена критическая ошибка формата данных БД"),
                       QStringLiteral("Необходимо выполнить локальное переобновление БД"),
                       QStringLiteral("1. Сбросить версию БД"),
                       QStringLiteral("2. Выполнить обновление БД"),
                       QStringLiteral("[3. rclient.exe /update]")}
        .join(kBreak);
}

QString Tdm::serverFunctionsMissingText(const QStringList& missing)
{
    return QStringLiteral("В БД отсутствуют функции: ") + missing.join(QStringLiteral(", ")) + kBreak
           + QStringLiteral("Они будут созданы при обновлении БД.") + kBreak
           + QStringLiteral("Меню: Настройка \\ Работа с БД \\ Обновление");
}

QString Tdm::foreignDatabaseText(const QString& table)
{
    return QStringLiteral("Файл не является базой данных этой установки (нет таблицы ") + table
           + QStringLiteral(").");
}

QString Tdm::damagedDatabaseText(const QString& serverText)
{
    // Only the first line of the server text is quoted, trimmed. Example: "bad file\nmore" gives
    // "(bad file)".
    const QString first = serverText.section(u'\n', 0, 0).trimmed();
    return QStringLiteral("Файл базы данных поврежден (") + first + QStringLiteral(").") + kBreak
           + QStringLiteral("Подключение не выполнено; восстановите БД из резервной копии.");
}

QString Tdm::failedReadsText(const QStringList& failures)
{
    return QStringLiteral("При подключении к БД не удалось прочитать:") + kBreak + failures.join(kBreak);
}

QStringList Tdm::installationTables()
{
    // checkInstallation refuses a file lacking any one of these tables.
    return {QStringLiteral("REGION"),  QStringLiteral("STREET"),     QStringLiteral("HOUSE"),
            QStringLiteral("CONCENTRATOR"), QStringLiteral("CONC"),   QStringLiteral("CHANNEL"),
            QStringLiteral("DEVICE"),  QStringLiteral("SERVICE"),    QStringLiteral("PARAMETR"),
            QStringLiteral("LASTRHV"), QStringLiteral("RASHOD2004"), QStringLiteral("COUNTER_ETALON"),
            QStringLiteral("PROBLEM")};
}

bool Tdm::isDamage(const fb::Error& error)
{
    // What the engine says when a page, the file or the stored metadata
    // cannot be read as written; never a missing object or a refused login.
    static const long kDamage[] = {isc_bad_db_format, isc_bug_check,     isc_db_corrupt,
                                   isc_io_read_err,   isc_badblk,        isc_page_type_err,
                                   isc_bad_checksum,  isc_metadata_corrupt};
    for (long code : kDamage)
        if (error.hasCode(code))
            return true;
    // An input or output error of a file that opened: the file is shorter
    // than its pages or cannot be read back. A file that cannot be opened or
    // created at all is a wrong path or a right that is missing.
    return error.hasCode(isc_io_error) && !error.hasCode(isc_io_open_err) && !error.hasCode(isc_io_create_err)
           && !error.hasCode(isc_io_access_err);
}

QString Tdm::regionLabel()
{
    // On a server database the label is the configured region, not a row of REGION.
    if (m_serverDatabase)
        return m_serverRegion;
    QString label;
    // Only the row with ID_REGION 2 is read, the same region runChecksAfterConnect sets as
    // current.
    fb::Statement region = readStatement(QStringLiteral("select NAME from REGION where ID_REGION = 2"));
    region.execute();
    if (region.fetch())
        label = region.getString(0).value_or(QString());
    region.close();
    // The test district of a demonstration database carries no label.
    if (label.contains(QStringLiteral("Тесто")))
        label.clear();
    return label;
}

QString Tdm::notConnectedLabel()
{
    return QStringLiteral("ВЫПОЛНИТЕ ПОДКЛЮЧЕНИЕ К БД !!!!");
}

void Tdm::journal(const QString& text)
{
    platform::trace(text);
}

void Tdm::showMessage(const QString& text)
{
    // Without an operator object the text goes only to the trace journal.
    if (m_person)
        m_person->message(text);
    else
        journal(text);
}

void Tdm::showError(const QString& text)
{
    if (m_person)
        m_person->error(text);
    else
        journal(text);
}

// --- connection ------------------------------------------------------------

bool Tdm::isConnected() const
{
    // An attachment object that is no longer attached counts as not connected.
    return m_db && m_db->isAttached();
}

fb::Attachment& Tdm::DB()
{
    return required(m_db);
}

fb::Transaction& Tdm::ibtrReadOnly()
{
    return required(m_ibtrReadOnly);
}

fb::Transaction& Tdm::Tr2()
{
    return required(m_tr2);
}

fb::Transaction& Tdm::tr3()
{
    return required(m_tr3);
}

fb::Transaction& Tdm::ibtrBatch()
{
    return required(m_ibtrBatch);
}

int Tdm::Connect()
{
    // A previous connection is closed first, so m_failedReads holds only this attempt's failures.
    Disconnect();
    m_failedReads.clear();

    TdmSettings s;
    try {
        // A source set with setSettingsSource replaces the ini file; an exception from either
        // becomes a refusal with its text.
        s = m_settingsSource ? m_settingsSource() : settingsFromIni();
    } catch (const std::exception& e) {
        m_databaseName.clear();
        return refuse(QString::fromUtf8(e.what()));
    }
    // An empty user name falls back to SYSDBA.
    if (s.user.isEmpty())
        s.user = QStringLiteral("SYSDBA");
    m_databaseName = s.databaseName;
    // Kept for regionLabel(), which answers it on a server database.
    m_serverRegion = s.region;

    fb::ConnectionParams params;
    params.user = s.user;
    params.password = s.password;
    try {
        // The wait notice is hidden after the caches load on success, and by refuse() on each
        // failure path.
        if (m_person)
            m_person->waitShow(QStringLiteral("Выполняется запрос к БД"));
        // These checks throw inside the try, so they are refused the same way as an attach error.
        if (s.databaseName.trimmed().isEmpty())
            throw fb::Error(QStringLiteral("Не задан путь к файлу БД"));
        // The client library ends a name at its first NUL: another file
        // than the one named would be opened.
        if (s.databaseName.contains(QChar(0)))
            throw fb::Error(QStringLiteral("Путь к файлу БД содержит недопустимый символ (NUL)"));
        // A damage error is shown as the damaged-file text with the server message as detail; any
        // other attach error is shown as the server gave it.
        m_db.emplace(fb::Attachment::attach(s.databaseName, params));
    } catch (const fb::Error& e) {
        m_db.reset();
        if (isDamage(e))
            return refuse(damagedDatabaseText(e.message()), e.message());
        return refuse(e.message());
    } catch (const std::exception& e) {
        m_db.reset();
        return refuse(QString::fromUtf8(e.what()));
    }

    try {
        // The transactions are created only after the attach succeeded, each on *m_db; the
        // read-only one alone gets true as its third argument.
        m_ibtrReadOnly.emplace(*m_db, fb::TransactionOptions::readOnlyCommitted(), true);
        m_tr2.emplace(*m_db, fb::TransactionOptions::write(), false);
        m_tr3.emplace(*m_db, fb::TransactionOptions::write(), false);
        m_ibtrBatch.emplace(*m_db, fb::TransactionOptions::write(), false);

        // Order matters. The installation check comes first, so a foreign file is refused before
        // anything else is read. The version is read before the cache loads because connectRead
        // uses m_dbVersion to decide which missing objects to report.
        checkInstallation();
        m_dbVersion = readVersion();

        // Each load may fail alone without stopping the connect; its failure is collected and
        // shown once at the end.
        connectRead(QStringLiteral("DEVICE (веса импульсов; значения показаны без пересчета)"),
                    [this] { loadDeviceCache(); });
        connectRead(QStringLiteral("TEMPER_GRAPH"), [this] { loadTemperatureSchedules(); });
        connectRead(QStringLiteral("SERVICE"), [this] { loadSpecialSystems(); });

        if (m_person)
            m_person->waitHide();

        // The checks run after the wait notice is hidden, since they may show messages of their
        // own.
        runChecksAfterConnect(s);
    } catch (const Refusal& r) {
        // Refusal comes from checkInstallation, for a file lacking an installation table.
        return refuse(r.reason, r.detail);
    } catch (const fb::Error& e) {
        if (isDamage(e))
            return refuse(damagedDatabaseText(e.message()), e.message());
        return refuse(e.message());
    } catch (const std::exception& e) {
        return refuse(QString::fromUtf8(e.what()));
    } catch (...) {
        return refuse(QStringLiteral("Неизвестная ошибка"));
    }
    // Reached only on success, so the message lists reads that failed while the connection still
    // stands.
    if (!m_failedReads.isEmpty())
        showMessage(failedReadsText(m_failedReads));
    return 0;
}

int Tdm::refuse(const QString& reason, const QString& detail)
{
    // Detached at once: nothing of this connect touches the file again.
    Disconnect();
    // The collected failures and the region label belong to the failed attempt and are dropped.
    m_failedReads.clear();
    // m_databaseName holds the name of this attempt; it is empty when the settings could not be
    // read.
    const QString text = connectFailedText(m_databaseName, reason);
    m_regionLabel.clear();
    if (m_person) {
        // The operator's own calls may fail too; the answer stays -1.
        try {
            m_person->waitHide();
            // The detail is left out when it only repeats the reason.
            m_person->error(text, detail == reason ? QString() : detail);
        } catch (...) {
            journal(text);
        }
    } else {
        journal(text);
    }
    return -1;
}

void Tdm::checkInstallation()
{
    // One read of the catalogue; a catalogue that cannot be read is damage.
    fb::Statement st = readStatement(QStringLiteral(
        "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0 and RDB$VIEW_BLR is null"));
    // Only user tables are listed (system flag 0, no view BLR), trimmed in SQL and upper-cased for
    // the comparison with installationTables().
    st.execute();
    QStringList present;
    while (st.fetch())
        present << st.getString(0).value_or(QString()).toUpper();
    st.close();
    // The first missing table refuses the connect through Refusal, naming that table.
    for (const QString& table : installationTables()) {
        if (!present.contains(table))
            throw Refusal{foreignDatabaseText(table), {}};
    }
}

bool Tdm::connectRead(const QString& what, const std::function<void()>& read)
{
    // Answers true when `read` finished. Damage errors propagate so Connect refuses the file,
    // other fb::Errors are journaled and answered false, and exceptions of other types propagate
    // unchanged.
    try {
        read();
        return true;
    } catch (const fb::Error& e) {
        if (isDamage(e))
            throw;
        journal(what + QStringLiteral(": ") + e.message());
        // An older database lacks what its update creates; the update offer
        // says so already.
        const bool missingObject = e.hasCode(isc_dsql_relation_err) || e.hasCode(isc_dsql_field_err)
                                   || e.hasCode(isc_dsql_procedure_err);
        // A missing table, column or procedure stays out of the message only while an update is on
        // offer; other failures are always listed.
        if (!(missingObject && updateAvailable(m_dbVersion)))
            m_failedReads << what + QStringLiteral(": ") + e.message().simplified();
        return false;
    }
}

void Tdm::runChecksAfterConnect(const TdmSettings& s)
{
    // Started with command-line parameters, the update offer and the file-size notice are skipped.
    const bool quiet = m_startup.commandLineParameters;

    // Version and the update offer.
    if (updateAvailable(m_dbVersion) && !quiet) {
        const QString text = updateAvailableText(m_dbVersion);
        if (m_person)
            m_person->setStatusText(text);
        // The offer goes both to the status bar and into a message; otherwise the status bar shows
        // the database name.
        showMessage(text + kBreak + QStringLiteral("Следует выполнить обнобвление БД") + kBreak
                    + QStringLiteral("Меню: Настройка \\ Работа с БД \\ Обновление"));
    } else if (m_person) {
        m_person->setStatusText(QStringLiteral("БД: ") + m_databaseName);
    }

    // Database flavours.
    m_serverDatabase = columnExists(QStringLiteral("REGION"), QStringLiteral("IP"));
    // These probes answer false when their catalogue read fails, so an unreadable catalogue looks
    // like an older flavour. m_serverDatabase, set just above from REGION.IP, makes regionLabel
    // answer the configured region.
    m_iLine = columnExists(QStringLiteral("LASTRHV"), QStringLiteral("ATIME"));
    m_replicaTable = tableReadable(QStringLiteral("rep$rashod2004"));
    m_currentRegion = 2;

    // Current values.
    m_currentValuesAllowed = procedureContainsInsert(QStringLiteral("UCV_M"));
    // The file-size notice needs the UCV_M procedure to contain an insert and a file path to be
    // configured.
    if (m_currentValuesAllowed && !quiet && !s.currentValuesFile.isEmpty()) {
        const QFileInfo file(s.currentValuesFile);
        // The size in MiB is taken by shifting 20 bits, and the notice appears above 500: 501 MiB
        // shows it, exactly 500 MiB does not.
        if (file.exists() && (file.size() >> 20) > 500)
            showMessage(currentValuesFileText());
    }

    m_regionLabel.clear();
    // Runs after m_serverDatabase is known, which regionLabel depends on.
    connectRead(QStringLiteral("REGION"), [&] { m_regionLabel = regionLabel(); });

    // Data format: archive values are NUMERIC(18,5), stored in 8 bytes.
    const std::optional<int> length = columnByteLength(QStringLiteral("RASHOD2004"),
                                                       QStringLiteral("RASHOD_VALUE"));
    // An unreadable length (nullopt) also counts as a wrong format.
    m_dataFormatOk = length == 8;
    if (!m_dataFormatOk)
        showMessage(dataFormatText());

    // Stored functions that replace the server's extension library.
    const QStringList missing = missingServerFunctions();
    // An unreadable catalogue lists every function as missing, so the notice appears then too.
    m_serverFunctions = missing.isEmpty();
    if (!m_serverFunctions)
        showMessage(serverFunctionsMissingText(missing));
}

void Tdm::Disconnect()
{
    // A second call finds no attachment and does nothing; the destructor relies on this after a
    // failed connect.
    if (!m_db)
        return;
    // The transactions roll back as they go; then the attachment closes.
    m_ibtrBatch.reset();
    m_tr3.reset();
    m_tr2.reset();
    m_ibtrReadOnly.reset();
    m_db->forceDetach();
    m_db.reset();
}

// --- probes ------------------------------------------------------------------

int Tdm::readVersion()
{
    // A database without the generator has never been updated by the
    // workstation: version 0, and the update brings it on. A generator that
    // is there but cannot be read says nothing about the version, and an
    // update from 0 offered on it would run every script again.
    bool present = false;
    const bool catalogueRead = connectRead(QStringLiteral("RDB$GENERATORS (версия БД)"), [&] {
        fb::Statement st = readStatement(QStringLiteral(
            "select count(*) from RDB$GENERATORS where RDB$GENERATOR_NAME = 'DBVERSION'"));
        st.execute();
        present = st.fetch() && st.getInt32(0).value_or(0) > 0;
        st.close();
    });
    // Three outcomes: kUnknownDbVersion when the catalogue or the generator cannot be read, 0
    // without the generator, else the generator's value.
    if (!catalogueRead)
        return kUnknownDbVersion;
    if (!present)
        return 0;
    int version = kUnknownDbVersion;
    connectRead(QStringLiteral("DBVersion (версия БД; обновление не предлагается)"),
                [&] { version = int(m_db->generatorValue(QStringLiteral("DBVersion"))); });
    return version;
}

bool Tdm::columnExists(const QString& table, const QString& column)
{
    // A failed catalogue read answers false, like an absent column; names are upper-cased as the
    // catalogue stores unquoted names.
    bool found = false;
    connectRead(QStringLiteral("RDB$RELATION_FIELDS"), [&] {
        fb::Statement st = readStatement(QStringLiteral(
            "select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :t and RDB$FIELD_NAME = :c"));
        st.setString(QStringLiteral("t"), table.toUpper());
        st.setString(QStringLiteral("c"), column.toUpper());
        st.execute();
        found = st.fetch() && st.getInt32(0).value_or(0) > 0;
        st.close();
    });
    return found;
}

bool Tdm::tableReadable(const QString& table)
{
    // The name is spliced into the SQL text, so anything but a plain identifier answers false
    // without a query.
    if (!fb::isPlainIdentifier(table))
        return false;
    try {
        fb::Statement st = readStatement(QStringLiteral("select first 1 * from %1").arg(table));
        st.execute();
        // Executing is enough and no row is fetched, so an empty table counts as readable.
        st.close();
        return true;
    } catch (const fb::Error& e) {
        // A table that is not there is the usual answer.
        if (isDamage(e))
            throw;
        return false;
    }
}

bool Tdm::procedureContainsInsert(const QString& procedure)
{
    QString source;
    connectRead(QStringLiteral("RDB$PROCEDURES"), [&] {
        fb::Statement st = readStatement(QStringLiteral(
            "select RDB$PROCEDURE_SOURCE from RDB$PROCEDURES where RDB$PROCEDURE_NAME = :p"));
        st.setString(QStringLiteral("p"), procedure.toUpper());
        st.execute();
        if (st.fetch())
            source = st.getString(0).value_or(QString());
        st.close();
    });
    // Matches "insert" as a whole word in any case, so "INSERTED" does not count. A missing or
    // unreadable procedure leaves the source empty and answers false.
    static const QRegularExpression insertWord(QStringLiteral("\\binsert\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    return source.contains(insertWord);
}

std::optional<int> Tdm::columnByteLength(const QString& table, const QString& column)
{
    // Stays nullopt when the column is not found or the read fails; a null length from the server
    // also gives nullopt.
    std::optional<int> length;
    connectRead(QStringLiteral("RDB$FIELDS"), [&] {
        fb::Statement st = readStatement(QStringLiteral(
            "select f.RDB$FIELD_LENGTH from RDB$RELATIONS r "
            "join RDB$RELATION_FIELDS rf on rf.RDB$RELATION_NAME = r.RDB$RELATION_NAME "
            "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
            "left join RDB$TYPES t on t.RDB$FIELD_NAME = 'RDB$FIELD_TYPE' and t.RDB$TYPE = f.RDB$FIELD_TYPE "
            "where r.RDB$RELATION_NAME = :t and rf.RDB$FIELD_NAME = :c"));
        st.setString(QStringLiteral("t"), table.toUpper());
        st.setString(QStringLiteral("c"), column.toUpper());
        st.execute();
        if (st.fetch())
            length = st.getInt32(0);
        st.close();
    });
    return length;
}

QStringList Tdm::missingServerFunctions()
{
    QStringList missing;
    const bool read = connectRead(QStringLiteral("RDB$FUNCTIONS"), [&] {
        fb::Statement st = readStatement(QStringLiteral(
            "select count(*) from RDB$FUNCTIONS where RDB$FUNCTION_NAME = :f and RDB$PACKAGE_NAME is null"));
        // One prepared statement runs once per function name, its cursor closed each time.
        for (const QString& function : kServerFunctions) {
            st.setString(QStringLiteral("f"), function);
            st.execute();
            if (!st.fetch() || st.getInt32(0).value_or(0) == 0)
                missing << function;
            st.close();
        }
    });
    // When the catalogue cannot be read, every function counts as missing.
    return read ? missing : kServerFunctions;
}

// --- statements ------------------------------------------------------------

fb::Statement Tdm::query(const QString& name)
{
    const QString text = namedQueryText(name);
    // An unknown name throws instead of preparing an empty statement.
    if (text.isEmpty())
        throw fb::Error(QStringLiteral("Неизвестный запрос: ") + name);
    // Every named query reads, QrJFReport included: a read-write transaction
    // left open by a report would hold back garbage collection server-wide.
    ibtrReadOnly().ensureStarted();
    return fb::Statement(ibtrReadOnly(), text);
}

fb::Statement Tdm::readStatement(const QString& sql)
{
    fb::Transaction& tr = ibtrReadOnly();
    // Each factory starts its transaction if needed before preparing, so the first statement after
    // a commit still has an active transaction.
    tr.ensureStarted();
    return fb::Statement(tr, sql);
}

fb::Statement Tdm::writeStatement(const QString& sql)
{
    return writeStatement(Tr2(), sql);
}

fb::Statement Tdm::writeStatement(fb::Transaction& transaction, const QString& sql)
{
    transaction.ensureStarted();
    return fb::Statement(transaction, sql);
}

// --- state loaded at connect ---------------------------------------------------

void Tdm::loadDeviceCache()
{
    // The cache is emptied first and filled only after all rows were read. A failed read leaves it
    // empty, and deviceCoefficient then answers 1.0 for every device.
    m_devices.clear();
    QList<DeviceCacheEntry> devices;
    {
        // Only ids below 1000 are read, the pulse meter types up to
        // DisplayRules::kLastPulseMeterType.
        fb::Statement st = readStatement(QStringLiteral(
            "select ID_DEVICE, NAME, FACTOR from DEVICE where ID_DEVICE < 1000 order by ID_DEVICE"));
        st.execute();
        while (st.fetch()) {
            DeviceCacheEntry d;
            d.id = st.getInt32(0).value_or(0);
            d.name = st.getString(1).value_or(QString());
            const double factor = st.getDouble(2).value_or(1.0);
            // A factor above 1 was entered as pulses per unit.
            d.coefficient = factor > 1.0 ? 1.0 / factor : factor;
            // Example: FACTOR 100 gives 0.01, 0.5 stays 0.5, and a null factor gives 1.0.
            devices.append(d);
        }
    }
    m_devices = devices;
}

double Tdm::deviceCoefficient(int deviceId) const
{
    for (const DeviceCacheEntry& d : m_devices) {
        if (d.id == deviceId)
            return d.coefficient;
    }
    return 1.0;
}

void Tdm::loadTemperatureSchedules()
{
    m_schedules.clear();
    try {
        fb::Statement names = readStatement(
            QStringLiteral("select ID, NAME from TEMPER_GRAPH_NAME order by ID"));
        names.execute();
        // Schedules are listed first without points; the points are then attached by NAME_ID,
        // highest TNARV first. A point whose NAME_ID has no schedule is dropped.
        while (names.fetch())
            m_schedules.append({names.getInt32(0).value_or(0), names.getString(1).value_or(QString()), {}});
        fb::Statement points = readStatement(QStringLiteral(
            "select NAME_ID, TNARV, TVALUE from TEMPER_GRAPH order by NAME_ID, TNARV desc"));
        points.execute();
        while (points.fetch()) {
            const int id = points.getInt32(0).value_or(0);
            for (TemperatureSchedule& schedule : m_schedules) {
                if (schedule.id == id)
                    schedule.points.append({points.getInt32(1).value_or(0), points.getInt32(2).value_or(0)});
            }
        }
    } catch (const fb::Error&) {
        // A partial list is not kept; the error then goes on to connectRead.
        m_schedules.clear();
        throw;
    }
}

void Tdm::loadSpecialSystems()
{
    m_specialSystems.clear();
    try {
        // At most 100 services with codes from 200 up, their names cut to 20 characters; a failed
        // read leaves the list empty.
        fb::Statement st = readStatement(QStringLiteral(
            "select first 100 ID_SERV, NAME from SERVICE where ID_SERV >= 200 order by ID_SERV"));
        st.execute();
        while (st.fetch())
            m_specialSystems.append({st.getInt32(0).value_or(0), st.getString(1).value_or(QString()).left(20)});
    } catch (const fb::Error&) {
        m_specialSystems.clear();
        throw;
    }
}

QString Tdm::specialSystemName(int code) const
{
    for (const SpecialSystem& s : m_specialSystems) {
        if (s.code == code)
            return s.name;
    }
    // An unknown code falls back to "ОТО", and specialSystemCode falls back to 3, the value of
    // DisplayRules::kHeating.
    return QStringLiteral("ОТО");
}

int Tdm::specialSystemCode(const QString& name) const
{
    for (const SpecialSystem& s : m_specialSystems) {
        if (s.name == name)
            return s.code;
    }
    return 3;
}

QString Tdm::specialSystemNames() const
{
    QStringList names;
    for (const SpecialSystem& s : m_specialSystems)
        names << s.name;
    return names.join(kBreak);
}

Credentials Tdm::credentials() const
{
    if (!isConnected())
        return {};
    // Not connected gives empty credentials; otherwise the ones the attachment was opened with,
    // SYSDBA fallback included.
    return {m_db->params().user, m_db->params().password};
}

// --- exclusive-access checks ---------------------------------------------------

QString Tdm::dispatchProgramExecutable()
{
    return QStringLiteral("vigiro");
}

bool Tdm::dispatchProgramRunning(bool show)
{
    // Looks the process up by executable name; `show` only decides whether the operator is told.
    if (!platform::isProcessRunning(dispatchProgramExecutable()))
        return false;
    if (show)
        showError(QStringLiteral("Перед выполнением операции необходимо закрыть Vigiro."));
    return true;
}

bool Tdm::embeddedStart(bool show)
{
    // True means refuse: the program was started inside the dispatch program.
    if (!m_startup.insideDispatchProgram)
        return false;
    if (show)
        showError(QStringLiteral("Для выполнения операции программа должна быть\r\n"
                                 "запущена как отдельное приложение."));
    return true;
}

bool Tdm::otherAttachments(bool show)
{
    const std::optional<int> count = isConnected() ? m_db->attachmentCount() : std::nullopt;
    if (!count) {
        // Without the count nobody can say the database is free: refuse.
        if (show)
            showError(QStringLiteral("Не удалось определить число подключений к БД.\r\n"
                                     "Операция не выполнена."));
        return true;
    }
    // The one attachment is this program's own, so a count of 1 or fewer means no other user.
    if (*count <= 1)
        return false;
    if (show)
        showError(QStringLiteral(
            "Более 1-го подключения к БД.\r\nНеобходимо закрыть приложения подключенные к БД:\r\n"
            "SCADA, LorixLogger\r\nВыполнить запуск конфигуратора ОРС: \"Настройки OPC-сервера\"\r\n"
            "свернуть его и повторить операцию"));
    return true;
}

// --- start-up clean-ups --------------------------------------------------------

bool Tdm::deleteOldEvents(const QDate& today)
{
    try {
        writeUnit([&] {
            fb::Statement st(Tr2(), QStringLiteral(
                "delete from EVENTS where TIME1 < :d or TIME1 is null"));
            // Rows older than 00:00 of today minus 200 days are deleted, and rows with no time go
            // too.
            st.setTimestamp(QStringLiteral("d"), QDateTime(today.addDays(-200), QTime(0, 0)));
            st.execute();
        });
        return true;
    } catch (const fb::Error& e) {
        // The failure is journaled and answered false instead of thrown, so start-up goes on.
        journal(QStringLiteral("EVENTS: ") + e.message());
        return false;
    }
}

int Tdm::removeDevParamDuplicates()
{
    // The deleted-row count is passed out through writeUnit's result.
    return writeUnit([&] {
        // Keep the first stored copy of each (type, parameter); the limits of
        // the copies are the same rows written twice by the driver scan.
        fb::Statement st(Tr2(), QStringLiteral(
            "delete from DEV_PARAM p where exists (select 1 from DEV_PARAM q "
            "where q.DEVICE_ID is not distinct from p.DEVICE_ID "
            "and q.PARAM_ID is not distinct from p.PARAM_ID "
            "and q.RDB$DB_KEY < p.RDB$DB_KEY)"));
        // Of each group of copies the row with the lowest RDB$DB_KEY survives; IS NOT DISTINCT
        // FROM makes two null ids count as equal.
        st.execute();
        return int(st.affectedRows());
    });
}

} // namespace app
