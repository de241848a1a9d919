/*
 * Writes a table's loss list: one JSON line for each record about to be removed. A line holds the
 * time, table, reason, record number and id, every visible stored field decoded by type, and the
 * whole image in hex. `AppendLostRecord` finds the path from the table's data file, binds a BLOB
 * reader to the cursor and notes the path on the cursor. `AppendLossListLine` builds and appends
 * the line and raises a write error when it cannot.
 */
#include "engine/maintenance/loss_list.h"

#include <nettle/sha2.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/base/coding.h"
#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "varnex/utf8_text.h"
#include "engine/collation/key_encoding.h"
#include "engine/core/data_directory.h"
#include "engine/crypto/md5.h"
#include "engine/cursor/data_cursor.h"
#include "engine/data/calendar.h"
#include "engine/data/record_layout.h"
#include "engine/data/value_text.h"

namespace varnex {

namespace {

using nlohmann::json;

constexpr std::string_view kLossListExtension = ".lost.jsonl";
constexpr uint8_t kWideStringSubType = 32;

std::string UtcNow() {
  // The time is in whole seconds, in UTC. `gmtime_r` fills a local `tm`, so concurrent callers do
  // not share a static one.
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text.data();
}

std::string Sha256Hex(std::span<const uint8_t> bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), bytes.data());
  std::array<uint8_t, SHA256_DIGEST_SIZE> digest{};
  sha256_digest(&context, digest.size(), digest.data());
  return HexText(digest);
}

// Zero-terminated text of at most `size` bytes.
std::string_view CText(const uint8_t* data, size_t size) {
  // Stops at the first zero byte or after `size` bytes, so a text that fills the whole field still
  // ends.
  size_t length = 0;
  while (length < size && data[length] != 0) ++length;
  return {reinterpret_cast<const char*>(data), length};
}

// Two bytes per character, little-endian, up to a zero character.
std::string WideText(const uint8_t* data, size_t size) {
  std::string out;
  // The condition `i + 1 < size` drops a trailing odd byte. Each code unit is at most 0xFFFF, so
  // three UTF-8 bytes are always enough.
  for (size_t i = 0; i + 1 < size; i += 2) {
    uint32_t code = DecodeFixed16(data + i);
    if (code == 0) break;
    // A lone surrogate half would be invalid UTF-8, so it becomes U+FFFD.
    if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;  // no pairs in fixed-size texts
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0u | (code >> 6)));
      out.push_back(static_cast<char>(0x80u | (code & 0x3Fu)));
    } else {
      out.push_back(static_cast<char>(0xE0u | (code >> 12)));
      out.push_back(static_cast<char>(0x80u | ((code >> 6) & 0x3Fu)));
      out.push_back(static_cast<char>(0x80u | (code & 0x3Fu)));
    }
  }
  return out;
}

std::string DateText(int32_t day_number) {
  const data::TCivilDate date = data::CivilDate(day_number);
  return data::FormatDateText(date.year, date.month, date.day);
}

// HH:MM:SS, and .mmm (always three digits) when the milliseconds are not 0.
std::string TimeText(int64_t milliseconds) {
  // Hours are taken modulo 100 so they stay two digits. For example, 45296789 ms gives 12, 34, 56
  // and a remainder of 789, so the result is "12:34:56.789".
  const auto ms = static_cast<int32_t>(milliseconds);
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%02d:%02d:%02d", ms / 3600000 % 100, ms / 60000 % 60,
                ms / 1000 % 60);
  std::string out = text.data();
  if (ms % 1000 != 0) {
    std::snprintf(text.data(), text.size(), ".%03d", ms % 1000);
    out += text.data();
  }
  return out;
}

json BlobJson(const data::TFieldDef& def, const TBlobReader& read_blob) {
  // A reader that throws gives an error object in place of the summary, so one bad BLOB chain does
  // not lose the whole line.
  try {
    const std::vector<uint8_t> value = read_blob(def);
    return json{{"size", value.size()},
                {"sha256", Sha256Hex(value)},
                {"md5", HexText(Md5Digest(std::span<const uint8_t>(value)))}};
  } catch (const std::exception& e) {
    return json{{"error", TextAsUtf8(e.what())}};
  }
}

