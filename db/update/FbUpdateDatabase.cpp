/*
 * Implements the database side of the update on Firebird attachments. The free functions run
 * catalogue queries, drops and data fixes on an attachment the caller supplies, and each handles
 * its own transaction. FbUpdateDatabase routes every step through withAttachment. That uses the
 * shared connection while it is attached, or otherwise opens an attachment for that one step and
 * detaches it afterwards. Each step checks the shared connection again, so steps run after the
 * main window closes its connection get their own attachments.
 */
#include "db/update/FbUpdateDatabase.h"

#include "db/update/CatalogueSeeding.h"
#include "db/update/KillPoint.h"
#include "db/update/ScriptTable.h"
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

namespace db::update {

namespace {

// Doubles any embedded double quote and wraps the name in quotes, so a catalogue name is used as a
// delimited identifier exactly as stored: A"B becomes "A""B".
QString quoted(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Collects the first column of every row of a one-column query, with NULL read as an empty string.
// It neither commits nor rolls back, so the caller's transaction stays open.
QStringList names(fb::Transaction& tx, const QString& sql)
{
    fb::Statement st(tx, sql);
    st.execute();
    QStringList out;
    while (st.fetch())
        out << st.getString(0).value_or(QString());
    return out;
}

} // namespace

int dropAllProcedures(fb::Attachment& attachment, const QStringList& keep)
{
    // One transaction: the server checks dependencies when it commits, so
    // the order of the drops does not matter, and a drop that cannot go
    // (a view or a computed column that uses a procedure) leaves every
    // procedure in place instead of half of them.
    fb::Transaction tx(attachment);
    try {
        // Names are trimmed so they compare equal to the plain names in keep and in the dependency
        // rows below.
        QStringList procedures =
            names(tx, QStringLiteral("select trim(RDB$PROCEDURE_NAME) from RDB$PROCEDURES "
                                     "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
                                     "and RDB$PACKAGE_NAME is null"));
        // What is kept keeps the procedures it calls.
        QStringList kept = keep;
        // An index loop rather than a range-for, because names appended inside the loop must be
        // visited too; this gives the transitive closure. With keep {A}, where A calls B and B
        // calls C, the loop ends with {A, B, C}. The contains check stops cycles from looping
        // forever.
        for (qsizetype i = 0; i < kept.size(); ++i) {
            fb::Statement st(tx, QStringLiteral("select distinct trim(RDB$DEPENDED_ON_NAME) "
                                                "from RDB$DEPENDENCIES where RDB$DEPENDENT_TYPE = 5 "
                                                "and RDB$DEPENDED_ON_TYPE = 5 and RDB$DEPENDENT_NAME = :name"));
            st.setString(QStringLiteral("name"), kept[i]);
            st.execute();
            while (st.fetch()) {
                const QString used = st.getString(0).value_or(QString());
                if (!kept.contains(used))
                    kept << used;
            }
        }
        // A name in keep that is not a procedure removes nothing and does no harm.
        procedures.removeIf([&](const QString& name) { return kept.contains(name); });
        // Triggers that call the procedures that go (LASTRHV_AIU0 calls
        // BOUNDS_CHECK) go with them; the last script creates them again.
        QStringList triggers;
        {
            // Lists every user trigger with each procedure it depends on. A trigger that depends
            // on two dropped procedures appears twice, so the contains check keeps a single copy.
            fb::Statement st(tx, QStringLiteral(
                                     "select distinct trim(d.RDB$DEPENDENT_NAME), trim(d.RDB$DEPENDED_ON_NAME) "
                                     "from RDB$DEPENDENCIES d join RDB$TRIGGERS t "
                                     "on t.RDB$TRIGGER_NAME = d.RDB$DEPENDENT_NAME "
                                     "where d.RDB$DEPENDENT_TYPE = 2 and d.RDB$DEPENDED_ON_TYPE = 5 "
                                     "and coalesce(t.RDB$SYSTEM_FLAG, 0) = 0"));
            st.execute();
            while (st.fetch()) {
                const QString trigger = st.getString(0).value_or(QString());
                if (procedures.contains(st.getString(1).value_or(QString())) && !triggers.contains(trigger))
                    triggers << trigger;
            }
        }
        // Triggers are dropped before the procedures they call, within the same transaction.
        for (const QString& name : triggers) {
            platform::trace(QStringLiteral("Обновление БД: удаляется триггер ") + name);
            fb::Statement(tx, QStringLiteral("drop trigger ") + quoted(name), fb::Syntax::Verbatim)
                .execute();
        }
        for (const QString& name : procedures)
            fb::Statement(tx, QStringLiteral("drop procedure ") + quoted(name), fb::Syntax::Verbatim)
                .execute();
        tx.commit();
        // The count covers only procedures; dropped triggers are not included.
        return int(procedures.size());
    } catch (const fb::Error& e) {
        // The prefix's claim that nothing changed holds because every drop ran in this one
        // transaction, which is rolled back here.
        tx.rollbackQuietly();
        throw e.withPrefix(QStringLiteral("Процедуры БД не удалены, БД не изменена"));
    }
}

// Both updates share one transaction and are committed together. Rows moved to model 2 by the
// first update all have IDs below 16777216, so the second update cannot move them back. For
// example, ID 5 with model 4 becomes 2, and ID 16777300 with model 2 becomes 4. The result is the
// sum of both row counts.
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

// Looks the generator up in the catalogue first, in a read-only transaction committed before the
// generator is read, and reads its value only when the count is above zero. The name is compared
// exactly as 'DBVERSION'.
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

// The name is upper-cased before comparing, so a table created with a quoted mixed-case name is
// not found.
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

// `shared` is only borrowed and may be nullptr; it is never detached here.
FbUpdateDatabase::FbUpdateDatabase(QString location, fb::ConnectionParams params,
                                   fb::Attachment* shared, Options options)
    : m_location(std::move(location)),
      m_params(std::move(params)),
      m_shared(shared),
      m_options(std::move(options))
{
}

// The shared branch returns work's result directly. The own branch needs if constexpr because
// `auto result` cannot hold void. The own attachment is detached only after work returns normally.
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

// Without an open shared connection there is no attachment to ask, so the count is unknown.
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
    // The number of changed rows is dropped here.
    withAttachment([](fb::Attachment& a) { update::correctZuvModels(a); });
}

void FbUpdateDatabase::seedCatalogues()
{
    // A seeder supplied in Options replaces the built-in update::seedCatalogues.
    withAttachment([this](fb::Attachment& a) {
        if (m_options.seedCatalogues)
            m_options.seedCatalogues(a);
        else
            update::seedCatalogues(a);
    });
}

void FbUpdateDatabase::ensureFunctionLibrary()
{
    // The carried form of the functions creates its tables and rows only
    // when missing and the functions with CREATE OR ALTER, so it runs every
    // time: a step cut short half-way (the table there, the functions not)
    // is completed by the next run.
    const std::optional<QString> script = ScriptLoader().text(QStringLiteral("FUNCTIONS"));
    if (!script)
        throw fb::Error(QStringLiteral("Программа не содержит сценарий FUNCTIONS."));
    // The tariff table is committed on its own before the functions.
    const QString tableEnd = QStringLiteral("\ncommit;\n");
    // The first part ends right after the first "\ncommit;\n"; for example, if that marker starts
    // at index 100, cut is 109.
    const qsizetype cut = script->indexOf(tableEnd) + tableEnd.size();
    withAttachment([&](fb::Attachment& a) {
        try {
            fb::runScript(a, script->left(cut));
            // Sits between the committed table part and the functions, so tests can stop the run
            // with the tables present and the functions not.
            killPoint(QStringLiteral("functions"));
            fb::runScript(a, script->mid(cut));
        } catch (const fb::Error& e) {
            throw e.withPrefix(QStringLiteral("FUNCTIONS"));
        }
        // Candidates are tried in order and the loop stops at the first existing file. When none
        // exists, the tariff settings are left untouched. The settings are stored in a transaction
        // of their own, after both script parts.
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

void FbUpdateDatabase::dropAllProcedures(const QStringList& keep)
{
    // The dropped count is discarded.
    withAttachment([&](fb::Attachment& a) { update::dropAllProcedures(a, keep); });
}

} // namespace db::update
