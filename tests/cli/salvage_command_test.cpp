// The salvage command run as a user would, and the loss list of repair as
// the command line reports it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "engine/data/data_format.h"
#include "tests/cli/cli_run.h"
#include "tests/support/component_tables.h"
#include "tests/support/temp_dir.h"

namespace varnex {
namespace {

using testing::MakeCustomerTable;
using testing::ReadWholeFile;
using testing::RunVarnex;
using testing::TTempDir;
using testing::WriteWholeFile;

// Customer tables: two fields, so record n (64 bytes) starts at
// 512 + 2 x 768 + (n - 1) x 64; its Id value at record offset 26.
constexpr size_t kRecordSize = 64;
// Worked example: record 7 starts at 512 + 1536 + 6 x 64 = 2432, and record 1 at 2048, just after
// the two 768-byte field blocks.
size_t RecordAt(int n) { return 512 + 2 * 768 + static_cast<size_t>(n - 1) * kRecordSize; }

// Overwrites bytes in place by reading the whole file, copying over it from offset and writing it
// back, so the file keeps its length; offset plus bytes.size() must lie within the file.
void Patch(const std::string& path, size_t offset, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> file = ReadWholeFile(path);
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
  WriteWholeFile(path, file);
}

// Each test gets src, like and out as subdirectories of its own temporary directory, made before
// the test body runs.
class CliSalvageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"src", "like", "out"}) std::filesystem::create_directories(Dir(sub));
  }
  std::string Dir(const std::string& name) const { return dir_.File(name); }
  TTempDir dir_;
};

// A zeroed header is refused until --like supplies the field definitions; a table without its
// index file and with one damaged record salvages partly, with exit status 1.
TEST_F(CliSalvageTest, ZeroedHeaderWithLikeAndMissingIndexFile) {
  MakeCustomerTable(Dir("src"), "t", 30);
  MakeCustomerTable(Dir("like"), "t", 0);
  const std::string source = Dir("src") + "/t.dat";
  // Zeroing kDataHeaderSize bytes from offset 0 wipes the header, so the table's own field
  // definitions can no longer be read.
  Patch(source, 0, std::vector<uint8_t>(data::kDataHeaderSize, 0));
  // Snapshot taken after the damage, so the later comparison shows salvage only read its source.
  const std::vector<uint8_t> before = ReadWholeFile(source);

  // Without --like, salvage stops with status 2 and names the option in its error text.
  const testing::TCliResult refused = RunVarnex({"salvage", source, Dir("out")});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--like TABLE"), std::string::npos) << refused.err;

  const testing::TCliResult saved =
      RunVarnex({"salvage", source, Dir("out"), "--like", Dir("like") + "/t"});
  EXPECT_EQ(saved.status, 0) << saved.err;
  // The exact report: fields come from the --like table, but the index file of t is still intact
  // and is used.
  EXPECT_EQ(saved.out, "Salvage of table t into " + Dir("out") + "/t.dat\n" +
                           "Field definitions: from the --like table\n"
                           "Index definitions: from the table's index file\n"
                           "Records saved: 30\n"
                           "Records skipped (bad checksum): 0\n"
                           "BLOBs lost: 0\n");
  EXPECT_EQ(ReadWholeFile(source), before) << "salvage wrote to its source";
  EXPECT_EQ(RunVarnex({"verify", Dir("out") + "/t"}).status, 0);
  EXPECT_NE(RunVarnex({"info", Dir("out") + "/t"}).out.find("Records 30\n"), std::string::npos);

  // Without its index file, and one record whose checksum no longer matches.
  std::filesystem::remove_all(Dir("out"));
  // Recreated empty, so table u is salvaged into a clean output directory.
  std::filesystem::create_directories(Dir("out"));
  MakeCustomerTable(Dir("src"), "u", 30);
  std::filesystem::remove(Dir("src") + "/u.idx");
  // The byte at 2432 + 40 = 2472 lies inside record 7; one changed byte makes its checksum fail,
  // so that record alone is skipped.
  Patch(Dir("src") + "/u.dat", RecordAt(7) + 40, {'X'});
  // --json may come before the source, and the source is given without its .dat extension.
  const testing::TCliResult partial = RunVarnex({"salvage", "--json", Dir("src") + "/u", Dir("out")});
  EXPECT_EQ(partial.status, 1) << partial.err;
  const nlohmann::json doc = nlohmann::json::parse(partial.out);
  EXPECT_EQ(doc["saved"], 29);
  EXPECT_EQ(doc["skipped"], 1);
  // The header of u is intact, so fields are its own; with u.idx removed, indexes fall back to
  // "default".
  EXPECT_EQ(doc["fields_from"], "own");
  EXPECT_EQ(doc["indexes_from"], "default");
  EXPECT_EQ(doc["exit_status"], 1);
  // Salvage writes only to the output directory, even when the source's index file is absent.
  EXPECT_FALSE(std::filesystem::exists(Dir("src") + "/u.idx")) << "salvage re-created the index";
  EXPECT_EQ(RunVarnex({"verify", Dir("out") + "/u"}).status, 0);
}

