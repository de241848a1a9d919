// TDataSession: one user's view of the engine: its passwords, its lock and
// progress settings and the database directories it has open.
//
// Invariants:
//  1. Sessions are created and freed only by the engine.
//  2. One TDataDirectory per directory path within a session: paths are
//     compared as text without regard to case, and two spellings that differ
//     only in case share one object only when they name the same directory
//     (on a case-sensitive file system "/data/A" and "/data/a" are two
//     directories and get two objects).
//  3. A directory lives while its reference count is above 0; the last
//     CloseDirectory frees it after its tables are written back.
//  4. The in-memory directory is the one named "Memory" (case ignored); its
//     tables and its lock file live in memory files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/engine_settings.h"
#include "engine/crypto/password_list.h"
#include "engine/platform/critical_section.h"

namespace varnex {

class TDataEngine;
class TDataDirectory;

inline constexpr uint16_t kDefaultProgressSteps = 20;
inline constexpr uint8_t kDefaultLockRetryCount = 15;
inline constexpr uint16_t kDefaultLockWaitTime = 100;  // milliseconds
inline constexpr const char* kDefaultRemoteEncryptionPassword = "mardelquist";
inline constexpr const char* kDefaultRemoteAddress = "127.0.0.1";
inline constexpr uint16_t kDefaultRemotePort = 12005;
// The name of the in-memory directory (compared without regard to case).
inline constexpr const char* kMemoryDirectoryName = "Memory";

// 100 div steps, or 100 when steps is 0.
constexpr int ProgressStepSizeFor(uint16_t steps) { return steps == 0 ? 100 : 100 / steps; }

class TDataSession {
 public:
  ~TDataSession();
  TDataSession(const TDataSession&) = delete;
  TDataSession& operator=(const TDataSession&) = delete;

  TDataEngine& DataEngine() const { return *engine_; }

  // ---- passwords ----
  TPasswordList& Passwords() { return passwords_; }
  void AddPassword(std::string_view text) { passwords_.AddPassword(text); }
  void RemovePassword(std::string_view text) { passwords_.RemovePassword(text); }
  void RemoveAllPasswords() { passwords_.RemoveAllPasswords(); }
  // Asked when no password opens an encrypted table; returns true to make
  // the engine try the passwords again.
  void SetOnPassword(TPasswordList::TPasswordRequest handler) {
    passwords_.SetOnPassword(std::move(handler));
  }

  // ---- settings ----
  uint16_t ProgressSteps() const { return progress_steps_; }
  void SetProgressSteps(uint16_t steps) { progress_steps_ = steps; }
  // Percent between two progress reports: 100 div ProgressSteps, or 100
  // when ProgressSteps is 0.
  int ProgressStepSize() const { return ProgressStepSizeFor(progress_steps_); }

  uint8_t LockRetryCount() const { return lock_settings_.lock_retry_count; }
  void SetLockRetryCount(uint8_t count) { lock_settings_.lock_retry_count = count; }
  uint16_t LockWaitTime() const { return lock_settings_.lock_wait_time; }
  void SetLockWaitTime(uint16_t ms) { lock_settings_.lock_wait_time = ms; }
  bool StrictChangeDetection() const { return lock_settings_.strict_change_detection; }
  void SetStrictChangeDetection(bool on) { lock_settings_.strict_change_detection = on; }
  const TSessionLockSettings& LockSettings() const { return lock_settings_; }

  bool ForceBufferFlush() const { return force_buffer_flush_; }
  void SetForceBufferFlush(bool on) { force_buffer_flush_ = on; }

  // Where temporary tables go; empty means the current directory.
  const std::string& PrivateDir() const { return private_dir_; }
  void SetPrivateDir(std::string_view dir) { private_dir_ = std::string(dir); }

  // Remote settings: kept as plain values by this local engine.
  bool Remote() const { return remote_; }
  const std::string& RemoteEncryptionPassword() const { return remote_encryption_password_; }
  void SetRemoteEncryptionPassword(std::string_view text) {
    remote_encryption_password_ = std::string(text);
  }
  const std::string& RemoteAddress() const { return remote_address_; }
  void SetRemoteAddress(std::string_view address) { remote_address_ = std::string(address); }
  uint16_t RemotePort() const { return remote_port_; }
  void SetRemotePort(uint16_t port) { remote_port_ = port; }

  // ---- directories ----
  // Finds the open directory of the path or opens a new one (reference
  // count 1); a found one gains a reference. The name "Memory" (case
  // ignored) opens the in-memory directory; for any other name an empty
  // path means the current directory. The name is cut to 60 characters.
  TDataDirectory& OpenDirectory(std::string_view name, std::string_view path);
  // Drops one reference; frees the directory at 0. A directory that is not
  // in this session's list is left alone.
  void CloseDirectory(TDataDirectory& directory);
  // The open directory of a path (same rules as OpenDirectory), or null.
  TDataDirectory* FindDirectory(std::string_view name, std::string_view path) const;
  size_t DirectoryCount() const { return directories_.size(); }
  const std::vector<std::unique_ptr<TDataDirectory>>& Directories() const { return directories_; }

  // The full path OpenDirectory uses for a name and path (with a trailing
  // '/', or empty for the in-memory directory opened without a path).
  static std::string DirectoryPath(std::string_view name, std::string_view path);
  static bool IsMemoryName(std::string_view name);

  platform::TCriticalSection& SessionLock() { return session_lock_; }

 private:
  explicit TDataSession(TDataEngine& engine);
  friend class TDataEngine;

  std::vector<std::unique_ptr<TDataDirectory>>::const_iterator FindEntry(
      std::string_view name, const std::string& full_path) const;

  TDataEngine* engine_;
  TPasswordList passwords_;
  std::vector<std::unique_ptr<TDataDirectory>> directories_;
  uint16_t progress_steps_ = kDefaultProgressSteps;
  TSessionLockSettings lock_settings_;
  bool force_buffer_flush_ = false;
  std::string private_dir_;
  platform::TCriticalSection session_lock_;
  bool remote_ = false;
  std::string remote_encryption_password_ = kDefaultRemoteEncryptionPassword;
  std::string remote_address_ = kDefaultRemoteAddress;
  uint16_t remote_port_ = kDefaultRemotePort;
};

}  // namespace varnex
