// Fuzz target: any input becomes the three files of a table (framing in
// table_framing.h). Verify runs on them and must leave every file
// byte-identical; repair then runs on the same files. Engine errors (a
// table that cannot be opened, say) are expected outcomes; crashes,
// sanitizer reports, hangs and any change made by verify are findings.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursor/data_cursor.h"
#include "engine/maintenance/verify_repair.h"
#include "fuzz/table_framing.h"

namespace {

using varnex::fuzz::TTableImage;

constexpr const char* kTable = "fuzzed";

struct TFuzzPlace {
  std::string path;
  varnex::TDataSession* session = nullptr;
  varnex::TDataDirectory* directory = nullptr;
};

TFuzzPlace& Place() {
  static TFuzzPlace place = [] {
    TFuzzPlace made;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "varnex-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    made.path = pattern;
    made.session = &varnex::Engine().CreateSession();
    made.directory = &made.session->OpenDirectory("fuzz", made.path);
    return made;
  }();
  return place;
}

std::string FilePath(const char* extension) { return Place().path + "/" + kTable + extension; }

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Lay(const TTableImage& image) {
  WriteFile(FilePath(".dat"), image.data);
  WriteFile(FilePath(".idx"), image.index);
  std::error_code ec;
  std::filesystem::remove(FilePath(".blb"), ec);
  if (!image.blob.empty()) WriteFile(FilePath(".blb"), image.blob);
}

std::vector<std::optional<std::vector<uint8_t>>> Snapshot() {
  return {ReadFile(FilePath(".dat")), ReadFile(FilePath(".idx")), ReadFile(FilePath(".blb"))};
}

bool RunOnce(bool verify) {
  varnex::TDataCursor cursor(*Place().directory);
  cursor.SetTableName(kTable);
  cursor.SetExclusive(true);
  cursor.SetLogHandler([](varnex::TDataCursor&, const std::string&) {});
  cursor.SetProgressHandler([](varnex::TDataCursor&, const std::string&, int32_t) {});
  try {
    varnex::RunVerifyRepair(cursor, varnex::TVerifyRepairOptions{.verify = verify});
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TTableImage image = varnex::fuzz::Unframe(data, size);
  Lay(image);
  const auto before = Snapshot();
  RunOnce(true);
  if (Snapshot() != before) {
    // Verify must never change a byte on disk.
    std::abort();
  }
  RunOnce(false);
  return 0;
}
