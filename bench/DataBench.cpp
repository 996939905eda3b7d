// The value flow of the database: intake through UCV2, the values grid's
// AHP3, a month of hourly values and the "latest value at or before" look-up,
// each against the plain statement that does the same storage work.
//
// The site: a demo installation fed through UCV2 for a few days
// (ORVEL_BENCH_DATA_DAYS, default 7), then its hourly archive extended back in
// time until RASHOD2004 holds --archive-rows rows (ORVEL_BENCH_ARCHIVE_ROWS,
// default 10 million). The file is kept in --data-dir (ORVEL_BENCH_DATA_DIR)
// and reused while its stamp and row count match; without a folder it lives
// in a temporary one for the run.
#include "bench/DataSite.h"
#include "bench/Ratio.h"

#include "db/Schema.h"
#include "fb/Attachment.h"
#include "fb/Script.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "sim/demo/DemoSite.h"

#include <benchmark/benchmark.h>
#include <firebird/Interface.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <array>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

/// Bumped whenever the way the file is generated changes: older cached files
/// are then rebuilt instead of measured.
constexpr int kFormat = 2;
constexpr std::int64_t kDefaultArchiveRows = 10'000'000;
constexpr int kDefaultDays = 7;
/// Rows per EXECUTE BLOCK call and per commit of the fill.
constexpr std::int64_t kChunkRows = 50'000;
constexpr std::int64_t kCommitRows = 500'000;

std::int64_t scalar(fb::Attachment& att, const QString& sql)
{
    fb::Transaction tr(att, fb::TransactionOptions::readOnlyCommitted());
    fb::Statement st(tr, sql);
    st.execute();
    const std::int64_t value = st.fetch() ? st.getInt64(0).value_or(0) : 0;
    tr.commit();
    return value;
}

/// The optimizer's plan of a prepared statement, for the log.
QString planOf(fb::Statement& statement)
{
    Firebird::ThrowStatusWrapper status(Firebird::fb_get_master_interface()->getStatus());
    QString plan;
    try {
        const char* text = statement.handle()->getPlan(&status, false);
        plan = QString::fromLatin1(text ? text : "").simplified();
    } catch (const Firebird::FbException&) {
    }
    status.dispose();
    return plan;
}

/// One hourly archive series of the demo site: the fill continues it back in
/// time from its oldest row.
struct Series {
    int channel = 0;
    int param = 0;
    QDateTime oldest;
    double oldestValue = 0;
};

bool isCumulative(int param) { return param >= 1001 && param <= 1100; }

/// Inserts `need` rows spread evenly over `series`, each continued back in
/// time hour by hour from its oldest row, in EXECUTE BLOCK batches.
void insertSeries(fb::Attachment& att, const std::vector<Series>& series, std::int64_t need)
{
    fb::Transaction tr(att);
    fb::Statement block(tr, QStringLiteral(
        "execute block (CH integer = ?, P integer = ?, T0 timestamp = ?, I0 integer = ?, N integer = ?, "
        "V0 double precision = ?, CUMUL smallint = ?, TOTAL integer = ?) as "
        "declare i integer; declare v double precision; "
        "begin "
        "  i = I0; "
        "  while (i < I0 + N) do begin "
        "    if (CUMUL = 1) then v = V0 * (TOTAL + 1 - i) / (TOTAL + 1); "
        "    else v = V0 * (1 + 0.1 * sin(i * 0.2618)); "
        "    insert into RASHOD2004 (CHANNEL_ID, PARAM, REC_DATE, RASHOD_VALUE) "
        "      values (:CH, :P, dateadd(-:i hour to :T0), :v); "
        "    i = i + 1; "
        "  end "
        "end"), fb::Syntax::Verbatim);
    const std::int64_t each = need / std::int64_t(series.size());
    std::int64_t extra = need % std::int64_t(series.size());
    std::int64_t sinceCommit = 0;
    for (const Series& s : series) {
        const std::int64_t rows = each + (extra > 0 ? 1 : 0);
        if (extra > 0)
            --extra;
        for (std::int64_t done = 0; done < rows; done += kChunkRows) {
            const std::int64_t n = std::min(kChunkRows, rows - done);
            block.setInt32(0, s.channel);
            block.setInt32(1, s.param);
            block.setTimestamp(2, s.oldest);
            block.setInt32(3, std::int32_t(done + 1));
            block.setInt32(4, std::int32_t(n));
            block.setDouble(5, s.oldestValue);
            block.setInt32(6, isCumulative(s.param) ? 1 : 0);
            block.setInt32(7, std::int32_t(rows));
            block.execute();
            sinceCommit += n;
            if (sinceCommit >= kCommitRows) {
                tr.commit();
                tr.start();
                sinceCommit = 0;
            }
        }
    }
    tr.commit();
}

