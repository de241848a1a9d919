// Findings as data: the codes of the log lines, and the JSON document
// checked against the schema in docs/.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/finding_codes.h"
#include "engine/maintenance/upgrade_messages.h"
#include "engine/maintenance/verify_repair_messages.h"
#include "tests/cli/cli_run.h"
#include "tests/cli/schema_check.h"
#include "tests/support/component_tables.h"
#include "tests/support/temp_dir.h"

namespace varnex {
namespace {

using testing::RunVarnex;
using testing::TTempDir;

// Reads the whole file as bytes. A missing file gives an empty string, which the callers assert
// against.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Lines as the engine builds them, and the data read back from them.
TEST(FindingCodesTest, EngineLinesGetTheirCodeNumbersAndFixedState) {
  // One log line and the data the classifier must read out of it; an empty optional means the
  // field must be absent.
  struct TCase {
    std::string line;
    const char* code;
    bool fixed;
    std::optional<int64_t> record_no;
    std::optional<int64_t> record_id;
    std::optional<int64_t> value;
    std::optional<std::string> index;
  };
  // Lines are built with the engine's own builders where they exist, so the cases follow their
  // wording. The bool argument selects the wording: ChecksumLine(5, 7, true) must classify as not
  // fixed and ChecksumLine(5, 7, false) as fixed. For RecordIDLine(-3, 12, false) the record
  // number is 12 and the record id is -3.
  const std::vector<TCase> cases = {
      {ChecksumLine(5, 7, true), "checksum_invalid", false, 5, 7, {}, {}},
      {ChecksumLine(5, 7, false), "checksum_invalid", true, 5, 7, {}, {}},
      {RecordIDLine(-3, 12, false), "record_id_invalid", true, 12, -3, {}, {}},
      {RecordLine(kMsgBlobSizeMismatch, 44, true), "blob_size_mismatch", false, 44, {}, {}, {}},
      {RecordLine(kMsgInvalidBlobOffsetIntoFile, 2, false),
       "blob_offset_into_file_invalid",
       true,
       2,
       {},
       {},
       {}},
      {RecordLine(kMsgRecursiveIntraBlockPointer, 9, true),
       "blob_intra_block_pointer_recursive",
       false,
       9,
       {},
       {},
       {}},
      {UnexpectedRecordErrorLine("it's broken, really", 8, false),
       "unexpected_record_error",
       false,
       8,
       {},
       {},
       {}},
      {UnexpectedRebuildErrorLine("bad key", 6), "unexpected_rebuild_error", false, 6, {}, {}, {}},
      {std::string(kMsgRebuildKeyError) + "31" + std::string(kMsgRecordDeleted),
       "index_keys_rebuild_error",
       true,
       31,
       {},
       {},
       {}},
      {std::string(kMsgInvalidRecordCount) + "23", "record_count_invalid", false, {}, {}, 23, {}},
      {std::string(kMsgInvalidNextAutoInc) + "0, error fixed",
       "next_auto_increment_invalid",
       true,
       {},
       {},
       0,
       {}},
      {std::string(kMsgIndexesInvalid) + std::string(kMsgStartingToFix),
       "indexes_invalid",
       true,
       {},
       {},
       {},
       {}},
      {"Invalid key size of 300 for index ByName, error fixed and index removed",
       "key_size_invalid",
       true,
       {},
       {},
       300,
       "ByName"},
      {"Invalid root page pointer for index ", "root_page_pointer_invalid", false, {}, {}, {}, ""},
      {"Invalid field data type (Unknown) for field Price' in table header, error cannot be fixed",
       "field_type_unknown",
       false,
       {},
       {},
       {},
       {}},
      {"Invalid field length for field Name in table header (0)",
       "field_length_invalid",
       false,
       {},
       {},
       0,
       {}},
      {upgrade::RefusedLine("old", "the index file is damaged"),
       "upgrade_refused",
       false,
       {},
       {},
       {},
       {}},
      {upgrade::ReservedNameLine("Key"), "field_name_reserved", true, {}, {}, {}, {}},
      {"Something nobody wrote a template for", cli::kUnrecognizedCode, false, {}, {}, {}, {}},
  };
  // Every field is compared, and the text must always be the line unchanged.
  for (const TCase& c : cases) {
    const cli::TFinding finding = cli::ClassifyLine(c.line);
    EXPECT_EQ(finding.code, c.code) << c.line;
    EXPECT_EQ(finding.kind, cli::TLineKind::kFinding) << c.line;
    EXPECT_EQ(finding.fixed, c.fixed) << c.line;
    EXPECT_EQ(finding.text, c.line);
    EXPECT_EQ(finding.record_no, c.record_no) << c.line;
    EXPECT_EQ(finding.record_id, c.record_id) << c.line;
    EXPECT_EQ(finding.value, c.value) << c.line;
    EXPECT_EQ(finding.index, c.index) << c.line;
  }
  // The message is taken whole even when it holds a quote and a comma, where a simple parse might
  // stop early.
  EXPECT_EQ(cli::ClassifyLine(UnexpectedRecordErrorLine("x', y", 8, true)).message, "x', y");
  // Start, end and progress lines are no findings.
  for (const std::string& line :
       {StartLine("t", true), EndLine("t", false), upgrade::StartedLine("t"),
        upgrade::RecordsDoneLine(4, "t"), std::string(kMsgIndexesFixed),
        upgrade::AlreadyCurrentLine("t")}) {
    // Such lines are classified, but not as findings.
    EXPECT_NE(cli::ClassifyLine(line).kind, cli::TLineKind::kFinding) << line;
  }
}

// Every code and template of the table is listed in the documentation.
TEST(FindingCodesTest, DocumentationListsEveryTemplate) {
  // Both the code (in backticks) and the template text of each entry must appear in the
  // documentation.
  const std::string doc = ReadText(std::string(VARNEX_DOCS_DIR) + "/cli-findings.md");
  ASSERT_FALSE(doc.empty());
  for (const cli::TLineTemplate& t : cli::LineTemplates()) {
    EXPECT_NE(doc.find("`" + std::string(t.code) + "`"), std::string::npos) << t.code;
    EXPECT_NE(doc.find(t.text), std::string::npos) << t.text;
  }
}

// Each test gets a fresh demo database and the report schema parsed from the documentation.
class CliFindingsJsonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunVarnex({"create-demo", dir_.path()}).status, 0);
    schema_ = nlohmann::json::parse(
        ReadText(std::string(VARNEX_DOCS_DIR) + "/varnex-report.schema.json"));
  }
  // Checks the exit status, parses standard output as JSON (which throws if it isn't JSON) and
  // validates it. Check returns the list of violations, which must be empty.
  nlohmann::json RunJson(const std::vector<std::string>& args, int status) {
    const testing::TCliResult result = RunVarnex(args);
    EXPECT_EQ(result.status, status) << result.err;
    nlohmann::json doc = nlohmann::json::parse(result.out);
    EXPECT_EQ(testing::TSchemaCheck::Check(schema_, doc), std::vector<std::string>{})
        << doc.dump(2);
    return doc;
  }
  TTempDir dir_;
  nlohmann::json schema_;
};

