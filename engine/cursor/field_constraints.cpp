/*
 * Checks a record's field values against the rules of their definitions before the record is
 * posted. CheckFieldConstraints walks the definitions in order and skips hidden and computed
 * fields. For a NULL field it asks the caller's callback whether a value is still pending. For a
 * present field it compares the stored value with the minimum and maximum texts through
 * CompareWithValueText. That function decodes the stored bytes per type and parses the text in the
 * same type. When the text cannot be parsed, or the type has no order here, it gives nullopt, and
 * the check treats that limit as absent.
 */
#include "engine/cursor/field_constraints.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <limits>

#include "engine/base/coding.h"
#include "engine/base/errors.h"
#include "engine/data/calendar.h"
#include "engine/data/record_layout.h"
#include "engine/data/value_text.h"

namespace varnex {

namespace {

template <typename T>
int Order(T a, T b) {
  // Only operator< is used. When either side is a NaN double, both tests are false and the result
  // is 0, which passes both the minimum and the maximum check.
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Today's date in local time as a day number. tm_year counts from 1900 and tm_mon from 0, hence
// the two adjustments before DayNumber.
int32_t TodayDayNumber() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return data::DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Matches the keyword in any letter case ("current_date" counts), but surrounding spaces make it
// an ordinary date text.
bool IsCurrentDate(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
  return upper == "CURRENT_DATE";
}

}  // namespace

std::optional<int> CompareWithValueText(std::span<const uint8_t> record, const data::TFieldDef& def,
                                        std::string_view text, const TLocaleCollation& collation) {
  // The buffer is at least 8 bytes and zero-filled, so the fixed-width decoders below (up to 8
  // bytes for LargeInt and Float) stay inside it even when physical_size is smaller.
  std::vector<uint8_t> value(std::max<size_t>(def.physical_size, 8), 0);
  data::LoadFieldValue(record, def, value.data());
  const uint8_t* p = value.data();
  switch (def.Type()) {
    case TFieldType::kSmallInt:
    case TFieldType::kWord:
    case TFieldType::kInteger:
    case TFieldType::kLargeInt: {
      // The limit is parsed over the whole int64 range whatever the field's width. A minimum of
      // "70000" on a SmallInt field therefore fails every stored value.
      const auto limit = data::ParseIntegerText(text, std::numeric_limits<int64_t>::min(),
                                                std::numeric_limits<int64_t>::max());
      if (!limit) return std::nullopt;
      int64_t stored = 0;
      if (def.Type() == TFieldType::kSmallInt) stored = DecodeInt16(p);
      if (def.Type() == TFieldType::kWord) stored = DecodeFixed16(p);
      if (def.Type() == TFieldType::kInteger) stored = DecodeInt32(p);
      if (def.Type() == TFieldType::kLargeInt) stored = DecodeInt64(p);
      return Order(stored, *limit);
    }
    case TFieldType::kFloat: {
      const auto limit = data::ParseFloatText(text);
      if (!limit) return std::nullopt;
      return Order(DecodeDouble(p), *limit);
    }
    case TFieldType::kDate: {
      int32_t limit = 0;
      if (IsCurrentDate(text)) {
        limit = TodayDayNumber();
      } else {
        const auto date = data::ParseDateText(text);
        if (!date) return std::nullopt;
        limit = data::DayNumber(date->year, date->month, date->day);
      }
      return Order(DecodeInt32(p), limit);
    }
    case TFieldType::kTime: {
      const auto time = data::ParseTimeText(text);
      if (!time) return std::nullopt;
      // Milliseconds since midnight. For example, 01:02:03.004 gives ((1*60+2)*60+3)*1000+4 =
      // 3723004, the unit the stored value is compared in.
      const int32_t limit =
          ((time->hour * 60 + time->minute) * 60 + time->second) * 1000 + time->millisecond;
      return Order(DecodeInt32(p), limit);
    }
    case TFieldType::kString: {
      // Wide strings are not compared, so their limits never apply.
      if (def.sub_type == SubTypeCode(TFieldSubType::kWideString)) return std::nullopt;
      // Both sides are zero-padded to one width that holds the stored bytes and the text plus a
      // terminating zero. With a physical size of 10 and a 12-character text, width is 13. The
      // collation then compares equal-length buffers.
      const size_t width = std::max<size_t>(def.physical_size, text.size() + 1);
      std::vector<uint8_t> a(width, 0);
      std::vector<uint8_t> b(width, 0);
      std::memcpy(a.data(), p, def.physical_size);
      std::memcpy(b.data(), text.data(), text.size());
      return collation.Compare(a.data(), b.data(), width);
    }
    default:
      return std::nullopt;
  }
}

void CheckFieldConstraints(std::span<const uint8_t> record, const std::vector<data::TFieldDef>& defs,
                           const TLocaleCollation& collation, const std::string& table_name,
                           const std::function<bool(int32_t field_no)>& has_pending_value) {
  for (const data::TFieldDef& def : defs) {
    if (def.IsHidden() || def.computed) continue;
    // A null output pointer only asks whether the field holds a value.
    const bool present = data::LoadFieldValue(record, def, nullptr);
    if (!present) {
      // The callback may be empty, and then nothing counts as pending. A BLOB set on a record
      // image is NULL in the bytes but pending, so a required BLOB passes.
      const bool pending = has_pending_value && has_pending_value(def.FieldNo());
      if (def.required && !pending) {
        RaiseEngineError(VARNEX_REQDERR, TErrorContext{.table = table_name, .field = def.name});
      }
      // A NULL field, required or not, is never checked against its minimum or maximum.
      continue;
    }
    if (!def.min_value.empty()) {
      const auto order = CompareWithValueText(record, def, def.min_value, collation);
      // A nullopt order skips the limit rather than failing it.
      if (order && *order < 0) {
        RaiseEngineError(VARNEX_MINVALERR, TErrorContext{.table = table_name, .field = def.name});
      }
    }
    if (!def.max_value.empty()) {
      const auto order = CompareWithValueText(record, def, def.max_value, collation);
      if (order && *order > 0) {
        RaiseEngineError(VARNEX_MAXVALERR, TErrorContext{.table = table_name, .field = def.name});
      }
    }
  }
}

}  // namespace varnex
