// The fixture of the verify and repair tests: a small table made with the
// engine (text index, unique index, memo, auto-increment), the routine run
// in either mode with its log (times masked) and progress recorded, and a
// verify that checks it changed no byte and repeats itself exactly.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursor/data_cursor.h"
#include "engine/maintenance/table_damage.h"
#include "support/temp_dir.h"

namespace varnex {

using testing::TTableDamage;
using testing::TTempDir;
using TLog = std::vector<std::string>;
using TProgress = std::vector<std::pair<std::string, int32_t>>;

inline constexpr const char* kTable = "people";
inline const std::string kVerifyStart = "Verification of table people started at <time>";
inline const std::string kVerifyEnd = "Verification of table people completed at <time>";
inline const std::string kRepairStart = "Repair of table people started at <time>";
inline const std::string kRepairEnd = "Repair of table people completed at <time>";
// The index lines of verify and of repair's rebuild.
inline const std::string kIndexesInvalid = "Indexes do not match record data and are invalid";
inline const std::string kIndexesRebuilt =
    "Indexes do not match record data and are invalid, starting to fix indexes";

// Cuts the date and time off the start and end lines.
inline std::string MaskTime(const std::string& line) {
  for (const char* marker : {"started at ", "completed at "}) {
    const size_t at = line.find(marker);
    if (at != std::string::npos) return line.substr(0, at) + marker + "<time>";
  }
  return line;
}

struct TRunResult {
  bool result = false;
  TLog log;
  TProgress progress;
};

class VerifyRepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = &Engine().CreateSession();
    directory_ = &session_->OpenDirectory("db", dir_.path());
  }
  void TearDown() override {
    session_->CloseDirectory(*directory_);
    Engine().FreeSession(*session_);
  }

  // Name (text-indexed), Num (unique index), Notes (memo), Counter
  // (auto-increment); records: ("alpha beta", 1, 1000-byte memo),
  // ("gamma", 2, 10-byte memo), ("delta", 3, no memo).
  void CreateTable(int rows = 3) {
    TTableDefinition def;
    def.AddStringField("Name", 20)
        .AddIntegerField("Num")
        .AddMemoField("Notes")
        .AddAutoIncField("Counter")
        .AddIndex("ByNum", {"Num"}, TIndexOptions{.unique = true})
        .SetTextIndexFields({"Name"});
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kTable);
    cursor.CreateTable(def, TCreateTableOptions{.replace_existing = true});
    const std::vector<std::string> names = {"alpha beta", "gamma", "delta"};
    const std::vector<size_t> memo_sizes = {1000, 10, 0};
    for (int i = 0; i < rows; ++i) {
      TRecordImage image = cursor.NewRecord();
      image.SetString("Name", names[i]).SetInt32("Num", i + 1);
      if (memo_sizes[i] > 0) {
        image.SetBlob("Notes", std::vector<uint8_t>(memo_sizes[i], static_cast<uint8_t>('a' + i)));
      }
      cursor.InsertRecord(image);
    }
    num_offset_ = cursor.FieldByName("Num")->DataOffset();
    cursor.CloseCursor();
  }

  TRunResult Run(bool verify, bool force = false) {
    TRunResult run;
    TDataCursor cursor(*directory_);
    cursor.SetTableName(kTable);
    cursor.SetExclusive(true);
    // These cases compare the findings; the backup line and files have
    // their own tests (repair_safety_test.cpp).
    cursor.SetKeepRepairBackup(false);
    cursor.SetLogHandler(
        [&run](TDataCursor&, const std::string& line) { run.log.push_back(MaskTime(line)); });
    cursor.SetProgressHandler([&run](TDataCursor&, const std::string& step, int32_t percent) {
      run.progress.emplace_back(step, percent);
    });
    run.result = cursor.VerifyRepair(verify, false, force, true, true);
    EXPECT_FALSE(cursor.Active());
    EXPECT_FALSE(cursor.MaintenanceOpen());
    return run;
  }

  // Verify, checking that it leaves every file byte-identical and that a
  // second run reports the same lines.
  TRunResult Verify() {
    const auto before = Damage().Snapshot();
    TRunResult first = Run(true);
    EXPECT_EQ(Damage().Snapshot(), before) << "verify changed a file";
    TRunResult second = Run(true);
    EXPECT_EQ(second.log, first.log);
    EXPECT_EQ(second.result, first.result);
    EXPECT_EQ(Damage().Snapshot(), before) << "verify changed a file";
    return first;
  }

  TTableDamage Damage() const { return TTableDamage(dir_.File(kTable)); }

  // Verify reports exactly `verify_findings` between its start and end
  // lines, then repair exactly `repair_findings`; both say something was
  // wrong.
  void ExpectVerifyThenRepair(const TLog& verify_findings, const TLog& repair_findings) {
    TLog verified{kVerifyStart};
    verified.insert(verified.end(), verify_findings.begin(), verify_findings.end());
    verified.push_back(kVerifyEnd);
    const TRunResult verify = Verify();
    EXPECT_FALSE(verify.result);
    EXPECT_EQ(verify.log, verified);

    TLog repaired{kRepairStart};
    repaired.insert(repaired.end(), repair_findings.begin(), repair_findings.end());
    repaired.push_back(kRepairEnd);
    const TRunResult repair = Run(false);
    EXPECT_FALSE(repair.result);
    EXPECT_EQ(repair.log, repaired);
  }

  TTempDir dir_;
  TDataSession* session_ = nullptr;
  TDataDirectory* directory_ = nullptr;
  size_t num_offset_ = 0;
};

}  // namespace varnex
