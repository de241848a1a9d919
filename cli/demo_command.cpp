#include "cli/demo_command.h"

#include "cli/cli_options.h"

namespace varnex::cli {

// The demo database generator (CreateDemoDatabase) is not part of the engine
// yet; the command stays wired and says so.
int RunCreateDemo(const std::string& directory, std::ostream&, std::ostream& err) {
  err << "varnex: create-demo is not available yet: this build has no demo database "
         "generator (nothing was written to '"
      << directory << "')\n";
  return kExitFailed;
}

}  // namespace varnex::cli
