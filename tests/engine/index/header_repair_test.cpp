// Header checks of verify and repair on a real index file: each case damages
// chosen bytes on disk; verify must report exactly its lines and leave the
// file byte-identical, repair must report the repair lines and fix the
// descriptors (removing indexes that cannot be kept), and a verify after the
// repair must be clean.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "engine/index/index_file.h"
#include "support/recording_log.h"
#include "support/temp_dir.h"
#include "test_index_owner.h"

namespace varnex {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
using testing::FixedLines;
using testing::TRecordingLog;

// Byte offset of descriptor slot s: the start of the block plus s whole descriptors.
constexpr size_t Slot(int s) { return index::kDescriptorBlockOffset + index::kDescriptorSize * s; }

// Sets only the name, uniqueness and field numbers; every other descriptor field keeps its
// default.
TIndexDescriptor Secondary(const std::string& name, std::vector<int16_t> fields, bool unique) {
  TIndexDescriptor d;
  d.name = name;
  d.unique = unique;
  for (size_t i = 0; i < fields.size(); ++i) d.field_numbers[i] = fields[i];
  return d;
}

class IndexHeaderRepairTest : public ::testing::Test {
 protected:
  // Slot 1 ByName (string, key 12 + 4), slot 2 ByQty (integer, unique, key
  // 5), slot 3 ByAmount (BCD: key part 8 + 1, + 4).
  IndexHeaderRepairTest() {
    // Fields are numbered 1..4 in the order they are added, and the descriptors and damage cases
    // refer to them by those numbers; field 3 is the one the BLOB case points a key at.
    owner_.AddField("Name", 1, 0, 11);
    owner_.AddField("Qty", 6, 0, 4);
    owner_.AddField("Picture", 3, 0, 8);
    owner_.AddField("Amount", 8, 0, 34);
    TIndexFile file(owner_);
    file.SetFileName(path_);
    file.Create();
    file.AddSecondaryIndex(Secondary("ByName", {1}, false));
    file.AddSecondaryIndex(Secondary("ByQty", {2}, true));
    file.AddSecondaryIndex(Secondary("ByAmount", {4}, false));
    Close(file);
    // good_ is the sound image that every case copies and then damages, so no case sees another
    // case's changes.
    good_ = testing::ReadWholeFile(path_);
  }

  // Writes dirty pages first, then the header and the descriptors, and only then closes, so the
  // disk holds the full state that the byte comparisons read back.
  static void Close(TIndexFile& file) {
    file.FlushDirty();
    file.WriteHeader(false);
    file.WriteDescriptors(false);
    file.Close();
  }

  // With verify true the call only reports; with false it also repairs. It returns the soundness
  // RepairHeader found and hands back the logged lines.
  bool Run(bool verify, Lines& lines) {
    TRecordingLog log;
    TIndexFile file(owner_);
    file.SetFileName(path_);
    file.Open();
    const bool sound = file.RepairHeader(&log, verify);
    Close(file);
    lines = log.lines;
    return sound;
  }

