/*
 * Removes leftover files of interrupted runs from each given directory and prints what was done.
 * RunClean turns each path into a normalized absolute directory path ending in '/', passes it to
 * CleanDatabaseLeftovers and prints each returned line. TCleanCommand binds the DIR positionals
 * and calls RunClean.
 */
#include "clean_command.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include <CLI/CLI.hpp>

#include "varnex/database_leftovers.h"

namespace varnex::cli {

int RunClean(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err) {
  namespace fs = std::filesystem;
  int status = kExitOk;
  for (const std::string& path : paths) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(path), ec).lexically_normal();
    // A failed absolute() or a path that is not a directory gives status 2, and the next path is
    // still processed.
    if (ec || !fs::is_directory(absolute, ec)) {
      err << "varnex: '" << path << "' is not a database directory\n";
      status = kExitFailed;
      continue;
    }
    std::string directory = absolute.string();
    // For example, "/data/db" becomes "/data/db/", while a path that already ends in '/' is left
    // as it is.
    if (directory.back() != '/') directory.push_back('/');
    try {
      const std::vector<std::string> lines = CleanDatabaseLeftovers(directory);
      for (const std::string& line : lines) out << line << '\n';
      if (lines.empty()) out << "No leftovers in '" << path << "'\n";
    } catch (const std::exception& e) {
      err << "varnex: clean: " << e.what() << '\n';
      status = kExitFailed;
    }
  }
  return status;
}

namespace {

class TCleanCommand : public TCliCommand {
 public:
  void Define(CLI::App& sub) override {
    sub.add_option("DIR", directories_, "A database directory")->required();
  }
  int Run(TCliContext& context) override { return RunClean(directories_, context.out, context.err); }

 private:
  std::vector<std::string> directories_;
};

}  // namespace

std::unique_ptr<TCliCommand> MakeCleanCommand() { return std::make_unique<TCleanCommand>(); }

}  // namespace varnex::cli
