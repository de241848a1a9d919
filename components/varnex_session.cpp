/*
 * Wraps one storage data session and keeps its settings, passwords and databases across
 * activations. Settings and passwords are stored here and pushed to the data session whenever one
 * exists, so values set while inactive take effect on Activate. Deactivate destroys the temporary
 * databases, disconnects the application's databases and frees the data session. Destruction also
 * detaches the remaining databases, so they outlive the session without it. Passwords the storage
 * engine lacks are asked for through the OnPassword event, or else through the process-wide
 * prompt.
 */
#include "varnex/varnex_session.h"

#include <algorithm>
#include <strings.h>

#include "varnex/component_errors.h"
#include "varnex/password_prompt.h"
#include "varnex/varnex_database.h"
#include "varnex/varnex_engine.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"

namespace varnex {

// The default session takes the engine given to it, because Instance is still building that engine
// when this runs.
TVARNEXSession::TVARNEXSession(TVARNEXEngine& engine, TDefaultTag)
    : engine_(engine), session_name_(kDefaultSessionName) {
  engine_.AddSession(*this);
}

// Named sessions belong to the single engine instance. An empty name raises here, and a duplicate
// name raises in AddSession, compared without regard to case.
TVARNEXSession::TVARNEXSession(const std::string& session_name)
    : engine_(TVARNEXEngine::Instance()), session_name_(session_name) {
  if (session_name_.empty()) RaiseDatabaseError("A session name is required");
  engine_.AddSession(*this);
}

TVARNEXSession::~TVARNEXSession() {
  // Deactivate runs first, so databases disconnect while the data session can still close their
  // directories.
  Deactivate();
  // Databases the application made stay its own; they only lose the session.
  temporary_databases_.clear();
  for (TVARNEXDatabase* database : databases_) database->LoseSession();
  databases_.clear();
  engine_.RemoveSession(*this);
}

void TVARNEXSession::SetActive(bool active) {
  if (active == Active()) return;
  if (active) {
    Activate();
  } else {
    Deactivate();
  }
}

void TVARNEXSession::Activate() {
  // Turning a session on turns the engine on if needed; the engine does not do the reverse.
  if (!engine_.Active()) engine_.SetActive(true);
  data_session_ = &Engine().CreateSession();
  PushSettings();
  // Stored passwords are replayed because each activation gets a fresh data session.
  for (const std::string& password : passwords_) data_session_->AddPassword(password);
  data_session_->SetOnPassword([this] { return RequestPassword(); });
}

void TVARNEXSession::Deactivate() noexcept {
  if (data_session_ == nullptr) return;
  // Databases made on demand go with the session; the others are
  // disconnected and reconnect on their next use.
  temporary_databases_.clear();
  for (TVARNEXDatabase* database : databases_) database->Disconnect();
  // Databases were disconnected while data_session_ was still set, because their Disconnect closes
  // the directory only when DataSession() is non-null. Clearing the pointer before FreeSession
  // makes a repeated call return at the check above.
  TDataSession* data_session = data_session_;
  data_session_ = nullptr;
  Engine().FreeSession(*data_session);
}

void TVARNEXSession::PushSettings() {
  // An inactive session only stores values, and Activate pushes them later. An empty private
  // directory is not pushed, which leaves the data session's own setting in place.
  if (data_session_ == nullptr) return;
  data_session_->SetProgressSteps(progress_steps_);
  data_session_->SetLockRetryCount(lock_retry_count_);
  data_session_->SetLockWaitTime(lock_wait_time_);
  if (!private_dir_.empty()) data_session_->SetPrivateDir(private_dir_);
}

void TVARNEXSession::SetLockRetryCount(uint8_t value) {
  lock_retry_count_ = value;
  PushSettings();
}

void TVARNEXSession::SetLockWaitTime(uint16_t value) {
  lock_wait_time_ = value;
  PushSettings();
}

void TVARNEXSession::SetPrivateDir(const std::string& value) {
  private_dir_ = value;
  PushSettings();
}

void TVARNEXSession::SetProgressSteps(uint16_t value) {
  progress_steps_ = value;
  PushSettings();
}

void TVARNEXSession::SetSessionType(TSessionType value) {
  // The session type can change only while the session is inactive.
  if (Active()) RaiseDatabaseError(kSessionActiveText);
  session_type_ = value;
}

void TVARNEXSession::AddPassword(const std::string& password) {
  // Empty and already stored passwords are ignored. The comparison is exact, so case matters.
  if (password.empty()) return;
  if (std::find(passwords_.begin(), passwords_.end(), password) != passwords_.end()) return;
  passwords_.push_back(password);
  if (data_session_ != nullptr) data_session_->AddPassword(password);
}

void TVARNEXSession::RemovePassword(const std::string& password) {
  // Removing a password that was never stored is a no-op.
  auto it = std::find(passwords_.begin(), passwords_.end(), password);
  if (it == passwords_.end()) return;
  passwords_.erase(it);
  if (data_session_ != nullptr) data_session_->RemovePassword(password);
}

void TVARNEXSession::RemoveAllPasswords() {
  passwords_.clear();
  if (data_session_ != nullptr) data_session_->RemoveAllPasswords();
}

// Returns whether the storage engine should try again. A handler sets continue_trying itself, and
// it starts as false. Without a handler, a server engine never prompts; otherwise the process-wide
// prompt decides, giving false when none is set.
bool TVARNEXSession::RequestPassword() {
  if (OnPassword) {
    bool continue_trying = false;
    OnPassword(*this, continue_trying);
    return continue_trying;
  }
  if (engine_.EngineType() == TEngineType::kServer) return false;
  const TPasswordPrompt& prompt = PasswordPrompt();
  return prompt ? prompt(*this) : false;
}

TVARNEXDatabase* TVARNEXSession::FindDatabase(const std::string& database_name) const {
  for (TVARNEXDatabase* database : databases_) {
    // Names are matched without regard to case, and the first match wins.
    if (::strcasecmp(database->DatabaseName().c_str(), database_name.c_str()) == 0) {
      return database;
    }
  }
  return nullptr;
}

TVARNEXDatabase& TVARNEXSession::CreateTemporaryDatabase(const std::string& database_name) {
  // The session owns the database, and its constructor also lists it in databases_. The
  // connection-keeping choice is copied from the session's current setting.
  auto database = std::unique_ptr<TVARNEXDatabase>(
      new TVARNEXDatabase(*this, TVARNEXDatabase::TTemporaryTag{}));
  database->SetDatabaseName(database_name);
  database->SetKeepConnection(keep_connections_);
  temporary_databases_.push_back(std::move(database));
  return *temporary_databases_.back();
}

void TVARNEXSession::FreeTemporaryDatabase(TVARNEXDatabase& database) {
  auto it = std::find_if(temporary_databases_.begin(), temporary_databases_.end(),
                         [&](const auto& owned) { return owned.get() == &database; });
  // Erasing destroys the database, which disconnects it and takes it out of databases_. A database
  // not owned here is left alone.
  if (it != temporary_databases_.end()) temporary_databases_.erase(it);
}

// There is no duplicate check; each database adds itself once, from its constructor.
void TVARNEXSession::AddDatabase(TVARNEXDatabase& database) { databases_.push_back(&database); }

void TVARNEXSession::RemoveDatabase(TVARNEXDatabase& database) {
  databases_.erase(std::remove(databases_.begin(), databases_.end(), &database), databases_.end());
}

}  // namespace varnex
