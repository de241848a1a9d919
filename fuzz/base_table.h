// The small tables the fuzz inputs start from (shape in table_framing.h):
// Name (string, text-indexed, case-insensitive index ByName), Num (unique
// index ByNum), Counter (auto-increment) and, with BLOBs, a memo Notes on
// every other row; 1024-byte index pages and 64-byte BLOB blocks, so that a
// few rows already give chains of several blocks, and 40 rows trees of two
// levels (up to 30 rows every index fits in one page).
#pragma once

#include <string>
#include <vector>

#include "engine/core/data_directory.h"
#include "engine/cursor/data_cursor.h"
#include "fuzz/table_framing.h"

namespace varnex::fuzz {

inline constexpr const char* kFuzzPassword = "fuzz password";

// Creates (or replaces) table `name` in `directory` with the shape's rows;
// the session must know kFuzzPassword for encrypted shapes.
inline void MakeBaseTable(TDataDirectory& directory, const std::string& name, const TTableShape& shape) {
  TTableDefinition def;
  def.AddStringField("Name", 20).AddIntegerField("Num").AddAutoIncField("Counter");
  if (shape.with_blobs) def.AddMemoField("Notes");
  def.AddIndex("ByNum", {"Num"}, TIndexOptions{.unique = true});
  def.AddIndex("ByName", {"Name"}, TIndexOptions{.case_insensitive = true});
  def.SetTextIndexFields({"Name"});
  def.SetIndexPageSize(1024);
  def.SetBlobBlockSize(64);
  if (shape.encrypted) def.SetPassword(kFuzzPassword);
  TDataCursor cursor(directory);
  cursor.SetTableName(name);
  cursor.CreateTable(def, TCreateTableOptions{.replace_existing = true});
  for (int i = 0; i < shape.rows; ++i) {
    TRecordImage image = cursor.NewRecord();
    image.SetString("Name", "w" + std::to_string(i % 37) + " x" + std::to_string(i)).SetInt32("Num", i + 1);
    if (shape.with_blobs && i % 2 == 0) {
      image.SetBlob("Notes", std::vector<uint8_t>(static_cast<size_t>(20 + 30 * (i % 7)), static_cast<uint8_t>('a' + i % 26)));
    }
    cursor.InsertRecord(image);
  }
  cursor.CloseCursor();
}

}  // namespace varnex::fuzz
