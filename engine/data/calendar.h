// Calendar arithmetic on the proleptic Gregorian calendar, shared by the
// stored date forms of the data file:
//   Date      int32 day number, 1 = 1 January 0001
//   Time      int32 milliseconds since midnight
//   Timestamp double, day number * 86400000 + milliseconds of the day
//   last update  double, days since 30 December 1899 (fraction = time of day)
#pragma once

#include <cstdint>

namespace varnex::data {

constexpr bool IsLeapYear(int32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr int32_t DaysInMonth(int32_t year, int32_t month) {
  constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Year 1 to 9999, month 1 to 12, day within the month.
constexpr bool IsValidDate(int64_t year, int64_t month, int64_t day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(static_cast<int32_t>(year), static_cast<int32_t>(month));
}

// Day number of a date, 1 = 1 January 0001.
constexpr int32_t DayNumber(int32_t year, int32_t month, int32_t day) {
  const int32_t y = year - 1;
  int32_t days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int32_t m = 1; m < month; ++m) days += DaysInMonth(year, m);
  return days + day;
}

struct TCivilDate {
  int32_t year = 1;
  int32_t month = 1;
  int32_t day = 1;
};

// The date of a day number (1 = 1 January 0001); day numbers below 1 give
// 1 January 0001.
constexpr TCivilDate CivilDate(int32_t day_number) {
  TCivilDate d;
  if (day_number < 1) return d;
  int32_t n = day_number - 1;
  const int32_t c400 = n / 146097;
  n %= 146097;
  int32_t c100 = n / 36524;
  if (c100 == 4) c100 = 3;
  n -= c100 * 36524;
  const int32_t c4 = n / 1461;
  n %= 1461;
  int32_t c1 = n / 365;
  if (c1 == 4) c1 = 3;
  n -= c1 * 365;
  d.year = c400 * 400 + c100 * 100 + c4 * 4 + c1 + 1;
  d.month = 1;
  while (n >= DaysInMonth(d.year, d.month)) {
    n -= DaysInMonth(d.year, d.month);
    ++d.month;
  }
  d.day = n + 1;
  return d;
}

// Day number of 30 December 1899, the origin of the date-time form.
inline constexpr int32_t kDateTimeOriginDay = DayNumber(1899, 12, 30);
inline constexpr int32_t kMillisecondsPerDay = 86400000;

// A local date and time as days since 30 December 1899 (fraction = time of
// day), the form of the header's last-update field before its bias.
constexpr double DateTimeOf(int32_t year, int32_t month, int32_t day, int32_t hour = 0,
                            int32_t minute = 0, int32_t second = 0) {
  return static_cast<double>(DayNumber(year, month, day) - kDateTimeOriginDay) +
         (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

static_assert(DayNumber(1, 1, 1) == 1);
static_assert(DayNumber(2000, 1, 1) - kDateTimeOriginDay == 36526);
static_assert(CivilDate(DayNumber(2024, 2, 29)).day == 29);

}  // namespace varnex::data
