// A small damaged table for the tests of what repair must never do: three
// records with a text index, a unique index and a memo; the tests damage
// it on disk, run maintenance and look at the files afterwards.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursor/data_cursor.h"
#include "engine/data/data_format.h"
#include "engine/maintenance/table_damage.h"
#include "support/temp_dir.h"

namespace varnex::testing {

class RepairSafetyFixture : public ::testing::Test {
 public:
  static constexpr const char* kTable = "people";
  static constexpr int kRows = 3;

  void SetUp() override {
    session_ = &Engine().CreateSession();
    directory_ = &session_->OpenDirectory("db", dir_.path());
  }
  void TearDown() override {
    session_->CloseDirectory(*directory_);
    Engine().FreeSession(*session_);
  }

  void CreateTable() {
    TTableDefinition def;
    def.AddStringField("Name", 20)
        .AddIntegerField("Num")
        .AddMemoField("Notes")
        .AddIndex("ByNum", {"Num"}, TIndexOptions{.unique = true})
        .SetTextIndexFields({"Name", "Notes"});
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kTable);
    cursor.CreateTable(def, TCreateTableOptions{.replace_existing = true});
    const std::vector<std::string> names = {"alpha beta", "gamma", "delta"};
    for (int i = 0; i < kRows; ++i) {
      TRecordImage image = cursor.NewRecord();
      image.SetString("Name", names[static_cast<size_t>(i)]).SetInt32("Num", i + 1);
      const std::string notes = i == 0 ? std::string(700, 'w') + " words" : "note " + names[0];
      image.SetBlob("Notes", std::vector<uint8_t>(notes.begin(), notes.end()));
      cursor.InsertRecord(image);
    }
    notes_offset_ = cursor.FieldByName("Notes")->DataOffset();
    cursor.CloseCursor();
  }

  TTableDamage Damage() const { return TTableDamage(dir_.File(kTable)); }

  std::unique_ptr<TDataCursor> NewCursor(std::vector<std::string>* log = nullptr) {
    auto cursor = std::make_unique<TDataCursor>(*directory_);
    cursor->SetTableName(kTable);
    cursor->SetExclusive(true);
    if (log != nullptr) {
      cursor->SetLogHandler(
          [log](TDataCursor&, const std::string& line) { log->push_back(line); });
    }
    return cursor;
  }

  // The table's own files (data, index, BLOB), as on disk.
  std::vector<std::vector<uint8_t>> TableFiles() const { return Damage().Snapshot(); }

  bool Verify(std::vector<std::string>* log = nullptr) {
    return NewCursor(log)->VerifyRepair(true, false, false, false, log != nullptr);
  }
  bool Repair(bool force = false, std::vector<std::string>* log = nullptr) {
    return NewCursor(log)->VerifyRepair(false, false, force, false, log != nullptr);
  }
  int32_t RecordCount() {
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kTable);
    cursor.OpenCursor();
    const int32_t count = cursor.RecordCount();
    cursor.CloseCursor();
    return count;
  }

  // Every file of the directory but the lock file, by name.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> DirectoryFiles() const {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name == "varnex.lck") continue;
      files.emplace_back(name, ReadWholeFile(entry.path().string()));
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  // Puts the directory back to a state DirectoryFiles() took.
  void RestoreDirectory(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.path().filename() != "varnex.lck") std::filesystem::remove(entry.path());
    }
    for (const auto& [name, bytes] : files) WriteWholeFile(dir_.File(name), bytes);
  }

  TTempDir dir_;
  TDataSession* session_ = nullptr;
  TDataDirectory* directory_ = nullptr;
  // Where the memo's first block number lies in a record.
  size_t notes_offset_ = 0;
};

}  // namespace varnex::testing
