/*
 * Decides which query reads a place's series and builds it. chooseSeriesSource picks a
 * SeriesSource from the code, meter type and interval length. seriesStatement then takes that
 * source's SQL text, parameter names and cumulative flag from kStatements, together with the time
 * range from seriesRange. bottomAxisPlan picks the date format and tick spacing of the time axis
 * from the same interval length.
 */
#include "browser/ChartStatement.h"

#include <iterator>

namespace browser {

namespace {

bool within(int c, int from, int to)
{
    return c >= from && c <= to;
}

const char* const kRawArchiveSql =
    "select r.rashod_value as RV, r.rec_date as RD  from rashod2004 r where r.channel_id = :cid "
    "and       r.param = :param and       r.rec_date between :T1 and :T2";
const char* const kRawInstantSql =
    "select r.rashod_value as RV, r.rec_date as RD  from rashod_m r where r.channel_id = :cid "
    "and       r.param = :param and       r.rec_date between :T1 and :T2";
// Each timestamp moves back by 0.0416 day, just under an hour, before it is cut to a date, so a
// record at midnight counts for the day before.
const char* const kDailySumsSql =
    "select cast (r.rec_date - 0.0416 as date) as RD, sum (r.rashod_value) as RV from rashod2004 r "
    "where r.channel_id = :ch_id and r.param = :param and r.rec_date between :T1 and :T2 "
    "group by 1 order by 1";
const char* const kDailyAveragesSql =
    "select cast (r.rec_date - 0.0416 as date) as RD, avg (r.rashod_value) as RV from rashod2004 r "
    "where r.channel_id = :ch_id and r.param = :param and r.rec_date between :T1 and :T2 "
    "group by 1 order by 1";

// Up to five parameter names, with unused entries null.
struct StatementText {
    const char* sql;
    const char* parameters[5];
    bool cumulative;
};

// By SeriesSource. The pulse and KM-5 sheets deliver readings that grow.
const StatementText kStatements[] = {
    {"select RV,RD from IPU_SHEET_MGN (:CID,:P,:S1,:S2)", {"CID", "P", "S1", "S2", nullptr}, true},
    {"select RV,RD from IPU_SHEET (:CID,:P,:S1,:S2,:T)", {"CID", "P", "S1", "S2", "T"}, true},
    {"select RV,RD from KM5SHEET (:CID,:P,:S1,:S2)", {"CID", "P", "S1", "S2", nullptr}, true},
    {kRawArchiveSql, {"cid", "param", "T1", "T2", nullptr}, false},
    {kRawInstantSql, {"cid", "param", "T1", "T2", nullptr}, false},
    {kDailySumsSql, {"ch_id", "param", "T1", "T2", nullptr}, false},
    {kDailyAveragesSql, {"ch_id", "param", "T1", "T2", nullptr}, false},
};
// Rows are indexed by int(SeriesSource), so they must stay in enum order with DailyAverages last.
static_assert(std::size(kStatements) == std::size_t(SeriesSource::DailyAverages) + 1);

} // namespace

bool isCurrentValueCode(int code)
{
    return code > 10000;
}

SeriesSource chooseSeriesSource(int code, int meterType, int days)
{
    const int c = code;
    // Pulse meters with base 81 use the pulse sheet whatever the interval, and codes above 9999
    // use its instant variant.
    if (meterType <= kLastPulseMeterType && c % 100 == 81)
        return c > 9999 ? SeriesSource::PulseSheetInstant : SeriesSource::PulseSheet;
    // Codes from 1001 to 9999 read the KM-5 sheet before the interval length is looked at.
    if (within(c, 1001, 9999))
        return SeriesSource::Km5Sheet;
    if (days > 2) {
        // Over more than two days, codes from 10000 to 19000 still read raw instant rows and
        // higher codes read daily averages.
        if (c > 4099) {
            if (within(c, 4100, 4300) || within(c, 6100, 6300) || within(c, 8100, 8300))
                return SeriesSource::RawArchive;
            if (c < 10000 || c > 19000)
                return SeriesSource::DailyAverages;
            return SeriesSource::RawInstant;
        }
        // Codes 1..19 and 50..69 are summed per day, codes 100..300 come raw, and other codes are
        // averaged per day.
        if (within(c, 1, 19) || within(c, 50, 69))
            return SeriesSource::DailySums;
        if (within(c, 100, 300) || within(c, 2100, 2300))
            return SeriesSource::RawArchive;
        return SeriesSource::DailyAverages;
    }
    // Two days or less read raw rows, the instant table for codes above 9999.
    return c > 9999 ? SeriesSource::RawInstant : SeriesSource::RawArchive;
}

SeriesStatement seriesStatement(int channel, int code, int meterType, const DateInterval& interval,
                                int startHour, int endHour)
{
    SeriesStatement st;
    st.source = chooseSeriesSource(code, meterType, intervalDays(interval));
    st.channel = channel;
    st.code = code;
    const TimeRange range = seriesRange(interval, startHour, endHour, meterType);
    st.start = range.start;
    st.end = range.end;
    const StatementText& text = kStatements[int(st.source)];
    st.sql = QString::fromUtf8(text.sql);
    // Null entries are skipped, so parameterNames holds four or five names in table order.
    for (const char* name : text.parameters) {
        if (name)
            st.parameterNames.append(QString::fromLatin1(name));
    }
    st.cumulative = text.cumulative;
    if (st.source == SeriesSource::PulseSheet) {
        // Kind is 2 for codes above 2999 and 1 otherwise; other sources leave it untouched.
        st.kind = code > 2999 ? 2 : 1;
        // Pulse sheets count whole days.
        st.start = QDateTime(interval.from, QTime(0, 0));
    }
    return st;
}

BottomAxisPlan bottomAxisPlan(int days, int code)
{
    // The second value is the tick spacing in seconds: about a month over half a year, a day over
    // two days, five minutes for current-value codes, else an hour.
    if (days > 180)
        return {QStringLiteral("MM.yy"), 30 * 86400};
    if (days > 2)
        return {QStringLiteral("dd.MM"), 86400};
    if (isCurrentValueCode(code))
        return {QStringLiteral("dd hh:mm:ss"), 300};
    return {QStringLiteral("dd.MM hh"), 3600};
}

} // namespace browser
