// Tables of a directory run in parallel: the output is grouped per table in
// table order and the exit status is the worst, whatever the job count.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>

#include "cli/ordered_output.h"
#include "tests/cli/cli_run.h"
#include "tests/support/component_tables.h"
#include "tests/support/temp_dir.h"

namespace varnex {
namespace {

using testing::RunVarnex;
using testing::TTempDir;

// Run times replaced, so that two runs compare equal.
std::string WithoutTimes(const std::string& text) {
  std::string result;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    for (const char* marker : {"started at ", "completed at "}) {
      const size_t at = line.find(marker);
      if (at != std::string::npos) line = line.substr(0, at) + marker + "<time>";
    }
    result += line + "\n";
  }
  return result;
}

TEST(OrderedOutputTest, LaterTablesWaitForEarlierOnes) {
  std::ostringstream out;
  std::ostringstream err;
  {
    cli::TOrderedOutput output(out, err, false, {"a", "b", "c"}, 3);
    output.Write(2, false, "c1\n");
    output.Write(1, true, "b-error\n");
    output.Write(0, false, "a1\n");  // the head writes at once
    EXPECT_EQ(out.str(), "a1\n");
    output.Done(2);
    output.Write(1, false, "b1\n");
    EXPECT_EQ(out.str(), "a1\n");
    output.Done(0);  // b becomes the head: its text so far, then live
    EXPECT_EQ(out.str(), "a1\nb1\n");
    EXPECT_EQ(err.str(), "b-error\n");
    output.Write(1, false, "b2\n");
    EXPECT_EQ(out.str(), "a1\nb1\nb2\n");
    output.Done(1);  // c was done already
    EXPECT_EQ(out.str(), "a1\nb1\nb2\nc1\n");
  }
  EXPECT_EQ(out.str(), "a1\nb1\nb2\nc1\n");
}

TEST(CliParallelTest, TwoJobsGiveTheSameOutputAndStatusAsOne) {
  TTempDir dir;
  ASSERT_EQ(RunVarnex({"create-demo", dir.path()}).status, 0);
  for (int i = 1; i <= 4; ++i)
    testing::MakeCustomerTable(dir.path(), "t" + std::to_string(i), 50 * i);
  testing::WriteWholeFile(dir.File("broken.dat"), std::vector<uint8_t>(40, 0));
  for (const char* command : {"verify", "info"}) {
    const testing::TCliResult one = RunVarnex({command, "-j", "1", dir.path()});
    const testing::TCliResult two = RunVarnex({command, "-j", "2", dir.path()});
    const testing::TCliResult many = RunVarnex({command, "--jobs", "8", dir.path()});
    EXPECT_EQ(one.status, 2) << command;  // broken and payroll (no password)
    for (const testing::TCliResult* parallel : {&two, &many}) {
      EXPECT_EQ(parallel->status, one.status) << command;
      EXPECT_EQ(WithoutTimes(parallel->out), WithoutTimes(one.out)) << command;
      EXPECT_EQ(parallel->err, one.err) << command;
    }
    EXPECT_LT(one.out.find("t1"), one.out.find("t4"));
  }
  // Verify finds the damaged table (1); repair fixes it in parallel with
  // the others and leaves every table intact.
  const testing::TCliResult repaired =
      RunVarnex({"repair", "-j", "2", "--password", "secret", dir.path()});
  EXPECT_EQ(repaired.status, 2);  // broken.dat is no table
  const testing::TCliResult after =
      RunVarnex({"verify", "-j", "2", "--password", "secret", dir.path()});
  EXPECT_EQ(after.status, 2);
  EXPECT_EQ(after.out.find("invalid"), std::string::npos) << after.out;
  std::filesystem::remove(dir.File("broken.dat"));
  EXPECT_EQ(RunVarnex({"verify", "-j", "2", "--password", "secret", dir.path()}).status, 0);
}

}  // namespace
}  // namespace varnex