// The demo creates an encrypted payroll table; its undamaged copy in like serves as the --like
// table.
TEST_F(CliSalvageTest, EncryptedTableWithItsPassword) {
  ASSERT_EQ(RunVarnex({"create-demo", Dir("src")}).status, 0);
  const std::string payroll = Dir("src") + "/payroll.dat";
  std::filesystem::copy_file(payroll, Dir("like") + "/payroll.dat");
  Patch(payroll, 0, std::vector<uint8_t>(data::kDataHeaderSize, 0));

  const testing::TCliResult saved = RunVarnex(
      {"salvage", "--password", "secret", "--like", Dir("like") + "/payroll", payroll, Dir("out")});
  EXPECT_EQ(saved.status, 0) << saved.err;
  // All 25 demo records survive, showing the password opened the encrypted records.
  EXPECT_NE(saved.out.find("Records saved: 25\n"), std::string::npos) << saved.out;
  EXPECT_EQ(RunVarnex({"verify", "--password", "secret", Dir("out") + "/payroll"}).status, 0);
  // The salvaged table is encrypted too: it does not open without the password.
  EXPECT_EQ(RunVarnex({"verify", Dir("out") + "/payroll"}).status, 2);
}

// Repair drops a record with a duplicate unique key, writes it to a JSON-lines loss list beside
// the table, and reports that list in text and JSON.
TEST_F(CliSalvageTest, RepairNamesTheLossListOfRemovedRecords) {
  // In tables t and v record 2 takes record 1's Id (the unique primary key).
  std::vector<uint8_t> id(4);
  // Id 1 as a 4-byte integer, written over record 2's Id at record offset 26.
  EncodeInt32(id.data(), 1);
  for (const char* name : {"t", "v"}) {
    MakeCustomerTable(Dir("src"), name, 3);
    Patch(Dir("src") + "/" + name + ".dat", RecordAt(2) + 26, id);
  }

  // The loss list sits next to the table: the table path plus ".lost.jsonl".
  const std::string list = Dir("src") + "/t.lost.jsonl";
  const testing::TCliResult text = RunVarnex({"repair", Dir("src") + "/t"});
  // Status 1 means repair changed the table by removing records.
  EXPECT_EQ(text.status, 1);
  EXPECT_NE(text.out.find("completed at"), std::string::npos);
  EXPECT_TRUE(text.out.ends_with("\nRemoved records were saved to " + list + "\n")) << text.out;

  std::ifstream in(list);
  std::string line;
  // The first line holds the removed record: record 2 ("Customer 2") carrying the copied Id 1, so
  // record 1 is the one kept.
  ASSERT_TRUE(std::getline(in, line));
  const nlohmann::json lost = nlohmann::json::parse(line);
  EXPECT_EQ(lost["fields"]["Id"], 1);
  EXPECT_EQ(lost["fields"]["Name"], "Customer 2");
  EXPECT_EQ(lost["table"], "t");

  // Table v is still damaged, so this JSON run removes a record and reports its own list.
  const testing::TCliResult json = RunVarnex({"repair", "--json", Dir("src") + "/v"});
  EXPECT_EQ(nlohmann::json::parse(json.out)["tables"][0]["loss_list"],
            Dir("src") + "/v.lost.jsonl");

  // The next repair removes nothing and names no list.
  const testing::TCliResult again = RunVarnex({"repair", "--json", Dir("src") + "/t"});
  // t was repaired above, so this run finds nothing and returns status 0.
  EXPECT_EQ(again.status, 0);
  EXPECT_FALSE(nlohmann::json::parse(again.out)["tables"][0].contains("loss_list"));
}

}  // namespace
}  // namespace varnex
