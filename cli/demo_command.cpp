#include "cli/demo_command.h"

#include <exception>

#include "cli/cli_options.h"
#include "engine/demo/demo_database.h"

namespace varnex::cli {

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

}  // namespace varnex::cli
