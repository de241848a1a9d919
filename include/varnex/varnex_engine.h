// TVARNEXEngine: the engine component, one per process. It publishes the
// storage engine's settings as properties and owns the default session
// "Default" and the list of sessions by name.
//
//  1. Instance() is the one engine component; it is created with the default
//     session on first use and lives until the process ends. The storage
//     engine is created before it, so it outlives the component.
//  2. The instance is reference-counted: the component unit holds one
//     reference for the life of the process and Place() hands an application
//     one more to the same instance; while that reference lives a second
//     Place() fails with "An engine component already exists". Dropping a
//     reference deactivates the engine only when it was the last one, so an
//     application that lets its engine component go leaves the engine the
//     unit still holds (and every open table) as it was. At the end of the
//     process the unit's reference goes and the engine is deactivated first.
//  3. Every setting except Active, EngineVersion and FilterRecordCounts
//     refuses a change while the engine is active ("Cannot perform this
//     operation when the engine is active").
//  4. An extension without a leading "." gets one; an empty extension is
//     refused. Engine settings are handed to the storage engine at once.
//  5. Session names are unique, compared without regard to case; "" means
//     the default session.
//  6. Deactivating the engine deactivates every session, which closes every
//     table dataset that uses one of their databases.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varnex/component.h"

namespace varnex {

class TVARNEXSession;

enum class TEngineType { kLocal, kServer };

inline constexpr const char* kDefaultSessionName = "Default";
inline constexpr const char* kComponentEngineVersion = "4.09";

class TVARNEXEngine : public TVARNEXComponent {
 public:
  ~TVARNEXEngine() override;

  static TVARNEXEngine& Instance();
  // The application's own engine component (see invariant 2).
  static std::shared_ptr<TVARNEXEngine> Place();

  bool Active() const { return active_; }
  // References held: the unit's own plus a placed one.
  int32_t ReferenceCount() const { return reference_count_; }
  void SetActive(bool active);

  std::string EngineVersion() const { return kComponentEngineVersion; }
  void SetEngineVersion(const std::string&) {}  // read-only in effect

  TEngineType EngineType() const { return engine_type_; }
  void SetEngineType(TEngineType type);
  std::string EngineSignature() const;
  void SetEngineSignature(const std::string& signature);

  std::string TableDataExtension() const;
  void SetTableDataExtension(const std::string& ext);
  std::string TableIndexExtension() const;
  void SetTableIndexExtension(const std::string& ext);
  std::string TableBlobExtension() const;
  void SetTableBlobExtension(const std::string& ext);
  std::string TableDataBackupExtension() const;
  void SetTableDataBackupExtension(const std::string& ext);
  std::string TableIndexBackupExtension() const;
  void SetTableIndexBackupExtension(const std::string& ext);
  std::string TableBlobBackupExtension() const;
  void SetTableBlobBackupExtension(const std::string& ext);
  std::string TableDataUpgradeExtension() const;
  void SetTableDataUpgradeExtension(const std::string& ext);
  std::string TableIndexUpgradeExtension() const;
  void SetTableIndexUpgradeExtension(const std::string& ext);
  std::string TableBlobUpgradeExtension() const;
  void SetTableBlobUpgradeExtension(const std::string& ext);

  bool FilterRecordCounts() const { return filter_record_counts_; }
  void SetFilterRecordCounts(bool on) { filter_record_counts_ = on; }
  bool LargeFileSupport() const;
  void SetLargeFileSupport(bool on);

  int32_t MaxTableDataBufferSize() const;
  void SetMaxTableDataBufferSize(int32_t value);
  int32_t MaxTableDataBufferCount() const;
  void SetMaxTableDataBufferCount(int32_t value);
  int32_t MaxTableIndexBufferSize() const;
  void SetMaxTableIndexBufferSize(int32_t value);
  int32_t MaxTableIndexBufferCount() const;
  void SetMaxTableIndexBufferCount(int32_t value);
  int32_t MaxTableBlobBufferSize() const;
  void SetMaxTableBlobBufferSize(int32_t value);
  int32_t MaxTableBlobBufferCount() const;
  void SetMaxTableBlobBufferCount(int32_t value);

