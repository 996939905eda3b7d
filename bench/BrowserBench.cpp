// What the operator waits for in the browser, on the big site of the data
// benchmarks: choosing a system in Step 2 (its available archive kinds and
// its latest values of the first available kind) and a month of an hourly
// parameter charted in Step 3, each against the plain read of the rows it
// rests on.
#include "bench/DataSite.h"
#include "bench/Ratio.h"

#include "browser/ChartStatement.h"
#include "browser/Interval.h"
#include "browser/ValuesGrid.h"
#include "fb/Statement.h"
#include "fb/Transaction.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

/// The hourly consumption code charted: a month of it is drawn as daily sums.
constexpr int kChartedCode = 1;

struct ChannelRow {
    int meterType = 0;
    int direction = 0;
};

ChannelRow channelRow(fb::Transaction& tr, int channel)
{
    fb::Statement st(tr, QStringLiteral("select DEVICE_ID, IN_OUT from CHANNEL where ID_CHANNEL = :c"));
    st.setInt32("c", channel);
    st.execute();
    ChannelRow row;
    if (st.fetch()) {
        row.meterType = st.getInt32(0).value_or(0);
        row.direction = st.getInt32(1).value_or(0);
    }
    st.close();
    return row;
}

std::int64_t fetchAll(fb::Statement& st)
{
    st.execute();
    std::int64_t rows = 0;
    while (st.fetch())
        ++rows;
    st.close();
    return rows;
}

/// Choosing a systems-grid row: the kinds the channel has, then its values
/// of the first kind it has, as Step 2 reads them.
void BM_Step2ChooseSystem(benchmark::State& state)
{
    const bench::DataSite site = bench::dataSite();
    fb::Transaction tr(site.attachment, fb::TransactionOptions::readOnlyCommitted());
    const ChannelRow channel = channelRow(tr, site.heatChannel);
    fb::Statement kinds(tr, QString::fromLatin1(browser::kArchiveKindsSql));
    fb::Statement values(tr, browser::valuesSql(false));
    std::int64_t rows = 0;
    for (auto _ : state) {
        kinds.setInt32("CID", site.heatChannel);
        kinds.execute();
        const std::optional<int> mask = kinds.fetch() ? kinds.getInt32(0) : std::nullopt;
        kinds.close();
        const browser::ArchiveButtons buttons = browser::archiveButtons(mask);
        values.setInt32("cid", site.heatChannel);
        values.setInt32("did", channel.meterType);
        values.setInt32("io", channel.direction);
        values.setInt32("rtype", buttons.pressed.value_or(browser::kHourly));
        rows += fetchAll(values);
    }
    if (rows == 0)
        state.SkipWithError("the heat channel shows no values");
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
    tr.commit();
}

/// The rows behind it: the channel's latest values with their names.
void BM_Step2LatestRaw(benchmark::State& state)
{
    const bench::DataSite site = bench::dataSite();
    fb::Transaction tr(site.attachment, fb::TransactionOptions::readOnlyCommitted());
    fb::Statement st(tr, QStringLiteral(
        "select l.PARAM, l.R_VALUE, l.REC_DATE, p.SMALLNAME, p.UNIT, p.NAME from LASTRHV l "
        "left join PARAMETR p on p.ID_PARAMETR = l.PARAM where l.CHANNEL_ID = :cid order by l.PARAM"));
    std::int64_t rows = 0;
    for (auto _ : state) {
        st.setInt32("cid", site.heatChannel);
        rows += fetchAll(st);
    }
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
    tr.commit();
}

/// A month in the middle of the channel's history, as the pickers give it.
browser::DateInterval chartedMonth(const bench::DataSite& site)
{
    const QDate from = site.middle.date().addDays(-15);
    return {from, from.addDays(29)};
}

browser::SeriesStatement monthStatement(const bench::DataSite& site, int meterType)
{
    return browser::seriesStatement(site.heatChannel, kChartedCode, meterType, chartedMonth(site),
                                    browser::kPresetStartHour, browser::kPresetEndHour);
}

/// Step 3: the series statement of a month of the hourly code, fetched to
/// the last row.
void BM_Step3MonthChart(benchmark::State& state)
{
    const bench::DataSite site = bench::dataSite();
    fb::Transaction tr(site.attachment, fb::TransactionOptions::readOnlyCommitted());
    const browser::SeriesStatement s = monthStatement(site, channelRow(tr, site.heatChannel).meterType);
    fb::Statement st(tr, s.sql);
    static bool told = false;
    if (!told) {
        told = true;
        std::fprintf(stderr, "chart statement: %s\n", qPrintable(s.sql));
    }
    std::int64_t rows = 0;
    for (auto _ : state) {
        const QStringList& names = s.parameterNames;
        st.setInt32(names[0], s.channel);
        st.setInt32(names[1], s.code);
        st.setTimestamp(names[2], s.start);
        st.setTimestamp(names[3], s.end);
        if (names.size() > 4)
            st.setInt32(names[4], s.kind.value_or(1));
        rows += fetchAll(st);
    }
    if (rows == 0)
        state.SkipWithError("the month has no rows");
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
    tr.commit();
}

/// The archive rows of the same month, as stored.
void BM_Step3MonthRaw(benchmark::State& state)
{
    const bench::DataSite site = bench::dataSite();
    fb::Transaction tr(site.attachment, fb::TransactionOptions::readOnlyCommitted());
    const browser::SeriesStatement s = monthStatement(site, channelRow(tr, site.heatChannel).meterType);
    fb::Statement st(tr, QStringLiteral("select RASHOD_VALUE, REC_DATE from RASHOD2004 where CHANNEL_ID = :c "
                                        "and PARAM = :p and REC_DATE between :t1 and :t2"));
    std::int64_t rows = 0;
    for (auto _ : state) {
        st.setInt32("c", s.channel);
        st.setInt32("p", s.code);
        st.setTimestamp("t1", s.start);
        st.setTimestamp("t2", s.end);
        rows += fetchAll(st);
    }
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
    tr.commit();
}

} // namespace

BENCHMARK(BM_Step2ChooseSystem)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Step2LatestRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Step3MonthChart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Step3MonthRaw)->Unit(benchmark::kMicrosecond);

static const bench::RatioRegistrar kStep2Ratio("browser_step2_choose_system", "BM_Step2ChooseSystem",
                                               "BM_Step2LatestRaw", 1.5);
static const bench::RatioRegistrar kStep3Ratio("browser_step3_month_chart", "BM_Step3MonthChart",
                                               "BM_Step3MonthRaw", 2);
