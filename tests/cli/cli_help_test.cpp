// Help for every command, the manual page and the shell completion: each
// documents every command and option the tool accepts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "cli/cli_runner.h"
#include "tests/cli/cli_run.h"
#include "tests/support/temp_dir.h"

namespace varnex {
namespace {

using testing::RunVarnex;
using testing::ShellQuote;
using testing::TTempDir;

// Reads the whole file as bytes; a missing file gives an empty string, which the callers assert
// against.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Commands other parts of the tool add beside the registered ones; the
// manual page and the completion document them too.
const std::vector<std::string> kAlsoDocumented = {"restore", "clean", "salvage", "help"};

// For each registered command, the --help flag and the help word must both succeed, give the same
// text, show the usage line and list every option.
TEST(CliHelpTest, EveryCommandHasHelpBothWays) {
  for (const cli::TCommandOptions& command : cli::AllCommandOptions()) {
    const testing::TCliResult flag = RunVarnex({command.command, "--help"});
    const testing::TCliResult word = RunVarnex({"help", command.command});
    EXPECT_EQ(flag.status, 0) << command.command << flag.err;
    EXPECT_EQ(word.status, 0) << command.command << word.err;
    EXPECT_EQ(flag.out, word.out);
    EXPECT_NE(flag.out.find("usage: varnex " + command.command), std::string::npos) << flag.out;
    for (const std::string& option : command.options) {
      EXPECT_NE(flag.out.find(option), std::string::npos) << command.command << " " << option;
    }
  }
  EXPECT_EQ(RunVarnex({"help"}).status, 0);
  // Status 64 when help is asked for an unknown command, or for more than one.
  EXPECT_EQ(RunVarnex({"help", "nosuch"}).status, 64);
  EXPECT_EQ(RunVarnex({"help", "verify", "repair"}).status, 64);
  const testing::TCliResult password_help = RunVarnex({"verify", "--help"});
  // verify's help carries the warning about a visible password.
  EXPECT_NE(password_help.out.find("Visible to other users"), std::string::npos);
}

TEST(CliHelpTest, ManualPageAndCompletionDocumentEveryCommandAndOption) {
  // Both paths come from build definitions; an empty read means the file is missing.
  const std::string man = ReadText(VARNEX_MAN_PAGE);
  const std::string completion = ReadText(VARNEX_COMPLETION);
  ASSERT_FALSE(man.empty());
  ASSERT_FALSE(completion.empty());
  // Options appear in roff with escaped dashes.
  const auto roff = [](const std::string& text) {
    std::string out;
    // For example, "--json" becomes "\-\-json".
    for (const char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
  };
  // Starts from the extra commands, then adds each registered one.
  std::vector<std::string> commands = kAlsoDocumented;
  for (const cli::TCommandOptions& command : cli::AllCommandOptions()) {
    commands.push_back(command.command);
    for (const std::string& option : command.options) {
      EXPECT_NE(man.find(roff(option)), std::string::npos) << option;
      EXPECT_NE(completion.find(option), std::string::npos) << option;
    }
  }
  for (const std::string& command : commands) {
    // Each command must appear as a bold ".B" entry in the manual page.
    EXPECT_NE(man.find(".B " + roff(command)), std::string::npos) << command;
    EXPECT_NE(completion.find(command), std::string::npos) << command;
  }
  // Every exit status the tool uses has its own entry in the manual page.
  for (const char* status : {".B 0", ".B 1", ".B 2", ".B 64"}) {
    EXPECT_NE(man.find(status), std::string::npos) << status;
  }
  EXPECT_NE(man.find("VARNEX_PASSWORDS"), std::string::npos);
  // The installed page must have its version placeholder filled in.
  EXPECT_EQ(man.find("@PROJECT_VERSION@"), std::string::npos);
}

// The completion run in bash: commands, options of the command, and table
// paths (directories and data files without ".dat").
TEST(CliHelpTest, BashCompletionOffersCommandsOptionsAndTables) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("db"));
  std::filesystem::create_directory(dir.File("db/old"));
  for (const char* file : {"db/sales.dat", "db/sales.idx", "db/notes.txt"}) {
    testing::WriteWholeFile(dir.File(file), {});
  }
  const auto complete = [&](const std::string& words) {
    // Changes into the temporary directory so relative paths complete, then sources the completion
    // script. It sets the words and the index of the last word, and calls _varnex; the trailing
    // true keeps the chain going whatever _varnex returns. The sorted replies go to a file.
    const std::string script = "cd " + ShellQuote(dir.path()) + " && source " +
                               ShellQuote(VARNEX_COMPLETION) + " && COMP_WORDS=(" + words +
                               ") && COMP_CWORD=$((${#COMP_WORDS[@]}-1)) && { _varnex; true; } && "
                               "printf '%s\\n' \"${COMPREPLY[@]}\" | sort > out";
    EXPECT_EQ(std::system(("bash -c " + ShellQuote(script)).c_str()), 0);
    return ReadText(dir.File("out"));
  };
  EXPECT_EQ(complete("varnex ver"), "verify\n");
  EXPECT_EQ(complete("varnex repair --fo"), "--force-index-rebuild\n");
  // verify has no option starting with --fo. With no replies, printf still prints one empty line.
  EXPECT_EQ(complete("varnex verify --fo"), "\n");
  EXPECT_EQ(complete("varnex help sal"), "salvage\n");
  // Offers directories and data files without ".dat"; the .idx and .txt files are left out.
  EXPECT_EQ(complete("varnex verify db/"), "db/old\ndb/sales\n");
  // After --like, a table path is completed again.
  EXPECT_EQ(complete("varnex salvage db/sales out --like db/s"), "db/sales\n");
}

}  // namespace
}  // namespace varnex
