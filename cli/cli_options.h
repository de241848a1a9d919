// The command line of the tool:
//   varnex verify   [--password PW]... [--progress-steps N] [--json] [--quiet] PATH...
//   varnex repair   [--force-index-rebuild] [same options] PATH...
//   varnex upgrade  [same options] PATH...
//   varnex optimize [--index NAME] [--delete-original] [same options] PATH...
//   varnex info     [--password PW]... PATH...
//   varnex create-demo DIR
//   varnex clean DIR...
//   varnex --help | --version
//
//  1. Options may stand anywhere after the command; "--" ends them.
//  2. An option that does not belong to the command, a missing option
//     value, a progress-steps value that is not a number from 0 to 65535 or
//     a missing PATH is a usage error (EUsageError).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnex::cli {

enum class TCommand { kHelp, kVersion, kVerify, kRepair, kOptimize, kUpgrade, kInfo, kCreateDemo,
                      kClean };

struct TCliOptions {
  TCommand command = TCommand::kHelp;
  std::vector<std::string> passwords;
  uint16_t progress_steps = 20;
  bool progress_steps_given = false;
  bool json = false;
  bool quiet = false;
  bool force_index_rebuild = false;
  std::string index_name;
  bool delete_original = false;
  std::vector<std::string> paths;
};

class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

TCliOptions ParseCommandLine(const std::vector<std::string>& args);

// The usage text printed by --help and after a usage error.
std::string UsageText();

inline constexpr int kExitOk = 0;
inline constexpr int kExitProblems = 1;
inline constexpr int kExitFailed = 2;
inline constexpr int kExitUsage = 64;

}  // namespace varnex::cli
