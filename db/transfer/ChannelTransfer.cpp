/*
 * Exports one channel's archive rows and latest values to a pair of text files, and loads such
 * files back through the UCV procedure. Export writes the archive range to the data file and the
 * latest values to a companion file named by appending '2', then commits the companion before the
 * data file. Import feeds the data file, and then the companion if it exists, row by row through
 * ChannelLoader. The loader counts loaded and skipped rows, commits every 1000 rows and keeps a
 * bounded list of problem lines. File names come from the channel's service, meter type,
 * concentrator and channel number, read by channelFileNaming and cleaned by safeFileNamePart.
 */
#include "db/transfer/ChannelTransfer.h"

#include "fb/Attachment.h"
#include "fb/Error.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace db::transfer {

namespace {

Q_LOGGING_CATEGORY(lcTransfer, "orvel.transfer", QtWarningMsg)

// Long loads commit in batches so that a failure late in a big file keeps
// what was loaded and the server's undo log stays small.
constexpr std::int64_t kCommitEvery = 1000;

const QString kArchiveQuery = QStringLiteral(
    "select RASHOD_VALUE, REC_DATE, PARAM from RASHOD2004 "
    "where CHANNEL_ID = :c and REC_DATE >= :d1 and REC_DATE <= :d2");
const QString kLatestQuery = QStringLiteral(
    "select R_VALUE, REC_DATE, PARAM from LASTRHV where CHANNEL_ID = :c");
// loadRow binds the value, time and parameter fields by position 1 to 3, and the channel is bound
// once in the constructor.
const QString kStoreValue = QStringLiteral("execute procedure UCV (:c,:lv,:lvt,:p,32)");

class ChannelLoader {
public:
    // The loader shares the caller's transaction and commits and restarts it itself, while the
    // channel stays bound across every execute.
    ChannelLoader(fb::Transaction& tr, int channel, const Progress& progress)
        : m_tr(tr)
        , m_store(tr, kStoreValue)
        , m_progress(progress)
    {
        m_store.setInt32(QStringLiteral("c"), channel);
    }

    void load(QFile& file)
    {
        // The commit every kCommitEvery rows also counts skipped rows. m_rows carries on across
        // both files loaded by one loader, so a batch can span the data file and its companion.
        RowReader reader(file);
        TextRow row;
        while (reader.next(row)) {
            loadRow(row, file.fileName(), reader.lineNumber());
            ++m_rows;
            if (m_rows % kCommitEvery == 0) {
                m_tr.commit();
                m_tr.start();
            }
            if (m_progress && m_rows % kProgressStep == 0)
                m_progress(m_rows);
        }
    }

    // Loaded and skipped counts plus the problem lines, which importChannel reads after all loads.
    ImportResult result;

private:
    void loadRow(const TextRow& row, const QString& fileName, std::int64_t line)
    {
        // A row must have exactly three fields. A parse error or a database error skips only that
        // row, and any other exception propagates.
        try {
            if (row.size() != 3)
                throw ParseError(QStringLiteral("В строке %1 полей вместо 3").arg(row.size()));
            bindField(m_store, 1, row[0], fb::ColumnType::Double);
            bindField(m_store, 2, row[1], fb::ColumnType::Timestamp);
            bindField(m_store, 3, row[2], fb::ColumnType::Integer);
            m_store.execute();
            ++result.loaded;
        } catch (const ParseError& e) {
            skip(row, fileName, line, e.message());
        } catch (const fb::Error& e) {
            skip(row, fileName, line, e.message());
        }
    }

    void skip(const TextRow& row, const QString& fileName, std::int64_t line, const QString& why)
    {
        ++result.skipped;
        // The second field, the time, is logged when present; a null or missing field logs empty
        // text.
        const QString second = row.size() > 1 ? row[1].value_or(QString()) : QString();
        qCDebug(lcTransfer).noquote() << "Erorr BatchInput_: " + second << why;
        // Problem lines stop at kMaxProblemLines while the skipped count keeps growing; each line
        // reads like 'data.exp:17: reason', with the folder stripped from the file name.
        if (result.problems.size() < kMaxProblemLines)
            result.problems << QStringLiteral("%1:%2: %3")
                                   .arg(QFileInfo(fileName).fileName())
                                   .arg(line)
                                   .arg(why);
    }

    fb::Transaction& m_tr;
    fb::Statement m_store;
    Progress m_progress;
    std::int64_t m_rows = 0;
};

} // namespace

ChannelFileNaming channelFileNaming(fb::Transaction& transaction, int channel)
{
    // ensureStarted accepts an idle or a running transaction. The left joins keep a channel that
    // has no service or device, whose names then come back empty; an unknown channel throws
    // platform::Error.
    transaction.ensureStarted();
    fb::Statement st(transaction, QStringLiteral(
        "select s.NAME, d.NAME, c.CONC_ID, c.CHANNEL_NUMBER from CHANNEL c "
        "left join SERVICE s on s.ID_SERV = c.SERV_ID "
        "left join DEVICE d on d.ID_DEVICE = c.DEVICE_ID "
        "where c.ID_CHANNEL = :c"));
    st.setInt32(QStringLiteral("c"), channel);
    st.execute();
    if (!st.fetch())
        throw platform::Error(QStringLiteral("Канал %1 не найден в БД").arg(channel));
    ChannelFileNaming naming;
    naming.service = st.getString(0).value_or(QString());
    naming.meterType = st.getString(1).value_or(QString());
    naming.concentrator = st.getInt64(2).value_or(0);
    naming.channelNumber = st.getInt32(3).value_or(0);
    st.close();
    return naming;
}

