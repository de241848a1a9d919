/*
 * Converts field values to and from text, and checks whether a text suits a field type. Parsing
 * goes through strict helpers: ParseDecimal accepts only a sign and digits, and ParseLongDouble
 * checks the number syntax itself before calling strtold. IsValidValueText dispatches on the type
 * to the date, time, integer, float and currency parsers, with each type's range. The Format
 * functions write date, time, boolean and currency forms that these parsers read back.
 */
#include "engine/data/value_text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/base/field_types.h"
#include "engine/data/calendar.h"
#include "engine/data/field_def.h"

namespace varnex::data {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal integer: optional sign, then one or more digits, nothing else.
std::optional<int64_t> ParseDecimal(std::string_view t) {
  if (t.empty()) return std::nullopt;
  size_t i = 0;
  bool negative = false;
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    i = 1;
  }
  if (i == t.size()) return std::nullopt;
  // Accumulate as a negative number so that INT64_MIN parses.
  int64_t value = 0;
  for (; i < t.size(); ++i) {
    if (!IsDigit(t[i])) return std::nullopt;
    const int digit = t[i] - '0';
    // A negative running value has one more step of room than a positive one, so
    // "-9223372036854775808" parses, while its positive form is rejected just below. The test is
    // value*10 - digit >= INT64_MIN, rearranged so it cannot overflow; division truncates toward
    // zero, which rounds the negative bound up.
    if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
    value = -value;
  }
  return value;
}

// Syntax of a decimal number: [sign] (digits [. digits] | . digits)
// [(e|E) [sign] digits].
bool IsDecimalNumberSyntax(std::string_view t) {
  size_t i = 0;
  // "1.", ".5" and "-2e+3" pass; ".", "e5", "1e" and " 1" fail, the last because any character
  // left unread fails the final check.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == t.size();
}

std::optional<long double> ParseLongDouble(std::string_view t) {
  // strtold alone would also take leading blanks, hexadecimal text and inf or nan; the syntax
  // check rules these out first.
  if (!IsDecimalNumberSyntax(t)) return std::nullopt;
  const std::string copy(t);
  errno = 0;
  char* end = nullptr;
  const long double v = std::strtold(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(v)) return std::nullopt;
  // ERANGE also flags underflow; only a result above 1 in magnitude counts as overflow, so a far
  // too small exponent parses as a value near zero.
  if (errno == ERANGE && std::fabs(v) > 1) return std::nullopt;  // overflow
  return v;
}

bool IsTimestampText(std::string_view t) {
  if (EqualsNoCase(t, "CURRENT_TIMESTAMP") || EqualsNoCase(t, "CURRENT_DATE") ||
      EqualsNoCase(t, "CURRENT_TIME")) {
    return true;
  }
  // A date or a time alone counts as a timestamp. Otherwise the text is split at its first blank,
  // so a time such as "10:30 PM" after the date keeps its own blank.
  if (ParseDateText(t) || ParseTimeText(t)) return true;
  const size_t blank = t.find(' ');
  if (blank == std::string_view::npos) return false;
  return ParseDateText(t.substr(0, blank)) && ParseTimeText(t.substr(blank + 1));
}

std::string Pad(int64_t value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s;
}

}  // namespace

std::optional<TDateValue> ParseDateText(std::string_view t) {
  // The date is split at its first two hyphens into year, month and day; a text that starts with
  // '-' leaves an empty year and fails.
  const size_t first = t.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = t.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto y = ParseDecimal(t.substr(0, first));
  const auto m = ParseDecimal(t.substr(first + 1, second - first - 1));
  const auto d = ParseDecimal(t.substr(second + 1));
  if (!y || !m || !d || !IsValidDate(*y, *m, *d)) return std::nullopt;
  return TDateValue{static_cast<int32_t>(*y), static_cast<int32_t>(*m), static_cast<int32_t>(*d)};
}

std::optional<TTimeValue> ParseTimeText(std::string_view text) {
  // Remove an AM or PM marker wherever it stands, remembering which.
  std::string t(text);
  int half = 0;  // 1 = AM, 2 = PM
  // The first A or P followed by M, in either case, is taken as the marker wherever it stands, so
  // "9:15pm" and "PM 9:15" both read as 21:15.
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    const char a = Upper(t[i]);
    if ((a == 'A' || a == 'P') && Upper(t[i + 1]) == 'M') {
      half = a == 'A' ? 1 : 2;
      t.erase(i, 2);
      break;
    }
  }
  const std::string_view body = TrimBlanks(t);
  const size_t colon1 = body.find(':');
  if (colon1 == std::string_view::npos) return std::nullopt;
  const std::string_view hour_text = body.substr(0, colon1);
  std::string_view rest = body.substr(colon1 + 1);
  std::string_view minute_text = rest, second_text, ms_text;
  bool has_second = false, has_ms = false;
  // Seconds and milliseconds are optional and default to 0; without a second colon, everything
  // after the first one is the minute.
  if (const size_t colon2 = rest.find(':'); colon2 != std::string_view::npos) {
    minute_text = rest.substr(0, colon2);
    second_text = rest.substr(colon2 + 1);
    has_second = true;
    if (const size_t dot = second_text.find('.'); dot != std::string_view::npos) {
      // The digits after the dot are read as an integer count, so ".5" gives 5 milliseconds, not
      // 500; FormatTimeText writes them the same way.
      ms_text = second_text.substr(dot + 1);
      second_text = second_text.substr(0, dot);
      has_ms = true;
    }
  }
  const auto h = ParseDecimal(hour_text);
  const auto mi = ParseDecimal(minute_text);
  std::optional<int64_t> s = int64_t{0}, ms = int64_t{0};
  if (has_second) s = ParseDecimal(second_text);
  if (has_ms) ms = ParseDecimal(ms_text);
  if (!h || !mi || !s || !ms) return std::nullopt;
  int64_t hour = *h;
  // 12 AM becomes hour 0, 12 PM stays 12 and 1 PM becomes 13; an hour over 12 with PM goes past 23
  // and is rejected below.
  if (half == 1 && hour == 12) hour = 0;
  if (half == 2 && hour != 12) hour += 12;
  if (hour < 0 || hour >= 24 || *mi < 0 || *mi >= 60 || *s < 0 || *s >= 60 || *ms < 0 ||
      *ms >= 1000) {
    return std::nullopt;
  }
  return TTimeValue{static_cast<int32_t>(hour), static_cast<int32_t>(*mi), static_cast<int32_t>(*s),
                    static_cast<int32_t>(*ms)};
}

