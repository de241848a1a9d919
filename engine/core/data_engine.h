// TDataEngine: the one storage engine of the process, reached through
// Engine(). It owns the settings, the locale list, the crypto hooks and the
// sessions; the file registry it hands out is the process-wide one, so every
// table file of the process is registered exactly once.
//
// Invariants:
//  1. Exactly one engine per process: Engine() creates it on first use and
//     it lives until the process ends.
//  2. The signature digest is always the MD5 of the current signature text
//     (recomputed by SetEngineSignature).
//  3. The session list is only changed under the session lock.
//  4. The file-size regime (maximum file size and record count) is fixed by
//     Startup(): a LargeFileSupport change takes effect at the next startup,
//     and Startup() refuses to change it while any directory is open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/engine_settings.h"
#include "engine/collation/data_locale.h"
#include "engine/crypto/crypto_hooks.h"
#include "engine/crypto/md5.h"
#include "engine/platform/critical_section.h"

namespace varnex {

class TDataSession;
class TFileRegistry;

// Engine-only settings beyond the ones the file layers read.
inline constexpr uint8_t kDefaultFilterIndexThreshhold = 1;
inline constexpr uint8_t kDefaultFilterScanThreshhold = 90;
inline constexpr int32_t kDefaultRecordBitmapSize = 1024;
// The format version byte of the tables this engine writes ("4.00").
inline constexpr uint8_t kCurrentTableVersion = 6;

class TDataEngine {
 public:
  ~TDataEngine();
  TDataEngine(const TDataEngine&) = delete;
  TDataEngine& operator=(const TDataEngine&) = delete;

  // ---- settings ----
  // The settings the table files read (buffer limits, lock waits,
  // extensions, signature, the fixed file-size regime).
  const TEngineSettings& Settings() const { return settings_; }
  // Direct access for settings that may change at any time (buffer limits,
  // lock waits and retries, extensions). Use SetEngineSignature and
  // SetLargeFileSupport for those two.
  TEngineSettings& MutableSettings() { return settings_; }

  const std::string& EngineSignature() const { return settings_.signature; }
  // Stores the text (cut to 255 characters) and recomputes the digest.
  void SetEngineSignature(std::string_view signature);
  const TMd5Digest& SignatureDigest() const { return signature_digest_; }

  const std::string& TableDataExtension() const { return settings_.table_data_extension; }
  const std::string& TableIndexExtension() const { return settings_.table_index_extension; }
  const std::string& TableBlobExtension() const { return settings_.table_blob_extension; }
  void SetTableDataExtension(std::string_view ext);
  void SetTableIndexExtension(std::string_view ext);
  void SetTableBlobExtension(std::string_view ext);
  const std::string& TableDataBackupExtension() const {
    return settings_.table_data_backup_extension;
  }
  const std::string& TableIndexBackupExtension() const {
    return settings_.table_index_backup_extension;
  }
  const std::string& TableBlobBackupExtension() const {
    return settings_.table_blob_backup_extension;
  }
  const std::string& TableDataUpgradeExtension() const {
    return settings_.table_data_upgrade_extension;
  }
  const std::string& TableIndexUpgradeExtension() const {
    return settings_.table_index_upgrade_extension;
  }
  const std::string& TableBlobUpgradeExtension() const {
    return settings_.table_blob_upgrade_extension;
  }

  uint8_t TableFilterIndexThreshhold() const { return filter_index_threshhold_; }
  void SetTableFilterIndexThreshhold(uint8_t value) { filter_index_threshhold_ = value; }
  uint8_t TableFilterScanThreshhold() const { return filter_scan_threshhold_; }
  void SetTableFilterScanThreshhold(uint8_t value) { filter_scan_threshhold_ = value; }

  // The requested regime; takes effect at the next Startup().
  bool LargeFileSupport() const { return large_file_support_; }
  void SetLargeFileSupport(bool on) { large_file_support_ = on; }
  // Fixes the file-size regime from LargeFileSupport. Returns false (and
  // keeps the current regime) while any session has an open directory.
  bool Startup();
  // The regime in force.
  bool LargeFileRegime() const { return settings_.large_file_support; }
  int64_t MaxFileSize() const { return settings_.MaxFileSize(); }
  int32_t MaxRecordCount() const { return settings_.MaxRecordCount(); }
  int32_t RecordBitmapSize() const { return record_bitmap_size_; }

  // ---- version names ----
  // "1.00" … "4.00" for version bytes 0 … 6, "" for anything else.
  static std::string VersionName(uint8_t version);
  static bool IsKnownVersion(uint8_t version) { return version < 7; }

  // ---- locales ----
  const TLocaleList& Locales() const { return *locales_; }
  // Lookup by display name (case ignored); false when absent.
  bool FindLocale(std::string_view display_name, uint32_t& locale_id) const;
  bool IsValidLocale(uint32_t locale_id) const;
  // The locale's collation table; the built-in one for an unknown id.
  void GetCollationTable(uint32_t locale_id, TCollationTable& table) const;

  // ---- files and crypto ----
  TFileRegistry& FileRegistry() const;
  TCryptoHooks& CryptoHooks() { return crypto_hooks_; }
  const TCryptoHooks& CryptoHooks() const { return crypto_hooks_; }

  // ---- sessions ----
  TDataSession& CreateSession();
  // Removes the session from the list (if present) and frees it.
  void FreeSession(TDataSession& session);
  size_t SessionCount() const;
  // True when any session has a directory open.
  bool AnyDirectoryOpen() const;

  platform::TCriticalSection& EngineLock() { return engine_lock_; }

 private:
  TDataEngine();
  friend TDataEngine& Engine();

  platform::TCriticalSection engine_lock_;
  mutable platform::TCriticalSection session_lock_;
  std::vector<std::unique_ptr<TDataSession>> sessions_;
  std::unique_ptr<TLocaleList> locales_;
  TEngineSettings settings_;
  TMd5Digest signature_digest_{};
  TCryptoHooks crypto_hooks_;
  bool large_file_support_ = false;
  uint8_t filter_index_threshhold_ = kDefaultFilterIndexThreshhold;
  uint8_t filter_scan_threshhold_ = kDefaultFilterScanThreshhold;
  int32_t record_bitmap_size_ = kDefaultRecordBitmapSize;
};

// The engine of this process, created (and started) on first use.
TDataEngine& Engine();

}  // namespace varnex
