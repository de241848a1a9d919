// Header checks of verify and repair on a real data file: each case damages
// chosen bytes on disk, then verify must report exactly its lines and leave
// every byte as it was, repair must report the repair lines and fix the
// image, and a verify after the repair must be clean (unless the problem
// cannot be fixed).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "engine/data/data_file.h"
#include "engine/data/data_test_util.h"
#include "engine/data/test_data_owner.h"
#include "support/recording_log.h"
#include "support/temp_dir.h"

namespace varnex::data {
namespace {

using testing::Field;
using testing::Layout;
using testing::TTestDataOwner;
using varnex::testing::FixedLines;
using varnex::testing::ReadWholeFile;
using varnex::testing::TRecordingLog;
using varnex::testing::TTempDir;
using varnex::testing::WriteWholeFile;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Start of the definition of field n (1-based).
constexpr size_t Def(size_t n) { return kDataHeaderSize + kFieldDefSize * (n - 1); }

// Each test gets a fresh sound file, and its bytes are kept in good_ so that each case damages a
// copy and can start over from the same image.
class DataHeaderRepairTest : public ::testing::Test {
 protected:
  // Name String(10) at 25, Amount BCD at 37, When Date at 72, Notes Memo at
  // 77: record length 88, data from 512 + 4 * 768 = 3584; two records.
  DataHeaderRepairTest() {
    TDataFile file(owner_);
    file.SetFileName(path_);
    TTableAttributes attrs;
    attrs.index_page_size = 4096;
    attrs.blob_block_size = 512;
    file.Create(attrs, Layout({Field("Name", TFieldType::kString, 10),
                               Field("Amount", TFieldType::kBcd), Field("When", TFieldType::kDate),
                               Field("Notes", TFieldType::kBlob, 0, TFieldSubType::kMemo)}));
    // Each record gets the next record ID, and the count is raised before the buffer is released,
    // so the header agrees with the two records on disk.
    for (int i = 0; i < 2; ++i) {
      TRecord* rec = nullptr;
      EXPECT_TRUE(file.AllocateRecord(nullptr, rec));
      rec->SetRecordID(file.NextRecordID());
      file.IncRecordCount();
      file.ReleaseBuffer(rec);
    }
    Close(file);
    good_ = ReadWholeFile(path_);
  }

  // Writes back what the table would write at its close, then closes.
  static void Close(TDataFile& file) {
    // Dirty records are flushed before the header and field definitions are written back, so the
    // image on disk is complete before the file closes.
    file.FlushDirty();
    file.WriteHeader(false);
    file.WriteFieldDefs();
    file.Close();
  }

  // Opens the file, runs the check in the given mode, closes as the table
  // would; returns the check's result and fills `lines`.
  bool Run(bool verify, Lines& lines) {
    TRecordingLog log;
    TDataFile file(owner_);
    file.SetFileName(path_);
    file.Open();
    // verify true only reports; false also repairs. The result is true only when no problem was
    // found.
    const bool sound = file.RepairHeader(&log, verify);
    // Repairs reach the disk through this write-back of the header and definitions at close.
    Close(file);
    lines = log.lines;
    return sound;
  }

