/*
 * Checks the text notation for field values: IsValidValueText against a table of texts for each
 * field type, ParseTimeText's AM/PM handling, and that the Format functions produce texts the
 * validator and parser accept back. Each table row pairs a type with a text and the expected
 * verdict, so a notation rule is pinned down by adding rows.
 */
#include "engine/data/value_text.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/field_types.h"

namespace varnex::data {
namespace {

// One row of the validity table; the text is checked against the code TypeCode gives for the type.
struct TextCase {
  TFieldType type;
  const char* text;
  // Expected verdict; the false rows mark the edges of each notation, such as one past an integer
  // range.
  bool valid;
};

// Integers accept a leading '+' but not a lone sign; floats need digits after an exponent mark and
// reject a comma, NaN, inf and an overflow like 1e999.
TEST(ValueTextTest, ValidityTableForEveryType) {
  // The rows pin down these rules: dates need year 1 to 9999, a real day (2000-02-29 yes,
  // 1900-02-29 no) and '-' separators, with one-digit month and day allowed; times allow AM/PM on
  // either side and outer blanks, and need seconds before a fraction of at most three digits;
  // timestamps take a date, a time or both joined by a space but not 'T'; the current_ keywords
  // ignore case; booleans and integers allow no blanks; BCD spans the 64-bit range scaled by
  // 10000.
  const TextCase cases[] = {
      // Empty means "none" for every type.
      {TFieldType::kDate, "", true},
      {TFieldType::kBoolean, "", true},
      {TFieldType::kUnknown, "", true},
      // Any text for strings, bytes and BLOBs.
      {TFieldType::kString, "anything at all", true},
      {TFieldType::kBytes, "xyz", true},
      {TFieldType::kVarBytes, "12:zz", true},
      {TFieldType::kBlob, "memo text", true},
      // Date.
      {TFieldType::kDate, "current_date", true},
      {TFieldType::kDate, "2000-01-31", true},
      {TFieldType::kDate, "2000-2-29", true},
      {TFieldType::kDate, "1900-02-29", false},
      {TFieldType::kDate, "9999-12-31", true},
      {TFieldType::kDate, "0-01-01", false},
      {TFieldType::kDate, "10000-01-01", false},
      {TFieldType::kDate, "2000-13-01", false},
      {TFieldType::kDate, "2000-01-32", false},
      {TFieldType::kDate, "2000-01", false},
      {TFieldType::kDate, "2000-01-01-01", false},
      {TFieldType::kDate, "2000/01/01", false},
      {TFieldType::kDate, "CURRENT_TIME", false},
      // Time.
      {TFieldType::kTime, "CURRENT_TIME", true},
      {TFieldType::kTime, "13:45", true},
      {TFieldType::kTime, "13:45:59", true},
      {TFieldType::kTime, "13:45:59.999", true},
      {TFieldType::kTime, " 1:05 pm ", true},
      {TFieldType::kTime, "12:00 AM", true},
      {TFieldType::kTime, "am 11:59", true},
      {TFieldType::kTime, "12:30 PM", true},
      {TFieldType::kTime, "13:00 PM", false},
      {TFieldType::kTime, "24:00", false},
      {TFieldType::kTime, "23:60", false},
      {TFieldType::kTime, "23:59:60", false},
      {TFieldType::kTime, "23:59:59.1000", false},
      {TFieldType::kTime, "23", false},
      {TFieldType::kTime, "23:59.5", false},
      {TFieldType::kTime, "ab:cd", false},
      // Timestamp.
      {TFieldType::kTimestamp, "Current_Timestamp", true},
      {TFieldType::kTimestamp, "CURRENT_DATE", true},
      {TFieldType::kTimestamp, "current_time", true},
      {TFieldType::kTimestamp, "2024-02-29", true},
      {TFieldType::kTimestamp, "08:15", true},
      {TFieldType::kTimestamp, "2024-02-29 08:15:30.250", true},
      {TFieldType::kTimestamp, "2024-02-29 8:15 PM", true},
      {TFieldType::kTimestamp, "2023-02-29 08:15", false},
      {TFieldType::kTimestamp, "2024-02-29T08:15", false},
      {TFieldType::kTimestamp, "NOW", false},
      // Boolean.
      {TFieldType::kBoolean, "TRUE", true},
      {TFieldType::kBoolean, "false", true},
      {TFieldType::kBoolean, "True ", false},
      {TFieldType::kBoolean, "1", false},
      // Integers.
      {TFieldType::kSmallInt, "-32768", true},
      {TFieldType::kSmallInt, "32767", true},
      {TFieldType::kSmallInt, "32768", false},
      {TFieldType::kSmallInt, "+12", true},
      {TFieldType::kSmallInt, "1.0", false},
      {TFieldType::kSmallInt, "-", false},
      {TFieldType::kInteger, "-2147483648", true},
      {TFieldType::kInteger, "2147483647", true},
      {TFieldType::kInteger, "2147483648", false},
      {TFieldType::kInteger, " 5", false},
      {TFieldType::kWord, "0", true},
      {TFieldType::kWord, "65535", true},
      {TFieldType::kWord, "65536", false},
      {TFieldType::kWord, "-1", false},
      {TFieldType::kLargeInt, "-9223372036854775808", true},
      {TFieldType::kLargeInt, "9223372036854775807", true},
      {TFieldType::kLargeInt, "9223372036854775808", false},
      {TFieldType::kLargeInt, "99999999999999999999999", false},
      // Float.
      {TFieldType::kFloat, "3.25", true},
      {TFieldType::kFloat, "-.5", true},
      {TFieldType::kFloat, "7.", true},
      {TFieldType::kFloat, "1e10", true},
      {TFieldType::kFloat, "1.5E-3", true},
      {TFieldType::kFloat, "3,25", false},
      {TFieldType::kFloat, "1e", false},
      {TFieldType::kFloat, ".", false},
      {TFieldType::kFloat, "1e999", false},
      {TFieldType::kFloat, "NaN", false},
      {TFieldType::kFloat, "inf", false},
      // BCD: within the currency range.
      {TFieldType::kBcd, "922337203685477.5807", true},
      {TFieldType::kBcd, "-922337203685477.5808", true},
      {TFieldType::kBcd, "922337203685478", false},
      {TFieldType::kBcd, "12.3456", true},
      {TFieldType::kBcd, "12,3", false},
      // Types without a value notation accept only the empty text.
      {TFieldType::kUnknown, "1", false},
      {static_cast<TFieldType>(13), "1", false},
  };
  // The failure message names the row's type number and text, since all rows share one loop.
  for (const TextCase& c : cases) {
    EXPECT_EQ(IsValidValueText(TypeCode(c.type), c.text), c.valid)
        << "type " << static_cast<int>(c.type) << " text '" << c.text << "'";
  }
}

// 12 AM maps to hour 0 and 12 PM stays 12; the fraction digits are taken as a whole number, so
// '.5' below gives millisecond 5.
TEST(ValueTextTest, TimeParsingAppliesAmPm) {
  auto t = ParseTimeText("12:15 AM");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->hour, 0);
  t = ParseTimeText("12:15 PM");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->hour, 12);
  t = ParseTimeText("3:07:09.5pm");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->hour, 15);
  EXPECT_EQ(t->minute, 7);
  EXPECT_EQ(t->second, 9);
  EXPECT_EQ(t->millisecond, 5);
}

