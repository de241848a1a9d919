// The options of the table commands (verify, repair, optimize, upgrade,
// info, restore) after parsing, and the passwords gathered for a run.
//
//  1. Passwords come, in this order, from --password, from each
//     --password-file (one per line) and from VARNEX_PASSWORDS (one per
//     line); empty lines are no passwords. None of them is ever written to
//     stdout, stderr, the JSON document or a file.
//  2. jobs == 0 stands for the number of cores.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnex::cli {

enum class TTableCommand { kVerify, kRepair, kOptimize, kUpgrade, kInfo, kRestore };

struct TBatchOptions {
  TTableCommand command = TTableCommand::kVerify;
  std::vector<std::string> passwords;
  std::vector<std::string> password_files;
  uint16_t progress_steps = 20;
  bool progress_steps_given = false;
  bool json = false;
  bool quiet = false;
  bool force_index_rebuild = false;
  bool keep_backup = true;  // repair copies the table's files first
  std::string index_name;
  bool delete_original = false;
  unsigned jobs = 0;
  std::vector<std::string> paths;
};

const char* TableCommandName(TTableCommand command);

}  // namespace varnex::cli
