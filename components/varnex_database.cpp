#include "components/varnex_database.h"

#include "components/component_errors.h"
#include "components/varnex_session.h"
#include "engine/core/data_session.h"

namespace varnex {

TVARNEXDatabase::TVARNEXDatabase(TVARNEXSession& session) : session_(session) {
  session_.AddDatabase(*this);
}

TVARNEXDatabase::TVARNEXDatabase(TVARNEXSession& session, TTemporaryTag)
    : session_(session), temporary_(true) {
  session_.AddDatabase(*this);
}

TVARNEXDatabase::~TVARNEXDatabase() {
  Disconnect();
  session_.RemoveDatabase(*this);
}

void TVARNEXDatabase::SetDatabaseName(const std::string& name) {
  if (name == database_name_) return;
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
  session_.SetActive(true);
  data_directory_ = &session_.DataSession()->OpenDirectory(database_name_, directory_);
}

void TVARNEXDatabase::Disconnect() noexcept {
  if (data_directory_ == nullptr) return;
  TDataDirectory* directory = data_directory_;
  data_directory_ = nullptr;
  if (session_.DataSession() != nullptr) session_.DataSession()->CloseDirectory(*directory);
}

void TVARNEXDatabase::UnregisterUser() {
  if (user_count_ > 0) --user_count_;
}

}  // namespace varnex