// The damaged demo table, verified and then repaired: each finding carries
// its code, the record it names and whether it was fixed.
TEST_F(CliFindingsJsonTest, DamagedTableFindingsValidateAgainstTheSchema) {
  const std::string damaged = dir_.File("damaged");
  struct TExpected {
    const char* code;
    std::optional<int64_t> record_no;
    std::optional<int64_t> value;
  };
  // The damaged demo table's three findings in their order. The record count finding carries the
  // value 23 and names no record.
  const std::vector<TExpected> expected = {
      {"checksum_invalid", 5, {}}, {"indexes_invalid", {}, {}}, {"record_count_invalid", {}, 23}};
  // Verify must run before repair: both report the same findings, with fixed false and then true,
  // and after the repair there is nothing left to find.
  for (const bool repair : {false, true}) {
    const nlohmann::json doc =
        RunJson({repair ? "repair" : "verify", "--json", "-j", "2", damaged}, 1);
    const nlohmann::json& findings = doc["tables"][0]["findings"];
    ASSERT_EQ(findings.size(), expected.size()) << doc.dump(2);
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(findings[i]["code"], expected[i].code);
      EXPECT_EQ(findings[i]["fixed"], repair);
      // The record_no key is present exactly when the finding names a record.
      EXPECT_EQ(findings[i].contains("record_no"), expected[i].record_no.has_value());
      if (expected[i].record_no) {
        EXPECT_EQ(findings[i]["record_no"], *expected[i].record_no);
      }
      if (expected[i].value) {
        EXPECT_EQ(findings[i]["value"], *expected[i].value);
      }
      // The text is the log line itself.
      const nlohmann::json& log = doc["tables"][0]["log"];
      // A finding's text must match one of the table's log lines.
      EXPECT_NE(std::find(log.begin(), log.end(), findings[i]["text"]), log.end());
    }
  }
  // Repaired, the table is intact: no findings left.
  const nlohmann::json after = RunJson({"verify", "--json", damaged}, 0);
  EXPECT_TRUE(after["tables"][0]["findings"].empty());
  // A whole directory with a failing table (payroll without password).
  const nlohmann::json all = RunJson({"verify", "--json", dir_.path()}, 2);
  EXPECT_EQ(all["tables"].size(), 5u);
}