/// Extends every hourly series back in time, hour by hour, until the archive
/// holds `targetRows` rows. Each series is continued before its oldest row, so
/// LASTRHV (the newest value of each series) stays what it is. Cumulative
/// readings fall steadily towards the past; the others swing around the
/// oldest value over the day. Returns the rows added.
std::int64_t fillArchive(fb::Attachment& att, std::int64_t targetRows)
{
    const std::int64_t have = scalar(att, QStringLiteral("select count(*) from RASHOD2004"));
    if (have >= targetRows)
        return 0;
    std::vector<Series> series;
    {
        fb::Transaction tr(att, fb::TransactionOptions::readOnlyCommitted());
        fb::Statement list(tr, QStringLiteral(
            "select r.CHANNEL_ID, r.PARAM, min(r.REC_DATE) from RASHOD2004 r "
            "where r.PARAM between 1 and 100 or r.PARAM between 1001 and 1100 "
            "group by r.CHANNEL_ID, r.PARAM order by r.CHANNEL_ID, r.PARAM"));
        fb::Statement first(tr, QStringLiteral(
            "select RASHOD_VALUE from RASHOD2004 where CHANNEL_ID = :c and PARAM = :p and REC_DATE = :t"));
        list.execute();
        while (list.fetch())
            series.push_back({*list.getInt32(0), *list.getInt32(1), *list.getDateTime(2), 0});
        for (Series& s : series) {
            first.setInt32("c", s.channel);
            first.setInt32("p", s.param);
            first.setTimestamp("t", s.oldest);
            first.execute();
            if (first.fetch())
                s.oldestValue = first.getDouble(0).value_or(0);
            first.close();
        }
        tr.commit();
    }
    if (series.empty())
        throw std::runtime_error("the demo site wrote no hourly archive to extend");
    std::set<int> channels;
    for (const Series& s : series)
        channels.insert(s.channel);
    std::fprintf(stderr, "data: extending %zu hourly series of %zu channels back by about %lld hours each\n",
                 series.size(), channels.size(),
                 static_cast<long long>((targetRows - have) / std::int64_t(series.size())));

    // The archive's own two indexes are rebuilt once at the end (which also
    // gives the optimizer their selectivity) instead of growing row by row.
    const char* const indexes[] = {"RASHOD2004_IDX1", "RASHOD2004_IDX2"};
    auto setIndexes = [&](const char* state) {
        for (const char* index : indexes)
            att.execute(QStringLiteral("alter index %1 %2").arg(QLatin1String(index), QLatin1String(state)));
    };
    setIndexes("inactive");
    try {
        insertSeries(att, series, targetRows - have);
    } catch (...) {
        setIndexes("active");
        throw;
    }
    setIndexes("active");
    // A restored database has fresh statistics on every index; the foreign
    // key's, left from the empty table, would make the optimizer take it for
    // the most selective one.
    att.execute(QStringLiteral("set statistics index FK_RASHOD2004"));
    return targetRows - have;
}

bool isProcedureScript(const QString& name) { return name.startsWith(QStringLiteral("procedures/")); }

/// A digest of the carried procedure scripts: the third line of the stamp.
QByteArray proceduresDigest()
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString& name : db::buildOrder())
        if (isProcedureScript(name))
            hash.addData((name + db::scriptText(name)).toUtf8());
    return hash.result().toHex().left(16);
}

void installProcedures(fb::Attachment& att)
{
    for (const QString& name : db::buildOrder())
        if (isProcedureScript(name))
            fb::runScript(att, db::scriptText(name));
}

struct BenchSite {
    std::unique_ptr<QTemporaryDir> tempDir;
    QString file;           // the database file
    std::optional<fb::Attachment> attachment;  // empty while released
    int heatChannel = 0;    // hourly archive of a heat meter, in the middle of the channel list
    int heatConc = 0;
    int heatInput = 0;
    QDateTime newest;       // the newest hour of the archive
    QDateTime middle;       // the middle of the channel's history

