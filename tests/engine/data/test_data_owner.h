// A table stand-in for data file tests: answers the owner questions from
// public fields and encrypts with the password that opened the table.
#pragma once

#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/crypto/data_password.h"
#include "engine/data/data_file_owner.h"

namespace varnex::data::testing {

class TTestDataOwner : public TDataFileOwner {
 public:
  std::string table_name = "customer";
  TEngineSettings settings;
  bool written = false;
  bool force_buffer_flush = false;
  // Passwords offered by the "session", tried in order.
  std::vector<std::string> passwords;
  int password_requests = 0;
  // The password of the open table (set on create or by FindPassword).
  TDataPassword password;
  std::set<int32_t> locales = {1033, 1031};

  std::string TableName() const override { return table_name; }
  const TEngineSettings& EngineSettings() const override { return settings; }
  bool InTransaction() const override { return false; }
  void MarkWritten() override { written = true; }
  bool WrittenSinceOpen() const override { return written; }
  bool ForceBufferFlush() const override { return force_buffer_flush; }
  bool StrictChangeDetection() const override { return true; }
  bool CheckForChanges(TDataCursor* /*cursor*/) override { return false; }
  bool Encrypted() const override { return password.HasContext(); }
  void EncryptBuffer(std::span<uint8_t> data) override { password.EncryptBuffer(data); }
  void DecryptBuffer(std::span<uint8_t> data) override { password.DecryptBuffer(data); }

  bool FindPassword(std::span<const uint8_t, 16> check_value) override {
    for (const std::string& text : passwords) {
      TDataPassword candidate;
      candidate.SetPassword(text);
      if (candidate.CheckValueMatches(check_value)) {
        password = candidate;
        return true;
      }
    }
    ++password_requests;  // the request is declined
    return false;
  }
  bool ValidLocale(int32_t locale) const override {
    return locale == 0 || locales.count(locale) > 0;
  }
};

}  // namespace varnex::data::testing
