// Small real tables for the component and command-line tests, made with the
// engine's own table-definition API in a session of their own.
//
//  1. MakeCustomerTable writes customer-style tables: Id (primary), Name
//     (secondary index "ByName", case-insensitive) and `records` rows.
//  2. SetVersionByte rewrites the format version byte of a data file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursor/data_cursor.h"
#include "engine/data/data_format.h"
#include "tests/support/temp_dir.h"

namespace varnex::testing {

inline void MakeCustomerTable(const std::string& directory_path, const std::string& name,
                              int records) {
  TDataSession& session = Engine().CreateSession();
  TDataDirectory& directory = session.OpenDirectory("", directory_path);
  {
    TDataCursor cursor(directory);
    cursor.SetTableName(name);
    TTableDefinition definition;
    definition.AddIntegerField("Id").AddStringField("Name", 30);
    definition.SetPrimaryIndex("Primary", {"Id"});
    TIndexOptions by_name;
    by_name.case_insensitive = true;
    by_name.descending_fields = {"Name"};
    definition.AddIndex("ByName", {"Name"}, by_name);
    cursor.CreateTable(definition);
    for (int i = 1; i <= records; ++i) {
      TRecordImage image = cursor.NewRecord();
      image.SetInt32("Id", i).SetString("Name", "Customer " + std::to_string(i));
      cursor.InsertRecord(image);
    }
    cursor.CloseCursor();
  }
  session.CloseDirectory(directory);
  Engine().FreeSession(session);
}

inline void SetVersionByte(const std::string& data_file, uint8_t version) {
  std::vector<uint8_t> bytes = ReadWholeFile(data_file);
  bytes.at(data::kHdrVersion) = version;
  WriteWholeFile(data_file, bytes);
}

}  // namespace varnex::testing
