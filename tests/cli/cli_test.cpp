/*
 * Runs the built varnex tool end to end through RunVarnex (stdout and stderr captured in files,
 * stdin from /dev/null) and calls a few cli pieces in-process: UTF-8 repair, the JSON report
 * writer, the progress bar and RunCli. Tests build tables with create-demo or MakeCustomerTable,
 * damage some by rewriting the version byte or writing a 40-byte all-zero file, then compare exit
 * status, stdout and stderr exactly or by substring. The expected statuses are 0 for a clean run,
 * 1 when verify has findings, 2 when any table fails and 64 for a malformed command line. Tests
 * that touch files use their own TTempDir.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli_runner.h"
#include "cli/json_report.h"
#include "cli/progress_bar.h"
#include "tests/cli/cli_run.h"
#include "tests/support/component_tables.h"
#include "tests/support/temp_dir.h"

namespace varnex {
namespace {

using testing::MakeCustomerTable;
using testing::RunVarnex;
using testing::TTempDir;

TEST(CliUsageTest, BadCommandLinesExitWith64) {
  // Each entry is malformed in one way: no command, an unknown command, no path, an unknown
  // option, an option without its value, a non-numeric or out-of-range --progress-steps, an option
  // the command does not take, or too many arguments.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"verify"},
      {"verify", "--bogus", "x"},
      {"verify", "--password"},
      {"verify", "--progress-steps", "abc", "x"},
      {"verify", "--progress-steps", "70000", "x"},
      {"verify", "--index", "Primary", "x"},
      {"info", "--json", "x"},
      {"repair", "--delete-original", "x"},
      {"--help", "extra"},
      {"create-demo", "a", "b"},
  };
  for (const auto& args : cases) {
    const testing::TCliResult result = RunVarnex(args);
    // Every case must fail with status 64, usage text on stderr and nothing at all on stdout.
    EXPECT_EQ(result.status, 64) << ::testing::PrintToString(args);
    EXPECT_NE(result.err.find("usage:"), std::string::npos);
    EXPECT_EQ(result.out, "");
  }
}

TEST(CliUsageTest, HelpVersionAndCreateDemo) {
  testing::TCliResult help = RunVarnex({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("varnex verify"), std::string::npos);
  testing::TCliResult version = RunVarnex({"--version"});
  EXPECT_EQ(version.status, 0);
  // The version line is compared whole, trailing newline included.
  EXPECT_EQ(version.out, "varnex 4.09\n");
  TTempDir dir;
  testing::TCliResult demo = RunVarnex({"create-demo", dir.path()});
  EXPECT_EQ(demo.status, 0) << demo.err;
  EXPECT_EQ(demo.err, "");
  EXPECT_NE(demo.out.find("Demo database created in"), std::string::npos);
  // A second run refuses to overwrite the tables.
  testing::TCliResult again = RunVarnex({"create-demo", dir.path()});
  // The first run's tables are still there, so create-demo stops with status 2 instead of
  // replacing them.
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
}

// Verify on the demo database: only the damaged table has findings; the
// encrypted payroll table needs --password.
TEST(CliDemoTest, VerifyFindsOnlyTheDamagedTable) {
  TTempDir dir;
  ASSERT_EQ(RunVarnex({"create-demo", dir.path()}).status, 0);
  // Cuts each line after "started at " or "completed at " and puts "<time>" there, so the expected
  // text needs no clock. Each line, the last one included, ends with "\n": "a\nb" and "a\nb\n"
  // both give "a\nb\n", because start jumps past the final newline and the loop ends.
  const auto masked = [](const std::string& text) {
    std::string result;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      for (const char* marker : {"started at ", "completed at "}) {
        const size_t at = line.find(marker);
        if (at != std::string::npos) line = line.substr(0, at) + marker + "<time>";
      }
      result += line + "\n";
      start = end + 1;
    }
    return result;
  };
  // The two lines a table without findings prints: one for the start, one for the end.
  const auto clean = [](const std::string& table) {
    return "Verification of table " + table + " started at <time>\n" +
           "Verification of table " + table + " completed at <time>\n";
  };
  // The damaged demo table's findings, in exactly this order, between its start and end lines.
  const std::string damaged =
      "Verification of table damaged started at <time>\n"
      "Checksum for logical record # 5 (logical record ID of 5) is invalid and the data is most "
      "likely corrupted\n"
      "Indexes do not match record data and are invalid\n"
      "Invalid total record count of 23\n"
      "Verification of table damaged completed at <time>\n";

  const testing::TCliResult with_password =
      RunVarnex({"verify", "--password", "secret", dir.path()});
  // With the password every table opens, so the findings alone set the status to 1 and stderr
  // stays empty.
  EXPECT_EQ(with_password.status, 1) << with_password.err;
  EXPECT_EQ(with_password.err, "");
  // The expected text lists the tables sorted by name, one block each.
  EXPECT_EQ(masked(with_password.out),
            clean("archive") + clean("customers") + damaged + clean("orders") + clean("payroll"));

  // Without the password payroll cannot be opened: an error for it, the
  // same findings for the others.
  const testing::TCliResult without = RunVarnex({"verify", dir.path()});
  // The open failure (2) outranks the findings (1), and payroll gets no block on stdout.
  EXPECT_EQ(without.status, 2);
  EXPECT_EQ(masked(without.out), clean("archive") + clean("customers") + damaged + clean("orders"));
  // The error names both the engine error number and the table it happened on.
  EXPECT_NE(without.err.find("# 10498"), std::string::npos) << without.err;
  EXPECT_NE(without.err.find("'payroll'"), std::string::npos) << without.err;
}

TEST(CliInfoTest, ListsVersionCountsFieldsAndIndexes) {
  TTempDir dir;
  MakeCustomerTable(dir.path(), "customer", 3);
  // The table is given by its .dat file, not by its directory.
  const testing::TCliResult result = RunVarnex({"info", dir.File("customer.dat")});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Compared byte for byte: fields are numbered from 1 and each index lists its fields and flags.
  EXPECT_EQ(result.out,
            "Table customer\n"
            "  Version 4.00\n"
            "  Records 3\n"
            "  Fields 2\n"
            "    1 Id Integer\n"
            "    2 Name String(30)\n"
            "  Indexes 2\n"
            "    (primary): Id [primary,unique]\n"
            "    ByName: Name descending Name [case-insensitive]\n");
}

// Tables a, b (version 7), c (not a table) and d: the failures are reported
// on stderr and the batch goes on to d.
class CliBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each case of the batch runs in a new fixture, so the files are made afresh for every test.
    MakeCustomerTable(dir_.path(), "a", 2);
    MakeCustomerTable(dir_.path(), "b", 1);
    // Only the version byte changes, so b still looks like a table but one in a format other than
    // 4.00.
    testing::SetVersionByte(dir_.File("b.dat"), 7);
    // Forty zero bytes under a .dat name are found as a table but cannot be opened.
    testing::WriteWholeFile(dir_.File("c.dat"), std::vector<uint8_t>(40, 0));
    MakeCustomerTable(dir_.path(), "d", 1);
  }
  TTempDir dir_;
};

TEST_F(CliBatchTest, FailuresGoToStderrAndTheBatchContinues) {
  const testing::TCliResult result = RunVarnex({"info", dir_.path()});
  // Two tables fail, so the run ends with 2 even though a and d succeed.
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.out.find("Table a\n"), std::string::npos);
  EXPECT_NE(result.out.find("Table d\n"), std::string::npos);
  // A table that fails to open prints nothing on stdout.
  EXPECT_EQ(result.out.find("Table b"), std::string::npos);
  // Each failure is one stderr line, in table order: b's message carries its name as a prefix, c's
  // is the engine's own error text.
  EXPECT_EQ(result.err,
            "b: Table must be in Version 4.00 Format\n"
            "VARNEX Engine Error # 12036 The table 'c' is not a valid table\n");
}

TEST_F(CliBatchTest, JsonReportsEveryTable) {
  const testing::TCliResult result =
      RunVarnex({"verify", "--json", "--password", "x\"y", dir_.path()});
  EXPECT_EQ(result.status, 2);
  const nlohmann::json doc = nlohmann::json::parse(result.out);
  EXPECT_EQ(doc["command"], "verify");
  EXPECT_EQ(doc["exit_status"], 2);
  const nlohmann::json& tables = doc["tables"];
  // All four tables appear, failures included, in directory order a, b, c, d.
  ASSERT_EQ(tables.size(), 4u);
  const char* names[] = {"a", "b", "c", "d"};
  for (size_t i = 0; i < tables.size(); ++i) {
    EXPECT_EQ(tables[i]["name"], names[i]);
    EXPECT_TRUE(tables[i]["log"].is_array());
    EXPECT_EQ(tables[i]["path"], dir_.File(std::string(names[i]) + ".dat"));
  }
  // A table that cannot be opened reports an empty version and the result "error", with the
  // message stderr would have shown.
  EXPECT_EQ(tables[1]["version"], "");
  EXPECT_EQ(tables[1]["result"], "error");
  EXPECT_EQ(tables[1]["error"], "b: Table must be in Version 4.00 Format");
  EXPECT_EQ(tables[2]["error"], "VARNEX Engine Error # 12036 The table 'c' is not a valid table");
  EXPECT_EQ(tables[0]["version"], "4.00");
  EXPECT_EQ(result.out.find("x\"y"), std::string::npos);
  EXPECT_EQ(result.out.find("x\\\"y"), std::string::npos);
}

TEST(CliPathTest, MissingTableIsAnEngineErrorAndEmptyDirectoryFails) {
  TTempDir dir;
  // A path in an existing directory that names no table is reported as a missing table with code
  // 11010.
  testing::TCliResult missing = RunVarnex({"info", dir.File("nothing")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "VARNEX Engine Error # 11010 Table 'nothing' does not exist\n");
  testing::TCliResult empty = RunVarnex({"verify", "--quiet", dir.path()});
  // A directory with no tables is an error, not an empty success.
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.err.find("no tables found"), std::string::npos);
}

// Quotes, backslashes and control characters are escaped; bytes that are
// not UTF-8 are read as Latin-1; everything beyond ASCII is a \u escape.
TEST(CliOutputTest, JsonEscapesQuotesBackslashesControlsAndNonUtf8) {
  // A lone 0xE9 is not UTF-8, so it is read as Latin-1 and becomes C3 A9; the next case shows
  // valid UTF-8 passes unchanged.
  EXPECT_EQ(cli::ValidUtf8("caf\xe9"), "caf\xc3\xa9");
  EXPECT_EQ(cli::ValidUtf8("caf\xc3\xa9"), "caf\xc3\xa9");
  EXPECT_EQ(cli::ValidUtf8("\xc3"), "\xc3\x83");                          // truncated sequence
  // An encoded surrogate is refused as UTF-8, so each of its three bytes is taken as Latin-1 and
  // encoded on its own.
  EXPECT_EQ(cli::ValidUtf8("\xed\xa0\x80"), "\xc3\xad\xc2\xa0\xc2\x80");  // surrogate
  cli::TTableReport report;
  // One name carries a quote, a backslash, a newline, a tab, control byte 0x01 and a non-UTF-8
  // 0xE9.
  report.name = "a\"b\\c\nd\te\x01\xe9";
  report.path = "/x";
  report.result = "error";
  report.error = "boom";
  report.status = 2;
  std::ostringstream out;
  cli::WriteJsonReport(out, "verify", {report}, 2);
  EXPECT_NE(out.str().find(R"("name":"a\"b\\c\nd\te\u0001\u00e9")"), std::string::npos)
      << out.str();
  for (const char c : out.str()) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  // Parsing the report back gives the name with 0xE9 turned into UTF-8.
  EXPECT_EQ(nlohmann::json::parse(out.str())["tables"][0]["name"], "a\"b\\c\nd\te\x01\xc3\xa9");
}

TEST(CliOutputTest, ProgressBarDrawsOnlyWhenEnabled) {
  std::ostringstream off;
  {
    cli::TProgressBar bar(off, false);
    // A disabled bar writes nothing, even when it is destroyed.
    bar.Update("t", "Verifying", 50);
  }
  EXPECT_EQ(off.str(), "");
  std::ostringstream on;
  {
    cli::TProgressBar bar(on, true);
    bar.Update("t", "Verifying", 50);
    // 150 is shown as 100%, not 150%.
    bar.Update("t", "Verifying", 150);
  }
  EXPECT_NE(on.str().find("50% Verifying"), std::string::npos);
  EXPECT_NE(on.str().find("100% Verifying"), std::string::npos);
  // The bar's text ends with a newline once it goes out of scope at the closing brace.
  EXPECT_EQ(on.str().back(), '\n');
}

TEST(CliOutputTest, TerminalProgressNeverReachesStdout) {
  TTempDir dir;
  MakeCustomerTable(dir.path(), "a", 2);
  std::ostringstream out;
  std::ostringstream err;
  // Run in-process with the last argument true; no '\r' or '%' may reach stdout.
  cli::RunCli({"info", dir.path()}, out, err, true);
  EXPECT_EQ(out.str().find('\r'), std::string::npos);
  EXPECT_EQ(out.str().find('%'), std::string::npos);
}

}  // namespace
}  // namespace varnex

namespace varnex {
namespace {

TEST(CliOptimizeTest, OptimizesEveryTableAndSaysSo) {
  TTempDir dir;
  testing::MakeCustomerTable(dir.path(), "a", 3);
  testing::MakeCustomerTable(dir.path(), "b", 1);
  // --index is accepted by optimize; each table gets one line, in name order.
  const testing::TCliResult result = RunVarnex({"optimize", "--index", "ByName", dir.path()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Optimized table a\nOptimized table b\n");
  EXPECT_EQ(result.err, "");  // stderr is no terminal: no progress bar
  // A table named without its .dat suffix is found; an index it does not have gives engine error
  // 10022.
  const testing::TCliResult bad = RunVarnex({"optimize", "--index", "Nope", dir.File("a")});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("VARNEX Engine Error # 10022"), std::string::npos);
}

}  // namespace
}  // namespace varnex

namespace varnex {
namespace {

// Upgrade: a current table only gets the "already at" line (exit 0), a
// table of a newer format is left alone (exit 2), and a table whose old
// layout cannot be converted is refused with the reason, unchanged (exit 2).
TEST(CliUpgradeTest, CurrentNewerAndRefusedTables) {
  TTempDir dir;
  testing::MakeCustomerTable(dir.path(), "current", 3);
  testing::MakeCustomerTable(dir.path(), "newer", 3);
  testing::MakeCustomerTable(dir.path(), "older", 3);
  testing::SetVersionByte(dir.File("newer.dat"), 7);
  testing::SetVersionByte(dir.File("older.dat"), 5);  // keeps its index file: refused
  // Kept so that the refusal can be shown to leave the file byte for byte unchanged.
  const std::vector<uint8_t> older_before = testing::ReadWholeFile(dir.File("older.dat"));

  testing::TCliResult current = RunVarnex({"upgrade", "--quiet", dir.File("current")});
  EXPECT_EQ(current.status, 0) << current.err;
  // A table already at 4.00 is not an error: the run ends with 0 and only prints this line.
  EXPECT_EQ(current.out,
            "current is already at the highest table version of 4.00, upgrade aborted\n");

  testing::TCliResult newer = RunVarnex({"upgrade", "--quiet", dir.File("newer.dat")});
  // A newer format is left alone but counts as a failure, with status 2.
  EXPECT_EQ(newer.status, 2);
  EXPECT_EQ(newer.out,
            "newer is already at a higher table version then the current engine version, "
            "upgrade aborted\n");

  testing::TCliResult older = RunVarnex({"upgrade", "--quiet", dir.File("older")});
  EXPECT_EQ(older.status, 2);
  EXPECT_NE(older.out.find("Table older cannot be upgraded: "), std::string::npos) << older.out;
  EXPECT_NE(older.err.find("VARNEX Engine Error # 12035"), std::string::npos) << older.err;
  // The refused table's bytes are compared whole with the snapshot.
  EXPECT_EQ(testing::ReadWholeFile(dir.File("older.dat")), older_before);

  // The whole directory in one run: the worst status wins, every table is tried.
  testing::TCliResult all = RunVarnex({"upgrade", "--quiet", "--json", dir.path()});
  // The newer and the refused table fail, so the run ends with 2 while the current one still
  // succeeds.
  EXPECT_EQ(all.status, 2);
  EXPECT_NE(all.out.find("\"command\":\"upgrade\""), std::string::npos) << all.out;
}

}  // namespace
}  // namespace varnex

namespace varnex {
namespace {

TEST(CliPathTest, PathsWithoutADatabaseAreRefusedAndGetNoLockFile) {
  testing::TTempDir dir;
  const std::string file = dir.File("plain.txt");
  testing::WriteWholeFile(file, {1, 2, 3});
  struct TCase {
    std::string path;
    std::string err;  // expected start of stderr
  };
  // A device, a path under a missing directory and a plain file are refused by the tool itself; a
  // missing table in an existing directory reaches the engine and gets 11010.
  const std::vector<TCase> cases = {
      {"/dev/null", "varnex: '/dev/null' is neither a database directory nor a table"},
      {dir.File("gone/t"), "varnex: '" + dir.File("gone/t") + "' is neither"},
      {file, "varnex: '" + file + "' is neither"},
      {dir.File("nothing"), "VARNEX Engine Error # 11010 Table 'nothing' does not exist"},
  };
  for (const TCase& c : cases) {
    const testing::TCliResult result = RunVarnex({"verify", "--quiet", c.path});
    EXPECT_EQ(result.status, 2) << c.path;
    EXPECT_TRUE(result.err.starts_with(c.err)) << result.err;
  }
  // No refused path may leave a varnex.lck behind, neither in the temporary directory nor in /dev.
  EXPECT_FALSE(std::filesystem::exists(dir.File("varnex.lck")));
  EXPECT_FALSE(std::filesystem::exists("/dev/varnex.lck"));
}

TEST(CliCleanTest, CleanRemovesStagedFilesAndKeepsBackups) {
  testing::TTempDir dir;
  // One staged t.dat.new plus four other files of table t that clean must keep.
  for (const char* name : {"t.dat.new", "t.dbk", "t.dup", "t.rbk", "t.lost.jsonl"}) {
    testing::WriteWholeFile(dir.File(name), {1});
  }
  const testing::TCliResult result = RunVarnex({"clean", dir.path()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Stale staging file t.dat.new of table t removed"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.File("t.dat.new")));
  for (const char* name : {"t.dbk", "t.dup", "t.rbk", "t.lost.jsonl"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.File(name))) << name;
  }
  // A second run finds nothing left; a path that is no database fails with 2.
  EXPECT_NE(RunVarnex({"clean", dir.path()}).out.find("No leftovers"), std::string::npos);
  EXPECT_EQ(RunVarnex({"clean", "/dev/null"}).status, 2);
}

}  // namespace
}  // namespace varnex