    BenchSite()
    {
        const int days = qEnvironmentVariableIntValue("ORVEL_BENCH_DATA_DAYS") > 0
                             ? qEnvironmentVariableIntValue("ORVEL_BENCH_DATA_DAYS")
                             : kDefaultDays;
        bool ok = false;
        std::int64_t rows = qEnvironmentVariable("ORVEL_BENCH_ARCHIVE_ROWS").toLongLong(&ok);
        if (!ok)
            rows = kDefaultArchiveRows;
        QString folder = qEnvironmentVariable("ORVEL_BENCH_DATA_DIR");
        if (folder.isEmpty()) {
            tempDir = std::make_unique<QTemporaryDir>();
            folder = tempDir->path();
        }
        QDir().mkpath(folder);
        const QString name = QStringLiteral("archive-%1-%2d").arg(rows).arg(days);
        file = QDir(folder).filePath(name + QStringLiteral(".fdb"));
        const QString stampFile = QDir(folder).filePath(name + QStringLiteral(".stamp"));
        const QByteArray stamp = QStringLiteral("format %1 schema %2 days %3 rows %4\n")
                                     .arg(kFormat).arg(db::kSchemaVersion).arg(days).arg(rows).toLatin1();

        // The stamp's first line says how the file was made, its second how
        // many archive rows it held when it was made.
        const QList<QByteArray> cached = readStamp(stampFile).split('\n');
        if (QFile::exists(file) && cached.size() >= 2 && cached[0] + '\n' == stamp) {
            attachment.emplace(fb::Attachment::attach(file, fb::ConnectionParams{}));
            const std::int64_t counted = scalar(*attachment, QStringLiteral("select count(*) from RASHOD2004"));
            if (cached[1] == QByteArray::number(qlonglong(counted))) {
                std::fprintf(stderr, "data: reusing %s, %lld archive rows\n", qPrintable(file),
                             static_cast<long long>(counted));
                if (cached.size() < 3 || cached[2] != proceduresDigest()) {
                    // The procedures changed since the file was made: they
                    // are installed again, as the last update script does on
                    // a site, instead of making the file anew.
                    std::fprintf(stderr, "data: installing the current procedures\n");
                    installProcedures(*attachment);
                    QFile out(stampFile);
                    if (out.open(QIODevice::WriteOnly))
                        out.write(stamp + cached[1] + '\n' + proceduresDigest() + '\n');
                }
            } else {
                std::fprintf(stderr, "data: %s holds %lld archive rows, not the %s it was made with: rebuilding\n",
                             qPrintable(file), static_cast<long long>(counted), cached[1].constData());
                attachment->dropDatabase();
                attachment.reset();
            }
        }
        if (!attachment) {
            QFile::remove(stampFile);
            QFile::remove(file);
            const std::int64_t total = build(file, days, rows);
            QFile out(stampFile);
            if (out.open(QIODevice::WriteOnly))
                out.write(stamp + QByteArray::number(qlonglong(total)) + '\n' + proceduresDigest() + '\n');
        }
        locateSeries();
    }

    /// Switches the file's forced writes with the server's own tool, which
    /// needs the database to itself for a moment.
    void setForcedWrites(const QString& file, bool on)
    {
        attachment->detach();
        attachment.reset();
        const int exitCode = QProcess::execute(QStringLiteral("gfix"),
            {QStringLiteral("-write"), on ? QStringLiteral("sync") : QStringLiteral("async"), file});
        if (exitCode != 0)
            std::fprintf(stderr, "data: gfix -write failed (%d); the fill goes on as it is\n", exitCode);
        attachment.emplace(fb::Attachment::attach(file, fb::ConnectionParams{}));
    }

