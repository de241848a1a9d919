/*
 * Runs one command on one table and fills a TTableReport. RunTableJob creates the table in the
 * named session, and TTableJob dispatches on the command, wiring the table's progress and log
 * callbacks to the sink before the step starts. Log lines are kept in the report and echoed as
 * stdout text unless the run writes JSON. Fail writes to the error side and sets kExitFailed. A
 * std::exception from setting up or running the table is caught in RunTableJob and reported
 * through Fail, ending only this table.
 */
#include "table_job.h"

#include <exception>
#include <sstream>
#include <string_view>

#include "command.h"
#include "info_listing.h"
#include "varnex/table_batch.h"
#include "varnex/varnex_table.h"

namespace varnex::cli {

namespace {

constexpr std::string_view kCannotBeFixed = "error cannot be fixed";

class TTableJob {
 public:
  TTableJob(const TBatchOptions& options, TTableSink& sink, TTableReport& report)
      : options_(options), sink_(sink), report_(report) {}

  void Run(TVARNEXTable& table) {
    switch (options_.command) {
      case TTableCommand::kVerify:
        Verify(table);
        break;
      case TTableCommand::kRepair:
        Repair(table);
        break;
      case TTableCommand::kOptimize:
        Optimize(table);
        break;
      case TTableCommand::kInfo:
        report_.version = table.TableVersion();
        // Info checks the version itself because it runs no batch step, so a wrong version fails
        // the table before anything is listed.
        if (!IsRequiredTableVersion(report_.version)) return WrongVersion();
        Info(table);
        break;
      case TTableCommand::kUpgrade:
        report_.version = table.TableVersion();
        // The version is read before UpgradeTable runs, so Upgrade judges the version the table
        // had, not the converted one.
        Upgrade(table);
        break;
      case TTableCommand::kRestore:
        // The files in place may be past opening; the backup is not read.
        Restore(table);
        break;
    }
  }

  void Fail(const std::string& message) {
    sink_.Write(true, message + '\n');
    report_.error = message;
    report_.result = "error";
    report_.status = kExitFailed;
  }

 private:
  // The shared batch step; false when the table is in another version.
  bool RunStep(TVARNEXTable& table, const TTableStep& step) {
    const TTableStepResult result = RunTableStep(table, step);
    report_.version = result.version;
    outcome_ = result.outcome;
    // On a wrong version the table is already failed here, and each caller returns without setting
    // its own result.
    if (outcome_ != TTableStepOutcome::kWrongVersion) return true;
    WrongVersion();
    return false;
  }
  void WrongVersion() { Fail(report_.name + ": " + kWrongTableVersionText); }

  void Log(const std::string& line) {
    report_.log.push_back(line);
    // In JSON mode lines are only collected in the report.
    if (!options_.json) sink_.Write(false, line + '\n');
  }

  auto ProgressHandler() {
    return [this](TVARNEXComponent&, const std::string& step, uint16_t percent) {
      sink_.Progress(step, percent);
    };
  }
  auto LogHandler() {
    return [this](TVARNEXComponent&, const std::string& line) { Log(line); };
  }

  void Verify(TVARNEXTable& table) {
    table.OnVerifyProgress = ProgressHandler();
    table.OnVerifyLog = LogHandler();
    if (!RunStep(table, {.operation = TTableOperation::kVerify})) return;
    const bool intact = outcome_ == TTableStepOutcome::kIntact;
    report_.result = intact ? "intact" : "problems";
    report_.status = intact ? kExitOk : kExitProblems;
  }

  void Repair(TVARNEXTable& table) {
    table.OnRepairProgress = ProgressHandler();
    table.OnRepairLog = LogHandler();
    if (!RunStep(table, {.operation = TTableOperation::kRepair,
                     .keep_backup = options_.keep_backup,
                     .force_index_rebuild = options_.force_index_rebuild})) {
      return;
    }
    // Example: a repair that changed nothing gives intact with kExitOk, and one that changed
    // something gives fixed with kExitProblems. Any log line ending in "error cannot be fixed"
    // then turns either into not fixed with kExitFailed.
    const bool intact = outcome_ == TTableStepOutcome::kIntact;
    report_.loss_list = table.LostRecordsFile();
    report_.result = intact ? "intact" : "fixed";
    report_.status = intact ? kExitOk : kExitProblems;
    // Something repair had to leave as it was: the table is not sound.
    for (const std::string& line : report_.log) {
      if (line.ends_with(kCannotBeFixed)) {
        report_.result = "not fixed";
        report_.status = kExitFailed;
      }
    }
  }

  void Restore(TVARNEXTable& table) {
    table.RestoreBackup();
    report_.result = "restored";
    report_.status = kExitOk;
    // Restore calls RestoreBackup directly without RunStep, so no version check happens.
    if (!options_.json) sink_.Write(false, "Restored table " + report_.name + " from its backup\n");
  }

  void Optimize(TVARNEXTable& table) {
    table.OnOptimizeProgress = [this](TVARNEXComponent&, uint16_t percent) {
      sink_.Progress("Optimizing", percent);
    };
    if (!RunStep(table, {.operation = TTableOperation::kOptimize,
                     .index_name = options_.index_name,
                     .delete_original = options_.delete_original})) {
      return;
    }
    report_.result = "optimized";
    report_.status = kExitOk;
    if (!options_.json) sink_.Write(false, "Optimized table " + report_.name + '\n');
  }

  // 0 when the table was already current, 1 when it was converted, 2 when
  // its version is newer than this engine's (nothing to convert to).
  void Upgrade(TVARNEXTable& table) {
    table.OnUpgradeProgress = ProgressHandler();
    table.OnUpgradeLog = LogHandler();
    table.UpgradeTable();
    // Example: a table that reported an older, non-empty version ends as upgraded with
    // kExitProblems, so a batch that converted something does not exit 0.
    if (IsRequiredTableVersion(report_.version)) {
      report_.result = "intact";
      report_.status = kExitOk;
    } else if (report_.version.empty()) {
      report_.result = "not upgraded";
      report_.status = kExitFailed;
    } else {
      report_.result = "upgraded";
      report_.status = kExitProblems;
    }
  }

  void Info(TVARNEXTable& table) {
    std::ostringstream listing;
    WriteInfoListing(table, report_, listing);
    sink_.Write(false, listing.str());
    report_.result = "listed";
    report_.status = kExitOk;
  }

  const TBatchOptions& options_;
  TTableSink& sink_;
  TTableReport& report_;
  // Starts at kWrongVersion and is set by RunStep, so callers read it only after a step has run.
  TTableStepOutcome outcome_ = TTableStepOutcome::kWrongVersion;
};

}  // namespace

TTableReport RunTableJob(const TBatchOptions& options, const TTableTarget& target,
                         const std::string& session_name, TTableSink& sink) {
  TTableReport report;
  report.name = target.name;
  report.path = target.path;
  TTableJob job(options, sink, report);
  try {
    // Built inside the try, so an exception from construction or setup is reported as this table's
    // failure.
    TVARNEXTable table;
    table.SetSessionName(session_name);
    table.SetTableName(target.path);
    job.Run(table);
  } catch (const std::exception& e) {
    job.Fail(e.what());
  }
  return report;
}

}  // namespace varnex::cli
