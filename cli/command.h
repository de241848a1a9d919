// One subcommand of the tool and the list every subcommand is registered in.
//
//  1. A command lives in its own file: it declares its options on the
//     CLI11 subcommand it is given (binding them to its own members) and,
//     once the command line is parsed, runs with the context.
//  2. Adding a command is one entry in RegisterCommands (command_list.cpp):
//     its name, a one-line summary and the function that makes it. Help,
//     usage lines and the list of commands all come from that entry and the
//     options the command declares.
//  3. Run returns the exit status; usage errors are found by the parser
//     before Run is called.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace varnex::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitProblems = 1;
inline constexpr int kExitFailed = 2;
inline constexpr int kExitUsage = 64;

// What a command may use of the world around it.
struct TCliContext {
  std::ostream& out;
  std::ostream& err;
  bool err_is_terminal = false;
  // A password prompt is only offered when stdin is a terminal.
  bool stdin_is_terminal = false;
  // The value of an environment variable, or nothing.
  std::function<const char*(const char*)> getenv;
};

class TCliCommand {
 public:
  virtual ~TCliCommand() = default;
  // Declares the options and positionals on `sub`.
  virtual void Define(CLI::App& sub) = 0;
  virtual int Run(TCliContext& context) = 0;
};

struct TCommandEntry {
  std::string name;
  std::string summary;
  std::function<std::unique_ptr<TCliCommand>()> make;
};

class TCommandRegistry {
 public:
  void Add(std::string name, std::string summary,
           std::function<std::unique_ptr<TCliCommand>()> make) {
    entries_.push_back({std::move(name), std::move(summary), std::move(make)});
  }
  const std::vector<TCommandEntry>& Entries() const { return entries_; }

 private:
  std::vector<TCommandEntry> entries_;
};

// Fills `registry` with every command of the tool, in the order help lists
// them.
void RegisterCommands(TCommandRegistry& registry);

}  // namespace varnex::cli
