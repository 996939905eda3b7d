/*
 * Converts between calendar date-times and day units (whole days since 30 December 1899 plus the
 * fraction of a day) by counting days of the proleptic Gregorian calendar from 1 January 1970 and
 * shifting by kEpochShift. encodeDayTime and decodeDayTime are inverses to the nearest second.
 * localNow reads the system clock as local time and adds its milliseconds. The two format
 * functions decode first, then print day, month and year.
 */
#include "driver/DayTime.h"

#include "driver/Text.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace rszuv {
namespace {

// Days between 30 December 1899 and 1 January 1970.
constexpr long long kEpochShift = 25569;

long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // Counts January and February as months of the year before, so that a leap day falls at the
    // end of the counted year.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March: 1 March gives (153*0+2)/5+0 = 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1 January 1970: era 4, doe 135080, and 4*146097+135080-719468 = 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    // Floors the division so that negative day counts still land in the right 400-year era.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the year after the March-based year.
    y = static_cast<int>(yy + (m <= 2));
}

int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    // Expects a month from 1 to 12; isValid checks the month before calling this.
    return days[month - 1];
}

} // namespace

bool isValid(const CivilTime& t)
{
    if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12)
        return false;
    if (t.day < 1 || t.day > daysInMonth(t.year, t.month))
        return false;
    return t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 &&
           t.second < 60;
}

double encodeDayTime(const CivilTime& t)
{
    const long long days = daysFromCivil(t.year, static_cast<unsigned>(t.month),
                                         static_cast<unsigned>(t.day)) + kEpochShift;
    // For 1 January 1970 12:00: 0 + 25569 + 43200/86400 = 25569.5.
    return static_cast<double>(days) + (t.hour * 3600 + t.minute * 60 + t.second) / 86400.0;
}

CivilTime decodeDayTime(double dayTime)
{
    // floor, unlike truncation, keeps the fraction non-negative for times before 1899.
    long long days = static_cast<long long>(std::floor(dayTime));
    long long secs = std::llround((dayTime - static_cast<double>(days)) * 86400.0);
    // Rounding can reach a full day, as with a fraction of 0.999999, so the time carries into the
    // next day as 00:00:00.
    if (secs >= 86400) {
        secs -= 86400;
        ++days;
    }
    CivilTime t;
    civilFromDays(days - kEpochShift, t.year, t.month, t.day);
    t.hour = static_cast<int>(secs / 3600);
    t.minute = static_cast<int>(secs / 60 % 60);
    t.second = static_cast<int>(secs % 60);
    return t;
}

double localNow()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&secs, &tm);
    CivilTime t{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                tm.tm_sec > 59 ? 59 : tm.tm_sec};
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // Adds 500 ms as 500/86400000 of a day.
    return encodeDayTime(t) + static_cast<double>(ms) / 86400000.0;
}

double wholeDay(double dayTime)
{
    return std::floor(dayTime);
}

std::string formatDateTime(double dayTime)
{
    const CivilTime t = decodeDayTime(dayTime);
    return format("%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute,
                  t.second);
}

std::string formatDate(double dayTime)
{
    const CivilTime t = decodeDayTime(dayTime);
    return format("%02d.%02d.%04d", t.day, t.month, t.year);
}

} // namespace rszuv
