// Tables of an older format version, crafted byte by byte for upgrade
// tests: a 512-byte header, 768-byte field descriptors, fixed records.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "engine/data/field_def.h"

namespace varnex::testing {

// One old field: name, type, subtype, declared size, old offset.
struct TOldField {
  std::string name;
  uint8_t type;
  uint8_t sub_type;
  uint16_t size;
  uint16_t offset;
};

// Old layout: Name String(10) @9, Num Integer @21, Auto AutoInc @26 (no
// null flag), a field named by the caller (Integer) @30; length 40.
inline std::vector<TOldField> OldFields(const std::string& last_name) {
  return {{"Name", 1, 0, 10, 9}, {"Num", 6, 0, 0, 21}, {"Auto", 6, 29, 0, 26},
          {last_name, 6, 0, 0, 30}};
}
constexpr uint16_t kOldLength = 40;

inline std::vector<uint8_t> OldTable(uint8_t version, const std::vector<TOldField>& fields,
                              int32_t records, uint16_t record_length = kOldLength) {
  std::vector<uint8_t> file(512, 0);
  EncodeInt32(&file[4], 512);
  file[8] = version;
  EncodeInt32(&file[13], records + 1);
  EncodeInt32(&file[17], records);
  EncodeFixed16(&file[21], record_length);
  EncodeFixed16(&file[23], static_cast<uint16_t>(fields.size()));
  for (size_t i = 0; i < fields.size(); ++i) {
    data::TFieldDef def;
    def.number = static_cast<uint16_t>(i + 1);
    def.name = fields[i].name;
    def.type = fields[i].type;
    def.sub_type = fields[i].sub_type;
    def.size = fields[i].size;
    def.offset = fields[i].offset;
    std::vector<uint8_t> bytes(768, 0);
    data::EncodeFieldDef(def, bytes.data());
    file.insert(file.end(), bytes.begin(), bytes.end());
  }
  for (int32_t n = 1; n <= records; ++n) {
    std::vector<uint8_t> rec(record_length, 0);
    EncodeInt32(&rec[1], static_cast<uint32_t>(n));
    EncodeInt32(&rec[5], 100 + n);
    const std::string name = "row" + std::to_string(n);
    rec[9] = 1;
    std::memcpy(&rec[10], name.data(), name.size());
    rec[21] = 1;
    EncodeInt32(&rec[22], n * 7);
    EncodeInt32(&rec[26], n);
    if (record_length >= 35) {
      rec[30] = 1;
      EncodeInt32(&rec[31], -n);
    }
    file.insert(file.end(), rec.begin(), rec.end());
  }
  return file;
}

}  // namespace varnex::testing
