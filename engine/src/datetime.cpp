/*
 * Converts between calendar dates and times and TDateTime, which counts days from 1899-12-30 and
 * holds the time of day as the fraction. It also parses and formats both. Day numbers come from a
 * civil-calendar conversion counted from 1970-01-01 and shifted by 25569 days. Date parsing orders
 * day, month and year by the format, splits the text at a separator into short numeric fields, and
 * expands two-digit years around the current year. ParseUpdateDateTime falls back to 1980-01-01
 * when the date does not parse.
 */
#include "engine/datetime.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "engine/platform.h"

namespace lf {
namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1..12. TryEncodeDate checks the month before it reaches here.
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days from 0001-01-01 to the given date (proleptic Gregorian).
long long DaysFromCivil(int y, int m, int d) {
  // Howard Hinnant's algorithm, shifted so the epoch is 1899-12-30.
  y -= m <= 2;
  // Trace for 1970-01-01: the year shifts to 1969, giving era 4, yoe 369, doy 306 and doe 135080.
  // Then 4*146097 + 135080 - 719468 = 0.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;  // days since 1970-01-01
}

constexpr long long kDelphiEpochFromUnixDays = 25569;  // 1899-12-30 .. 1970-01-01

// The inverse of DaysFromCivil, so z = 0 comes back as 1970-01-01.
void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A parsed field with its digit count, which ExpandYear uses to tell "05" from "2005".
struct Number {
  int value;
  std::size_t digits;
};

// Splits into fields at sep; each field must be 1 to 4 decimal digits.
bool SplitNumbers(std::string_view text, char sep, std::vector<Number>& out) {
  out.clear();
  text = Trim(text);
  if (text.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(sep, start);
    // Each field is trimmed, so "1 . 2" splits like "1.2". An empty field, as in "1..2", fails.
    const std::string_view field = Trim(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (field.empty() || field.size() > 4) return false;
    int value = 0;
    for (char c : field) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    out.push_back({value, field.size()});
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// Two-digit years fall in the century window of the 50 years before the current year
// to the 49 after, as the platform's date conversion has it.
int ExpandYear(int year, std::size_t digits) {
  // With a current year of 2075 the pivot is 2025: "30" becomes 2030, and "10" becomes 2110
  // because 2010 falls before the pivot. One-digit years expand too; three or four digits stay as
  // written.
  if (digits > 2) return year;
  const int current = platform::LocalNow().tm_year + 1900;
  const int pivot = current - 50;
  int y = year + pivot / 100 * 100;
  if (y < pivot) y += 100;
  return y;
}

bool ParseDate(std::string_view text, std::string_view format, char sep, TDateTime& out) {
  // The order of day, month and year is the order of the first d, m and y in the format.
  struct Field { char kind; std::size_t pos; };
  Field fields[3] = {{'d', std::string_view::npos}, {'m', std::string_view::npos}, {'y', std::string_view::npos}};
  for (auto& f : fields) {
    for (std::size_t i = 0; i < format.size(); ++i) {
      // OR-ing with 0x20 lowercases ASCII letters, so "DD" and "dd" match alike.
      const char c = static_cast<char>(format[i] | 0x20);
      if (c == f.kind) {
        f.pos = i;
        break;
      }
    }
  }
  // Fields missing from the format sort last, in d-m-y order.
  std::vector<char> order;
  // Each of the three passes picks the untaken field with the lowest position, so "MM/dd/yyyy"
  // gives the order m, d, y.
  for (int pass = 0; pass < 3; ++pass) {
    const Field* best = nullptr;
    for (const auto& f : fields) {
      bool taken = false;
      for (char k : order) taken |= k == f.kind;
      if (!taken && (!best || f.pos < best->pos)) best = &f;
    }
    order.push_back(best->kind);
  }

  std::vector<Number> numbers;
  if (!SplitNumbers(text, sep, numbers)) return false;
  int day = 0, month = 0, year = 0;
  // Stays 4 when there are only two numbers, so the current year is never expanded.
  std::size_t yearDigits = 4;
  if (numbers.size() == 3) {
    for (std::size_t i = 0; i < 3; ++i) {
      if (order[i] == 'd') day = numbers[i].value;
      if (order[i] == 'm') month = numbers[i].value;
      if (order[i] == 'y') year = numbers[i].value, yearDigits = numbers[i].digits;
    }
  } else if (numbers.size() == 2) {
    // Day and month in format order, the year is the current one.
    std::size_t k = 0;
    for (char kind : order) {
      if (kind == 'y') continue;
      (kind == 'd' ? day : month) = numbers[k++].value;
    }
    year = platform::LocalNow().tm_year + 1900;
  } else {
    return false;
  }
  year = ExpandYear(year, yearDigits);
  // out is written only by TryEncodeDate, which refuses day 31 of month 4 and day 29 of month 2 in
  // a non-leap year.
  return TryEncodeDate(year, month, day, out);
}

bool ParseTime(std::string_view text, char sep, TDateTime& out) {
  std::vector<Number> numbers;
  // "7:5" is accepted as 07:05:00, while "24:00" and a single number are refused.
  if (!SplitNumbers(text, sep, numbers) || numbers.size() < 2 || numbers.size() > 3) return false;
  const int h = numbers[0].value, m = numbers[1].value, s = numbers.size() == 3 ? numbers[2].value : 0;
  if (h > 23 || m > 59 || s > 59) return false;
  out = EncodeTime(h, m, s);
  return true;
}

}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  // The month is checked before DaysInMonth, which indexes its table with it.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  // 1970-01-01 gives 0 + 25569, and 1899-12-30 gives -25569 + 25569 = 0.
  out = static_cast<TDateTime>(DaysFromCivil(year, month, day) + kDelphiEpochFromUnixDays);
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second) {
  // 6:00 gives 21600 / 86400 = 0.25.
  return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

DateTimeParts DecodeDateTime(TDateTime value) {
  DateTimeParts p;
  // Round to the nearest second first, so 14:30 never reads as 14:29:59.
  const long long totalSeconds = std::llround(value * 86400.0);
  long long days = totalSeconds / 86400;
  long long secs = totalSeconds % 86400;
  // Division truncates toward zero, so -0.25 gives days 0 and secs -21600. This step turns that
  // into day -1 at 64800 seconds, which is 18:00 on 1899-12-29.
  if (secs < 0) secs += 86400, days -= 1;
  CivilFromDays(days - kDelphiEpochFromUnixDays, p.year, p.month, p.day);
  p.hour = static_cast<int>(secs / 3600);
  p.minute = static_cast<int>(secs / 60 % 60);
  p.second = static_cast<int>(secs % 60);
  return p;
}

std::string FormatIsoDateTime(TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  return buf;
}

std::optional<TDateTime> TryParseDate(std::string_view date, std::string_view dateFormat, char dateSeparator) {
  TDateTime d = 0;
  if (!ParseDate(date, dateFormat, dateSeparator, d)) return std::nullopt;
  return d;
}

std::optional<TDateTime> TryParseTime(std::string_view time, char timeSeparator) {
  TDateTime t = 0;
  if (!ParseTime(time, timeSeparator, t)) return std::nullopt;
  return t;
}

TDateTime ParseUpdateDateTime(std::string_view date, std::string_view time, std::string_view dateFormat,
                              char dateSeparator, std::string_view timeFormat, char timeSeparator) {
  (void)timeFormat;  // times are hours, minutes and optional seconds whatever the format's width
  TDateTime result = 0;
  // 1980-01-01 always encodes, so result starts there. An unparsable date keeps it, and a parsed
  // time is added to whichever date stands.
  TryEncodeDate(1980, 1, 1, result);
  if (const auto d = TryParseDate(date, dateFormat, dateSeparator)) result = *d;
  // An empty or unparsable time adds nothing, which leaves midnight.
  if (const auto t = time.empty() ? std::nullopt : TryParseTime(time, timeSeparator)) result += *t;
  return result;
}

std::string FormatDatePattern(TDateTime value, std::string_view pattern, char separator) {
  const DateTimeParts p = DecodeDateTime(value);
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    std::size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    const char lower = static_cast<char>(c | 0x20);
    char buf[8];
    // A run of one prints without padding and two or more print two digits, so "d" gives "5" and
    // "dd" gives "05". Here "m" is the month, not minutes.
    if (lower == 'd' || lower == 'm') {
      std::snprintf(buf, sizeof buf, run >= 2 ? "%02d" : "%d", lower == 'd' ? p.day : p.month);
      out += buf;
    } else if (lower == 'y') {
      // One or two y's print the last two digits of the year; three or more print all four.
      std::snprintf(buf, sizeof buf, run <= 2 ? "%02d" : "%04d", run <= 2 ? p.year % 100 : p.year);
      out += buf;
    } else {
      // Other characters are repeated as often as they appear in the pattern, and each "/" is
      // written as the separator.
      out.append(run, c == '/' ? separator : c);
    }
    i += run;
  }
  return out;
}

std::string FormatTime(TDateTime value, char separator) {
  const DateTimeParts p = DecodeDateTime(value);
  char buf[16];
  // Hours, minutes and seconds are always zero-padded to two digits.
  std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", p.hour, separator, p.minute, separator, p.second);
  return buf;
}

TDateTime UnixToLocalDateTime(std::int64_t utcSeconds) {
  const std::tm t = platform::UtcToLocal(utcSeconds);
  TDateTime d = 0;
  // If the local year is outside 1..9999, the date part stays 0 and only the time is added.
  TryEncodeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, d);
  return d + EncodeTime(t.tm_hour, t.tm_min, t.tm_sec);
}

std::int64_t LocalDateTimeToUnix(TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  // Zero-initialised, so the fields not set below, such as the daylight-saving flag, are 0 when
  // passed to LocalToUtc.
  std::tm t{};
  t.tm_year = p.year - 1900;
  t.tm_mon = p.month - 1;
  t.tm_mday = p.day;
  t.tm_hour = p.hour;
  t.tm_min = p.minute;
  t.tm_sec = p.second;
  return platform::LocalToUtc(t);
}

}  // namespace lf
