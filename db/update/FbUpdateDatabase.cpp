#include "db/update/FbUpdateDatabase.h"

#include "db/update/CatalogueSeeding.h"
#include "db/Maintenance.h"
#include "db/Schema.h"
#include "db/Tariff.h"
#include "fb/Error.h"
#include "fb/Script.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "platform/IniFile.h"
#include "platform/Trace.h"

#include <QFileInfo>
#include <QSet>

namespace db::update {

namespace {

struct Dependency {
    QString dependent;
    QString dependedOn;
};

// Pairs between two different procedures; a procedure that calls itself
// can be dropped like any other.
std::vector<Dependency> procedureDependencies(fb::Attachment& attachment)
{
    fb::Transaction tx(attachment, fb::TransactionOptions::readOnlyCommitted());
    fb::Statement st(tx, QStringLiteral(
                             "select distinct trim(RDB$DEPENDENT_NAME), trim(RDB$DEPENDED_ON_NAME) "
                             "from RDB$DEPENDENCIES where RDB$DEPENDENT_TYPE = 5 "
                             "and RDB$DEPENDED_ON_TYPE = 5 "
                             "and RDB$DEPENDENT_NAME <> RDB$DEPENDED_ON_NAME"));
    std::vector<Dependency> pairs;
    st.execute();
    while (st.fetch())
        pairs.push_back({st.getString(0).value_or(QString()), st.getString(1).value_or(QString())});
    tx.commit();
    return pairs;
}

QString quoted(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

void dropInOneTransaction(fb::Attachment& attachment, const QStringList& names)
{
    fb::Transaction tx(attachment);
    for (const QString& name : names)
        fb::Statement(tx, QStringLiteral("drop procedure ") + quoted(name), fb::Syntax::Verbatim)
            .execute();
    tx.commit();
}

} // namespace

int dropAllProcedures(fb::Attachment& attachment)
{
    int dropped = 0;
    for (;;) {
        const std::vector<Dependency> pairs = procedureDependencies(attachment);
        if (pairs.empty())
            break;
        QSet<QString> used;
        for (const Dependency& d : pairs)
            used.insert(d.dependedOn);
        QStringList free;
        for (const Dependency& d : pairs)
            if (!used.contains(d.dependent) && !free.contains(d.dependent))
                free << d.dependent;
        // Only procedures calling each other in a circle are left.
        if (free.isEmpty())
            break;
        dropInOneTransaction(attachment, free);
        dropped += int(free.size());
    }
    QStringList rest;
    {
        fb::Transaction tx(attachment, fb::TransactionOptions::readOnlyCommitted());
        fb::Statement st(tx, QStringLiteral("select trim(RDB$PROCEDURE_NAME) from RDB$PROCEDURES "
                                            "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
                                            "and RDB$PACKAGE_NAME is null"));
        st.execute();
        while (st.fetch())
            rest << st.getString(0).value_or(QString());
        tx.commit();
    }
    if (!rest.isEmpty())
        dropInOneTransaction(attachment, rest);
    return dropped + int(rest.size());
}

int correctZuvModels(fb::Attachment& attachment)
{
    fb::Transaction tx(attachment);
    fb::Statement toWired(tx, QStringLiteral("update CONC set MODEL_ID = 2 "
                                             "where MODEL_ID = 4 and ID_CONC < 16777216"));
    toWired.execute();
    int changed = int(toWired.affectedRows());
    fb::Statement toRadio(tx, QStringLiteral("update CONC set MODEL_ID = 4 "
                                             "where MODEL_ID = 2 and ID_CONC > 16777216"));
    toRadio.execute();
    changed += int(toRadio.affectedRows());
    tx.commit();
    return changed;
}

int readStoredVersion(fb::Attachment& attachment)
{
    bool exists = false;
    {
        fb::Transaction tx(attachment, fb::TransactionOptions::readOnlyCommitted());
        fb::Statement st(tx, QStringLiteral("select count(*) from RDB$GENERATORS "
                                            "where RDB$GENERATOR_NAME = 'DBVERSION'"));
        st.execute();
        st.fetch();
        exists = st.getInt64(0).value_or(0) > 0;
        tx.commit();
    }
    // A database without the generator has never been updated.
    return exists ? int(attachment.generatorValue(QStringLiteral("DBVERSION"))) : 0;
}

bool probeILine(fb::Attachment& attachment)
{
    fb::Transaction tx(attachment);
    try {
        fb::Statement st(tx, QStringLiteral("select first 1 atime from lastrhv"));
        st.execute();
        tx.rollback();
        return true;
    } catch (const fb::Error&) {
        tx.rollbackQuietly();
        return false;
    }
}

bool tableExists(fb::Attachment& attachment, const QString& table)
{
    fb::Transaction tx(attachment, fb::TransactionOptions::readOnlyCommitted());
    fb::Statement st(tx, QStringLiteral("select count(*) from RDB$RELATIONS "
                                        "where RDB$RELATION_NAME = :name"));
    st.setString(QStringLiteral("name"), table.toUpper());
    st.execute();
    st.fetch();
    const bool found = st.getInt64(0).value_or(0) > 0;
    tx.commit();
    return found;
}

FbUpdateDatabase::FbUpdateDatabase(QString location, fb::ConnectionParams params,
                                   fb::Attachment* shared, Options options)
    : m_location(std::move(location)),
      m_params(std::move(params)),
      m_shared(shared),
      m_options(std::move(options))
{
}

template <typename F>
auto FbUpdateDatabase::withAttachment(F&& work)
{
    if (m_shared && m_shared->isAttached())
        return work(*m_shared);
    fb::Attachment own = fb::Attachment::attach(m_location, m_params);
    if constexpr (std::is_void_v<decltype(work(own))>) {
        work(own);
        own.detach();
    } else {
        auto result = work(own);
        own.detach();
        return result;
    }
}

std::optional<int> FbUpdateDatabase::attachmentCount()
{
    if (!m_shared || !m_shared->isAttached())
        return std::nullopt;
    return m_shared->attachmentCount();
}

bool FbUpdateDatabase::isILine()
{
    return withAttachment([](fb::Attachment& a) { return probeILine(a); });
}

bool FbUpdateDatabase::isServerDatabase()
{
    return withAttachment([](fb::Attachment& a) { return db::detectFlavours(a).serverDatabase; });
}

int FbUpdateDatabase::readVersion()
{
    return withAttachment([](fb::Attachment& a) { return readStoredVersion(a); });
}

void FbUpdateDatabase::correctZuvModels()
{
    withAttachment([](fb::Attachment& a) { update::correctZuvModels(a); });
}

void FbUpdateDatabase::seedCatalogues()
{
    withAttachment([this](fb::Attachment& a) {
        if (m_options.seedCatalogues)
            m_options.seedCatalogues(a);
        else
            update::seedCatalogues(a);
    });
}

void FbUpdateDatabase::ensureFunctionLibrary()
{
    withAttachment([this](fb::Attachment& a) {
        if (!tableExists(a, QStringLiteral("TARIFF_SETT"))) {
            try {
                fb::runScript(a, db::scriptText(QStringLiteral("functions.sql")));
            } catch (const fb::Error& e) {
                throw e.withPrefix(QStringLiteral("functions.sql"));
            }
        }
        for (const QString& candidate : m_options.tariffIniFiles) {
            if (!QFileInfo::exists(candidate))
                continue;
            const platform::IniFile ini(candidate);
            fb::Transaction tx(a);
            db::storeTariffSettings(tx, db::readTariffIni(ini));
            tx.commit();
            platform::trace(QStringLiteral("Настройки тарифов загружены из ") + candidate);
            break;
        }
    });
}

void FbUpdateDatabase::dropAllProcedures()
{
    withAttachment([](fb::Attachment& a) { update::dropAllProcedures(a); });
}

} // namespace db::update
