// Value texts: the minimum, maximum and default values of a field definition,
// stored as text(100) in one notation that does not depend on the locale.
//
//   type                          valid text (empty = none, always valid)
//   String, Bytes, VarBytes, BLOB any text
//   Date                          CURRENT_DATE | year-month-day
//   Time                          CURRENT_TIME | h:m[:s[.ms]] with optional AM/PM
//   Timestamp                     CURRENT_TIMESTAMP | CURRENT_DATE | CURRENT_TIME |
//                                 date | time | date " " time
//   Boolean                       TRUE | FALSE (case ignored)
//   SmallInt, Integer, Word,      decimal integer within the type's range
//   LargeInt
//   Float                         decimal number, "." separator, optional exponent
//   BCD                           decimal number within the currency range
//   any other type code           only the empty text
//
// The engine's own writing form (used when it converts values into texts):
// dates "YYYY-MM-DD", times "HH:MM[:SS[.ms]]" (24-hour; seconds when seconds
// or milliseconds are not 0, milliseconds only when not 0), timestamps date + " " + time, Booleans
// "True"/"False", Float in shortest general form, BCD in currency form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnex::data {

// True when text is a valid value text for a field of the given type code.
bool IsValidValueText(uint8_t type, std::string_view text);

// Parsers of the notations above; nullopt when the text is not valid.
struct TDateValue {
  int32_t year = 0, month = 0, day = 0;
};
struct TTimeValue {
  int32_t hour = 0, minute = 0, second = 0, millisecond = 0;
};
std::optional<TDateValue> ParseDateText(std::string_view text);
std::optional<TTimeValue> ParseTimeText(std::string_view text);
std::optional<int64_t> ParseIntegerText(std::string_view text, int64_t min, int64_t max);
std::optional<double> ParseFloatText(std::string_view text);
// A decimal number within the currency range, as value * 10000 (rounded).
std::optional<int64_t> ParseCurrencyText(std::string_view text);

// The engine's writing form.
std::string FormatDateText(int32_t year, int32_t month, int32_t day);
std::string FormatTimeText(int32_t hour, int32_t minute, int32_t second, int32_t millisecond);
std::string FormatTimestampText(const TDateValue& date, const TTimeValue& time);
std::string FormatBooleanText(bool value);
std::string FormatFloatText(double value);
// scaled = value * 10000.
std::string FormatCurrencyText(int64_t scaled);

}  // namespace varnex::data
