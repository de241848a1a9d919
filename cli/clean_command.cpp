#include "cli/clean_command.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "cli/cli_options.h"
#include "components/varnex_engine.h"
#include "engine/maintenance/leftovers.h"
#include "engine/platform/file_system.h"

namespace varnex::cli {

int RunClean(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err) {
  namespace fs = std::filesystem;
  TVARNEXEngine& engine = TVARNEXEngine::Instance();
  TTableExtensions extensions;
  extensions.data = engine.TableDataExtension();
  extensions.index = engine.TableIndexExtension();
  extensions.blob = engine.TableBlobExtension();
  int status = kExitOk;
  for (const std::string& path : paths) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(path), ec).lexically_normal();
    if (ec || !fs::is_directory(absolute, ec)) {
      err << "varnex: '" << path << "' is not a database directory\n";
      status = kExitFailed;
      continue;
    }
    std::string directory = absolute.string();
    if (directory.back() != '/') directory.push_back('/');
    const std::vector<std::string> private_dirs = {
        directory, platform::FileSystem().CurrentDirectory(), platform::FileSystem().TempPath()};
    try {
      const std::vector<std::string> lines = CleanLeftovers(directory, private_dirs, extensions);
      for (const std::string& line : lines) out << line << '\n';
      if (lines.empty()) out << "No leftovers in '" << path << "'\n";
    } catch (const std::exception& e) {
      err << "varnex: clean: " << e.what() << '\n';
      status = kExitFailed;
    }
  }
  return status;
}

}  // namespace varnex::cli
