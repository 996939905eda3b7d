/*
 * Maintenance operations on a database reached through the fb wrappers: detecting which schema
 * variant it has, resetting a fixed list of generators, and removing derived pulse-meter readings
 * so they are computed again. detectFlavours and rebuildGenerators open and commit read-only
 * transactions of their own. recomputePulseType works inside the caller's transaction and leaves
 * the commit to the caller. The warning text is the question shown before such a recomputation.
 */
#include "db/Maintenance.h"

#include "fb/Attachment.h"
#include "fb/Error.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"

#include <algorithm>

namespace db {

namespace {

// Looks the column up in the system table rdb$relation_fields, where unquoted names are stored in
// upper case, so callers pass upper-case names; any returned row means the column exists.
bool hasColumn(fb::Transaction& tr, const char* table, const char* column)
{
    fb::Statement st(tr,
                     QStringLiteral("select 1 from rdb$relation_fields "
                                    "where rdb$relation_name = :t and rdb$field_name = :c"));
    st.setString(QStringLiteral("t"), QString::fromLatin1(table));
    st.setString(QStringLiteral("c"), QString::fromLatin1(column));
    st.execute();
    return st.fetch();
}

} // namespace

Flavours detectFlavours(fb::Attachment& attachment)
{
    Flavours flavours;
    fb::Transaction tr(attachment, fb::TransactionOptions::readOnlyCommitted());
    flavours.serverDatabase = hasColumn(tr, "REGION", "IP");
    flavours.iLine = hasColumn(tr, "LASTRHV", "ATIME");
    // The replica counts only when it can be read, as the probe at connection does.
    try {
        fb::Statement probe(tr, QStringLiteral("select first 1 * from rep$rashod2004"));
        probe.execute();
        probe.fetch();
        flavours.replica = true;
    } catch (const fb::Error&) {
        flavours.replica = false;
    }
    tr.commit();
    return flavours;
}

const std::vector<GeneratorKey>& rebuiltGenerators()
{
    static const std::vector<GeneratorKey> list = {
        {"CTPID", "CTP", "ID_CTP"},
        {"GEN_ARENDATOR_ID", "ARENDATOR", "ID_ARENDAT"},
        {"GEN_ARENDATOR_RASH_ID", "ARENDATOR_RASH", "REC_ID"},
        {"GEN_CHANNEL_ID", "CHANNEL", "ID_CHANNEL"},
        {"GEN_CONC_ID", "CONC", "ID_CONC"},
        {"GEN_COUNTER_ETALON_ID", "COUNTER_ETALON", "CE_ID"},
        {"GEN_PROBLEM_ID", "PROBLEM", "ID"},
        {"GEN_MODBUS_GROUP_ELEMENTS_ID", "MODBUS_GROUP_ELEMENTS", "ID"},
        {"GEN_MODBUS_GROUP_ID", "MODBUS_GROUP", "ID"},
        {"GEN_MODBUS_SETT_ID", "MODBUS_SETT", "ID"},
        {"GEN_TEMPER_GRAPH_ID", "TEMPER_GRAPH", "ID"},
    };
    return list;
}

std::vector<std::int64_t> rebuildGenerators(fb::Attachment& attachment,
                                            std::optional<std::int64_t> value)
{
    std::vector<std::int64_t> values;
    for (const GeneratorKey& key : rebuiltGenerators()) {
        std::int64_t next = 0;
        // A given value goes to every generator of the list alike.
        if (value) {
            next = *value;
        } else {
            // Each table is read in its own short transaction; max over an empty table is null, so
            // value_or(0) makes the next value 1.
            fb::Transaction tr(attachment, fb::TransactionOptions::readOnlyCommitted());
            // Names come from the fixed list above, never from outside.
            fb::Statement st(tr, QStringLiteral("select max(%1) from %2").arg(key.column, key.table));
            st.execute();
            if (st.fetch())
                next = st.getInt64(0).value_or(0) + 1;
            tr.commit();
        }
        // A negative given value is raised to 0.
        next = std::max<std::int64_t>(next, 0);
        attachment.setGenerator(key.generator, next);
        values.push_back(next);
    }
    return values;
}

PulseRecompute recomputePulseType(fb::Transaction& transaction, int deviceId)
{
    transaction.ensureStarted();
    PulseRecompute removed;
    // Only reference readings with A = 3 go; other kinds in COUNTER_ETALON stay.
    fb::Statement etalon(transaction,
                         QStringLiteral("delete from COUNTER_ETALON where A = 3 and CHANNEL_ID in "
                                        "(select ID_CHANNEL from CHANNEL where DEVICE_ID = :d)"));
    etalon.setInt32(QStringLiteral("d"), deviceId);
    etalon.execute();
    removed.computedReadings = etalon.affectedRows();
    // 11001 and 13001 are code::CurrentReading and code::CurrentReadingT2.
    fb::Statement current(transaction,
                          QStringLiteral("delete from LASTRHV where PARAM in (11001, 13001) and "
                                         "CHANNEL_ID in (select ID_CHANNEL from CHANNEL where DEVICE_ID = :d)"));
    current.setInt32(QStringLiteral("d"), deviceId);
    current.execute();
    removed.currentReadings = current.affectedRows();
    return removed;
}

QString pulseRecomputeWarning()
{
    return QStringLiteral(
        "Будут удалены текущие показания в окне Шаг 2, \r\nдля всех приборов учета данного типа.\r\n"
        "(Показания будут пересчитаны при следующем опросе)\r\n\r\n"
        "Будут удалены ранее вычисленные показания\r\n(за исключением Корректирующих)");
}

} // namespace db