  testing::TTempDir dir_;
  // Members are initialised in declaration order, so dir_ exists before path_ is built from it.
  std::string path_ = dir_.File("orders.idx");
  testing::TTestIndexOwner owner_;
  Bytes good_;
};

TEST_F(IndexHeaderRepairTest, SoundFileWithABcdIndexLogsNothing) {
  Lines lines;
  EXPECT_TRUE(Run(true, lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(testing::ReadWholeFile(path_), good_);
  // Repair leaves a sound BCD index alone: its key part is 8 + 1, not the
  // field's 34 stored bytes + 1.
  EXPECT_TRUE(Run(false, lines));
  EXPECT_TRUE(lines.empty());
  TIndexFile file(owner_);
  file.SetFileName(path_);
  file.Open();
  // 13 is the BCD key part of 8 + 1 plus the 4-byte tail of a non-unique index.
  EXPECT_EQ(file.Descriptor(3).key_length, 13);
  EXPECT_NO_THROW(file.VerifyHeader());
}

TEST_F(IndexHeaderRepairTest, EveryCheckReportsAndRepairs) {
  struct TCase {
    const char* what;
    std::function<void(Bytes&)> damage;
    Lines verify_lines;
    Lines repair_lines;  // empty: the verify lines + ", error fixed"
    std::function<void(const TIndexFile&)> after = nullptr;
  };
  // One damage can produce several lines: when a bad field is the only key field, the key size
  // drops to 0, and that in turn fails the field-count check.
  const std::vector<TCase> cases = {
      {"free page past the end", [](Bytes& b) { EncodeFixed32(&b[index::kHdrFirstFreePage], 9); },
       {"Invalid free index page pointer"}},
      {"unknown field number, the only key field",
       [](Bytes& b) { EncodeInt16(&b[Slot(2) + index::kDescFieldNumbers], 40); },
       {"Invalid field number 40 in index ByQty", "Invalid key size of 0 for index ByQty",
        "Invalid key field count of 1 for index ByQty"},
       {"Invalid field number 40 in index ByQty, error fixed and field removed from index",
        "Invalid key size of 0 for index ByQty, error fixed and index removed",
        "Invalid key field count of 1 for index ByQty, error fixed"},
       [](const TIndexFile& f) {
         // Repair removed ByQty, so the count drops from 3 to 2 and ByAmount moves down from slot
         // 3 to slot 2.
         EXPECT_EQ(f.SecondaryCount(), 2);
         EXPECT_FALSE(f.FindIndex("ByQty"));
         EXPECT_EQ(f.FindIndex("ByAmount"), 2);
       }},
      {"unknown field number after a good one",
       [](Bytes& b) {
         // Adds an unknown second field and raises the count and the stored key length to match.
         // Repair drops the field, and the expected key length of 16 is Name's 12-byte part plus
         // the 4-byte tail.
         EncodeInt16(&b[Slot(1) + index::kDescFieldNumbers + 2], 40);
         b[Slot(1) + index::kDescFieldCount] = 2;
         EncodeFixed16(&b[Slot(1) + index::kDescKeyLength], 21);
       },
       {"Invalid field number 40 in index ByName", "Invalid key size of 21 for index ByName",
        "Invalid key field count of 2 for index ByName"},
       {"Invalid field number 40 in index ByName, error fixed and field removed from index",
        "Invalid key size of 21 for index ByName, error fixed",
        "Invalid key field count of 2 for index ByName, error fixed"},
       [](const TIndexFile& f) {
         EXPECT_EQ(f.Descriptor(1).key_length, 16);
         EXPECT_EQ(f.Descriptor(1).field_numbers[1], 0);
       }},
      {"BLOB key field", [](Bytes& b) { EncodeInt16(&b[Slot(1) + index::kDescFieldNumbers], 3); },
       {"Invalid field number 3 in index ByName", "Invalid key size of 0 for index ByName",
        "Invalid key field count of 1 for index ByName"},
       {"Invalid field number 3 in index ByName, error fixed and field removed from index",
        "Invalid key size of 0 for index ByName, error fixed and index removed",
        "Invalid key field count of 1 for index ByName, error fixed"},
       [](const TIndexFile& f) { EXPECT_EQ(f.FindIndex("ByQty"), 1); }},
      {"named primary", [](Bytes& b) { EncodeText(&b[Slot(0)], 60, "Main"); },
       {"Invalid primary index definition"}},
      {"primary without key fields",
       [](Bytes& b) { EncodeInt16(&b[Slot(0) + index::kDescFieldNumbers], 0); },
       {"Invalid primary index definition", "Invalid key size of 0 for index ",
        "Invalid key field count of 1 for index "},
       {"Invalid primary index definition, error fixed"},
       [](const TIndexFile& f) { EXPECT_TRUE(IsDefaultPrimary(f.Descriptor(0))); }},
      {"secondary name starts with a digit", [](Bytes& b) { EncodeText(&b[Slot(1)], 60, "1st"); },
       {"Invalid index name for index 1st"}, {},
       [](const TIndexFile& f) { EXPECT_EQ(f.Descriptor(1).name, "_1st"); }},
      {"duplicate secondary name", [](Bytes& b) { EncodeText(&b[Slot(2)], 60, "byname "); },
       {"Duplicate index name for index byname "}, {},
       [](const TIndexFile& f) { EXPECT_EQ(f.Descriptor(2).name, "_byname "); }},
      {"stored key length", [](Bytes& b) { EncodeFixed16(&b[Slot(1) + index::kDescKeyLength], 30); },
       {"Invalid key size of 30 for index ByName"}},
      {"root page past the end", [](Bytes& b) { EncodeFixed32(&b[index::kHdrRootPages + 4], 2); },
       {"Invalid root page pointer for index ByName"}},
      {"parameter page past the end",
       [](Bytes& b) { EncodeFixed32(&b[index::kHdrParamPages + 4], 3); },
       {"Invalid data root page pointer for index ByName"}},
      {"text index renamed", [](Bytes& b) { EncodeText(&b[Slot(31)], 60, "Text"); },
       {"Invalid index definition for index Text"}, {},
       [](const TIndexFile& f) { EXPECT_EQ(f.Descriptor(31).name, "Sys Text"); }},
      {"text index over an integer",
       [](Bytes& b) {
         // Points the text index at the integer Qty field with one key field; unlike the secondary
         // cases, verify reports no key size line here.
         EncodeInt16(&b[Slot(31) + index::kDescFieldNumbers], 2);
         b[Slot(31) + index::kDescFieldCount] = 1;
       },
       {"Invalid field number 2 in index Sys Text", "Invalid key field count of 1 for index Sys Text"},
       {"Invalid field number 2 in index Sys Text, error fixed and field removed from index",
        "Invalid key field count of 1 for index Sys Text, error fixed"}},
  };
  // For each case, verify must fail, log exactly its lines and leave the bytes as written. Repair
  // must still return false while logging its fixes. A second verify must then be clean, and the
  // reopened header must pass VerifyHeader.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good_;
    c.damage(bad);
    testing::WriteWholeFile(path_, bad);

    Lines lines;
    EXPECT_FALSE(Run(true, lines));
    EXPECT_EQ(lines, c.verify_lines);
    EXPECT_EQ(testing::ReadWholeFile(path_), bad) << "verify changed the file";

    EXPECT_FALSE(Run(false, lines));
    EXPECT_EQ(lines, c.repair_lines.empty() ? FixedLines(c.verify_lines) : c.repair_lines);

    EXPECT_TRUE(Run(true, lines));
    EXPECT_EQ(lines, Lines{});
    TIndexFile file(owner_);
    file.SetFileName(path_);
    file.Open();
    EXPECT_NO_THROW(file.VerifyHeader());
    // Runs checks specific to the case on the repaired descriptors, such as a renamed or removed
    // index.
    if (c.after) c.after(file);
  }
}

}  // namespace
}  // namespace varnex
