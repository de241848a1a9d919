// Every command of the tool, one registration each, in the order help
// lists them.
#include "clean_command.h"
#include "command.h"
#include "demo_command.h"
#include "salvage_command.h"
#include "table_commands.h"

namespace varnex::cli {

// Each entry pairs a name and its help line with a factory that returns a new command. The six
// table commands share MakeTableCommand and differ only in the TTableCommand mode their lambda
// passes, so adding a table command means adding a mode as well as a line here.
void RegisterCommands(TCommandRegistry& registry) {
  registry.Add("verify", "Check tables and report every problem found; change nothing",
               [] { return MakeTableCommand(TTableCommand::kVerify); });
  registry.Add("repair", "Check tables and fix the problems found",
               [] { return MakeTableCommand(TTableCommand::kRepair); });
  registry.Add("optimize", "Rewrite tables without deleted space, records in index order",
               [] { return MakeTableCommand(TTableCommand::kOptimize); });
  registry.Add("upgrade", "Convert tables of an older format version to version 4.00",
               [] { return MakeTableCommand(TTableCommand::kUpgrade); });
  registry.Add("info", "List the format version, record count, fields and indexes of tables",
               [] { return MakeTableCommand(TTableCommand::kInfo); });
  registry.Add("restore", "Put the files a repair backed up back in place (undone by another restore)",
               [] { return MakeTableCommand(TTableCommand::kRestore); });
  // These factories take no mode argument, so the function itself is passed as the factory instead
  // of a lambda.
  registry.Add("clean", "Settle interrupted swaps and remove stale staging files of dead runs",
               MakeCleanCommand);
  registry.Add("salvage", "Copy every sound record of a damaged table into a new table",
               MakeSalvageCommand);
  registry.Add("create-demo", "Create the demo database in a new directory", MakeDemoCommand);
}

}  // namespace varnex::cli
