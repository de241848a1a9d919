/*
 * Dispatches the command line to the registered commands through CLI11. The registry is built
 * once. For each use, Build makes a fresh CLI::App and command object from an entry and lets the
 * command declare its options on it. Help, usage lines and option lists are all rendered from
 * these built apps through Synopsis. Parser errors give status 64, exceptions from a command's Run
 * give 2, and help and version give 0.
 */
#include "cli_runner.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <exception>
#include <memory>

#include "varnex/varnex_engine.h"

namespace varnex::cli {

namespace {

const TCommandRegistry& Registry() {
  // A function-local static is initialized once, even with concurrent first calls.
  static const TCommandRegistry registry = [] {
    TCommandRegistry r;
    RegisterCommands(r);
    return r;
  }();
  return registry;
}

const TCommandEntry* FindCommand(const std::string& name) {
  for (const TCommandEntry& entry : Registry().Entries()) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// The help flag is left out of the synopsis.
bool IsHelpOption(const CLI::Option* option) { return option->check_lname("help"); }

// "varnex verify [--password PW]... [--json] PATH..."
std::string Synopsis(const CLI::App& app) {
  std::string line = app.get_name();
  std::string positionals;
  for (const CLI::Option* option : app.get_options()) {
    if (IsHelpOption(option)) continue;
    // Positionals without option names are collected separately and appended after every option,
    // and one that takes several items is marked "...".
    if (option->get_positional() && option->get_lnames().empty() && option->get_snames().empty()) {
      positionals += " " + option->get_name(true);
      if (option->get_items_expected_max() > 1) positionals += "...";
      continue;
    }
    std::string item = option->get_name();
    if (!option->get_type_name().empty()) item += " " + option->get_type_name();
    line += " [" + item + "]";
    // Options that keep every occurrence are marked as repeatable.
    if (option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll) line += "...";
  }
  return line + positionals;
}

class TFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string) const override {
    return "usage: " + Synopsis(*app) + "\n";
  }
};

struct TParsedCommand {
  std::unique_ptr<CLI::App> app;
  std::unique_ptr<TCliCommand> command;
};

TParsedCommand Build(const TCommandEntry& entry) {
  TParsedCommand built;
  built.app = std::make_unique<CLI::App>(entry.summary, "varnex " + entry.name);
  built.app->formatter(std::make_shared<TFormatter>());
  built.app->get_formatter()->column_width(28);
  built.command = entry.make();
  built.command->Define(*built.app);
  return built;
}

std::string ExitStatusText() {
  return "Exit status: 0 intact, 1 problems found (or fixed; for upgrade: converted),\n"
         "2 a table could not be processed, 64 usage error.\n";
}

int UsageError(std::ostream& err, const std::string& message, const std::string& usage) {
  err << "varnex: " << message << '\n' << usage;
  return kExitUsage;
}

int RunCommand(const TCommandEntry& entry, std::vector<std::string> args, TCliContext& context) {
  TParsedCommand built = Build(entry);
  const std::string usage = "usage:\n  " + Synopsis(*built.app) + "\n";
  try {
    // args is a by-value copy, so reversing it leaves the caller's vector unchanged.
    std::reverse(args.begin(), args.end());  // CLI11 takes the arguments last first
    built.app->parse(args);
  } catch (const CLI::CallForHelp&) {
    context.out << built.app->help();
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    return UsageError(context.err, e.what(), usage);
  }
  try {
    return built.command->Run(context);
  } catch (const std::exception& e) {
    context.err << "varnex: " << e.what() << '\n';
    return kExitFailed;
  }
}

std::string OverviewText() {
  std::string text = UsageText();
  text += "\nCommands:\n";
  for (const TCommandEntry& entry : Registry().Entries()) {
    // Pads names so summaries start at column 13; "verify" gets 7 spaces, and a name of 13 or more
    // characters gets one.
    text += "  " + entry.name +
            std::string(entry.name.size() < 13 ? 13 - entry.name.size() : 1, ' ') + entry.summary +
            "\n";
  }
  text +=
      "\nPATH is a database directory (every table in it) or one table (DIR/NAME).\n"
      "Passwords: --password-file FILE or the variable VARNEX_PASSWORDS (one per line).\n"
      "'varnex help COMMAND' or 'varnex COMMAND --help' describes a command.\n";
  return text + ExitStatusText();
}

}  // namespace

std::string UsageText() {
  std::string text = "usage:\n";
  for (const TCommandEntry& entry : Registry().Entries()) {
    // A whole app is built per entry just to render its synopsis.
    text += "  " + Synopsis(*Build(entry).app) + "\n";
  }
  return text + "  varnex help [COMMAND]\n  varnex --help | --version\n";
}

std::vector<TCommandOptions> AllCommandOptions() {
  std::vector<TCommandOptions> all;
  for (const TCommandEntry& entry : Registry().Entries()) {
    TCommandOptions item{entry.name, {}};
    const TParsedCommand built = Build(entry);
    for (const CLI::Option* option : built.app->get_options()) {
      for (const std::string& name : option->get_lnames()) item.options.push_back("--" + name);
      for (const std::string& name : option->get_snames()) item.options.push_back("-" + name);
    }
    all.push_back(std::move(item));
  }
  return all;
}

int RunCli(const std::vector<std::string>& args, TCliContext& context) {
  if (args.empty()) return UsageError(context.err, "no command given", UsageText());
  const std::string& first = args[0];
  // These are recognized only as the first word, and they accept nothing after them.
  if (first == "--help" || first == "-h" || first == "--version") {
    if (args.size() > 1)
      return UsageError(context.err, "'" + first + "' takes no arguments", UsageText());
    if (first == "--version") {
      context.out << "varnex " << TVARNEXEngine::Instance().EngineVersion() << '\n';
    } else {
      context.out << OverviewText();
    }
    return kExitOk;
  }
  if (first == "help") {
    if (args.size() == 1) {
      context.out << OverviewText();
      return kExitOk;
    }
    // With more than one word after help, no lookup is made and the result is a usage error.
    const TCommandEntry* entry = args.size() == 2 ? FindCommand(args[1]) : nullptr;
    if (entry == nullptr) {
      return UsageError(context.err, "help takes one known COMMAND", UsageText());
    }
    context.out << Build(*entry).app->help();
    return kExitOk;
  }
  const TCommandEntry* entry = FindCommand(first);
  if (entry == nullptr)
    return UsageError(context.err, "unknown command '" + first + "'", UsageText());
  return RunCommand(*entry, std::vector<std::string>(args.begin() + 1, args.end()), context);
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool err_is_terminal) {
  // Sets stdin_is_terminal to false and makes getenv return nullptr for every name.
  TCliContext context{out, err, err_is_terminal, false,
                      [](const char*) -> const char* { return nullptr; }};
  return RunCli(args, context);
}

}  // namespace varnex::cli
