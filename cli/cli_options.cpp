/*
 * Parses the command line by hand. The first word picks the command, then one pass sorts the
 * remaining words into options and paths. An option is accepted only for the commands listed in
 * its branch, and anything else throws EUsageError. Help and version accept no further words.
 * Every other command needs at least one path, and create-demo needs exactly one.
 */
#include "cli/cli_options.h"

#include <charconv>

namespace varnex::cli {

namespace {

// The help and version spellings count only as the first word; later on they fall through to the
// unknown-option error.
TCommand CommandOf(const std::string& word) {
  if (word == "verify") return TCommand::kVerify;
  if (word == "repair") return TCommand::kRepair;
  if (word == "optimize") return TCommand::kOptimize;
  if (word == "upgrade") return TCommand::kUpgrade;
  if (word == "info") return TCommand::kInfo;
  if (word == "create-demo") return TCommand::kCreateDemo;
  if (word == "clean") return TCommand::kClean;
  if (word == "--help" || word == "-h") return TCommand::kHelp;
  if (word == "--version") return TCommand::kVersion;
  throw EUsageError("unknown command '" + word + "'");
}

bool IsMaintenance(TCommand command) {
  return command == TCommand::kVerify || command == TCommand::kRepair ||
         command == TCommand::kOptimize || command == TCommand::kUpgrade;
}

uint16_t ParseSteps(const std::string& text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars rejects a sign and stops at the first non-digit. For example, "20" gives 20, "20x"
  // fails on ptr != end, "-1" fails on ec, and "70000" fails the range check.
  if (text.empty() || ec != std::errc() || ptr != end || value > UINT16_MAX) {
    throw EUsageError("--progress-steps needs a number from 0 to 65535, not '" + text + "'");
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

std::string UsageText() {
  return "usage:\n"
         "  varnex verify   [--password PW]... [--progress-steps N] [--json] [--quiet] PATH...\n"
         "  varnex repair   [--force-index-rebuild] [same options] PATH...\n"
         "  varnex optimize [--index NAME] [--delete-original] [same options] PATH...\n"
         "  varnex upgrade  [same options as verify] PATH...\n"
         "  varnex info     [--password PW]... PATH...\n"
         "  varnex create-demo DIR\n"
         "  varnex clean DIR...\n"
         "  varnex --help | --version\n"
         "PATH is a database directory (every table in it) or one table (DIR/NAME).\n"
         "Exit status: 0 intact, 1 problems found (or fixed; for upgrade: converted),\n"
         "2 a table could not be processed, 64 usage error.\n";
}

TCliOptions ParseCommandLine(const std::vector<std::string>& args) {
  TCliOptions options;
  if (args.empty()) throw EUsageError("no command given");
  options.command = CommandOf(args[0]);
  if (options.command == TCommand::kHelp || options.command == TCommand::kVersion) {
    if (args.size() > 1) throw EUsageError("'" + args[0] + "' takes no arguments");
    return options;
  }
  const bool maintenance = IsMaintenance(options.command);
  bool options_done = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Consumes the next word as the value and moves i past it, so the loop does not also read it
    // as a path; it throws if the option is the last word.
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw EUsageError(arg + " needs a value");
      return args[++i];
    };
    // Words after "--", the empty word, a lone "-" and words not starting with '-' are paths. For
    // example, "verify -- --json" puts "--json" in paths.
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      options.paths.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--password" &&
               (maintenance || options.command == TCommand::kInfo)) {
      options.passwords.push_back(value());
    } else if (arg == "--progress-steps" && maintenance) {
      options.progress_steps = ParseSteps(value());
      options.progress_steps_given = true;
    } else if (arg == "--json" && maintenance) {
      options.json = true;
    } else if (arg == "--quiet" && maintenance) {
      options.quiet = true;
    } else if (arg == "--force-index-rebuild" && options.command == TCommand::kRepair) {
      options.force_index_rebuild = true;
    } else if (arg == "--index" && options.command == TCommand::kOptimize) {
      options.index_name = value();
    } else if (arg == "--delete-original" && options.command == TCommand::kOptimize) {
      options.delete_original = true;
    } else {
      // Names the command word; for example, "info --json" is refused here.
      throw EUsageError("unknown option '" + arg + "' for " + args[0]);
    }
  }
  // Checked after the loop, so options may come after the paths.
  if (options.paths.empty()) throw EUsageError(args[0] + " needs a PATH");
  if (options.command == TCommand::kCreateDemo && options.paths.size() != 1) {
    throw EUsageError("create-demo takes exactly one DIR");
  }
  return options;
}

}  // namespace varnex::cli
