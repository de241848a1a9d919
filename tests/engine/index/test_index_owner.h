// A small table stand-in for index file tests: the page size, a list of
// field definitions and an optional toy cipher (XOR) so that tests can tell
// encrypted images from plain ones.
#pragma once

#include <string>
#include <vector>

#include "engine/data/field_def.h"
#include "engine/index/index_file_owner.h"

namespace varnex::testing {

class TTestIndexOwner : public TIndexFileOwner {
 public:
  std::string table_name = "orders";
  TEngineSettings settings;
  int32_t page_size = 1024;
  std::vector<data::TFieldDef> fields;
  bool encrypted = false;
  bool written = false;

  // Adds field number fields.size() + 1.
  void AddField(const std::string& name, uint8_t type, uint8_t sub_type, uint16_t physical_size) {
    data::TFieldDef d;
    d.number = static_cast<uint16_t>(fields.size() + 1);
    d.name = name;
    d.type = type;
    d.sub_type = sub_type;
    d.physical_size = physical_size;
    fields.push_back(d);
  }

  int32_t IndexPageSize() const override { return page_size; }
  const data::TFieldDef* FieldDef(int32_t n) const override {
    return n >= 1 && n <= static_cast<int32_t>(fields.size()) ? &fields[static_cast<size_t>(n - 1)] : nullptr;
  }
  std::string TableName() const override { return table_name; }
  const TEngineSettings& EngineSettings() const override { return settings; }
  bool InTransaction() const override { return false; }
  void MarkWritten() override { written = true; }
  bool WrittenSinceOpen() const override { return written; }
  bool ForceBufferFlush() const override { return false; }
  bool StrictChangeDetection() const override { return true; }
  bool CheckForChanges(TDataCursor* /*cursor*/) override { return false; }
  bool Encrypted() const override { return encrypted; }
  void EncryptBuffer(std::span<uint8_t> data) override {
    for (auto& b : data) b ^= 0x5A;
  }
  void DecryptBuffer(std::span<uint8_t> data) override {
    for (auto& b : data) b ^= 0x5A;
  }
};

}  // namespace varnex::testing
