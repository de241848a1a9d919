// Passwords reach the tool from the command line, from files, from the
// environment and from a terminal prompt, and never come back out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/password_sources.h"
#include "tests/cli/cli_run.h"
#include "tests/support/temp_dir.h"

namespace varnex {
namespace {

using testing::RunVarnex;
using testing::TTempDir;

// The demo database once per test suite; payroll is encrypted with
// "secret".
class CliPasswordTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    demo_ = new TTempDir;
    ASSERT_EQ(RunVarnex({"create-demo", demo_->path()}).status, 0);
  }
  static void TearDownTestSuite() {
    delete demo_;
    demo_ = nullptr;
  }
  static std::string Payroll() { return demo_->File("payroll"); }
  static TTempDir* demo_;
};
TTempDir* CliPasswordTest::demo_ = nullptr;

TEST(PasswordSourcesTest, SplitsLinesAndSkipsEmptyOnes) {
  EXPECT_EQ(cli::SplitPasswordLines("a\nb\r\n\n c \n"),
            (std::vector<std::string>{"a", "b", " c "}));
  EXPECT_EQ(cli::SplitPasswordLines("only"), std::vector<std::string>{"only"});
  EXPECT_TRUE(cli::SplitPasswordLines("\n\r\n").empty());
}

TEST_F(CliPasswordTest, EachSourceOpensTheTableAndNoneIsEchoed) {
  TTempDir files;
  testing::WriteWholeFile(files.File("good"), {'w', 'r', 'o', 'n', 'g', '\n', 's', 'e', 'c', 'r',
                                               'e', 't', '\r', '\n'});
  testing::WriteWholeFile(files.File("bad"), {'n', 'o', 'p', 'e', '\n'});
  struct TCase {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    int status;
  };
  const std::vector<TCase> cases = {
      {"option", {"--password", "secret"}, {}, 0},
      {"file", {"--password-file", files.File("good")}, {}, 0},
      {"second file",
       {"--password-file", files.File("bad"), "--password-file", files.File("good")},
       {},
       0},
      {"environment", {}, {"VARNEX_PASSWORDS=nope\nsecret"}, 0},
      {"wrong file", {"--password-file", files.File("bad")}, {}, 2},
      {"wrong environment", {}, {"VARNEX_PASSWORDS=nope"}, 2},
      {"none", {}, {}, 2},
  };
  for (const TCase& c : cases) {
    for (const bool json : {false, true}) {
      std::vector<std::string> args = {"verify", "--quiet"};
      if (json) args.push_back("--json");
      args.insert(args.end(), c.args.begin(), c.args.end());
      args.push_back(Payroll());
      const testing::TCliResult result = RunVarnex(args, c.environment);
      EXPECT_EQ(result.status, c.status) << c.what << "\n" << result.err;
      // Not asked: stdin is no terminal.
      EXPECT_EQ(result.err.find("Password"), std::string::npos) << c.what;
      for (const char* secret : {"secret", "nope", "wrong"}) {
        EXPECT_EQ(result.out.find(secret), std::string::npos) << c.what << ": " << secret;
        EXPECT_EQ(result.err.find(secret), std::string::npos) << c.what << ": " << secret;
      }
    }
  }
}

TEST(CliPasswordFileTest, UnreadableFileFailsBeforeAnyTable) {
  TTempDir dir;
  for (const std::string& file : {dir.File("missing"), dir.path()}) {
    const testing::TCliResult result = RunVarnex({"verify", "--password-file", file, dir.path()});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.find("cannot read password file '" + file + "'"), 8u) << result.err;
  }
}

std::string ReadProcFile(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The password file is a pipe: the tool waits on it, so its command line
// and environment can be read while it runs. Neither holds the password,
// and the password written into the pipe opens the table.
TEST_F(CliPasswordTest, CommandLineOfARunningToolHoldsNoPassword) {
  TTempDir dir;
  const std::string fifo = dir.File("passwords");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string payroll = Payroll();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execl(VARNEX_CLI_BINARY, VARNEX_CLI_BINARY, "verify", "--password-file", fifo.c_str(),
            payroll.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const int writer = ::open(fifo.c_str(), O_WRONLY);  // waits for the tool to open it
  ASSERT_GE(writer, 0);
  const std::string command_line = ReadProcFile(pid, "cmdline");
  const std::string environment = ReadProcFile(pid, "environ");
  EXPECT_NE(command_line.find("--password-file"), std::string::npos) << command_line;
  EXPECT_EQ(command_line.find("secret"), std::string::npos);
  EXPECT_EQ(environment.find("secret"), std::string::npos);
  const std::string line = "secret\n";
  ASSERT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ::close(writer);
  int raw = 0;
  ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
}

struct TTerminalRun {
  std::string screen;
  int status = -1;  // -1 when a signal ended the tool
  bool echo_on_after = false;
};

// Runs the tool on a pseudo-terminal, answering each prompt with the next
// of `answers`; returns what the terminal showed, the exit status and
// whether the terminal echoes again afterwards.
TTerminalRun RunOnTerminal(const std::vector<std::string>& args, std::vector<std::string> answers) {
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(VARNEX_CLI_BINARY));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(VARNEX_CLI_BINARY, argv.data());
    ::_exit(127);
  }
  std::string screen;
  size_t answered_up_to = 0;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof(buffer));
    if (got <= 0) break;  // EIO once the tool has ended
    screen.append(buffer, static_cast<size_t>(got));
    const size_t prompt = screen.find("Password for table payroll: ", answered_up_to);
    if (prompt != std::string::npos) {
      answered_up_to = prompt + 1;
      const std::string answer = answers.empty() ? "" : answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      const std::string typed = answer + "\n";
      if (::write(master, typed.data(), typed.size()) < 0) break;
    }
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  termios settings{};
  const bool echo_on = ::tcgetattr(master, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  ::close(master);
  return {screen, WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, echo_on};
}

TEST_F(CliPasswordTest, TerminalPromptAsksWithoutEchoUntilAnswerOpensOrIsEmpty) {
  // A wrong answer is asked again; the right one opens the table.
  auto [screen, status, echo] =
      RunOnTerminal({"verify", "--quiet", Payroll()}, {"guess", "secret"});
  EXPECT_TRUE(echo);
  EXPECT_EQ(status, 0) << screen;
  EXPECT_NE(screen.find("Verification of table payroll completed"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("guess"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("secret"), std::string::npos) << screen;

  // An empty answer gives up on the table.
  auto [given_up, given_up_status, given_up_echo] =
      RunOnTerminal({"verify", "--quiet", Payroll()}, {""});
  EXPECT_TRUE(given_up_echo);
  EXPECT_EQ(given_up_status, 2) << given_up;
  EXPECT_NE(given_up.find("# 10498"), std::string::npos) << given_up;

  // A password that opens the table is not asked for.
  auto [unasked, unasked_status, unasked_echo] =
      RunOnTerminal({"verify", "--quiet", "--password", "secret", Payroll()}, {});
  EXPECT_EQ(unasked_status, 0) << unasked;
  EXPECT_EQ(unasked.find("Password for"), std::string::npos) << unasked;

  // Ctrl-C at the prompt ends the tool and leaves the terminal echoing.
  auto [interrupted, interrupted_status, interrupted_echo] =
      RunOnTerminal({"verify", "--quiet", Payroll()}, {"\x03"});
  EXPECT_EQ(interrupted_status, -1) << interrupted;
  EXPECT_TRUE(interrupted_echo);
}

}  // namespace
}  // namespace varnex
