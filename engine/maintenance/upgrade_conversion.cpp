// Conversion of old data headers, field definitions and records.
#include "engine/maintenance/upgrade_conversion.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>

#include "engine/base/coding.h"
#include "engine/base/field_types.h"
#include "engine/blob/blob_format.h"
#include "engine/collation/key_encoding.h"
#include "engine/data/record_layout.h"
#include "engine/data/value_text.h"
#include "engine/maintenance/upgrade_messages.h"

namespace varnex::upgrade {
namespace {

// Type codes of the five field types whose stored value texts are rewritten for old tables.
constexpr uint8_t kDate = TypeCode(TFieldType::kDate);
constexpr uint8_t kTime = TypeCode(TFieldType::kTime);
constexpr uint8_t kTimestamp = TypeCode(TFieldType::kTimestamp);
constexpr uint8_t kFloat = TypeCode(TFieldType::kFloat);
constexpr uint8_t kBcd = TypeCode(TFieldType::kBcd);
// In the stored BCD form, byte 1 keeps the sign in its high bit and the decimal places in its low
// six bits. The digit nibbles start at byte 2. Old currency values carry four implied decimals.
constexpr uint8_t kBcdSignBit = 0x80;
constexpr uint8_t kBcdPlacesMask = 0x3F;
constexpr int kCurrencyPlaces = 4;
constexpr size_t kBcdDigitsOffset = 2;

bool NeedsTextConversion(uint8_t type) {
  return type == kDate || type == kTime || type == kTimestamp || type == kFloat || type == kBcd;
}

// Casts each char to unsigned char before std::toupper, because a negative char value is not a
// valid argument to it.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Compares the blank-trimmed name against the two system field names through SameName. A user
// field with either name is then renamed by PlanConversion.
bool IsReservedName(std::string_view name) {
  const std::string_view trimmed = data::TrimBlanks(name);
  return data::SameName(trimmed, "RecordID") || data::SameName(trimmed, "RecordHash");
}

// First tries a date and a time split at the first blank. Failing that, it keeps a bare date or a
// bare time in its own format. An empty result means unreadable, and ConvertValueText turns that
// into nullopt.
std::string TimestampText(std::string_view text) {
  const size_t blank = text.find(' ');
  if (blank != std::string_view::npos) {
    const auto date = data::ParseDateText(text.substr(0, blank));
    const auto time = data::ParseTimeText(text.substr(blank + 1));
    if (date && time) return data::FormatTimestampText(*date, *time);
  }
  if (const auto date = data::ParseDateText(text)) {
    return data::FormatDateText(date->year, date->month, date->day);
  }
  if (const auto time = data::ParseTimeText(text)) {
    return data::FormatTimeText(time->hour, time->minute, time->second, time->millisecond);
  }
  return {};
}

// Gives the bytes a field occupies in the old record. An auto-increment value has no flag, so it
// takes 4 bytes. A BLOB slot is a flag plus a 4-byte offset: 5 bytes up to version 3, and 9 from
// version 4 with the identifier. An old BCD value is 1 + 8 = 9 bytes.
uint16_t OldWidth(const data::TFieldDef& def, TOldSlotKind kind, uint8_t version) {
  switch (kind) {
    case TOldSlotKind::kAutoInc:
      return kAutoIncValueSize;
    case TOldSlotKind::kBlob:
      return static_cast<uint16_t>(1 + kOldBlobOffsetSize +
                                   (version <= kLastBlobOffsetOnlyVersion ? 0 : kOldBlobIdSize));
    case TOldSlotKind::kOldBcd:
      return 1 + kOldBcdSize;
    case TOldSlotKind::kPlain:
      break;
  }
  return static_cast<uint16_t>(PhysicalFieldSize(def.type, def.sub_type, def.size) + 1);
}

// A BCD field counts as old BCD only up to version 4. In version 5 it is copied as a plain field.
TOldSlotKind KindOf(const data::TFieldDef& def, uint8_t version) {
  if (IsAutoInc(def.type, def.sub_type)) return TOldSlotKind::kAutoInc;
  if (IsBlobType(def.type)) return TOldSlotKind::kBlob;
  if (def.type == kBcd && version <= kLastByteOffsetVersion) return TOldSlotKind::kOldBcd;
  return TOldSlotKind::kPlain;
}

}  // namespace

// Reads fixed offsets of the 127-byte prefix without checking any value. Soundness is judged later
// by RefusalReason and PlanConversion.
TOldDataHeader DecodeOldDataHeader(std::span<const uint8_t, kOldHeaderReadSize> bytes) {
  const uint8_t* p = bytes.data();
  TOldDataHeader h;
  h.blob_block_size = DecodeInt32(p + kOldBlobBlockSize);
  h.version = p[kOldVersion];
  h.first_free = DecodeFixed32(p + kOldFirstFree);
  h.next_record_no = DecodeInt32(p + kOldNextRecordNo);
  h.last_assigned = DecodeInt32(p + kOldLastAssigned);
  h.record_length = DecodeFixed16(p + kOldRecordLength);
  h.field_count = DecodeFixed16(p + kOldFieldCount);
  h.blob_field_count = DecodeInt16(p + kOldBlobFieldCount);
  std::memcpy(h.last_update.data(), p + kOldLastUpdate, kOldLastUpdateSize);
  h.encrypted = p[kOldEncrypted] != 0;
  return h;
}

// The first matching reason wins. The BLOB test refuses only when the file holds more than its
// header, since a BLOB file of header size alone has no blocks to read.
std::optional<std::string> RefusalReason(const TOldDataHeader& header, const TOldFiles& files) {
  const std::string version = "version " + VersionText(header.version);
  if (header.version <= kLastShortDescriptorVersion) {
    return "the 265-byte field descriptors of " + version + " cannot be read by this engine";
  }
  if (header.encrypted) {
    return "the password scrambling and cipher of " + version +
           " cannot be read by this engine";
  }
  if (files.index_file_exists) {
    return "the index descriptors of " + version + " cannot be read by this engine";
  }
  if (header.version <= kLastByteOffsetVersion && header.blob_field_count > 0 &&
      files.blob_file_exists && files.blob_file_size > static_cast<int64_t>(kBlobHeaderSize)) {
    return "the BLOB blocks of " + version + " cannot be read by this engine";
  }
  return std::nullopt;
}

std::vector<data::TFieldDef> TConversionPlan::NewDefs() const {
  std::vector<data::TFieldDef> defs;
  defs.reserve(fields.size());
  for (const TFieldConversion& f : fields) defs.push_back(f.def);
  return defs;
}

// Blank text converts to an empty string, which counts as success, not failure. For example, " now
// " in a timestamp field becomes "CURRENT_TIMESTAMP", and "date" in any of the three dated types
// becomes "CURRENT_DATE".
std::optional<std::string> ConvertValueText(uint8_t type, const std::string& text) {
  const std::string_view trimmed = data::TrimBlanks(text);
  if (trimmed.empty()) return std::string();
  const std::string upper = Upper(trimmed);
  const bool dated = type == kDate || type == kTime || type == kTimestamp;
  if (dated && upper == "DATE") return std::string("CURRENT_DATE");
  if (dated && upper == "TIME") return std::string("CURRENT_TIME");
  if (type == kTimestamp && upper == "NOW") return std::string("CURRENT_TIMESTAMP");
  // An already current keyword is kept only when IsValidValueText accepts it for this type.
  // Otherwise it falls through to parsing and is dropped as unreadable.
  if (dated && upper.starts_with("CURRENT_") && data::IsValidValueText(type, upper)) return upper;
  std::string out;
  if (type == kDate) {
    if (const auto d = data::ParseDateText(trimmed)) out = data::FormatDateText(d->year, d->month, d->day);
  } else if (type == kTime) {
    if (const auto t = data::ParseTimeText(trimmed)) {
      out = data::FormatTimeText(t->hour, t->minute, t->second, t->millisecond);
    }
  } else if (type == kTimestamp) {
    out = TimestampText(trimmed);
  } else if (type == kFloat) {
    if (const auto v = data::ParseFloatText(trimmed)) out = data::FormatFloatText(*v);
  } else if (type == kBcd) {
    if (const auto v = data::ParseCurrencyText(trimmed)) out = data::FormatCurrencyText(*v);
  } else {
    // Types outside the five are returned exactly as given, blanks included.
    return text;
  }
  // A parse failure leaves out empty, which is reported as unreadable.
  if (out.empty()) return std::nullopt;
  return out;
}

// The plan is reset first and filled field by field, so after a returned reason it holds only the
// fields before the damaged one. log_lines is appended to, never cleared.
std::optional<std::string> PlanConversion(const TOldDataHeader& header,
                                          const std::vector<data::TFieldDef>& old_defs,
                                          TConversionPlan& plan,
                                          std::vector<std::string>& log_lines) {
  plan = TConversionPlan{};
  plan.version = header.version;
  plan.old_record_length = header.record_length;
  plan.old_blob_block_size = header.blob_block_size;
  // Every old record must at least hold the 9-byte system area of state, link and RecordID.
  if (header.record_length < kOldRecordSystemSize) return "the old record length is damaged";
  for (size_t i = 0; i < old_defs.size(); ++i) {
    TFieldConversion f;
    f.def = old_defs[i];
    data::TFieldDef& def = f.def;
    if (def.type == 0 || !IsKnownFieldType(def.type)) {
      return "field " + std::to_string(i + 1) + " has an unknown data type";
    }
    f.kind = KindOf(def, header.version);
    f.old_offset = def.offset;
    f.old_width = OldWidth(def, f.kind, header.version);
    // The sum is taken as size_t so that a large offset plus width cannot wrap a uint16. For
    // example, offset 60 plus width 9 against a record length of 64 is reported as damage.
    if (f.old_offset < kOldRecordSystemSize ||
        size_t{f.old_offset} + f.old_width > header.record_length) {
      return "field '" + def.name + "' lies outside the old records";
    }
    def.number = static_cast<uint16_t>(i + 1);
    def.computed = false;
    def.query_reserved.fill(0);
    def.position = 0;
    // Types without a declared size store size 0, and only BCD keeps its decimals. This runs
    // before the physical size is recomputed below.
    if (!HasDeclaredSize(def.type)) def.size = 0;
    if (def.type != kBcd) def.decimals = 0;
    def.decimals_copy = def.decimals;
    if (IsBlobType(def.type) && def.sub_type != 0 && def.sub_type != kMemoSubType &&
        def.sub_type != kGraphicSubType) {
      def.sub_type = 0;
    }
    // Only versions up to 4 rewrite the default, minimum and maximum texts. Each unreadable text
    // is logged and then cleared to empty.
    if (header.version <= kLastByteOffsetVersion && NeedsTextConversion(def.type)) {
      for (std::string* text : {&def.default_value, &def.min_value, &def.max_value}) {
        const std::optional<std::string> converted = ConvertValueText(def.type, *text);
        if (!converted) log_lines.push_back(DroppedValueTextLine(def.name, *text));
        *text = converted.value_or(std::string());
      }
    }
    // The name is renamed by prefixing "_" and cutting to kFieldNameMax, so "RecordID" becomes
    // "_RecordID".
    if (IsReservedName(def.name)) {
      const std::string old_name = def.name;
      def.name = ("_" + old_name).substr(0, data::kFieldNameMax);
      log_lines.push_back(ReservedNameLine(old_name));
    }
    def.physical_size = PhysicalFieldSize(def.type, def.sub_type, def.size);
    if (IsBlobType(def.type)) ++plan.blob_field_count;
    plan.fields.push_back(std::move(f));
  }
  // The layout is assigned on a copy. The new offsets are copied back into each field conversion
  // so ConvertRecord writes at them, and the laid-out copy is kept for hashing.
  std::vector<data::TFieldDef> defs = plan.NewDefs();
  data::AssignFieldLayout(defs);
  for (size_t i = 0; i < defs.size(); ++i) plan.fields[i].def.offset = defs[i].offset;
  plan.record_size = data::RecordSizeFor(defs);
  plan.defs = std::move(defs);
  // The size limit is checked only after the layout, since rounding can push the record size over
  // it.
  if (plan.record_size > data::kMaxRecordSize) return "the converted records would exceed 32768 bytes";
  return std::nullopt;
}

// Block 1 starts right after the BLOB header. With header size H and block size 512, offset H +
// 1024 gives (1024 / 512) + 1 = 3. An offset inside the header, or a non-positive block size,
// gives 0, which ConvertRecord treats as no BLOB.
int32_t BlockNumberOfOffset(uint32_t offset, int32_t block_size) {
  if (offset < kBlobHeaderSize || block_size <= 0) return 0;
  return static_cast<int32_t>((offset - kBlobHeaderSize) / static_cast<uint32_t>(block_size)) + 1;
}

// A non-positive size becomes 512. Any other size is rounded up to a multiple of 8: 500 gives 504,
// and 512 stays 512.
int32_t RoundUpBlockSize(int32_t block_size) {
  if (block_size <= 0) return kFallbackBlobBlockSize;
  return (block_size + kBlockSizeMultiple - 1) / kBlockSizeMultiple * kBlockSizeMultiple;
}

// scaled holds value × 10000. With scaled 123456 and decimals 2, the divisor is 100, the rest is
// 56, and the magnitude becomes 1234. Since 56 × 2 ≥ 100, it rounds to 1235. The result is length
// 4, places 2, and nibbles 0x12 0x35.
void EncodeBcd(int64_t scaled, uint8_t decimals, uint8_t* out) {
  std::memset(out, 0, kBcdStoredSize);
  const bool negative = scaled < 0;
  // Negating in uint64_t avoids the signed overflow of -INT64_MIN.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  int places = std::min<int>(decimals & kBcdPlacesMask, kBcdMaxDigits - 1);
  std::string digits;
  if (places < kCurrencyPlaces) {
    uint64_t divisor = 1;
    for (int i = places; i < kCurrencyPlaces; ++i) divisor *= 10;
    const uint64_t rest = magnitude % divisor;
    magnitude /= divisor;
    if (rest * 2 >= divisor) ++magnitude;
    digits = std::to_string(magnitude);
  } else {
    // With more than four places, zeros are appended instead. For example, scaled 15000 (1.5) with
    // 6 places gives "1500000".
    digits = std::to_string(magnitude) + std::string(static_cast<size_t>(places - kCurrencyPlaces), '0');
  }
  // The digits are padded so at least one integer digit precedes the places. For example, scaled
  // 50 with 2 places rounds to "1", which is padded to "001".
  if (digits.size() < static_cast<size_t>(places) + 1) {
    digits.insert(0, static_cast<size_t>(places) + 1 - digits.size(), '0');
  }
  if (digits.size() > static_cast<size_t>(kBcdMaxDigits)) digits.resize(kBcdMaxDigits);
  // A value that rounds to all zeros is stored without the sign. For example, -40 with 2 places
  // gives "000" and an unsigned byte 1.
  const bool zero = std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
  out[0] = static_cast<uint8_t>(digits.size());
  out[1] = static_cast<uint8_t>((negative && !zero ? kBcdSignBit : 0) | places);
  for (size_t i = 0; i < digits.size(); ++i) {
    const auto d = static_cast<uint8_t>(digits[i] - '0');
    // Each byte packs two digits, with the even-indexed digit in the high nibble.
    out[kBcdDigitsOffset + i / 2] |= (i % 2 == 0) ? static_cast<uint8_t>(d << 4) : d;
  }
}

// out is zeroed first, so a field left null below stays all zeros. The 9-byte system area is
// copied as it stands, and the hash is set last over the finished bytes.
void ConvertRecord(const TConversionPlan& plan, int32_t record_no,
                   std::span<const uint8_t> old_record, std::span<uint8_t> out) {
  std::fill(out.begin(), out.end(), uint8_t{0});
  std::memcpy(out.data(), old_record.data(), kOldRecordSystemSize);
  // Counts BLOB fields in field order, 1-based, null ones included. For versions up to 3 the
  // identifier is derived from this count. For example, the second BLOB field of record 3 in a
  // table with 2 BLOB fields gets (3 - 1) × 2 + 2 = 6.
  int32_t blob_k = 0;
  for (const TFieldConversion& f : plan.fields) {
    const uint8_t* from = old_record.data() + f.old_offset;
    uint8_t* to = out.data() + f.def.offset;
    switch (f.kind) {
      case TOldSlotKind::kAutoInc:
        to[0] = 1;
        std::memcpy(to + 1, from, kAutoIncValueSize);
        break;
      case TOldSlotKind::kBlob: {
        ++blob_k;
        const uint32_t pointer = DecodeFixed32(from + 1);
        const int32_t block = plan.version <= kLastByteOffsetVersion
                                  ? BlockNumberOfOffset(pointer, plan.old_blob_block_size)
                                  : static_cast<int32_t>(pointer);
        // A null flag, or a pointer that yields no block, leaves the new slot null.
        if (from[0] == 0 || block <= 0) break;
        const int32_t blob_id =
            plan.version <= kLastBlobOffsetOnlyVersion
                ? (record_no - 1) * plan.blob_field_count + blob_k
                : DecodeInt32(from + 1 + kOldBlobOffsetSize);
        to[0] = 1;
        EncodeInt32(to + 1 + kBlobRefFirstBlockOffset, block);
        EncodeInt32(to + 1 + kBlobRefBlobIdOffset, blob_id);
        break;
      }
      case TOldSlotKind::kOldBcd:
        if (from[0] == 0) break;
        to[0] = 1;
        EncodeBcd(DecodeInt64(from + 1), f.def.decimals, to + 1);
        break;
      // A plain field is copied with its flag byte, old_width bytes from the old offset to the new
      // one.
      case TOldSlotKind::kPlain:
        std::memcpy(to, from, f.old_width);
        break;
    }
  }
  data::SetRecordHashOf(out.data(), data::ComputeRecordHash(out, plan.defs));
}

}  // namespace varnex::upgrade
