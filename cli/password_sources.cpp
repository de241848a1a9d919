/*
 * Turns the password sources of a run into one list. SplitPasswordLines cuts text into non-empty
 * lines, ReadPasswordFile loads a whole file and splits it, and GatherPasswords appends each
 * file's passwords and then the environment's to those given on the command line.
 * DefinePasswordOptions binds the two options to the vectors that a command later passes to
 * GatherPasswords, so parsing must come before gathering. The first unreadable file throws
 * EPasswordFileError and stops the gathering.
 */
#include "password_sources.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace varnex::cli {

// Example: "a\r\n\nb" gives {"a", "b"}. The "\r" is cut from the first line, the empty second line
// is skipped, and the last line is still taken without a "\n". A line holding only "\r" becomes
// empty and is skipped.
std::vector<std::string> SplitPasswordLines(std::string_view text) {
  std::vector<std::string> passwords;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) passwords.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return passwords;
}

std::vector<std::string> ReadPasswordFile(const std::string& path) {
  std::error_code ec;
  // Checked before opening so that a directory gets its own message instead of an errno text. The
  // error code is ignored, so a failed check falls through to the open.
  if (std::filesystem::is_directory(path, ec)) {
    throw EPasswordFileError("cannot read password file '" + path + "': it is a directory");
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw EPasswordFileError("cannot read password file '" + path + "': " + std::strerror(errno));
  }
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Only bad() means a read error; reaching the end of the file sets eof and fail, which are
  // expected here.
  if (file.bad()) throw EPasswordFileError("cannot read password file '" + path + "'");
  return SplitPasswordLines(text);
}

std::vector<std::string> GatherPasswords(std::vector<std::string> given,
                                         const std::vector<std::string>& files,
                                         const char* environment) {
  for (const std::string& file : files) {
    for (std::string& password : ReadPasswordFile(file)) given.push_back(std::move(password));
  }
  if (environment != nullptr) {
    for (std::string& password : SplitPasswordLines(environment)) given.push_back(std::move(password));
  }
  return given;
}

void DefinePasswordOptions(CLI::App& sub, std::vector<std::string>& passwords,
                           std::vector<std::string>& password_files) {
  sub.add_option("--password", passwords,
                 "A password for encrypted tables (may be repeated). Visible to other users "
                 "of this machine in the process list: prefer --password-file or "
                 "VARNEX_PASSWORDS")
      ->type_name("PW")
      ->allow_extra_args(false)
      ->take_all();
  sub.add_option("--password-file", password_files,
                 "A file of passwords for encrypted tables, one per line (may be repeated)")
      ->type_name("FILE")
      ->allow_extra_args(false)
      ->take_all();
}

}  // namespace varnex::cli
