#include "cli/cli_runner.h"

#include <algorithm>
#include <exception>

#include "cli/clean_command.h"
#include "cli/cli_options.h"
#include "cli/demo_command.h"
#include "cli/info_listing.h"
#include "cli/json_writer.h"
#include "cli/progress_bar.h"
#include "cli/table_report.h"
#include "cli/table_targets.h"
#include "components/varnex_engine.h"
#include "components/varnex_session.h"
#include "components/varnex_table.h"

namespace varnex::cli {

namespace {

constexpr const char* kCurrentVersionName = "4.00";
constexpr const char* kWrongVersionText = "Table must be in Version 4.00 Format";

const char* CommandName(TCommand command) {
  switch (command) {
    case TCommand::kVerify: return "verify";
    case TCommand::kRepair: return "repair";
    case TCommand::kOptimize: return "optimize";
    case TCommand::kUpgrade: return "upgrade";
    case TCommand::kInfo: return "info";
    default: return "";
  }
}

class TBatch {
 public:
  TBatch(const TCliOptions& options, std::ostream& out, std::ostream& err, bool err_is_terminal)
      : options_(options),
        out_(out),
        err_(err),
        bar_(err, err_is_terminal && !options.quiet) {}

  int Run() {
    TVARNEXSession& session = TVARNEXEngine::Instance().DefaultSession();
    for (const std::string& password : options_.passwords) session.AddPassword(password);
    if (options_.progress_steps_given) session.SetProgressSteps(options_.progress_steps);
    const std::string extension = TVARNEXEngine::Instance().TableDataExtension();
    int status = kExitOk;
    for (const std::string& path : options_.paths) {
      if (!NamesDirectoryOrTable(path, extension)) {
        err_ << "varnex: '" << path << "' is neither a database directory nor a table\n";
        status = std::max(status, kExitFailed);
        continue;
      }
      const std::vector<TTableTarget> targets = ExpandPath(path, extension);
      if (targets.empty()) {
        err_ << "varnex: no tables found in '" << path << "'\n";
        status = std::max(status, kExitFailed);
        continue;
      }
      for (const TTableTarget& target : targets) {
        reports_.push_back(Process(target));
        status = std::max(status, reports_.back().status);
      }
    }
    if (options_.json) WriteJson(status);
    return status;
  }

 private:
  TTableReport Process(const TTableTarget& target) {
    TTableReport report;
    report.name = target.name;
    report.path = target.path;
    try {
      TVARNEXTable table;
      table.SetTableName(target.path);
      report.version = table.TableVersion();
      if (options_.command == TCommand::kUpgrade) {
        Upgrade(table, report);
      } else if (report.version != kCurrentVersionName) {
        Fail(report, target.name + ": " + kWrongVersionText);
        return report;
      } else {
        switch (options_.command) {
          case TCommand::kVerify: Verify(table, report); break;
          case TCommand::kRepair: Repair(table, report); break;
          case TCommand::kOptimize: Optimize(table, report); break;
          case TCommand::kInfo: Info(table, report); break;
          default: break;
        }
      }
    } catch (const std::exception& e) {
      Fail(report, e.what());
    }
    bar_.Finish();
    return report;
  }

  void Fail(TTableReport& report, const std::string& message) {
    bar_.Clear();
    err_ << message << '\n' << std::flush;
    report.error = message;
    report.result = "error";
    report.status = kExitFailed;
  }

  void Log(TTableReport& report, const std::string& line) {
    report.log.push_back(line);
    if (options_.json) return;
    bar_.Clear();
    out_ << line << '\n' << std::flush;
  }

  void Verify(TVARNEXTable& table, TTableReport& report) {
    table.OnVerifyProgress = [&](TVARNEXComponent&, const std::string& step, uint16_t percent) {
      bar_.Update(report.name, step, percent);
    };
    table.OnVerifyLog = [&](TVARNEXComponent&, const std::string& line) { Log(report, line); };
    const bool intact = table.VerifyTable();
    report.result = intact ? "intact" : "problems";
    report.status = intact ? kExitOk : kExitProblems;
  }

