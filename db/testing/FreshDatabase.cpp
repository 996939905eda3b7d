/*
 * Test support that gives each test its own copy of a database built from the carried scripts. The
 * template is built once and cached on disk under a name derived from a hash of the scripts. Seed
 * inserts rows into the core tables, either in a transaction it owns and commits itself or in a
 * caller's transaction, and returns itself so calls chain. FreshDatabaseTest runs SQL, reads rows
 * and scalars, and calls the UCV2 procedure through its transaction tr.
 */
#include "db/testing/FreshDatabase.h"

#include "db/Schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <stdexcept>

namespace db::testing {

namespace {

QDir cacheFolder()
{
    // mkpath creates the cache folder on first use and is harmless when it already exists.
    const QString folder = QStringLiteral(ORVEL_TEST_DB_CACHE);
    QDir().mkpath(folder);
    return QDir(folder);
}

/// Binds a text, or null when it is empty (the column the test left out).
void setTextOrNull(fb::Statement& st, const QString& name, const QString& value)
{
    if (value.isEmpty())
        st.setNull(name);
    else
        st.setString(name, value);
}

} // namespace

FreshCopy::FreshCopy()
{
    // Each fixture gets its own file inside m_dir, so tests never share a database file.
    m_path = m_dir.filePath(QStringLiteral("fresh.fdb"));
    copyTemplateTo(m_path);
    // Held in an optional, so the destructor detaches only when the attach succeeded.
    m_attachment.emplace(fb::Attachment::attach(m_path, fb::ConnectionParams{}));
}

FreshCopy::~FreshCopy()
{
    if (m_attachment)
        m_attachment->forceDetach();
}

void FreshCopy::copyTemplateTo(const QString& path)
{
    if (!QFile::copy(templatePath(), path))
        throw std::runtime_error("cannot copy the template database");
    // The copy gets owner read and write permissions only.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

QString FreshCopy::templatePath()
{
    // The hash covers every script's name and text in build order, so editing, renaming or adding
    // a script produces a new template name; the first 16 hex digits name the file.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString& name : db::buildOrder())
        hash.addData((name + db::scriptText(name)).toUtf8());
    const QDir cache = cacheFolder();
    const QString path = cache.filePath(
        QStringLiteral("orvel-db-template-%1.fdb").arg(QString::fromLatin1(hash.result().toHex().left(16))));
    if (QFile::exists(path))
        return path;
    // Templates of older scripts go; a test running beside this one may
    // just have stored the current one, which stays.
    for (const QString& stale : cache.entryList({QStringLiteral("orvel-db-template-*.fdb")}, QDir::Files))
        if (cache.filePath(stale) != path)
            QFile::remove(cache.filePath(stale));
    // Built under a private name and renamed, so that tests running in
    // parallel never see half a template.
    QTemporaryDir buildDir(cache.filePath(QStringLiteral("orvel-db-build-XXXXXX")));
    const QString building = buildDir.filePath(QStringLiteral("template.fdb"));
    {
        // The scope closes the attachment before the rename, so the file is complete and unused
        // when it is moved.
        fb::Attachment att = fb::Attachment::create(building, fb::ConnectionParams{});
        db::buildFreshDatabase(att);
        att.detach();
    }
    // A failed rename is accepted when a parallel test has already stored the same template.
    if (!QFile::rename(building, path) && !QFile::exists(path))
        throw std::runtime_error("cannot store the template database");
    return path;
}

QDateTime at(const QString& text)
{
    // Returns an invalid QDateTime when the text does not match the format.
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm"));
}

// Owns a transaction on the attachment; commit() commits it.
Seed::Seed(fb::Attachment& attachment) : m_own(std::in_place, attachment) {}

Seed::Seed(fb::Transaction& transaction) : m_borrowed(&transaction) {}

Seed& Seed::street(int id, const QString& name, int region)
{
    fb::Statement st(transaction(), QStringLiteral("insert into STREET (ID_STREET, REGION_ID, NAME) values (:id, :r, :n)"));
    st.setInt32(QStringLiteral("id"), id);
    st.setInt32(QStringLiteral("r"), region);
    st.setString(QStringLiteral("n"), name);
    st.execute();
    return *this;
}

Seed& Seed::house(const House& h)
{
    fb::Statement st(transaction(),
                     QStringLiteral("insert into HOUSE (ID_HOUSE, STREET_ID, NUMBER, BUILDING, KORPUS, SORTNUM, PA1CRARUS) "
                                    "values (:id, :s, :n, :b, :k, :o, :pa)"));
    st.setInt32(QStringLiteral("id"), h.id);
    st.setInt32(QStringLiteral("s"), h.street);
    st.setString(QStringLiteral("n"), h.number);
    st.setString(QStringLiteral("b"), h.building);
    st.setString(QStringLiteral("k"), h.korpus);
    st.setInt32(QStringLiteral("o"), h.sortNumber);
    // An empty account pattern is stored as NULL.
    setTextOrNull(st, QStringLiteral("pa"), h.accountPattern);
    st.execute();
    return *this;
}

Seed& Seed::concentrator(const Concentrator& c)
{
    fb::Statement st(transaction(), QStringLiteral("insert into CONC (ID_CONC, MODEL_ID, HOUSE_ID, IP_ADDRESS) "
                                                   "values (:id, :m, :h, :ip)"));
    st.setInt32(QStringLiteral("id"), c.id);
    st.setInt32(QStringLiteral("m"), c.model);
    st.setInt32(QStringLiteral("h"), c.house);
    setTextOrNull(st, QStringLiteral("ip"), c.ipAddress);
    st.execute();
    return *this;
}

Seed& Seed::meterType(const MeterType& type)
{
    // Update-or-insert lets a test redefine a type that seed.sql already holds.
    fb::Statement st(transaction(), QStringLiteral("update or insert into DEVICE (ID_DEVICE, NAME, FACTOR, MAX_DIGIT) "
                                                   "values (:id, :n, :f, :d) matching (ID_DEVICE)"));
    st.setInt32(QStringLiteral("id"), type.id);
    st.setString(QStringLiteral("n"), type.name);
    st.setDouble(QStringLiteral("f"), type.factor);
    st.setInt32(QStringLiteral("d"), type.maxDigit);
    st.execute();
    return *this;
}

Seed& Seed::channel(const Channel& c)
{
    fb::Statement st(transaction(),
                     QStringLiteral("insert into CHANNEL (ID_CHANNEL, CONC_ID, CHANNEL_NUMBER, DEVICE_ID, SERV_ID, UIN, FLAT, "
                                    "IN_OUT, KT, WINP) values (:id, :c, :n, :d, :s, :u, :f, :io, :kt, :w)"));
    st.setInt32(QStringLiteral("id"), c.id);
    st.setInt32(QStringLiteral("c"), c.concentrator);
    st.setInt32(QStringLiteral("n"), c.input);
    st.setInt32(QStringLiteral("d"), c.meterType);
    st.setInt32(QStringLiteral("s"), c.service);
    st.setString(QStringLiteral("u"), c.serial);
    st.setInt32(QStringLiteral("f"), c.flat);
    st.setInt32(QStringLiteral("io"), c.direction);
    st.setInt32(QStringLiteral("kt"), c.transformerRatio);
    setTextOrNull(st, QStringLiteral("w"), c.inputName);
    st.execute();
    return *this;
}

Seed& Seed::latest(int channel, int param, double value, const QDateTime& time)
{
    fb::Statement st(transaction(), QStringLiteral("insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) "
                                                   "values (:c, :p, :v, :t)"));
    st.setInt32(QStringLiteral("c"), channel);
    st.setInt32(QStringLiteral("p"), param);
    st.setDouble(QStringLiteral("v"), value);
    st.setTimestamp(QStringLiteral("t"), time);
    st.execute();
    return *this;
}

Seed& Seed::archive(int channel, int param, const QDateTime& time, double value)
{
    fb::Statement st(transaction(), QStringLiteral("insert into RASHOD2004 (CHANNEL_ID, PARAM, REC_DATE, RASHOD_VALUE) "
                                                   "values (:c, :p, :t, :v)"));
    st.setInt32(QStringLiteral("c"), channel);
    st.setInt32(QStringLiteral("p"), param);
    st.setTimestamp(QStringLiteral("t"), time);
    st.setDouble(QStringLiteral("v"), value);
    st.execute();
    return *this;
}

Seed& Seed::exec(const QString& sql)
{
    fb::Statement st(transaction(), sql);
    st.execute();
    return *this;
}

void Seed::commit()
{
    // A seed over a borrowed transaction refuses to commit, so the caller keeps control of the
    // transaction.
    if (!m_own)
        throw std::logic_error("a seed over the caller's transaction leaves the commit to the caller");
    m_own->commit();
}

void FreshDatabaseTest::exec(const QString& sql)
{
    fb::Statement st(*tr, sql);
    st.execute();
}

std::vector<fb::Row> FreshDatabaseTest::rows(const QString& sql)
{
    fb::Statement st(*tr, sql);
    return st.fetchAll();
}

// Yields nullopt when the query returns no row.
std::optional<double> FreshDatabaseTest::scalar(const QString& sql)
{
    fb::Statement st(*tr, sql);
    st.execute();
    if (!st.fetch())
        return std::nullopt;
    return st.getDouble(0);
}

void FreshDatabaseTest::ucv2(int conc, int input, double value, const QString& time, int param, int type)
{
    // Runs UCV2 with the concentrator, input, value, its time parsed by at(), the parameter code
    // and the type.
    fb::Statement st(*tr, QStringLiteral("execute procedure UCV2 (:cc, :ch, :lv, :lvt, :p, :t)"));
    st.setInt32(QStringLiteral("cc"), conc);
    st.setInt32(QStringLiteral("ch"), input);
    st.setDouble(QStringLiteral("lv"), value);
    st.setTimestamp(QStringLiteral("lvt"), at(time));
    st.setInt32(QStringLiteral("p"), param);
    st.setInt32(QStringLiteral("t"), type);
    st.execute();
}

} // namespace db::testing
