#include "table_job.h"

#include <exception>
#include <sstream>
#include <string_view>

#include "command.h"
#include "info_listing.h"
#include "varnex/varnex_table.h"

namespace varnex::cli {

namespace {

constexpr const char* kCurrentVersionName = "4.00";
constexpr const char* kWrongVersionText = "Table must be in Version 4.00 Format";
constexpr std::string_view kCannotBeFixed = "error cannot be fixed";

class TTableJob {
 public:
  TTableJob(const TBatchOptions& options, TTableSink& sink, TTableReport& report)
      : options_(options), sink_(sink), report_(report) {}

  void Run(TVARNEXTable& table) {
    if (options_.command == TTableCommand::kRestore) {
      // The files in place may be past opening; the backup is not read.
      Restore(table);
      return;
    }
    report_.version = table.TableVersion();
    if (options_.command == TTableCommand::kUpgrade) {
      Upgrade(table);
      return;
    }
    if (report_.version != kCurrentVersionName) {
      Fail(report_.name + ": " + kWrongVersionText);
      return;
    }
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
        Info(table);
        break;
      case TTableCommand::kUpgrade:
      case TTableCommand::kRestore:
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
  void Log(const std::string& line) {
    report_.log.push_back(line);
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
    const bool intact = table.VerifyTable();
    report_.result = intact ? "intact" : "problems";
    report_.status = intact ? kExitOk : kExitProblems;
  }

  void Repair(TVARNEXTable& table) {
    table.OnRepairProgress = ProgressHandler();
    table.OnRepairLog = LogHandler();
    table.SetKeepBackup(options_.keep_backup);
    const bool intact = table.RepairTable(options_.force_index_rebuild);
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
    if (!options_.json) sink_.Write(false, "Restored table " + report_.name + " from its backup\n");
  }

  void Optimize(TVARNEXTable& table) {
    table.OnOptimizeProgress = [this](TVARNEXComponent&, uint16_t percent) {
      sink_.Progress("Optimizing", percent);
    };
    table.OptimizeTable(options_.index_name, options_.delete_original);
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
    if (report_.version == kCurrentVersionName) {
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
};

}  // namespace

TTableReport RunTableJob(const TBatchOptions& options, const TTableTarget& target,
                         const std::string& session_name, TTableSink& sink) {
  TTableReport report;
  report.name = target.name;
  report.path = target.path;
  TTableJob job(options, sink, report);
  try {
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
