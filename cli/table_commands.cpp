/*
 * Builds the CLI for verify, repair, optimize, upgrade, info and restore from one class
 * parameterized by the command. Define adds only the options that command accepts, writing them
 * into a TBatchOptions. Run gathers the passwords and hands the options to RunBatch.
 * TableCommandName maps each command to its word.
 */
#include "table_commands.h"

#include <CLI/CLI.hpp>
#include <charconv>

#include "batch_runner.h"
#include "password_sources.h"

namespace varnex::cli {

const char* TableCommandName(TTableCommand command) {
  switch (command) {
    case TTableCommand::kVerify:
      return "verify";
    case TTableCommand::kRepair:
      return "repair";
    case TTableCommand::kOptimize:
      return "optimize";
    case TTableCommand::kUpgrade:
      return "upgrade";
    case TTableCommand::kInfo:
      return "info";
    case TTableCommand::kRestore:
      return "restore";
  }
  return "";
}

namespace {

constexpr unsigned kMaxJobs = 1024;

class TTableCommandImpl : public TCliCommand {
 public:
  explicit TTableCommandImpl(TTableCommand command) { options_.command = command; }

  void Define(CLI::App& sub) override {
    const TTableCommand command = options_.command;
    // Maintenance here means every command except info and restore; only these get
    // --progress-steps, --json and --quiet.
    const bool maintenance = command != TTableCommand::kInfo && command != TTableCommand::kRestore;
    // A restore only swaps files: it opens no table and needs no password.
    if (command != TTableCommand::kRestore) {
      DefinePasswordOptions(sub, options_.passwords, options_.password_files);
    }
    if (maintenance) {
      sub.add_option("--progress-steps", options_.progress_steps,
                     "Progress is reported every N percent (0 to 65535)")
          ->type_name("N")
          ->each([this](const std::string&) { options_.progress_steps_given = true; });
      sub.add_flag("--json", options_.json, "Write one JSON document instead of the log lines");
      sub.add_flag("--quiet", options_.quiet, "Draw no progress bar");
    }
    if (command == TTableCommand::kRepair) {
      sub.add_flag("--force-index-rebuild", options_.force_index_rebuild,
                   "Rebuild every index even when the indexes are sound");
      // The {false} default makes --no-backup store false into keep_backup, so keep_backup keeps
      // its initial value unless the flag appears.
      sub.add_flag("--no-backup{false}", options_.keep_backup,
                   "Do not copy the table's files to NAME.dat.rbk, NAME.idx.rbk and "
                   "NAME.blb.rbk before repairing");
    }
    if (command == TTableCommand::kOptimize) {
      sub.add_option("--index", options_.index_name,
                     "Write the records in the order of this index (default: primary)")
          ->type_name("NAME");
      sub.add_flag("--delete-original", options_.delete_original,
                   "Do not keep the original files as a backup");
    }
    sub.add_option("-j,--jobs", options_.jobs,
                   "Process up to N tables at once (default: the number of cores)")
        ->type_name("N")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
              // Accepts only a whole decimal number from 1 to kMaxJobs. from_chars must consume
              // every character, so "4x" fails; "0" fails the range check, and "2000" fails
              // because 2000 > 1024. Returning an empty string marks the value valid.
              unsigned value = 0;
              const char* end = text.data() + text.size();
              const auto [ptr, ec] = std::from_chars(text.data(), end, value);
              if (text.empty() || ec != std::errc() || ptr != end || value < 1 ||
                  value > kMaxJobs) {
                return "needs a number from 1 to " + std::to_string(kMaxJobs);
              }
              return {};
            },
            ""));
    // allow_extra_args lets this one option take every remaining positional, so several databases
    // or tables can be named.
    sub.add_option("PATH", options_.paths,
                   "A database directory (every table in it) or one table (DIR/NAME)")
        ->required()
        ->allow_extra_args(true);
  }

  int Run(TCliContext& context) override {
    std::vector<std::string> passwords;
    try {
      passwords = GatherPasswords(options_.passwords, options_.password_files,
                                  context.getenv ? context.getenv(kPasswordsVariable) : nullptr);
    } catch (const EPasswordFileError& e) {
      context.err << "varnex: " << e.what() << '\n';
      return kExitFailed;
    }
    return RunBatch(options_, passwords, context);
  }

 private:
  TBatchOptions options_;
};

}  // namespace

std::unique_ptr<TCliCommand> MakeTableCommand(TTableCommand command) {
  return std::make_unique<TTableCommandImpl>(command);
}

}  // namespace varnex::cli
