// Fixtures for the object-model tests: a session of the process engine on a
// fresh temporary directory, and a small table definition.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "engine/base/errors.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/table_definition.h"
#include "support/temp_dir.h"

namespace varnex::testing {

// Three fields, a primary index and one secondary index.
inline TTableDefinition SmallDefinition() {
  TTableDefinition def;
  def.AddIntegerField("Id")
      .AddStringField("Name", 20)
      .AddDateField("Born")
      .SetPrimaryIndex("Primary", {"Id"})
      .AddIndex("ByName", {"Name"}, TIndexOptions{.case_insensitive = true});
  return def;
}

// The code of the engine error fn raises; fails the test when none is.
inline uint16_t ErrorCodeOfCall(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EVARNEXEngineError& e) {
    return e.ErrorCode();
  }
  ADD_FAILURE() << "no engine error raised";
  return 0;
}

class TCoreTest : public ::testing::Test {
 protected:
  TCoreTest() : session_(&Engine().CreateSession()) {}
  ~TCoreTest() override { Engine().FreeSession(*session_); }

  TDataSession& Session() { return *session_; }
  TDataDirectory& OpenDir() { return session_->OpenDirectory("Test", dir_.path()); }
  // Creates the table in the test directory and closes it again.
  void MakeTable(const std::string& name, const TTableDefinition& def = SmallDefinition()) {
    TDataDirectory& dir = OpenDir();
    dir.CloseTable(dir.CreateTable(name, def));
    session_->CloseDirectory(dir);
  }

  TTempDir dir_;
  TDataSession* session_;
};

}  // namespace varnex::testing
