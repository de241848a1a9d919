// Turning default value texts into stored field values; see
// optimize_defaults.h.
#include "engine/maintenance/optimize_defaults.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/coding.h"
#include "engine/data/calendar.h"
#include "engine/data/record_layout.h"
#include "engine/data/value_text.h"

namespace varnex {

namespace {

// Keywords are matched case-insensitively with `SameText`.
constexpr std::string_view kCurrentDate = "CURRENT_DATE";
constexpr std::string_view kCurrentTime = "CURRENT_TIME";
constexpr std::string_view kCurrentTimestamp = "CURRENT_TIMESTAMP";
constexpr std::string_view kCurrentGuid = "CURRENT_GUID";
// Multiplying an int32 day number by this int64 constant makes the product 64-bit, so whole-date
// timestamps do not overflow.
constexpr int64_t kMillisecondsPerDay = 86'400'000;
// Stored BCD: precision byte, sign/places byte, then packed digits.
constexpr size_t kBcdDigitsOffset = 2;
constexpr uint8_t kBcdNegative = 0x80;
// Currency is scaled by 10000. For example, 12.5 is held as 125000 and stored with 4 decimal
// places.
constexpr int kCurrencyPlaces = 4;

// ASCII comparison that ignores case. Each char is cast to unsigned char before `toupper`, so
// bytes above 127 are never passed as negative values.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// Trims spaces only; tabs are kept.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

struct TNow {
  int32_t day_number = 0;
  int32_t milliseconds = 0;
};

// Returns the local date and time of day. The milliseconds come from the same clock reading as the
// seconds. For example, 13:05:07.250 gives ((13x60+5)x60+7)x1000+250 = 47107250.
TNow LocalNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  TNow result;
  result.day_number = data::DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  result.milliseconds =
      ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + static_cast<int32_t>(ms.count());
  return result;
}

int32_t TimeMilliseconds(const data::TTimeValue& t) {
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

// The keyword is checked before parsing, so it never reaches the date parser. A result of nullopt
// means the text is not a date.
std::optional<int32_t> DateValue(std::string_view text) {
  if (SameText(text, kCurrentDate)) return LocalNow().day_number;
  const auto date = data::ParseDateText(text);
  if (!date) return std::nullopt;
  return data::DayNumber(date->year, date->month, date->day);
}

std::optional<int32_t> TimeValue(std::string_view text) {
  if (SameText(text, kCurrentTime)) return LocalNow().milliseconds;
  const auto time = data::ParseTimeText(text);
  if (!time) return std::nullopt;
  return TimeMilliseconds(*time);
}

// Milliseconds since day 0: date, time or "date time".
std::optional<double> TimestampValue(std::string_view text) {
  const TNow now = LocalNow();
  if (SameText(text, kCurrentTimestamp)) {
    // For example, day 3 at 00:00:01.500 gives 3 x 86400000 + 1500 = 259201500.
    return static_cast<double>(now.day_number * kMillisecondsPerDay + now.milliseconds);
  }
  if (SameText(text, kCurrentDate)) return static_cast<double>(now.day_number * kMillisecondsPerDay);
  if (SameText(text, kCurrentTime)) return static_cast<double>(now.milliseconds);
  if (const auto date = data::ParseDateText(text)) {
    return static_cast<double>(data::DayNumber(date->year, date->month, date->day) *
                               kMillisecondsPerDay);
  }
  if (const auto time = data::ParseTimeText(text)) return static_cast<double>(TimeMilliseconds(*time));
  const size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto date = data::ParseDateText(text.substr(0, space));
  const auto time = data::ParseTimeText(Trimmed(text.substr(space + 1)));
  if (!date || !time) return std::nullopt;
  return static_cast<double>(data::DayNumber(date->year, date->month, date->day) *
                                 kMillisecondsPerDay +
                             TimeMilliseconds(*time));
}

// Builds a random version 4 GUID. The 16 bytes come from a per-thread generator seeded once from
// `random_device`, and then the version nibble of byte 6 and the variant bits of byte 8 are
// forced.
std::string NewGuidText() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  std::array<uint8_t, 16> bytes{};
  for (size_t i = 0; i < bytes.size(); i += 8) EncodeFixed64(bytes.data() + i, generator());
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "{";
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping in upper-case hex.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  text += '}';
  return text;
}

// A currency value (value * 10000) in the stored BCD form.
std::vector<uint8_t> CurrencyBcd(int64_t scaled, size_t physical_size) {
  std::vector<uint8_t> bcd(physical_size, 0);
  const bool negative = scaled < 0;
  // Negating in unsigned arithmetic means the int64 minimum cannot overflow.
  const uint64_t magnitude =
      negative ? uint64_t{0} - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string digits = std::to_string(magnitude);
  if (digits.size() <= kCurrencyPlaces) digits.insert(0, kCurrencyPlaces + 1 - digits.size(), '0');
  const size_t max_digits = (physical_size - kBcdDigitsOffset) * 2;
  // If there are more digits than the field's nibbles can hold, the result is empty, and
  // `StoredDefault` treats that as unreadable.
  if (digits.size() > max_digits) return {};
  bcd[0] = static_cast<uint8_t>(digits.size());
  bcd[1] = static_cast<uint8_t>(kCurrencyPlaces | (negative ? kBcdNegative : 0));
  for (size_t i = 0; i < digits.size(); ++i) {
    const auto d = static_cast<uint8_t>(digits[i] - '0');
    bcd[kBcdDigitsOffset + i / 2] |= (i % 2 == 0) ? static_cast<uint8_t>(d << 4) : d;
  }
  return bcd;
}

// The stored bytes of a default text for a field other than a string or
// BLOB field; empty when the text cannot be read.
std::vector<uint8_t> StoredDefault(const data::TFieldDef& def, std::string_view text) {
  // The buffer is at least 8 bytes, so the 64-bit encoders never write past it for a narrower
  // field.
  std::vector<uint8_t> raw(std::max<size_t>(def.physical_size, 8), 0);
  switch (def.Type()) {
    case TFieldType::kDate: {
      const auto value = DateValue(text);
      if (!value) return {};
      EncodeInt32(raw.data(), *value);
      return raw;
    }
    case TFieldType::kTime: {
      const auto value = TimeValue(text);
      if (!value) return {};
      EncodeInt32(raw.data(), *value);
      return raw;
    }
    case TFieldType::kTimestamp: {
      const auto value = TimestampValue(text);
      if (!value) return {};
      EncodeDouble(raw.data(), *value);
      return raw;
    }
    case TFieldType::kBoolean: {
      // Accepts only TRUE or FALSE, in any case. Texts such as 1, 0, yes and no are unreadable.
      if (!SameText(text, "TRUE") && !SameText(text, "FALSE")) return {};
      EncodeInt16(raw.data(), SameText(text, "TRUE") ? 1 : 0);
      return raw;
    }
    case TFieldType::kSmallInt: {
      const auto value = data::ParseIntegerText(text, std::numeric_limits<int16_t>::min(),
                                                std::numeric_limits<int16_t>::max());
      if (!value) return {};
      EncodeInt16(raw.data(), static_cast<int16_t>(*value));
      return raw;
    }
    case TFieldType::kWord: {
      // The parser enforces the range, so 70000 for a word field is refused rather than wrapped.
      const auto value = data::ParseIntegerText(text, 0, std::numeric_limits<uint16_t>::max());
      if (!value) return {};
      EncodeFixed16(raw.data(), static_cast<uint16_t>(*value));
      return raw;
    }
    case TFieldType::kInteger: {
      const auto value = data::ParseIntegerText(text, std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max());
      if (!value) return {};
      EncodeInt32(raw.data(), static_cast<int32_t>(*value));
      return raw;
    }
    case TFieldType::kLargeInt: {
      const auto value = data::ParseIntegerText(text, std::numeric_limits<int64_t>::min(),
                                                std::numeric_limits<int64_t>::max());
      if (!value) return {};
      EncodeInt64(raw.data(), *value);
      return raw;
    }
    case TFieldType::kFloat: {
      const auto value = data::ParseFloatText(text);
      if (!value) return {};
      EncodeDouble(raw.data(), *value);
      return raw;
    }
    case TFieldType::kBcd: {
      const auto value = data::ParseCurrencyText(text);
      if (!value) return {};
      std::vector<uint8_t> bcd = CurrencyBcd(*value, def.physical_size);
      if (bcd.empty()) return {};
      // The BCD vector is only `physical_size` long, so it is padded back to the buffer's size.
      bcd.resize(raw.size(), 0);
      return bcd;
    }
    case TFieldType::kBytes:
    case TFieldType::kVarBytes: {
      // Bytes fields take the text's bytes, cut at the field's size. A shorter text leaves the
      // remaining bytes zero.
      std::copy_n(text.begin(), std::min<size_t>(text.size(), def.physical_size), raw.begin());
      return raw;
    }
    default:
      // Any other type has no conversion here, so its default counts as unreadable.
      return {};
  }
}

}  // namespace

void ApplyFieldDefaults(TRecordImage& image, const std::vector<data::TFieldDef>& defs) {
  for (const data::TFieldDef& def : defs) {
    // Skips hidden fields, computed fields and fields with no default text, so their bytes in the
    // image stay as they were.
    if (def.IsHidden() || def.computed || def.default_value.empty()) continue;
    const std::string_view text = def.default_value;
    switch (def.Type()) {
      case TFieldType::kString:
        // CURRENT_GUID is a keyword only for GUID string fields. Any other string field stores the
        // text itself.
        if (def.sub_type == SubTypeCode(TFieldSubType::kGuid) && SameText(text, kCurrentGuid)) {
          image.SetString(def, NewGuidText());
        } else {
          image.SetString(def, text);
        }
        break;
      case TFieldType::kBlob:
        // The text's bytes become the BLOB value unchanged.
        image.SetBlob(def, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        break;
      default: {
        const std::vector<uint8_t> raw = StoredDefault(def, text);
        // An unreadable default stores nothing, so the field keeps whatever the image already
        // held.
        if (!raw.empty()) data::StoreFieldValue(image.MutableBytes(), def, raw.data());
        break;
      }
    }
  }
}

}  // namespace varnex