  uint8_t TableFilterIndexThreshhold() const;
  void SetTableFilterIndexThreshhold(uint8_t value);
  uint8_t TableFilterScanThreshhold() const;
  void SetTableFilterScanThreshhold(uint8_t value);

  uint16_t TableReadLockWaitTime() const;
  void SetTableReadLockWaitTime(uint16_t value);
  uint16_t TableWriteLockWaitTime() const;
  void SetTableWriteLockWaitTime(uint16_t value);
  uint16_t TableTransLockWaitTime() const;
  void SetTableTransLockWaitTime(uint16_t value);
  uint16_t TableReadLockRetryCount() const;
  void SetTableReadLockRetryCount(uint16_t value);
  uint16_t TableWriteLockRetryCount() const;
  void SetTableWriteLockRetryCount(uint16_t value);
  uint16_t TableTransLockRetryCount() const;
  void SetTableTransLockRetryCount(uint16_t value);

  // Server settings: kept as plain settings; a local engine does not use them.
  const std::string& ServerName() const { return server_name_; }
  void SetServerName(const std::string& value);
  const std::string& ServerDescription() const { return server_description_; }
  void SetServerDescription(const std::string& value);
  const std::string& ServerMainAddress() const { return server_main_address_; }
  void SetServerMainAddress(const std::string& value);
  uint16_t ServerMainPort() const { return server_main_port_; }
  void SetServerMainPort(uint16_t value);
  uint16_t ServerMainThreadCacheSize() const { return server_main_thread_cache_size_; }
  void SetServerMainThreadCacheSize(uint16_t value);
  const std::string& ServerAdminAddress() const { return server_admin_address_; }
  void SetServerAdminAddress(const std::string& value);
  uint16_t ServerAdminPort() const { return server_admin_port_; }
  void SetServerAdminPort(uint16_t value);
  uint16_t ServerAdminThreadCacheSize() const { return server_admin_thread_cache_size_; }
  void SetServerAdminThreadCacheSize(uint16_t value);
  bool ServerEncryptedOnly() const { return server_encrypted_only_; }
  void SetServerEncryptedOnly(bool value);
  const std::string& ServerEncryptionPassword() const { return server_encryption_password_; }
  void SetServerEncryptionPassword(const std::string& value);
  const std::string& ServerConfigPassword() const { return server_config_password_; }
  void SetServerConfigPassword(const std::string& value);
  const std::string& ServerConfigFileName() const { return server_config_file_name_; }
  void SetServerConfigFileName(const std::string& value);

  // ---- sessions ----
  TVARNEXSession& DefaultSession() { return *default_session_; }
  // The session of that name ("" = the default one), or nullptr.
  TVARNEXSession* FindSession(const std::string& name) const;
  // The session of that name; raises the database error when none exists.
  TVARNEXSession& SessionByName(const std::string& name) const;
  const std::vector<TVARNEXSession*>& Sessions() const { return sessions_; }

 private:
  TVARNEXEngine();
  friend class TVARNEXSession;

  void CheckInactive() const;
  void AddSession(TVARNEXSession& session);
  void RemoveSession(TVARNEXSession& session);
  static void ReleasePlaced(TVARNEXEngine* engine);
  void DropReference() noexcept;

  bool active_ = false;
  bool placed_ = false;
  int32_t reference_count_ = 1;  // the unit's own
  bool filter_record_counts_ = true;
  TEngineType engine_type_ = TEngineType::kLocal;
  std::string server_name_ = "HALMOT";
  std::string server_description_ = "VARNEX Database Server";
  std::string server_main_address_;
  uint16_t server_main_port_ = 12005;
  uint16_t server_main_thread_cache_size_ = 10;
  std::string server_admin_address_;
  uint16_t server_admin_port_ = 12006;
  uint16_t server_admin_thread_cache_size_ = 1;
  bool server_encrypted_only_ = false;
  std::string server_encryption_password_ = "mardelquist";
  std::string server_config_password_ = "mardelquist";
  std::string server_config_file_name_ = "halmot.scf";
  std::vector<TVARNEXSession*> sessions_;
  std::unique_ptr<TVARNEXSession> default_session_;
};

}  // namespace varnex