    static QByteArray readStamp(const QString& path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    /// Makes the file; returns the archive rows it holds.
    std::int64_t build(const QString& file, int days, std::int64_t rows)
    {
        QElapsedTimer timer;
        timer.start();
        attachment.emplace(fb::Attachment::create(file, fb::ConnectionParams{}));
        db::buildFreshDatabase(*attachment);
        simdemo::DemoOptions options;
        options.days = days;
        options.houses = 2;
        simdemo::generateDemoSite(*attachment, options);
        const double demoSeconds = timer.nsecsElapsed() / 1e9;
        timer.restart();
        // The fill does not wait for every page write; the file is put back to
        // forced writes before it is measured, as an installation runs it.
        setForcedWrites(file, false);
        const std::int64_t added = fillArchive(*attachment, rows);
        setForcedWrites(file, true);
        const double fillSeconds = timer.nsecsElapsed() / 1e9;
        const std::int64_t total = scalar(*attachment, QStringLiteral("select count(*) from RASHOD2004"));
        std::fprintf(stderr,
                     "data: archive filled to %lld rows (%lld added) in %.1f s "
                     "(%.0f rows/s; demo site of %d days %.1f s)\n",
                     static_cast<long long>(total), static_cast<long long>(added), fillSeconds,
                     fillSeconds > 0 ? added / fillSeconds : 0.0, days, demoSeconds);
        return total;
    }

    /// The heat meter channel in the middle of the channel list and the middle
    /// of its hourly history: the reads below run there, not at an edge of the
    /// archive.
    void locateSeries()
    {
        fb::Transaction tr(*attachment, fb::TransactionOptions::readOnlyCommitted());
        fb::Statement channels(tr, QStringLiteral(
            "select c.ID_CHANNEL, c.CONC_ID, c.CHANNEL_NUMBER from CHANNEL c where exists "
            "(select 1 from LASTRHV l where l.CHANNEL_ID = c.ID_CHANNEL and l.PARAM = 1050) order by c.ID_CHANNEL"));
        std::vector<std::array<int, 3>> found;
        channels.execute();
        while (channels.fetch())
            found.push_back({*channels.getInt32(0), *channels.getInt32(1), *channels.getInt32(2)});
        if (found.empty())
            throw std::runtime_error("the demo site has no heat meter");
        const auto& pick = found[found.size() / 2];
        heatChannel = pick[0];
        heatConc = pick[1];
        heatInput = pick[2];
        auto edge = [&](const char* order) {
            fb::Statement st(tr, QStringLiteral("select first 1 REC_DATE from RASHOD2004 where CHANNEL_ID = :c "
                                                "and PARAM = 30 order by REC_DATE %1").arg(QLatin1String(order)));
            st.setInt32("c", heatChannel);
            st.execute();
            st.fetch();
            return *st.getDateTime(0);
        };
        const QDateTime oldest = edge("asc");
        newest = edge("desc");
        middle = oldest.addSecs(oldest.secsTo(newest) / 2);
        tr.commit();
        std::fprintf(stderr, "data: channel %d (%zu heat channels), history %s .. %s, middle %s\n", heatChannel,
                     found.size(), qPrintable(oldest.toString(Qt::ISODate)),
                     qPrintable(newest.toString(Qt::ISODate)), qPrintable(middle.toString(Qt::ISODate)));
    }
};

BenchSite& site()
{
    static BenchSite s;
    if (!s.attachment)
        s.attachment.emplace(fb::Attachment::attach(s.file, fb::ConnectionParams{}));
    return s;
}

} // namespace

bench::DataSite bench::dataSite()
{
    BenchSite& s = site();
    return {*s.attachment, s.heatChannel, s.newest, s.middle};
}

QString bench::releasedDataSiteFile()
{
    BenchSite& s = site();
    s.attachment->detach();
    s.attachment.reset();
    return s.file;
}

