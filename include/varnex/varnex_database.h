// TVARNEXDatabase: a database by name, connected to the storage directory
// that holds its table files.
//
//  1. A database belongs to one session and is listed in it while both
//     exist. An application database that outlives its session is left
//     without one: it is disconnected, its tables have let go, and
//     connecting it raises "Session '<name>' not found".
//  2. While connected it holds one reference to its TDataDirectory; the
//     reference is dropped by disconnecting, also from the destructor.
//  3. DatabaseName and Directory refuse a change while connected.
//  4. Tables using the database are listed; a database made on demand whose
//     KeepConnection is off is freed by its session when the last table lets
//     go of it.
//  5. Disconnecting (also by destruction or by the session's deactivation)
//     first makes every listed table let go: its open dataset is closed and
//     it forgets the database, so no table ever holds a database, cursor or
//     storage directory that is gone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "varnex/component.h"

namespace varnex {

class TDataDirectory;
class TVARNEXSession;
class TVARNEXTable;

class TVARNEXDatabase : public TVARNEXComponent {
 public:
  // An application database in the given session.
  explicit TVARNEXDatabase(TVARNEXSession& session);
  ~TVARNEXDatabase() override;

  // The owning session; only while HasSession() (always for a database
  // made on demand, which its session frees).
  TVARNEXSession& Session() const { return *session_; }
  bool HasSession() const { return session_ != nullptr; }
  const std::string& DatabaseName() const { return database_name_; }
  void SetDatabaseName(const std::string& name);
  // The directory of the table files; "" = the process's current directory.
  const std::string& Directory() const { return directory_; }
  void SetDirectory(const std::string& directory);
  bool KeepConnection() const { return keep_connection_; }
  void SetKeepConnection(bool on) { keep_connection_ = on; }
  bool Temporary() const { return temporary_; }

  bool Connected() const { return data_directory_ != nullptr; }
  void SetConnected(bool connected);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // The storage directory; nullptr while disconnected.
  TDataDirectory* DataDirectory() const { return data_directory_; }

  // Tables currently using the database.
  void RegisterUser(TVARNEXTable& table);
  void UnregisterUser(TVARNEXTable& table);
  size_t UserCount() const { return users_.size(); }

 private:
  friend class TVARNEXSession;
  struct TTemporaryTag {};
  TVARNEXDatabase(TVARNEXSession& session, TTemporaryTag);

  void Connect();
  void Disconnect() noexcept;
  void ReleaseUsers() noexcept;
  // The session is going: disconnect and forget it (invariant 1).
  void LoseSession() noexcept;

  TVARNEXSession* session_;
  std::string session_name_;  // for the error once the session is gone
  std::string database_name_;
  std::string directory_;
  bool keep_connection_ = true;
  bool temporary_ = false;
  std::vector<TVARNEXTable*> users_;
  TDataDirectory* data_directory_ = nullptr;
};

}  // namespace varnex
