/*
 * Connects a named database to a storage directory through its session and tracks the tables that
 * use it. It registers with its session on construction and unregisters on destruction, unless the
 * session went first; in that case LoseSession has nulled the pointer and kept the session's name
 * for error text. Connect activates the session, and through it the engine, then opens the
 * directory. Disconnect first makes every user table let go, then closes the directory. The name
 * and directory can change only while disconnected.
 */
#include "varnex/varnex_database.h"

#include <algorithm>

#include "varnex/component_errors.h"
#include "varnex/varnex_session.h"
#include "varnex/varnex_table.h"
#include "engine/core/data_session.h"

namespace varnex {

TVARNEXDatabase::TVARNEXDatabase(TVARNEXSession& session) : session_(&session) {
  session_->AddDatabase(*this);
}

TVARNEXDatabase::TVARNEXDatabase(TVARNEXSession& session, TTemporaryTag)
    : session_(&session), temporary_(true) {
  session_->AddDatabase(*this);
}

TVARNEXDatabase::~TVARNEXDatabase() {
  ReleaseUsers();
  Disconnect();
  // session_ is null after LoseSession, by which point the session has already dropped its list.
  if (session_ != nullptr) session_->RemoveDatabase(*this);
}

void TVARNEXDatabase::SetDatabaseName(const std::string& name) {
  if (name == database_name_) return;
  // Setting the same name is a no-op even while connected; a different name raises.
  if (Connected()) RaiseDatabaseError(kDatabaseConnectedText);
  database_name_ = name;
}

void TVARNEXDatabase::SetDirectory(const std::string& directory) {
  if (directory == directory_) return;
  if (Connected()) RaiseDatabaseError(kDatabaseConnectedText);
  directory_ = directory;
}

void TVARNEXDatabase::SetConnected(bool connected) {
  if (connected == Connected()) return;
  if (connected) {
    Connect();
  } else {
    Disconnect();
  }
}

void TVARNEXDatabase::Connect() {
  // A database whose session was destroyed cannot reconnect, and the error names the lost session
  // from session_name_.
  if (session_ == nullptr) {
    std::string text = kSessionNotFoundText;
    text.replace(text.find("%s"), 2, session_name_);
    RaiseDatabaseError(text);
  }
  // Activating the session also activates the engine if needed, so a data session exists for
  // OpenDirectory.
  session_->SetActive(true);
  data_directory_ = &session_->DataSession()->OpenDirectory(database_name_, directory_);
}

void TVARNEXDatabase::Disconnect() noexcept {
  // The tables let go first, while their storage directory still exists.
  ReleaseUsers();
  if (data_directory_ == nullptr) return;
  // The pointer is cleared before closing, so a second call, for example from the destructor after
  // an explicit disconnect, returns at the check above.
  TDataDirectory* directory = data_directory_;
  data_directory_ = nullptr;
  // With no live data session there is nothing to close the directory with, but the pointer is
  // still dropped.
  if (session_ != nullptr && session_->DataSession() != nullptr) {
    session_->DataSession()->CloseDirectory(*directory);
  }
}

void TVARNEXDatabase::LoseSession() noexcept {
  Disconnect();
  // The name is read before the pointer goes, for Connect's error text.
  session_name_ = session_->SessionName();
  session_ = nullptr;
}

void TVARNEXDatabase::RegisterUser(TVARNEXTable& table) {
  // A table is listed at most once, however often it registers.
  if (std::find(users_.begin(), users_.end(), &table) == users_.end()) users_.push_back(&table);
}

void TVARNEXDatabase::UnregisterUser(TVARNEXTable& table) { std::erase(users_, &table); }

void TVARNEXDatabase::ReleaseUsers() noexcept {
  // Each table unregisters itself; take them from the back so the list
  // shrinks as we go.
  while (!users_.empty()) {
    TVARNEXTable* table = users_.back();
    table->LoseDatabase();
    // Erasing here as well keeps the loop finite even if LoseDatabase did not unregister the
    // table.
    std::erase(users_, table);
  }
}

}  // namespace varnex
