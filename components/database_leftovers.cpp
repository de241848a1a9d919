// The component side of cleaning leftovers: the engine's cleaner with the
// engine component's extensions and the private directories a process of
// this machine may have staged files in.
#include "varnex/database_leftovers.h"

#include "engine/maintenance/leftovers.h"
#include "engine/platform/file_system.h"
#include "varnex/varnex_engine.h"

namespace varnex {

std::vector<std::string> CleanDatabaseLeftovers(const std::string& directory) {
  TVARNEXEngine& engine = TVARNEXEngine::Instance();
  TTableExtensions extensions;
  extensions.data = engine.TableDataExtension();
  extensions.index = engine.TableIndexExtension();
  extensions.blob = engine.TableBlobExtension();
  const std::vector<std::string> private_dirs = {
      directory, platform::FileSystem().CurrentDirectory(), platform::FileSystem().TempPath()};
  return CleanLeftovers(directory, private_dirs, extensions);
}

}  // namespace varnex