std::optional<int64_t> ParseIntegerText(std::string_view text, int64_t min, int64_t max) {
  const auto v = ParseDecimal(text);
  if (!v || *v < min || *v > max) return std::nullopt;
  return v;
}

std::optional<double> ParseFloatText(std::string_view text) {
  const auto v = ParseLongDouble(text);
  // The value is parsed at long double precision first, so one too large for a double is rejected
  // here instead of becoming infinity.
  if (!v || std::fabs(*v) > std::numeric_limits<double>::max()) return std::nullopt;
  return static_cast<double>(*v);
}

std::optional<int64_t> ParseCurrencyText(std::string_view text) {
  const auto v = ParseLongDouble(text);
  if (!v) return std::nullopt;
  // Currency is kept as ten-thousandths, rounded half away from zero: "1.23456" gives 12345.6,
  // stored as 12346.
  const long double scaled = std::roundl(*v * 10000.0L);
  // The currency range: a signed 64-bit count of ten-thousandths.
  if (scaled < -9223372036854775808.0L || scaled > 9223372036854775807.0L) return std::nullopt;
  return static_cast<int64_t>(scaled);
}

bool IsValidValueText(uint8_t type, std::string_view text) {
  // An empty text is accepted for every type before the type is looked at.
  if (text.empty()) return true;
  switch (static_cast<TFieldType>(type)) {
    case TFieldType::kString:
    case TFieldType::kBytes:
    case TFieldType::kVarBytes:
    case TFieldType::kBlob:
      return true;
    case TFieldType::kDate:
      return EqualsNoCase(text, "CURRENT_DATE") || ParseDateText(text).has_value();
    case TFieldType::kTime:
      return EqualsNoCase(text, "CURRENT_TIME") || ParseTimeText(text).has_value();
    case TFieldType::kTimestamp:
      return IsTimestampText(text);
    case TFieldType::kBoolean:
      return EqualsNoCase(text, "TRUE") || EqualsNoCase(text, "FALSE");
    case TFieldType::kSmallInt:
      return ParseIntegerText(text, -32768, 32767).has_value();
    case TFieldType::kInteger:
      return ParseIntegerText(text, std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max())
          .has_value();
    case TFieldType::kWord:
      return ParseIntegerText(text, 0, 65535).has_value();
    case TFieldType::kLargeInt:
      return ParseIntegerText(text, std::numeric_limits<int64_t>::min(),
                              std::numeric_limits<int64_t>::max())
          .has_value();
    case TFieldType::kFloat:
      return ParseFloatText(text).has_value();
    case TFieldType::kBcd:
      return ParseCurrencyText(text).has_value();
    default:
      return false;
  }
}

std::string FormatDateText(int32_t year, int32_t month, int32_t day) {
  // Year, month and day are zero-padded to 4, 2 and 2 digits, the form ParseDateText splits at its
  // hyphens.
  return Pad(year, 4) + "-" + Pad(month, 2) + "-" + Pad(day, 2);
}

std::string FormatTimeText(int32_t hour, int32_t minute, int32_t second, int32_t millisecond) {
  std::string s = Pad(hour, 2) + ":" + Pad(minute, 2);
  // Seconds are written when they or the milliseconds are not 0, so that a
  // time with milliseconds but no seconds keeps its milliseconds.
  if (second != 0 || millisecond != 0) {
    s += ":" + Pad(second, 2);
    // Milliseconds are written unpadded, so 5 becomes ".5" and 250 becomes ".250", matching how
    // ParseTimeText reads them.
    if (millisecond != 0) s += "." + std::to_string(millisecond);
  }
  return s;
}

std::string FormatTimestampText(const TDateValue& date, const TTimeValue& time) {
  return FormatDateText(date.year, date.month, date.day) + " " +
         FormatTimeText(time.hour, time.minute, time.second, time.millisecond);
}

std::string FormatBooleanText(bool value) { return value ? "True" : "False"; }

std::string FormatFloatText(double value) {
  char buffer[64];
  // to_chars without a format gives the shortest text that reads back as the same double; 64 bytes
  // is ample for it.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string FormatCurrencyText(int64_t scaled) {
  const bool negative = scaled < 0;
  // Work with the magnitude as unsigned so INT64_MIN is safe.
  const uint64_t magnitude =
      negative ? uint64_t{0} - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  // The value splits into whole units and a remainder of ten-thousandths. 12300 gives "1" and
  // 2300, which is written "1.23" once the padded "2300" loses its trailing zeros; -5 gives
  // "-0.0005".
  std::string s = std::to_string(magnitude / 10000);
  uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    std::string digits = Pad(static_cast<int64_t>(fraction), 4);
    while (digits.back() == '0') digits.pop_back();
    s += "." + digits;
  }
  return negative ? "-" + s : s;
}

}  // namespace varnex::data
