/*
 * Implements create-demo. The CLI parser binds the one required DIR argument to the command, and
 * Run then builds the demo database there and prints a summary of its tables. A failure from the
 * builder arrives as an exception, which becomes one error line and a failing exit status. The
 * summary is printed only after the build succeeded.
 */
#include "demo_command.h"

#include <CLI/CLI.hpp>
#include <exception>

#include "demo/demo_database.h"

namespace varnex::cli {

namespace {

int RunCreateDemo(const std::string& directory, std::ostream& out, std::ostream& err) {
  try {
    CreateDemoDatabase(directory);
  } catch (const std::exception& e) {
    err << "varnex: create-demo: " << e.what() << '\n';
    return kExitFailed;
  }
  out << "Demo database created in '" << directory << "'\n"
      << "  " << kDemoCustomersTable << "  " << kDemoCustomerCount
      << " customers (memo in the text index, unique case-insensitive Email)\n"
      << "  " << kDemoOrdersTable << "  " << kDemoOrderCount
      << " orders (compressed Invoice BLOB)\n"
      << "  " << kDemoPayrollTable << "  " << kDemoPayrollCount
      << " employees, encrypted with the password '" << kDemoPassword << "'\n"
      << "  " << kDemoArchiveTable << "  empty\n"
      << "  " << kDemoDamagedTable << "  " << kDemoDamagedCount
      << " records, damaged on purpose (checksum, record count, index entry)\n";
  return kExitOk;
}

class TDemoCommand : public TCliCommand {
 public:
  void Define(CLI::App& sub) override {
    sub.add_option("DIR", directory_, "The directory to create the tables in")->required();
  }
  int Run(TCliContext& context) override {
    return RunCreateDemo(directory_, context.out, context.err);
  }

 private:
  std::string directory_;
};

}  // namespace

std::unique_ptr<TCliCommand> MakeDemoCommand() { return std::make_unique<TDemoCommand>(); }

}  // namespace varnex::cli
