// Where the passwords of a run come from besides the command line: files
// and the environment. Both hold one password per line.
//
//  1. A line ends at "\n"; a "\r" before it is dropped (files written on
//     other systems). Empty lines are skipped.
//  2. A file that cannot be read is an error naming the file only, never
//     its content.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace varnex::cli {

inline constexpr const char* kPasswordsVariable = "VARNEX_PASSWORDS";

class EPasswordFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::vector<std::string> SplitPasswordLines(std::string_view text);
std::vector<std::string> ReadPasswordFile(const std::string& path);
// The passwords of a run: those given on the command line, then each file's,
// then the environment variable's (`environment` may be null).
// Declares --password and --password-file on a command.
void DefinePasswordOptions(CLI::App& sub, std::vector<std::string>& passwords,
                           std::vector<std::string>& password_files);
std::vector<std::string> GatherPasswords(std::vector<std::string> given,
                                         const std::vector<std::string>& files,
                                         const char* environment);

}  // namespace varnex::cli