// Every command's document follows the schema, also with failing tables.
TEST_F(CliFindingsJsonTest, EveryCommandsDocumentValidates) {
  // Adds a customer table whose version byte is set to 5, beside the demo tables.
  testing::MakeCustomerTable(dir_.path(), "older", 3);
  testing::SetVersionByte(dir_.File("older.dat"), 5);
  struct TCase {
    std::vector<std::string> args;
    int status;
  };
  // A command over the whole directory meets a failing table and ends with 2; optimize of a single
  // table succeeds.
  const std::vector<TCase> cases = {
      {{"upgrade", "--json", "--password", "secret", dir_.path()}, 2},
      {{"optimize", "--json", "--password", "secret", dir_.File("orders")}, 0},
      {{"repair", "--json", "--force-index-rebuild", dir_.path()}, 2},
  };
  for (const TCase& c : cases) {
    const nlohmann::json doc = RunJson(c.args, c.status);
    // The document names its command and repeats the exit status.
    EXPECT_EQ(doc["command"], c.args[0]);
    EXPECT_EQ(doc["exit_status"], c.status);
  }
}

// A table whose name is Latin-1, not UTF-8: the document is still valid
// JSON and carries the name as the Latin-1 characters.
TEST(CliJsonNameTest, Latin1TableNameGivesValidJson) {
  TTempDir dir;
  // The name holds the byte 0xE9, which is not valid UTF-8 on its own.
  testing::MakeCustomerTable(dir.path(), "caf\xe9", 2);
  const testing::TCliResult result = RunVarnex({"verify", "--json", dir.path()});
  EXPECT_EQ(result.status, 0) << result.err << result.out;
  const nlohmann::json doc = nlohmann::json::parse(result.out);  // throws on invalid UTF-8
  // The Latin-1 character must come out in its UTF-8 form, in the name, the path and the first log
  // line.
  EXPECT_EQ(doc["tables"][0]["name"], "caf\xc3\xa9");
  EXPECT_EQ(doc["tables"][0]["path"], dir.File("caf\xc3\xa9.dat"));
  // The raw output writes the character as a JSON escape rather than as raw bytes.
  EXPECT_NE(result.out.find("caf\\u00e9"), std::string::npos);
  const nlohmann::json& log = doc["tables"][0]["log"];
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log[0].get<std::string>().find("caf\xc3\xa9"), std::string::npos);
}

}  // namespace
}  // namespace varnex
