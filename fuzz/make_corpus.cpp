// Writes the seed corpus of verify_repair_fuzz: tables made with the engine,
// sound and damaged, each framed as one input (table_framing.h).
//   usage: verify_repair_corpus OUTPUT_DIR
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "engine/blob/blob_format.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursor/data_cursor.h"
#include "engine/data/data_format.h"
#include "fuzz/table_framing.h"

namespace {

namespace fs = std::filesystem;
using varnex::fuzz::TTableImage;

constexpr const char* kTable = "seed";

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void MakeTable(varnex::TDataDirectory& directory, bool with_blobs, int rows) {
  varnex::TTableDefinition def;
  def.AddStringField("Name", 20).AddIntegerField("Num").AddAutoIncField("Counter");
  if (with_blobs) def.AddMemoField("Notes");
  def.AddIndex("ByNum", {"Num"}, varnex::TIndexOptions{.unique = true});
  def.AddIndex("ByName", {"Name"}, varnex::TIndexOptions{.case_insensitive = true});
  def.SetTextIndexFields({"Name"});
  varnex::TDataCursor cursor(directory);
  cursor.SetTableName(kTable);
  cursor.CreateTable(def, varnex::TCreateTableOptions{.replace_existing = true});
  for (int i = 0; i < rows; ++i) {
    varnex::TRecordImage image = cursor.NewRecord();
    image.SetString("Name", "word" + std::to_string(i) + " other").SetInt32("Num", i + 1);
    if (with_blobs && i % 2 == 0) {
      image.SetBlob("Notes", std::vector<uint8_t>(static_cast<size_t>(300 * (i + 1)), 'x'));
    }
    cursor.InsertRecord(image);
  }
  cursor.CloseCursor();
}

void PatchInt32(const fs::path& path, int64_t offset, int32_t value) {
  std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
  uint8_t bytes[4];
  varnex::EncodeInt32(bytes, value);
  io.seekp(offset);
  io.write(reinterpret_cast<const char*>(bytes), 4);
}

int64_t RecordOffset(const fs::path& dat, int32_t record_no) {
  const std::vector<uint8_t> header = ReadFile(dat);
  const int64_t fields = varnex::DecodeFixed16(header.data() + varnex::data::kHdrFieldCount);
  const int64_t size = varnex::DecodeFixed16(header.data() + varnex::data::kHdrRecordSize);
  return static_cast<int64_t>(varnex::data::kDataHeaderSize) +
         fields * static_cast<int64_t>(varnex::data::kFieldDefSize) + (record_no - 1) * size;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const fs::path out_dir = argv[1];
  fs::create_directories(out_dir);
  std::string pattern = (fs::temp_directory_path() / "varnex-corpus-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path work = pattern;
  const fs::path dat = work / "seed.dat";
  const fs::path idx = work / "seed.idx";
  const fs::path blb = work / "seed.blb";

  varnex::TDataSession& session = varnex::Engine().CreateSession();
  varnex::TDataDirectory& directory = session.OpenDirectory("corpus", work.string());

  struct TSeed {
    const char* name;
    bool with_blobs;
    int rows;
    std::function<void()> damage;
  };
  const std::vector<TSeed> seeds = {
      {"sound", true, 6, [] {}},
      {"empty", true, 0, [] {}},
      {"no-blobs", false, 5, [] {}},
      {"duplicate-id", true, 4,
       [&] { PatchInt32(dat, RecordOffset(dat, 2) + varnex::data::kRecRecordId, 1); }},
      {"blob-self-pointer", true, 4,
       [&] {
         PatchInt32(blb, varnex::BlockOffset(1, 512) + varnex::kBlockNextOffset, 1);
       }},
      {"deleted-with-blob", true, 4,
       [&] { PatchInt32(dat, RecordOffset(dat, 1) + varnex::data::kRecStatus, 1); }},
      {"bad-count", true, 4, [&] { PatchInt32(dat, varnex::data::kHdrRecordCount, 9); }},
  };
  for (const TSeed& seed : seeds) {
    MakeTable(directory, seed.with_blobs, seed.rows);
    seed.damage();
    TTableImage image{ReadFile(dat), ReadFile(idx), fs::exists(blb) ? ReadFile(blb) : std::vector<uint8_t>{}};
    WriteFile(out_dir / seed.name, varnex::fuzz::Frame(image));
    fs::remove(blb);
  }
  session.CloseDirectory(directory);
  varnex::Engine().FreeSession(session);
  fs::remove_all(work);
  return 0;
}