namespace {

/// Each iteration stores one hourly value one hour after the previous one.
void BM_IntakeUcv2(benchmark::State& state)
{
    BenchSite& s = site();
    fb::Transaction tr(*s.attachment);
    fb::Statement st(tr, "execute procedure UCV2 (:cc, :ch, :lv, :lvt, 31, 1)");
    st.setInt32("cc", s.heatConc);
    st.setInt32("ch", s.heatInput);
    QDateTime t = s.newest.addDays(1);
    for (auto _ : state) {
        t = t.addSecs(3600);
        st.setDouble("lv", 48.5);
        st.setTimestamp("lvt", t);
        st.execute();
    }
    tr.rollback();
}

/// The same storage done by hand: the archive row and the latest value.
void BM_IntakeRawInsert(benchmark::State& state)
{
    BenchSite& s = site();
    fb::Transaction tr(*s.attachment);
    fb::Statement archive(tr, "insert into RASHOD2004 (CHANNEL_ID, PARAM, REC_DATE, RASHOD_VALUE) "
                              "values (:c, 31, :t, :v)");
    fb::Statement latest(tr, "update or insert into LASTRHV (CHANNEL_ID, PARAM, R_VALUE, REC_DATE) "
                             "values (:c, 31, :v, :t) matching (CHANNEL_ID, PARAM)");
    archive.setInt32("c", s.heatChannel);
    latest.setInt32("c", s.heatChannel);
    QDateTime t = s.newest.addDays(1);
    for (auto _ : state) {
        t = t.addSecs(3600);
        archive.setTimestamp("t", t);
        archive.setDouble("v", 48.5);
        archive.execute();
        latest.setTimestamp("t", t);
        latest.setDouble("v", 48.5);
        latest.execute();
    }
    tr.rollback();
}

void readAll(benchmark::State& state, const char* sql, const std::function<void(fb::Statement&)>& bind)
{
    BenchSite& s = site();
    fb::Transaction tr(*s.attachment, fb::TransactionOptions::readOnlyCommitted());
    fb::Statement st(tr, sql);
    bind(st);
    static std::set<std::string> planned;
    if (planned.insert(sql).second)
        std::fprintf(stderr, "plan of \"%s\": %s\n", sql, qPrintable(planOf(st)));
    std::int64_t rows = 0;
    for (auto _ : state) {
        st.execute();
        while (st.fetch())
            ++rows;
    }
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
    tr.commit();
}

void BM_Ahp3Hourly(benchmark::State& state)
{
    readAll(state, "select * from AHP3 (:cid, 1001, 0, 1)",
            [](fb::Statement& st) { st.setInt32("cid", site().heatChannel); });
}

void BM_Ahp3RawSelect(benchmark::State& state)
{
    readAll(state, "select l.PARAM, l.R_VALUE, l.REC_DATE, p.SMALLNAME, p.UNIT, p.NAME from LASTRHV l "
                   "left join PARAMETR p on p.ID_PARAMETR = l.PARAM where l.CHANNEL_ID = :cid order by l.PARAM",
            [](fb::Statement& st) { st.setInt32("cid", site().heatChannel); });
}

void bindMonth(fb::Statement& st)
{
    st.setInt32("id", site().heatChannel);
    st.setInt32("p", 30);
    const QDateTime from(site().middle.date().addDays(-15), QTime(0, 0));
    st.setTimestamp("d1", from);
    st.setTimestamp("d2", from.addDays(30).addSecs(-60));
}

/// The values grid's archive query: a month of hourly values in time order.
void BM_MonthOfHourlyValues(benchmark::State& state)
{
    readAll(state, "select REC_DATE, RASHOD_VALUE from RASHOD2004 where CHANNEL_ID = :id and PARAM = :p "
                   "and REC_DATE >= :d1 and REC_DATE <= :d2 order by CHANNEL_ID, PARAM, REC_DATE", bindMonth);
}

void BM_MonthRangeScan(benchmark::State& state)
{
    readAll(state, "select REC_DATE, RASHOD_VALUE from RASHOD2004 where CHANNEL_ID = :id and PARAM = :p "
                   "and REC_DATE between :d1 and :d2", bindMonth);
}

/// "Latest value at or before": the descending index finds it at once.
void BM_LatestAtOrBefore(benchmark::State& state)
{
    readAll(state, "select first 1 RASHOD_VALUE, REC_DATE from RASHOD2004 where CHANNEL_ID = :id "
                   "and PARAM = 1050 and REC_DATE <= :d order by REC_DATE desc",
            [](fb::Statement& st) {
                st.setInt32("id", site().heatChannel);
                st.setTimestamp("d", site().middle.addSecs(30 * 60));
            });
}

/// The cheapest single-row read: the latest value by its key.
void BM_LatestByKey(benchmark::State& state)
{
    readAll(state, "select R_VALUE, REC_DATE from LASTRHV where CHANNEL_ID = :id and PARAM = 1050",
            [](fb::Statement& st) { st.setInt32("id", site().heatChannel); });
}

} // namespace

BENCHMARK(BM_IntakeUcv2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IntakeRawInsert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ahp3Hourly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ahp3RawSelect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MonthOfHourlyValues)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MonthRangeScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LatestAtOrBefore)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LatestByKey)->Unit(benchmark::kMicrosecond);

static const bench::RatioRegistrar kIntakeRatio("data_intake_ucv2", "BM_IntakeUcv2", "BM_IntakeRawInsert", 1.3);
static const bench::RatioRegistrar kAhp3Ratio("data_ahp3", "BM_Ahp3Hourly", "BM_Ahp3RawSelect", 1.5);
static const bench::RatioRegistrar kMonthRatio("data_month_hourly", "BM_MonthOfHourlyValues", "BM_MonthRangeScan", 1.3);
static const bench::RatioRegistrar kLatestRatio("data_latest_at_or_before", "BM_LatestAtOrBefore", "BM_LatestByKey",
                                                1.3);
