#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace fb {
class Attachment;
class Transaction;
}

namespace db {

/// The three properties of a database that change the behaviour of the
/// workstation; detected once per connection.
struct Flavours {
    /// REGION has a column IP: a server database gathering several districts.
    bool serverDatabase = false;
    /// LASTRHV has a column ATIME: a database of the "I" line.
    bool iLine = false;
    /// The replication copy REP$RASHOD2004 can be read.
    bool replica = false;
};

/// Reads the flavours in a short read-only transaction of its own.
Flavours detectFlavours(fb::Attachment& attachment);

/// A generator and the key column it feeds.
struct GeneratorKey {
    QString generator;
    QString table;
    QString column;
};

/// The generators rebuilt after a bulk load, with their tables.
const std::vector<GeneratorKey>& rebuiltGenerators();

/// Sets every generator of `rebuiltGenerators()` to the largest key of its
/// table plus one (never below 0), or to `value` when given. Returns the
/// values set, in list order.
std::vector<std::int64_t> rebuildGenerators(fb::Attachment& attachment,
                                            std::optional<std::int64_t> value = std::nullopt);

/// What a recomputation removed.
struct PulseRecompute {
    std::int64_t computedReadings = 0;  ///< COUNTER_ETALON rows of kind 3
    std::int64_t currentReadings = 0;   ///< LASTRHV rows of codes 11001 and 13001
};

/// After a pulse meter type was edited, its readings must follow the new
/// weight: deletes the computed reference readings (kind 3) and the current
/// readings (11001, 13001) of every channel of that type; the polling
/// service recomputes them at its next poll. Runs in `transaction`, which
/// the caller commits.
PulseRecompute recomputePulseType(fb::Transaction& transaction, int deviceId);

/// The question asked before a pulse meter type is edited.
QString pulseRecomputeWarning();

} // namespace db
