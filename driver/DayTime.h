#pragma once
// Time in day units, the host's time format: whole days since 30 December
// 1899, the fraction is the local time of day.

#include <string>

namespace rszuv {

struct CivilTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

/// True when the date exists and the time lies within one day.
bool isValid(const CivilTime& t);

/// Day units of a valid civil time.
double encodeDayTime(const CivilTime& t);

/// The civil time of day units, to the nearest second.
CivilTime decodeDayTime(double dayTime);

/// The computer's local time now, in day units.
double localNow();

/// The whole day of a day-units time.
double wholeDay(double dayTime);

/// "dd.MM.yyyy hh:mm:ss" and "dd.MM.yyyy".
std::string formatDateTime(double dayTime);
std::string formatDate(double dayTime);

} // namespace rszuv