TEST(ValueTextTest, EngineWritingFormsParseBack) {
  // Dates are padded to a four-digit year and two-digit month and day, so year 7 becomes 0007.
  EXPECT_EQ(FormatDateText(7, 3, 9), "0007-03-09");
  // Seconds are written only when seconds or milliseconds are non-zero; milliseconds appear as
  // their plain number, 42 as '.42', which ParseTimeText reads back as 42.
  EXPECT_EQ(FormatTimeText(8, 5, 0, 0), "08:05");
  EXPECT_EQ(FormatTimeText(8, 5, 3, 0), "08:05:03");
  EXPECT_EQ(FormatTimeText(8, 5, 3, 42), "08:05:03.42");
  // Milliseconds are kept even when the seconds are 0.
  EXPECT_EQ(FormatTimeText(8, 5, 0, 42), "08:05:00.42");
  EXPECT_EQ(FormatTimestampText({2024, 2, 29}, {23, 59, 1, 0}), "2024-02-29 23:59:01");
  EXPECT_EQ(FormatBooleanText(true), "True");
  EXPECT_EQ(FormatBooleanText(false), "False");
  // 0.1 comes out as 0.1, not as a longer expansion of the binary double.
  EXPECT_EQ(FormatFloatText(2.5), "2.5");
  EXPECT_EQ(FormatFloatText(0.1), "0.1");
  // Currency values are scaled by 10000: 125000 is 12.5, -10001 is -1.0001, and 30000 drops both
  // the trailing zeros and the point to give 3.
  EXPECT_EQ(FormatCurrencyText(125000), "12.5");
  EXPECT_EQ(FormatCurrencyText(-10001), "-1.0001");
  EXPECT_EQ(FormatCurrencyText(30000), "3");

  EXPECT_TRUE(IsValidValueText(TypeCode(TFieldType::kDate), FormatDateText(7, 3, 9)));
  EXPECT_TRUE(IsValidValueText(TypeCode(TFieldType::kTime), FormatTimeText(8, 5, 0, 42)));
  EXPECT_TRUE(IsValidValueText(TypeCode(TFieldType::kTimestamp),
                               FormatTimestampText({1, 1, 1}, {0, 0, 0, 1})));
  EXPECT_TRUE(IsValidValueText(TypeCode(TFieldType::kBoolean), FormatBooleanText(true)));
  EXPECT_TRUE(IsValidValueText(TypeCode(TFieldType::kFloat), FormatFloatText(1e300)));
  // INT64_MIN is the most negative currency, -922337203685477.5808, the table's lower bound row;
  // it must format, validate and parse back unchanged.
  EXPECT_TRUE(IsValidValueText(TypeCode(TFieldType::kBcd), FormatCurrencyText(INT64_MIN)));
  EXPECT_EQ(ParseCurrencyText(FormatCurrencyText(INT64_MIN)), INT64_MIN);
  EXPECT_EQ(ParseCurrencyText("12.5"), 125000);
}

}  // namespace
}  // namespace varnex::data
