#include "host/TimeFormat.h"

#include <string>

namespace OstrelClient {

namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsPerDay = 86400;
// Days from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kDaysFrom1601To1970 = 134774;

std::int64_t floorDivide(std::int64_t value, std::int64_t divisor)
{
    std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// Proleptic Gregorian date of a day counted from 1970-01-01 (H. Hinnant's civil_from_days),
// done by hand because gmtime differs between the two C libraries for early and late dates.
void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day)
{
    days += 719468;
    std::int64_t era = floorDivide(days, 146097);
    std::int64_t dayOfEra = days - era * 146097;
    std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// Zero-padded decimal; snprintf's "%lld" is not what every Windows C library knows.
std::string padded(std::int64_t value, std::string::size_type width)
{
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

} // namespace

std::string isoTime(std::int64_t fileTime, bool withFraction)
{
    std::int64_t seconds = floorDivide(fileTime, kTicksPerSecond);
    std::int64_t fraction = fileTime - seconds * kTicksPerSecond;
    std::int64_t days = floorDivide(seconds, kSecondsPerDay);
    std::int64_t secondOfDay = seconds - days * kSecondsPerDay;

    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(days - kDaysFrom1601To1970, year, month, day);

    std::string result = padded(year, 4) + "-" + padded(month, 2) + "-" + padded(day, 2) + "T"
        + padded(secondOfDay / 3600, 2) + ":" + padded(secondOfDay / 60 % 60, 2) + ":" + padded(secondOfDay % 60, 2);
    if (withFraction)
        result += "." + padded(fraction, 7);
    return result + "Z";
}

} // namespace OstrelClient
