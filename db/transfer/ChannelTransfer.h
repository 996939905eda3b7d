#pragma once

#include "db/transfer/TableText.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace fb {
class Attachment;
class Transaction;
}

namespace db::transfer {

/// The four fields that name a channel's data file, as the values grid
/// shows the channel: service name, meter type name, concentrator number
/// and channel number (the channel's input on its concentrator).
struct ChannelFileNaming {
    QString service;
    QString meterType;
    std::int64_t concentrator = 0;
    int channelNumber = 0;
};

/// The naming fields of a channel read from the database (`CHANNEL` with
/// its `SERVICE` and `DEVICE` names; a missing name is empty). Throws
/// platform::Error when the channel does not exist, fb::Error on a database
/// failure.
ChannelFileNaming channelFileNaming(fb::Transaction& transaction, int channel);

/// One part of a file name built from database text, made safe: path
/// separators, "..", control characters and the characters other systems
/// refuse in file names (: * ? " < > |) become "_".
QString safeFileNamePart(const QString& text);

/// The file name (without folder) of a channel's data file: the naming
/// fields joined by "-", then "-", the channel and ".exp"
/// ("ХВС-ВСКМ-100-1-10.exp"). Always a single file name, whatever the
/// names hold.
QString channelFileName(const ChannelFileNaming& naming, int channel);

/// The companion file of the channel's latest values: the data file's name
/// followed by "2".
QString latestValuesFile(const QString& dataFile);

/// Writes the channel's data files into `folder` (created when missing):
///   - the data file: `RASHOD_VALUE`, `REC_DATE`, `PARAM` of the channel's
///     `RASHOD2004` rows with `REC_DATE` from `from` to `to`, both included;
///   - its companion (latestValuesFile): `R_VALUE`, `REC_DATE`, `PARAM` of the
///     channel's `LASTRHV` rows.
/// Both files are written under temporary names and put in place only when
/// complete. Returns the data file's path. `progress` gets the running row
/// count of both files every kProgressStep rows.
///
/// The transaction is started when inactive and left as it is (a reading
/// transaction of the caller); the attachment form reads in a read-only
/// transaction of its own. Throws fb::Error or platform::FileError.
QString exportChannel(fb::Transaction& transaction, int channel, const QDateTime& from,
                      const QDateTime& to, const ChannelFileNaming& naming, const QString& folder,
                      const Progress& progress = {});
QString exportChannel(fb::Attachment& attachment, int channel, const QDateTime& from,
                      const QDateTime& to, const ChannelFileNaming& naming, const QString& folder,
                      const Progress& progress = {});

/// What an import did.
struct ImportResult {
    /// Rows the procedure accepted (values it already had included: it keeps them once).
    std::int64_t loaded = 0;
    /// Rows that did not parse or that the procedure refused.
    std::int64_t skipped = 0;
    /// One line per skipped row, "file:line: reason", the first
    /// kMaxProblemLines of them, for the report shown at the end.
    QStringList problems;
};
inline constexpr int kMaxProblemLines = 100;

/// Loads a channel data file, and its companion (latestValuesFile) when it
/// exists, into `channel` whatever channel the values came from: each row
/// goes through "execute procedure UCV (:c,:lv,:lvt,:p,32)", which keeps
/// `LASTRHV` current and skips values already archived, so loading a file
/// twice adds nothing. A row must have three fields (value, time, code);
/// one that does not parse or that the procedure refuses is skipped,
/// counted and logged (category "orvel.transfer"), and the load goes on.
///
/// The transaction is started when inactive and committed every 1000 rows
/// and at the end. `progress` gets the running row count every
/// kProgressStep rows.
///
/// Throws platform::FileError when the data file is missing or unreadable
/// (nothing is loaded then); fb::Error when the database itself fails
/// (rows committed before stay).
ImportResult importChannel(fb::Transaction& transaction, const QString& file, int channel,
                           const Progress& progress = {});

} // namespace db::transfer
