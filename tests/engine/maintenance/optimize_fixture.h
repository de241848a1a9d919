// A small database for optimize tests: one session, a database directory and
// a separate private directory, and a table of people with a string key, a
// descending numeric index, an auto-increment field, a memo and fields with
// defaults.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursor/data_cursor.h"
#include "engine/data/record_layout.h"
#include "tests/support/temp_dir.h"

namespace varnex::testing {

inline constexpr const char* kPeople = "people";

// What a test reads back from one physical record.
struct TRowView {
  std::string name;
  bool num_null = true;
  int32_t num = 0;
  bool level_null = true;
  int32_t level = 0;
  int32_t auto_id = 0;
  std::string note;
  int32_t record_id = 0;
  data::TDigest hash{};
};

class OptimizeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = &Engine().CreateSession();
    session_->SetPrivateDir(private_dir_.path() + "/");
    directory_ = &session_->OpenDirectory("", db_dir_.path());
  }
  void TearDown() override {
    session_->CloseDirectory(*directory_);
    Engine().FreeSession(*session_);
  }

  static TTableDefinition PeopleDefinition() {
    TTableDefinition def;
    TFieldOptions level;
    level.default_value = "7";
    def.AddStringField("Name", 20)
        .AddIntegerField("Num")
        .AddAutoIncField("AutoId")
        .AddMemoField("Note")
        .AddIntegerField("Level", level)
        .AddIndex("ByName", {"Name"}, TIndexOptions{.unique = true})
        .AddIndex("ByNum", {"Num"}, TIndexOptions{.descending = true, .descending_fields = {"Num"}});
    def.SetBlobBlockSize(64);
    return def;
  }

  // Creates the table and posts one record per name; Num is the position
  // (from 100 down), every third record has a Level and a long memo.
  void CreatePeople(const std::vector<std::string>& names,
                    TTableDefinition definition = PeopleDefinition()) {
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kPeople);
    cursor.CreateTable(definition);
    int32_t num = 100;
    for (size_t i = 0; i < names.size(); ++i) {
      TRecordImage image = cursor.NewRecord();
      image.SetString("Name", names[i]).SetInt32("Num", num--);
      if (i % 3 == 0) {
        image.SetInt32("Level", static_cast<int32_t>(i));
        const std::string note(300 + i, static_cast<char>('a' + i % 26));
        image.SetBlob("Note", std::span(reinterpret_cast<const uint8_t*>(note.data()), note.size()));
      }
      cursor.InsertRecord(image);
    }
    cursor.CloseCursor();
  }

  // Every active record in physical order.
  std::vector<TRowView> ReadRows() {
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kPeople);
    cursor.OpenCursor();
    std::vector<TRowView> rows;
    for (int32_t no = 1; no <= cursor.PhysicalRecordCount(); ++no) {
      TPinnedRecord record = cursor.ReadPhysicalRecord(no);
      if (TDataCursor::IsDeleted(*record)) continue;
      const std::span<const uint8_t> bytes = record.Bytes();
      TRowView row;
      row.record_id = TDataCursor::RecordIDOf(*record);
      row.hash = TDataCursor::StoredHashOf(*record);
      std::vector<uint8_t> value(64, 0);
      bool is_null = true;
      cursor.GetFieldValue(cursor.FieldByName("Name")->FieldNo(), bytes, is_null, value.data());
      row.name = reinterpret_cast<const char*>(value.data());
      std::fill(value.begin(), value.end(), 0);
      cursor.GetFieldValue(cursor.FieldByName("Num")->FieldNo(), bytes, row.num_null, value.data());
      row.num = static_cast<int32_t>(value[0] | value[1] << 8 | value[2] << 16 | value[3] << 24);
      cursor.GetFieldValue(cursor.FieldByName("Level")->FieldNo(), bytes, row.level_null,
                           value.data());
      row.level = static_cast<int32_t>(value[0] | value[1] << 8 | value[2] << 16 | value[3] << 24);
      cursor.GetFieldValue(cursor.FieldByName("AutoId")->FieldNo(), bytes, is_null, value.data());
      row.auto_id = static_cast<int32_t>(value[0] | value[1] << 8 | value[2] << 16 | value[3] << 24);
      const std::vector<uint8_t> note =
          cursor.ReadBlobValue(cursor.FieldByName("Note")->FieldNo(), bytes);
      row.note.assign(note.begin(), note.end());
      rows.push_back(row);
    }
    return rows;
  }

  struct TCounters {
    int32_t last_record_id = 0;
    int32_t last_auto_inc = 0;
    int32_t record_count = 0;
  };
  TCounters ReadCounters() {
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kPeople);
    cursor.OpenCursor();
    return {cursor.LastRecordID(), cursor.LastAutoIncValue(), cursor.RecordCount()};
  }

  // Runs optimize on the people table; returns the progress reported.
  std::vector<int32_t> Optimize(const std::string& index, bool delete_original = false) {
    std::vector<int32_t> progress;
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kPeople);
    cursor.SetExclusive(true);
    cursor.SetPercentHandler([&progress](TDataCursor&, int32_t p) { progress.push_back(p); });
    cursor.OptimizeTable(index, delete_original, true);
    return progress;
  }

  std::string DbFile(const std::string& ext) const { return db_dir_.File(std::string(kPeople) + ext); }
  bool DbExists(const std::string& ext) const { return std::filesystem::exists(DbFile(ext)); }

  // Names of the files in a directory, sorted (the lock file left out).
  static std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name != "varnex.lck") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TTempDir db_dir_;
  TTempDir private_dir_;
  TDataSession* session_ = nullptr;
  TDataDirectory* directory_ = nullptr;
};

// A fresh directory on /dev/shm when that is another file system than
// `near` (path() is then non-empty), removed with its contents at the end.
class TOtherDeviceDir {
 public:
  explicit TOtherDeviceDir(const std::string& near) {
    struct stat here {};
    struct stat shm {};
    if (::stat(near.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0) return;
    if (here.st_dev == shm.st_dev) return;
    std::string pattern = "/dev/shm/varnex-opt-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TOtherDeviceDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TOtherDeviceDir(const TOtherDeviceDir&) = delete;
  TOtherDeviceDir& operator=(const TOtherDeviceDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::vector<std::string> SevenNames() {
  return {"Gina", "Carl", "Anna", "Fred", "Bert", "Emil", "Dora"};
}

}  // namespace varnex::testing
