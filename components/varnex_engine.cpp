/*
 * Wraps the storage engine as one process-wide component. Instance builds it on demand together
 * with a default session. Place hands out at most one shared handle at a time, and releasing that
 * handle drops a reference and deactivates the engine when none remain. Activation starts the
 * storage engine, while deactivation first switches every registered session off. Settings are
 * forwarded to the storage engine or kept in fields, and each settings setter raises while the
 * engine is active, so configuration has to happen before SetActive(true). Sessions register by
 * name, matched without regard to case.
 */
#include "varnex/varnex_engine.h"

#include <algorithm>
#include <strings.h>

#include "varnex/component_errors.h"
#include "varnex/varnex_session.h"
#include "engine/core/data_engine.h"

namespace varnex {

namespace {

// Rejects an empty extension before front() is read, then adds a missing leading dot: "db" becomes
// ".db", and ".db" stays as given.
std::string NormaliseExtension(const std::string& ext) {
  if (ext.empty()) RaiseDatabaseError(kEmptyExtensionText);
  return ext.front() == '.' ? ext : "." + ext;
}

// Writable storage settings, used for the backup, upgrade, buffer and lock values that have no
// dedicated setter on the storage engine.
TEngineSettings& StorageSettings() { return Engine().MutableSettings(); }

}  // namespace

// The default session registers itself with this engine while the engine is still being built.
TVARNEXEngine::TVARNEXEngine()
    : default_session_(new TVARNEXSession(*this, TVARNEXSession::TDefaultTag{})) {}

TVARNEXEngine::~TVARNEXEngine() {
  // The unit's own reference goes with the process.
  DropReference();
  default_session_.reset();
}

void TVARNEXEngine::DropReference() noexcept {
  // Counts down Place handles and deactivates when the count was already zero or reaches zero.
  // With one placed handle, the release deactivates; with two, the first release only decrements.
  if (reference_count_ > 0 && --reference_count_ > 0) return;
  try {
    SetActive(false);
  } catch (...) {
    // Deactivation closes tables, which write their headers back; a failure
    // there has nowhere to go.
  }
}

TVARNEXEngine& TVARNEXEngine::Instance() {
  // The storage engine is made first so that it is torn down after us.
  Engine();
  static TVARNEXEngine instance;
  return instance;
}

// Deleter of the handle from Place. The engine is a static and is not freed; clearing the flag
// lets Place be called again.
void TVARNEXEngine::ReleasePlaced(TVARNEXEngine* engine) {
  engine->placed_ = false;
  engine->DropReference();
}

// Hands out the static instance under a non-owning shared_ptr. A second Place before the first
// handle is released raises.
std::shared_ptr<TVARNEXEngine> TVARNEXEngine::Place() {
  TVARNEXEngine& engine = Instance();
  if (engine.placed_) RaiseDatabaseError(kEngineExistsText);
  engine.placed_ = true;
  ++engine.reference_count_;
  return std::shared_ptr<TVARNEXEngine>(&engine, &TVARNEXEngine::ReleasePlaced);
}

// Activation only starts the storage engine; each session activates on its own later. Deactivation
// switches off every registered session, which disconnects its databases and frees its data
// session, before the flag clears.
void TVARNEXEngine::SetActive(bool active) {
  if (active == active_) return;
  if (active) {
    Engine().Startup();
    active_ = true;
    return;
  }
  for (TVARNEXSession* session : sessions_) session->SetActive(false);
  active_ = false;
}

void TVARNEXEngine::CheckInactive() const {
  // Guard shared by the settings setters, so configuration changes raise while the engine is
  // active.
  if (active_) RaiseDatabaseError(kEngineActiveText);
}

// Read back by sessions: with kServer, RequestPassword never falls back to the process-wide
// prompt.
void TVARNEXEngine::SetEngineType(TEngineType type) {
  CheckInactive();
  engine_type_ = type;
}

std::string TVARNEXEngine::EngineSignature() const { return Engine().EngineSignature(); }
void TVARNEXEngine::SetEngineSignature(const std::string& signature) {
  CheckInactive();
  Engine().SetEngineSignature(signature);
}

std::string TVARNEXEngine::TableDataExtension() const { return Engine().TableDataExtension(); }
// The data, index and blob extensions go through the storage engine's own setters after being
// normalised to a leading dot.
void TVARNEXEngine::SetTableDataExtension(const std::string& ext) {
  CheckInactive();
  Engine().SetTableDataExtension(NormaliseExtension(ext));
}
std::string TVARNEXEngine::TableIndexExtension() const { return Engine().TableIndexExtension(); }
void TVARNEXEngine::SetTableIndexExtension(const std::string& ext) {
  CheckInactive();
  Engine().SetTableIndexExtension(NormaliseExtension(ext));
}
std::string TVARNEXEngine::TableBlobExtension() const { return Engine().TableBlobExtension(); }
void TVARNEXEngine::SetTableBlobExtension(const std::string& ext) {
  CheckInactive();
  Engine().SetTableBlobExtension(NormaliseExtension(ext));
}

std::string TVARNEXEngine::TableDataBackupExtension() const { return Engine().Settings().table_data_backup_extension; }
// Backup extensions live in the storage settings and are written there directly, under the same
// normalising rule.
void TVARNEXEngine::SetTableDataBackupExtension(const std::string& ext) {
  CheckInactive();
  StorageSettings().table_data_backup_extension = NormaliseExtension(ext);
}

std::string TVARNEXEngine::TableIndexBackupExtension() const { return Engine().Settings().table_index_backup_extension; }
void TVARNEXEngine::SetTableIndexBackupExtension(const std::string& ext) {
  CheckInactive();
  StorageSettings().table_index_backup_extension = NormaliseExtension(ext);
}

std::string TVARNEXEngine::TableBlobBackupExtension() const { return Engine().Settings().table_blob_backup_extension; }
void TVARNEXEngine::SetTableBlobBackupExtension(const std::string& ext) {
  CheckInactive();
  StorageSettings().table_blob_backup_extension = NormaliseExtension(ext);
}

std::string TVARNEXEngine::TableDataUpgradeExtension() const { return Engine().Settings().table_data_upgrade_extension; }
// Upgrade extensions follow the backup pattern: they are written into the storage settings and
// normalised to a leading dot.
void TVARNEXEngine::SetTableDataUpgradeExtension(const std::string& ext) {
  CheckInactive();
  StorageSettings().table_data_upgrade_extension = NormaliseExtension(ext);
}

std::string TVARNEXEngine::TableIndexUpgradeExtension() const { return Engine().Settings().table_index_upgrade_extension; }
void TVARNEXEngine::SetTableIndexUpgradeExtension(const std::string& ext) {
  CheckInactive();
  StorageSettings().table_index_upgrade_extension = NormaliseExtension(ext);
}

std::string TVARNEXEngine::TableBlobUpgradeExtension() const { return Engine().Settings().table_blob_upgrade_extension; }
void TVARNEXEngine::SetTableBlobUpgradeExtension(const std::string& ext) {
  CheckInactive();
  StorageSettings().table_blob_upgrade_extension = NormaliseExtension(ext);
}

bool TVARNEXEngine::LargeFileSupport() const { return Engine().LargeFileSupport(); }
// Forwarded to the storage engine, and changeable only while inactive like the other settings.
void TVARNEXEngine::SetLargeFileSupport(bool on) {
  CheckInactive();
  Engine().SetLargeFileSupport(on);
}

int32_t TVARNEXEngine::MaxTableDataBufferSize() const { return Engine().Settings().max_table_data_buffer_size; }
// Buffer sizes and counts are stored as given, with no range check here, so a negative value
// reaches the storage settings unchanged.
void TVARNEXEngine::SetMaxTableDataBufferSize(int32_t value) {
  CheckInactive();
  StorageSettings().max_table_data_buffer_size = value;
}

int32_t TVARNEXEngine::MaxTableDataBufferCount() const { return Engine().Settings().max_table_data_buffer_count; }
void TVARNEXEngine::SetMaxTableDataBufferCount(int32_t value) {
  CheckInactive();
  StorageSettings().max_table_data_buffer_count = value;
}

int32_t TVARNEXEngine::MaxTableIndexBufferSize() const { return Engine().Settings().max_table_index_buffer_size; }
void TVARNEXEngine::SetMaxTableIndexBufferSize(int32_t value) {
  CheckInactive();
  StorageSettings().max_table_index_buffer_size = value;
}

int32_t TVARNEXEngine::MaxTableIndexBufferCount() const { return Engine().Settings().max_table_index_buffer_count; }
void TVARNEXEngine::SetMaxTableIndexBufferCount(int32_t value) {
  CheckInactive();
  StorageSettings().max_table_index_buffer_count = value;
}

int32_t TVARNEXEngine::MaxTableBlobBufferSize() const { return Engine().Settings().max_table_blob_buffer_size; }
void TVARNEXEngine::SetMaxTableBlobBufferSize(int32_t value) {
  CheckInactive();
  StorageSettings().max_table_blob_buffer_size = value;
}

int32_t TVARNEXEngine::MaxTableBlobBufferCount() const { return Engine().Settings().max_table_blob_buffer_count; }
void TVARNEXEngine::SetMaxTableBlobBufferCount(int32_t value) {
  CheckInactive();
  StorageSettings().max_table_blob_buffer_count = value;
}

uint16_t TVARNEXEngine::TableReadLockWaitTime() const { return Engine().Settings().table_read_lock_wait_time; }
// Lock wait times and retry counts per lock kind. These engine-wide values are separate from the
// lock settings each TVARNEXSession pushes to its own data session.
void TVARNEXEngine::SetTableReadLockWaitTime(uint16_t value) {
  CheckInactive();
  StorageSettings().table_read_lock_wait_time = value;
}

uint16_t TVARNEXEngine::TableWriteLockWaitTime() const { return Engine().Settings().table_write_lock_wait_time; }
void TVARNEXEngine::SetTableWriteLockWaitTime(uint16_t value) {
  CheckInactive();
  StorageSettings().table_write_lock_wait_time = value;
}

uint16_t TVARNEXEngine::TableTransLockWaitTime() const { return Engine().Settings().table_trans_lock_wait_time; }
void TVARNEXEngine::SetTableTransLockWaitTime(uint16_t value) {
  CheckInactive();
  StorageSettings().table_trans_lock_wait_time = value;
}

uint16_t TVARNEXEngine::TableReadLockRetryCount() const { return Engine().Settings().table_read_lock_retry_count; }
void TVARNEXEngine::SetTableReadLockRetryCount(uint16_t value) {
  CheckInactive();
  StorageSettings().table_read_lock_retry_count = value;
}

uint16_t TVARNEXEngine::TableWriteLockRetryCount() const { return Engine().Settings().table_write_lock_retry_count; }
void TVARNEXEngine::SetTableWriteLockRetryCount(uint16_t value) {
  CheckInactive();
  StorageSettings().table_write_lock_retry_count = value;
}

uint16_t TVARNEXEngine::TableTransLockRetryCount() const { return Engine().Settings().table_trans_lock_retry_count; }
void TVARNEXEngine::SetTableTransLockRetryCount(uint16_t value) {
  CheckInactive();
  StorageSettings().table_trans_lock_retry_count = value;
}

uint8_t TVARNEXEngine::TableFilterIndexThreshhold() const { return Engine().TableFilterIndexThreshhold(); }
// The filter thresholds are forwarded to the storage engine's setters.
void TVARNEXEngine::SetTableFilterIndexThreshhold(uint8_t value) {
  CheckInactive();
  Engine().SetTableFilterIndexThreshhold(value);
}

uint8_t TVARNEXEngine::TableFilterScanThreshhold() const { return Engine().TableFilterScanThreshhold(); }
void TVARNEXEngine::SetTableFilterScanThreshhold(uint8_t value) {
  CheckInactive();
  Engine().SetTableFilterScanThreshhold(value);
}

// Server settings are held only in this component's fields; nothing here passes them to the
// storage engine.
void TVARNEXEngine::SetServerName(const std::string& value) {
  CheckInactive();
  server_name_ = value;
}

void TVARNEXEngine::SetServerDescription(const std::string& value) {
  CheckInactive();
  server_description_ = value;
}

void TVARNEXEngine::SetServerMainAddress(const std::string& value) {
  CheckInactive();
  server_main_address_ = value;
}

void TVARNEXEngine::SetServerMainPort(uint16_t value) {
  CheckInactive();
  server_main_port_ = value;
}

void TVARNEXEngine::SetServerMainThreadCacheSize(uint16_t value) {
  CheckInactive();
  server_main_thread_cache_size_ = value;
}

void TVARNEXEngine::SetServerAdminAddress(const std::string& value) {
  CheckInactive();
  server_admin_address_ = value;
}

void TVARNEXEngine::SetServerAdminPort(uint16_t value) {
  CheckInactive();
  server_admin_port_ = value;
}

void TVARNEXEngine::SetServerAdminThreadCacheSize(uint16_t value) {
  CheckInactive();
  server_admin_thread_cache_size_ = value;
}

void TVARNEXEngine::SetServerEncryptedOnly(bool value) {
  CheckInactive();
  server_encrypted_only_ = value;
}

void TVARNEXEngine::SetServerEncryptionPassword(const std::string& value) {
  CheckInactive();
  server_encryption_password_ = value;
}

void TVARNEXEngine::SetServerConfigPassword(const std::string& value) {
  CheckInactive();
  server_config_password_ = value;
}

void TVARNEXEngine::SetServerConfigFileName(const std::string& value) {
  CheckInactive();
  server_config_file_name_ = value;
}

TVARNEXSession* TVARNEXEngine::FindSession(const std::string& name) const {
  // An empty name means the default session. Otherwise the result is the first registered session
  // whose name matches without regard to case, so "REPORTS" finds "Reports", or nullptr when none
  // matches.
  if (name.empty()) return default_session_.get();
  for (TVARNEXSession* session : sessions_) {
    if (::strcasecmp(session->SessionName().c_str(), name.c_str()) == 0) return session;
  }
  return nullptr;
}

TVARNEXSession& TVARNEXEngine::SessionByName(const std::string& name) const {
  // Raising form of FindSession: the "%s" in the not-found text is replaced by the requested name.
  TVARNEXSession* session = FindSession(name);
  if (session == nullptr) {
    std::string text = kSessionNotFoundText;
    text.replace(text.find("%s"), 2, name);
    RaiseDatabaseError(text);
  }
  return *session;
}

void TVARNEXEngine::AddSession(TVARNEXSession& session) {
  // Names are unique without regard to case, so registering "Main" after "main" raises and leaves
  // the session unregistered.
  if (FindSession(session.SessionName()) != nullptr) {
    RaiseDatabaseError("Duplicate session name '" + session.SessionName() + "'");
  }
  sessions_.push_back(&session);
}

void TVARNEXEngine::RemoveSession(TVARNEXSession& session) {
  // Removes every entry for the session; a session that was never registered leaves the list
  // unchanged.
  sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), &session), sessions_.end());
}

}  // namespace varnex
