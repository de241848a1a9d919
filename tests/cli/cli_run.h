// Runs the built varnex tool with arguments and collects its exit status,
// stdout and stderr (through files, so stderr is never a terminal).
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace varnex::testing {

struct TCliResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// `environment` holds NAME=VALUE settings for the run.
inline TCliResult RunVarnex(const std::vector<std::string>& args,
                            const std::vector<std::string>& environment = {}) {
  TTempDir capture;
  std::string command = "env";
  for (const std::string& setting : environment) command += " " + ShellQuote(setting);
  command += " " + ShellQuote(VARNEX_CLI_BINARY);
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  command += " >" + ShellQuote(capture.File("out")) + " 2>" + ShellQuote(capture.File("err")) +
             " </dev/null";
  const int raw = std::system(command.c_str());
  TCliResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const auto text = [&](const std::string& name) {
    const std::vector<uint8_t> bytes = ReadWholeFile(capture.File(name));
    return std::string(bytes.begin(), bytes.end());
  };
  result.out = text("out");
  result.err = text("err");
  return result;
}

}  // namespace varnex::testing