// A field's value as JSON: null, a number, a Boolean, a text in the
// engine's value-text notation, a hex text (raw bytes) or a BLOB summary.
json FieldJson(const data::TFieldDef& def, std::span<const uint8_t> record,
               const TBlobReader& read_blob) {
  // The buffer is at least 8 bytes and zero-filled, so the fixed-width decoders below never read
  // past it, even for a narrower field. A false return from `LoadFieldValue` means the field is
  // NULL.
  std::vector<uint8_t> value(std::max<size_t>(def.physical_size, 8), 0);
  if (!data::LoadFieldValue(record, def, value.data())) return nullptr;
  const uint8_t* p = value.data();
  switch (def.Type()) {
    case TFieldType::kString:
      if (def.sub_type == kWideStringSubType) return WideText(p, def.physical_size);
      return TextAsUtf8(CText(p, def.physical_size));
    case TFieldType::kDate: return DateText(DecodeInt32(p));
    case TFieldType::kBlob: return BlobJson(def, read_blob);
    case TFieldType::kBoolean: return DecodeFixed16(p) != 0;
    case TFieldType::kSmallInt: return DecodeInt16(p);
    case TFieldType::kInteger: return DecodeInt32(p);
    case TFieldType::kWord: return DecodeFixed16(p);
    case TFieldType::kLargeInt: return DecodeInt64(p);
    case TFieldType::kFloat: {
      const double number = DecodeDouble(p);
      // JSON has no NaN or infinity, so such values are written as value text instead of a number.
      if (std::isfinite(number)) return number;
      return data::FormatFloatText(number);
    }
    case TFieldType::kBcd: return data::FormatCurrencyText(BcdToCurrency(p));
    case TFieldType::kTime: return TimeText(DecodeInt32(p));
    case TFieldType::kTimestamp: {
      const double stamp = DecodeDouble(p);
      // A stamp that is not finite or lies outside 0..4e14 ms is shown as float text. A stamp in
      // range, such as d x 86400000 + t, splits into day d and time of day t.
      if (!std::isfinite(stamp) || stamp < 0 || stamp > 4e14) return data::FormatFloatText(stamp);
      const auto total = static_cast<int64_t>(stamp);
      const auto day = static_cast<int32_t>(total / data::kMillisecondsPerDay);
      return DateText(day) + " " + TimeText(total % data::kMillisecondsPerDay);
    }
    // Types with no case above, such as bytes fields, are written as hex of their stored bytes.
    default: return HexText(std::span<const uint8_t>(p, def.physical_size));
  }
}

}  // namespace

std::string LossListPathFor(std::string_view data_file_path) {
  // A dot counts as an extension only if it comes after the last slash. So "dir.v2/people" keeps
  // its whole name, while "dir/people.dat" becomes "dir/people.lost.jsonl".
  const size_t slash = data_file_path.rfind('/');
  const size_t dot = data_file_path.rfind('.');
  const bool has_extension = dot != std::string_view::npos &&
                             (slash == std::string_view::npos || dot > slash);
  return std::string(has_extension ? data_file_path.substr(0, dot) : data_file_path) +
         std::string(kLossListExtension);
}

void AppendLossListLine(const std::string& path, const std::string& table_name,
                        const std::vector<data::TFieldDef>& defs, const TLostRecord& lost,
                        const TBlobReader& read_blob) {
  json line;
  line["time"] = UtcNow();
  line["table"] = TextAsUtf8(table_name);
  line["reason"] = TextAsUtf8(lost.reason);
  line["record_no"] = lost.record_no;
  // `record_id` is written only when the image is long enough to hold the system area it is read
  // from.
  if (lost.image.size() >= data::kRecordSystemSize) {
    line["record_id"] = data::RecordIdOf(lost.image.data());
  }
  if (lost.fields_readable) {
    json fields = json::object();
    for (const data::TFieldDef& def : defs) {
      // Hidden and computed fields are left out of "fields", but their bytes still appear in the
      // hex record.
      if (def.IsHidden() || def.computed) continue;
      fields[TextAsUtf8(def.name)] = FieldJson(def, lost.image, read_blob);
    }
    line["fields"] = std::move(fields);
  }
  line["record"] = HexText(lost.image);

  // Append mode creates a missing file and keeps earlier lines. Checking the stream after the
  // flush catches failures to open as well as to write.
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << line.dump() << '\n';
  out.flush();
  if (!out) RaiseTableError(VARNEX_WRITEERR, table_name);
}

std::string AppendLostRecord(TDataCursor& cursor, const TLostRecord& lost) {
  TDataDirectory& directory = cursor.Directory();
  if (directory.InMemory()) return {};
  const std::string path =
      LossListPathFor(directory.TableFileName(cursor.TableName(), TTableFileKind::kData));
  AppendLossListLine(path, cursor.TableName(), cursor.FieldDefs(), lost,
                     [&cursor, &lost](const data::TFieldDef& def) {
                       return cursor.ReadBlobValue(def.FieldNo(), lost.image);
                     });
  // The path is noted only after the line is written, so an append that raises leaves the cursor
  // untouched.
  cursor.SetLossListPath(path);
  return path;
}

}  // namespace varnex
