// Dates and times as the engine holds them: days since 30 December 1899 with the time
// of day as the fraction (local time), and the parse of control-file dates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lf {

using TDateTime = double;

struct DateTimeParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// False when the date does not exist in the Gregorian calendar (years 1 to 9999).
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
TDateTime EncodeTime(int hour, int minute, int second);
DateTimeParts DecodeDateTime(TDateTime value);
// "YYYY-MM-DD hh:mm:ss".
std::string FormatIsoDateTime(TDateTime value);

// A control-file date and time: three numbers separated by dateSeparator, taken as day,
// month and year in the order those fields appear in dateFormat, plus hours and minutes
// (and optionally seconds) separated by timeSeparator. A date that does not parse gives
// 1 January 1980 00:00; a time that does not parse is ignored.
TDateTime ParseUpdateDateTime(std::string_view date, std::string_view time, std::string_view dateFormat,
                              char dateSeparator, std::string_view timeFormat, char timeSeparator);

// The date part alone (nothing when it does not parse), and a time of day as a fraction
// of a day (nothing when it does not parse).
std::optional<TDateTime> TryParseDate(std::string_view date, std::string_view dateFormat, char dateSeparator);
std::optional<TDateTime> TryParseTime(std::string_view time, char timeSeparator);

// A date written with a pattern of d, M (or m) and y fields ("yyyy/M/d", "dd/MM/yyyy"),
// "/" standing for `separator` and other characters kept.
std::string FormatDatePattern(TDateTime value, std::string_view pattern, char separator);
// A time as hours, minutes and seconds joined by `separator`.
std::string FormatTime(TDateTime value, char separator);

// Conversions to and from file times (seconds since the epoch, UTC) through local time.
TDateTime UnixToLocalDateTime(std::int64_t utcSeconds);
std::int64_t LocalDateTimeToUnix(TDateTime value);

}  // namespace lf