  void Repair(TVARNEXTable& table, TTableReport& report) {
    table.OnRepairProgress = [&](TVARNEXComponent&, const std::string& step, uint16_t percent) {
      bar_.Update(report.name, step, percent);
    };
    table.OnRepairLog = [&](TVARNEXComponent&, const std::string& line) { Log(report, line); };
    const bool intact = table.RepairTable(options_.force_index_rebuild);
    report.result = intact ? "intact" : "fixed";
    report.status = intact ? kExitOk : kExitProblems;
  }

  void Optimize(TVARNEXTable& table, TTableReport& report) {
    table.OnOptimizeProgress = [&](TVARNEXComponent&, uint16_t percent) {
      bar_.Update(report.name, "Optimizing", percent);
    };
    table.OptimizeTable(options_.index_name, options_.delete_original);
    report.result = "optimized";
    report.status = kExitOk;
    if (!options_.json) {
      bar_.Clear();
      out_ << "Optimized table " << report.name << '\n' << std::flush;
    }
  }

  // 0 when the table was already current, 1 when it was converted, 2 when
  // its version is newer than this engine's (nothing to convert to).
  void Upgrade(TVARNEXTable& table, TTableReport& report) {
    table.OnUpgradeProgress = [&](TVARNEXComponent&, const std::string& step, uint16_t percent) {
      bar_.Update(report.name, step, percent);
    };
    table.OnUpgradeLog = [&](TVARNEXComponent&, const std::string& line) { Log(report, line); };
    table.UpgradeTable();
    if (report.version == kCurrentVersionName) {
      report.result = "intact";
      report.status = kExitOk;
    } else if (report.version.empty()) {
      report.result = "not upgraded";
      report.status = kExitFailed;
    } else {
      report.result = "upgraded";
      report.status = kExitProblems;
    }
  }

  void Info(TVARNEXTable& table, TTableReport& report) {
    WriteInfoListing(table, report, out_);
    report.result = "listed";
    report.status = kExitOk;
  }

  void WriteJson(int status) {
    TJsonWriter json(out_);
    json.BeginObject();
    json.Key("command");
    json.String(CommandName(options_.command));
    json.Key("tables");
    json.BeginArray();
    for (const TTableReport& report : reports_) {
      json.BeginObject();
      json.Key("name");
      json.String(report.name);
      json.Key("path");
      json.String(report.path);
      json.Key("version");
      json.String(report.version);
      json.Key("result");
      json.String(report.result);
      json.Key("log");
      json.BeginArray();
      for (const std::string& line : report.log) json.String(line);
      json.EndArray();
      json.Key("error");
      if (report.error.empty()) {
        json.Null();
      } else {
        json.String(report.error);
      }
      json.EndObject();
    }
    json.EndArray();
    json.Key("exit_status");
    json.Number(status);
    json.EndObject();
    out_ << '\n' << std::flush;
  }

  const TCliOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  TProgressBar bar_;
  std::vector<TTableReport> reports_;
};

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool err_is_terminal) {
  TCliOptions options;
  try {
    options = ParseCommandLine(args);
  } catch (const EUsageError& e) {
    err << "varnex: " << e.what() << '\n' << UsageText();
    return kExitUsage;
  }
  switch (options.command) {
    case TCommand::kHelp:
      out << UsageText();
      return kExitOk;
    case TCommand::kVersion:
      out << "varnex " << TVARNEXEngine::Instance().EngineVersion() << '\n';
      return kExitOk;
    case TCommand::kCreateDemo:
      return RunCreateDemo(options.paths.front(), out, err);
    case TCommand::kClean:
      return RunClean(options.paths, out, err);
    default:
      break;
  }
  try {
    TBatch batch(options, out, err, err_is_terminal);
    return batch.Run();
  } catch (const std::exception& e) {
    err << "varnex: " << e.what() << '\n';
    return kExitFailed;
  }
}

}  // namespace varnex::cli
