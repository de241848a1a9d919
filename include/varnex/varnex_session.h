// TVARNEXSession: a named session. It owns a storage-engine session while
// active, the ordered password list offered to encrypted tables, and the
// databases made on demand for tables (temporary databases).
//
//  1. The default session ("Default") always exists; an application may
//     create further sessions with unique names.
//  2. The password list holds no empty password and no duplicate; its order
//     is the order of AddPassword. It survives deactivation and is handed to
//     the storage session whenever the session becomes active.
//  3. Settings changed while active are handed to the storage session at
//     once. An empty PrivateDir leaves the storage session's own default
//     (the temporary-files directory) in place.
//  4. Deactivating disconnects and frees every database of the session that
//     it made on demand and disconnects the others, then frees the storage
//     session. Every table dataset using one of these databases is closed
//     first and forgets its database (TVARNEXDatabase invariant 5).
//  5. A password request is answered by OnPassword when assigned, otherwise
//     by the application's password prompt when one is installed, otherwise
//     with false.
//  6. Destroying the session deactivates it, frees the databases it made on
//     demand and leaves the application's own databases without a session
//     (TVARNEXDatabase invariant 1).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varnex/component.h"
#include "varnex/component_events.h"

namespace varnex {

class TDataSession;
class TVARNEXDatabase;
class TVARNEXEngine;

enum class TLockProtocol { kPessimistic, kOptimistic };
enum class TSessionType { kLocal, kRemote };

inline constexpr bool kSessionDefaultKeepConnections = true;
inline constexpr uint8_t kSessionDefaultLockRetryCount = 15;
inline constexpr uint16_t kSessionDefaultLockWaitTime = 100;
inline constexpr uint16_t kSessionDefaultProgressSteps = 20;

class TVARNEXSession : public TVARNEXComponent {
 public:
  // An application session; its name must not be in use.
  explicit TVARNEXSession(const std::string& session_name);
  ~TVARNEXSession() override;

  const std::string& SessionName() const { return session_name_; }

  bool Active() const { return data_session_ != nullptr; }
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  bool KeepConnections() const { return keep_connections_; }
  void SetKeepConnections(bool on) { keep_connections_ = on; }
  uint8_t LockRetryCount() const { return lock_retry_count_; }
  void SetLockRetryCount(uint8_t value);
  uint16_t LockWaitTime() const { return lock_wait_time_; }
  void SetLockWaitTime(uint16_t value);
  TLockProtocol LockProtocol() const { return lock_protocol_; }
  void SetLockProtocol(TLockProtocol value) { lock_protocol_ = value; }
  const std::string& PrivateDir() const { return private_dir_; }
  void SetPrivateDir(const std::string& value);
  uint16_t ProgressSteps() const { return progress_steps_; }
  void SetProgressSteps(uint16_t value);
  TSessionType SessionType() const { return session_type_; }
  void SetSessionType(TSessionType value);

  // ---- passwords ----
  // Appends; an empty password or one already listed is ignored.
  void AddPassword(const std::string& password);
  void RemovePassword(const std::string& password);
  void RemoveAllPasswords();
  const std::vector<std::string>& Passwords() const { return passwords_; }

  // Asked when an encrypted table cannot be opened with the listed
  // passwords; true means: try the list again.
  bool RequestPassword();
  TPasswordEvent OnPassword;

  // ---- databases ----
  // The database of that DatabaseName (case ignored), or nullptr.
  TVARNEXDatabase* FindDatabase(const std::string& database_name) const;
  // A database made on demand for that name (see TVARNEXDatabase).
  TVARNEXDatabase& CreateTemporaryDatabase(const std::string& database_name);
  // Frees a database made on demand (disconnecting it first).
  void FreeTemporaryDatabase(TVARNEXDatabase& database);
  const std::vector<TVARNEXDatabase*>& Databases() const { return databases_; }

  // The storage-engine session; nullptr while inactive.
  TDataSession* DataSession() const { return data_session_; }

 private:
  friend class TVARNEXEngine;
  friend class TVARNEXDatabase;
  struct TDefaultTag {};
  TVARNEXSession(TVARNEXEngine& engine, TDefaultTag);

  void Activate();
  void Deactivate() noexcept;
  void PushSettings();
  void AddDatabase(TVARNEXDatabase& database);
  void RemoveDatabase(TVARNEXDatabase& database);

  TVARNEXEngine& engine_;
  std::string session_name_;
  TDataSession* data_session_ = nullptr;
  bool keep_connections_ = kSessionDefaultKeepConnections;
  uint8_t lock_retry_count_ = kSessionDefaultLockRetryCount;
  uint16_t lock_wait_time_ = kSessionDefaultLockWaitTime;
  TLockProtocol lock_protocol_ = TLockProtocol::kPessimistic;
  std::string private_dir_;
  uint16_t progress_steps_ = kSessionDefaultProgressSteps;
  TSessionType session_type_ = TSessionType::kLocal;
  std::vector<std::string> passwords_;
  std::vector<TVARNEXDatabase*> databases_;
  std::vector<std::unique_ptr<TVARNEXDatabase>> temporary_databases_;
};

}  // namespace varnex
