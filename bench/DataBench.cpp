// The value flow of the database: intake through UCV2, the values grid's
// AHP3, a month of hourly values and the "latest value at or before" look-up,
// each against the plain statement that does the same storage work.
//
// The site is generated once per run (ORVEL_BENCH_DATA_DAYS days of values,
// default 60) in a temporary folder.
#include "bench/Ratio.h"

#include "db/Schema.h"
#include "fb/Attachment.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"
#include "sim/demo/DemoSite.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QTemporaryDir>

#include <memory>

namespace {

struct BenchSite {
    QTemporaryDir dir;
    std::optional<fb::Attachment> attachment;
    QDate lastDay;
    int heatChannel = 0;    // hourly archive of a heat meter
    int heatConc = 0;

    BenchSite()
    {
        const int days = qEnvironmentVariableIntValue("ORVEL_BENCH_DATA_DAYS") > 0
                             ? qEnvironmentVariableIntValue("ORVEL_BENCH_DATA_DAYS")
                             : 60;
        attachment.emplace(fb::Attachment::create(dir.filePath("bench.fdb"), fb::ConnectionParams{}));
        db::buildFreshDatabase(*attachment);
        simdemo::DemoOptions options;
        options.days = days;
        options.houses = 2;
        lastDay = options.lastDay;
        simdemo::generateDemoSite(*attachment, options);
        fb::Transaction tr(*attachment, fb::TransactionOptions::readOnlyCommitted());
        fb::Statement st(tr, "select first 1 c.ID_CHANNEL, c.CONC_ID from CHANNEL c where c.DEVICE_ID = 1001");
        st.execute();
        st.fetch();
        heatChannel = *st.getInt32(0);
        heatConc = *st.getInt32(1);
    }
};

BenchSite& site()
{
    static BenchSite s;
    return s;
}

/// Each iteration stores one hourly value one hour after the previous one.
void BM_IntakeUcv2(benchmark::State& state)
{
    BenchSite& s = site();
    fb::Transaction tr(*s.attachment);
    fb::Statement st(tr, "execute procedure UCV2 (:cc, :ch, :lv, :lvt, 31, 1)");
    st.setInt32("cc", s.heatConc);
    st.setInt32("ch", 1);
    QDateTime t(s.lastDay.addDays(1), QTime(0, 0));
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
    QDateTime t(s.lastDay.addDays(1), QTime(0, 0));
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
    st.setTimestamp("d1", QDateTime(site().lastDay.addDays(-30), QTime(0, 0)));
    st.setTimestamp("d2", QDateTime(site().lastDay, QTime(23, 59)));
}

/// The values grid's archive query: a month of hourly values in time order.
void BM_MonthOfHourlyValues(benchmark::State& state)
{
    readAll(state, "select REC_DATE, RASHOD_VALUE from RASHOD2004 where CHANNEL_ID = :id and PARAM = :p "
                   "and REC_DATE between :d1 and :d2 order by REC_DATE", bindMonth);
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
                st.setTimestamp("d", QDateTime(site().lastDay.addDays(-10), QTime(12, 30)));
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

static const bench::RatioRegistrar kIntakeRatio("data_intake_ucv2", "BM_IntakeUcv2", "BM_IntakeRawInsert", 2);
static const bench::RatioRegistrar kAhp3Ratio("data_ahp3", "BM_Ahp3Hourly", "BM_Ahp3RawSelect", 2);
static const bench::RatioRegistrar kMonthRatio("data_month_hourly", "BM_MonthOfHourlyValues", "BM_MonthRangeScan", 2);
static const bench::RatioRegistrar kLatestRatio("data_latest_at_or_before", "BM_LatestAtOrBefore", "BM_LatestByKey", 2);