  TTempDir dir_;
  // dir_ is declared first, so it is built before path_ asks it for a file name.
  std::string path_ = dir_.File("parts.dat");
  TTestDataOwner owner_;
  Bytes good_;
};

TEST_F(DataHeaderRepairTest, SoundTableLogsNothingAndRepairOnlyClearsTheFreeChain) {
  Lines lines;
  EXPECT_TRUE(Run(true, lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(ReadWholeFile(path_), good_);

  // A deleted record heads the free chain: repair clears it for the
  // records phase to rebuild, and still finds nothing.
  {
    // Freeing record 2 makes it head the free chain, which repair then clears.
    TDataFile file(owner_);
    file.SetFileName(path_);
    file.Open();
    TRecord* rec = nullptr;
    ASSERT_TRUE(file.GetRecord(nullptr, 2, rec));
    file.FreeRecord(*rec);
    file.ReleaseBuffer(rec);
    Close(file);
  }
  EXPECT_TRUE(Run(false, lines));
  EXPECT_TRUE(lines.empty());
  TDataFile file(owner_);
  file.SetFileName(path_);
  file.Open();
  // A zero free head means the repair cleared the chain even though it logged nothing.
  EXPECT_EQ(file.FreeHead(), 0u);
  EXPECT_NO_THROW(file.VerifyHeader());
}

TEST_F(DataHeaderRepairTest, EveryCheckReportsAndRepairs) {
  struct TCase {
    const char* what;
    std::function<void(Bytes&)> damage;
    Lines verify_lines;
    Lines repair_lines;  // empty: the verify lines + ", error fixed"
    bool fixable = true;
    std::function<void(const TDataFile&)> after = nullptr;
  };
  const std::string long_name(60, 'A');
  // Repairs seen in the checks: a blank name becomes Repaired_Fld2, a leading digit gets an
  // underscore, and "name " (the same as "Name" when trimmed and compared without case) gets "_3".
  // The offset returns to 37, the record length to 88, the next record number to 3, and the BLOB
  // count to the single memo field. A type of 0 and a string size of 0 cannot be fixed.
  const std::vector<TCase> cases = {
      {"blank name of field 2", [](Bytes& b) { b[Def(2) + kFdName] = 0; },
       {"Invalid field name (blank) for field # 2 in table header"}, {}, true,
       [](const TDataFile& f) { EXPECT_EQ(f.FieldDefs()[1].name, "Repaired_Fld2"); }},
      {"first character", [](Bytes& b) { EncodeText(&b[Def(2) + kFdName], 60, "9Amount"); },
       {"Invalid field name (first character) for field 9Amount in table header"}, {}, true,
       [](const TDataFile& f) { EXPECT_EQ(f.FieldDefs()[1].name, "_9Amount"); }},
      {"name too long",
       [&](Bytes& b) {
         // Writes 60 characters, then raises the length byte to 75, beyond the 60-byte text area;
         // the repaired name keeps the 60 characters.
         EncodeText(&b[Def(3) + kFdName], 60, long_name);
         b[Def(3) + kFdName] = 75;
       },
       {"Invalid field name (too long) for field " + long_name + " in table header"}, {}, true,
       [&](const TDataFile& f) { EXPECT_EQ(f.FieldDefs()[2].name, long_name); }},
      {"duplicate name", [](Bytes& b) { EncodeText(&b[Def(3) + kFdName], 60, "name "); },
       {"Invalid field name (duplicate) for field name  in table header"}, {}, true,
       [](const TDataFile& f) { EXPECT_EQ(f.FieldDefs()[2].name, "_3name "); }},
      {"type 0", [](Bytes& b) { b[Def(3) + kFdType] = 0; },
       {"Invalid field data type (Unknown) for field When in table header"},
       {"Invalid field data type (Unknown) for field When' in table header, error cannot be fixed"},
       false},
      {"string longer than 512", [](Bytes& b) { EncodeFixed16(&b[Def(1) + kFdSize], 600); },
       {"Invalid field length for field Name in table header (600)"}, {}, true,
       [](const TDataFile& f) { EXPECT_EQ(f.FieldDefs()[0].size, 10); }},
      {"string of size 0", [](Bytes& b) { EncodeFixed16(&b[Def(1) + kFdSize], 0); },
       {"Invalid field length for field Name in table header (0)"},
       {"Invalid field length for field Name in table header (0), error cannot be fixed"}, false},
      {"size on a date", [](Bytes& b) { EncodeFixed16(&b[Def(3) + kFdSize], 4); },
       {"Invalid field length for field When in table header"}},
      {"bad default", [](Bytes& b) { EncodeText(&b[Def(3) + kFdDefaultValue], 100, "2001-02-29"); },
       {"Invalid default value for field When in table header"}, {}, true,
       [](const TDataFile& f) { EXPECT_EQ(f.FieldDefs()[2].default_value, ""); }},
      {"bad minimum", [](Bytes& b) { EncodeText(&b[Def(2) + kFdMinValue], 100, "abc"); },
       {"Invalid minimum value for field Amount in table header"}},
      {"bad maximum", [](Bytes& b) { EncodeText(&b[Def(3) + kFdMaxValue], 100, "tomorrow"); },
       {"Invalid maximum value for field When in table header"}},
      {"decimals on a date", [](Bytes& b) { b[Def(3) + kFdDecimals] = 1; },
       {"Invalid field decimals for field When in table header"}},
      {"offset", [](Bytes& b) { EncodeFixed16(&b[Def(2) + kFdOffset], 36); },
       {"Invalid field offset for field Amount in table header"}, {}, true,
       [](const TDataFile& f) { EXPECT_EQ(f.FieldDefs()[1].offset, 37); }},
      {"field number", [](Bytes& b) { EncodeFixed16(&b[Def(3) + kFdNumber], 7); },
       {"Invalid field number for field When in table header"}},
      {"record length", [](Bytes& b) { EncodeFixed16(&b[kHdrRecordSize], 96); },
       {"Invalid physical record length in table header"}, {}, true,
       [](const TDataFile& f) { EXPECT_EQ(f.UnitSize(), 88); }},
      {"5 extra bytes at the end", [](Bytes& b) { b.resize(b.size() + 5, 0xAB); },
       {"Physical records not aligned on even record size boundaries"}},
      {"next record number", [](Bytes& b) { EncodeInt32(&b[kHdrNextRecordNo], 5); },
       {"Physical record count not correct"}, {}, true,
       [](const TDataFile& f) { EXPECT_EQ(f.NextRecordNo(), 3); }},
      {"free head past the records", [](Bytes& b) { EncodeFixed32(&b[kHdrFreeHead], 9); },
       {"Invalid next free record pointer"}},
      {"BLOB field count", [](Bytes& b) { EncodeInt16(&b[kHdrBlobFieldCount], 0); },
       {"Invalid BLOB field count in table header"}, {}, true,
       [](const TDataFile& f) { EXPECT_EQ(f.BlobFieldCount(), 1); }},
      {"two problems in order",
       [](Bytes& b) {
         // Both problems are logged in one pass: the field check comes before the record count.
         b[Def(4) + kFdName] = 0;
         EncodeInt32(&b[kHdrNextRecordNo], 1);
       },
       {"Invalid field name (blank) for field # 4 in table header",
        "Physical record count not correct"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from the sound image, so damage never carries over from an earlier case.
    Bytes bad = good_;
    c.damage(bad);
    WriteWholeFile(path_, bad);

    Lines lines;
    EXPECT_FALSE(Run(true, lines));
    EXPECT_EQ(lines, c.verify_lines);
    // Verify mode must leave the file byte for byte as it was, even though Run closes through the
    // write-back.
    EXPECT_EQ(ReadWholeFile(path_), bad) << "verify changed the file";

    EXPECT_FALSE(Run(false, lines));
    // An empty repair list means each verify line with ", error fixed" appended.
    EXPECT_EQ(lines, c.repair_lines.empty() ? FixedLines(c.verify_lines) : c.repair_lines);

    // A second verify is clean after a fixable repair; otherwise it reports the same lines again.
    const bool clean = Run(true, lines);
    EXPECT_EQ(clean, c.fixable);
    EXPECT_EQ(lines, c.fixable ? Lines{} : c.verify_lines);
    TDataFile file(owner_);
    file.SetFileName(path_);
    file.Open();
    if (c.fixable) {
      // VerifyHeader is expected to pass only on a repaired file, so unfixable cases skip it.
      EXPECT_NO_THROW(file.VerifyHeader());
    }
    if (c.after) c.after(file);
  }
}

TEST_F(DataHeaderRepairTest, CutFileIsFlushedAndKeepsWholeRecords) {
  // The owner is set to force buffer flushing for this repair; the file then gets 5 stray bytes
  // past its last whole record.
  owner_.force_buffer_flush = true;
  Bytes bad = good_;
  bad.resize(bad.size() + 5, 0xAB);
  WriteWholeFile(path_, bad);
  Lines lines;
  EXPECT_FALSE(Run(false, lines));
  const Bytes repaired = ReadWholeFile(path_);
  // The repair cuts the file back to whole records, which gives exactly the sound size.
  ASSERT_EQ(repaired.size(), good_.size());
  // The records themselves are untouched.
  EXPECT_TRUE(std::equal(good_.begin() + Def(5), good_.end(), repaired.begin() + Def(5)));
}

}  // namespace
}  // namespace varnex::data
