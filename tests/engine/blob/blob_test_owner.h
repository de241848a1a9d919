// A table stand-in for BLOB file tests: names the table, carries engine
// settings and, when `encrypted` is set, scrambles whole 8-byte blocks of a
// buffer (the last length mod 8 bytes stay plain, as with the table cipher)
// so tests can tell encrypted images on disk from plain ones.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/file/buffered_file_owner.h"

namespace varnex::testing {

class TBlobTestOwner : public TBufferedFileOwner {
 public:
  std::string table_name = "blobtable";
  TEngineSettings settings;
  bool encrypted = false;
  bool changed = false;
  bool written = false;
  int encrypt_calls = 0;
  int decrypt_calls = 0;

  std::string TableName() const override { return table_name; }
  const TEngineSettings& EngineSettings() const override { return settings; }
  bool InTransaction() const override { return false; }
  void MarkWritten() override { written = true; }
  bool WrittenSinceOpen() const override { return written; }
  bool ForceBufferFlush() const override { return false; }
  bool StrictChangeDetection() const override { return false; }
  // Reports a change once, then settles (the headers have been re-read).
  bool CheckForChanges(TDataCursor* /*cursor*/) override {
    const bool was = changed;
    changed = false;
    return was;
  }
  bool Encrypted() const override { return encrypted; }
  void EncryptBuffer(std::span<uint8_t> data) override {
    ++encrypt_calls;
    Scramble(data);
  }
  void DecryptBuffer(std::span<uint8_t> data) override {
    ++decrypt_calls;
    Scramble(data);
  }

 private:
  static void Scramble(std::span<uint8_t> data) {
    const size_t whole = data.size() / 8 * 8;
    for (size_t i = 0; i < whole; ++i) data[i] ^= static_cast<uint8_t>(0xA5 ^ (i % 8));
  }
};

}  // namespace varnex::testing