// Replaces control characters, DEL and the refused characters with '_', then replaces '..' with
// '_' until none is left; for example, 'a...b' becomes 'a_.b'. No separator or '..' survives.
QString safeFileNamePart(const QString& text)
{
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(c.unicode() < 0x20 || c.unicode() == 0x7f || refused.contains(c) ? QChar(u'_') : c);
    while (out.contains(QStringLiteral("..")))
        out.replace(QStringLiteral(".."), QStringLiteral("_"));
    return out;
}

// Joins the cleaned service and meter type, the concentrator and the channel number with '-', then
// adds the channel id and .exp; Heat, M1, 3, 2 and channel 57 give Heat-M1-3-2-57.exp.
QString channelFileName(const ChannelFileNaming& naming, int channel)
{
    const QStringList fields{safeFileNamePart(naming.service), safeFileNamePart(naming.meterType),
                             QString::number(naming.concentrator), QString::number(naming.channelNumber)};
    return fields.join(u'-') + u'-' + QString::number(channel) + QStringLiteral(".exp");
}

// The companion of x.exp is x.exp2, and import looks for the same name.
QString latestValuesFile(const QString& dataFile)
{
    return dataFile + u'2';
}

QString exportChannel(fb::Transaction& transaction, int channel, const QDateTime& from, const QDateTime& to,
                      const ChannelFileNaming& naming, const QString& folder, const Progress& progress)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw platform::FileError(QStringLiteral("Невозможно создать папку \"%1\"").arg(folder));
    const QString path = QDir(folder).filePath(channelFileName(naming, channel));
    transaction.ensureStarted();

    // Both writers are opened before any query, and nothing is committed until the two commit
    // calls at the end.
    TableFileWriter data(path);
    TableFileWriter latest(latestValuesFile(path));

    // The range is written as two comparisons rather than BETWEEN: on a big
    // archive the optimizer then bounds the walk of the channel's index on both ends.
    fb::Statement archive(transaction, kArchiveQuery);
    archive.setInt32(QStringLiteral("c"), channel);
    archive.setTimestamp(QStringLiteral("d1"), from);
    archive.setTimestamp(QStringLiteral("d2"), to);
    // The returned count seeds the running total, so progress reports continue from the archive
    // rows into the latest values.
    const std::int64_t archived = data.rows().writeResult(archive, progress);

    fb::Statement current(transaction, kLatestQuery);
    current.setInt32(QStringLiteral("c"), channel);
    current.execute();
    std::int64_t rows = archived;
    while (current.fetch()) {
        latest.rows().writeCurrentRow(current);
        ++rows;
        if (progress && rows % kProgressStep == 0)
            progress(rows);
    }

    // The companion first: a data file in place always has its companion beside it.
    latest.commit();
    data.commit();
    return path;
}

QString exportChannel(fb::Attachment& attachment, int channel, const QDateTime& from, const QDateTime& to,
                      const ChannelFileNaming& naming, const QString& folder, const Progress& progress)
{
    // Opens its own transaction with the readOnlyCommitted options and commits it only after the
    // files are committed; an exception skips that commit.
    fb::Transaction tr(attachment, fb::TransactionOptions::readOnlyCommitted());
    const QString path = exportChannel(tr, channel, from, to, naming, folder, progress);
    tr.commit();
    return path;
}

ImportResult importChannel(fb::Transaction& transaction, const QString& file, int channel, const Progress& progress)
{
    // The file must exist and open, else a FileError is thrown before the transaction is touched.
    QFile data(file);
    if (!data.exists())
        throw platform::FileError(QStringLiteral("Не найден файл данных: %1").arg(file));
    if (!data.open(QIODevice::ReadOnly))
        throw platform::FileError(
            QStringLiteral("Невозможно прочитать файл \"%1\": %2").arg(file, data.errorString()));

    transaction.ensureStarted();
    ChannelLoader loader(transaction, channel, progress);
    loader.load(data);

    // A missing companion is not an error. An unreadable one throws after the data file's rows are
    // loaded, and the batches committed so far stay in the database.
    QFile companion(latestValuesFile(file));
    if (companion.exists()) {
        if (!companion.open(QIODevice::ReadOnly))
            throw platform::FileError(QStringLiteral("Невозможно прочитать файл \"%1\": %2")
                                          .arg(companion.fileName(), companion.errorString()));
        loader.load(companion);
    }
    // This commit saves the rows after the last full batch, and the returned result covers both
    // files.
    transaction.commit();
    return loader.result;
}

} // namespace db::transfer
