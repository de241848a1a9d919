// Writes the seed corpus of verify_repair_fuzz: sound tables of each shape
// and damaged ones, each framed as one input (table_framing.h): files cut
// short, every header count one too low and one too high, chains that loop,
// and encrypted tables.
//   usage: verify_repair_corpus OUTPUT_DIR
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "engine/blob/blob_format.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/data/data_format.h"
#include "engine/index/index_format.h"
#include "fuzz/base_table.h"
#include "fuzz/table_framing.h"

namespace {

namespace fs = std::filesystem;
using varnex::fuzz::TFileKind;
using varnex::fuzz::TFramedInput;
using varnex::fuzz::TPatch;
using varnex::fuzz::TTableShape;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TPatch Int32At(TFileKind file, size_t offset, int32_t value) {
  TPatch patch{.file = file, .offset = static_cast<uint32_t>(offset), .bytes = std::vector<uint8_t>(4)};
  varnex::EncodeInt32(patch.bytes.data(), value);
  return patch;
}

// A cut of a file of `size` bytes to `length` bytes: the offset's low two
// bits name the file, and the offset modulo size + 1 is the length.
TPatch Cut(TFileKind file, size_t size, size_t length) {
  uint64_t offset = length;
  while ((offset & 3) != static_cast<uint64_t>(file)) offset += size + 1;
  return TPatch{.file = file, .cut = true, .offset = static_cast<uint32_t>(offset)};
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

  varnex::TDataSession& session = varnex::Engine().CreateSession();
  session.AddPassword(varnex::fuzz::kFuzzPassword);
  varnex::TDataDirectory& directory = session.OpenDirectory("corpus", work.string());

  const auto write = [&](const std::string& name, const TTableShape& shape, std::vector<TPatch> patches) {
    WriteFile(out_dir / name, varnex::fuzz::Frame(TFramedInput{shape, std::move(patches)}));
  };

  for (const bool encrypted : {false, true}) {
    for (const bool blobs : {false, true}) {
      for (const int rows : {0, 4, 12, 40}) {
        const TTableShape shape{.with_blobs = blobs, .encrypted = encrypted, .rows = rows};
        const std::string name = std::string(encrypted ? "encrypted-" : "") + (blobs ? "blobs-" : "plain-") +
                                 std::to_string(rows);
        write(name, shape, {});
        if (encrypted) {
          // One flipped byte in a page, a record and a block.
          write(name + "-flips", shape,
                {TPatch{.file = TFileKind::kIndex, .offset = 25088 + 40, .bytes = {0x5A}},
                 TPatch{.file = TFileKind::kData, .offset = 512 + 768 * 4 + 3, .bytes = {0xA5}},
                 TPatch{.file = TFileKind::kBlob, .offset = 512 + 70, .bytes = {0x33}}});
          continue;
        }
        if (rows == 0) continue;

        varnex::fuzz::MakeBaseTable(directory, "seed", shape);
        const std::vector<uint8_t> dat = ReadFile(work / "seed.dat");
        const std::vector<uint8_t> idx = ReadFile(work / "seed.idx");
        const std::vector<uint8_t> blb = blobs ? ReadFile(work / "seed.blb") : std::vector<uint8_t>{};
        const auto at = [](const std::vector<uint8_t>& file, size_t offset) {
          return varnex::DecodeInt32(file.data() + offset);
        };
        // Every header count one off in each direction.
        struct TCount {
          const char* name;
          TFileKind file;
          size_t offset;
          const std::vector<uint8_t>* bytes;
        };
        std::vector<TCount> counts = {
            {"data-free-head", TFileKind::kData, varnex::data::kHdrFreeHead, &dat},
            {"data-next-record", TFileKind::kData, varnex::data::kHdrNextRecordNo, &dat},
            {"data-last-id", TFileKind::kData, varnex::data::kHdrLastRecordId, &dat},
            {"data-last-autoinc", TFileKind::kData, varnex::data::kHdrLastAutoInc, &dat},
            {"data-record-count", TFileKind::kData, varnex::data::kHdrRecordCount, &dat},
            {"data-last-blob-id", TFileKind::kData, varnex::data::kHdrLastBlobId, &dat},
            {"index-free-page", TFileKind::kIndex, varnex::index::kHdrFirstFreePage, &idx},
            {"index-next-page", TFileKind::kIndex, varnex::index::kHdrNextPage, &idx},
        };
        if (blobs) {
          counts.push_back({"blob-free-head", TFileKind::kBlob, varnex::kBlobFreeHeadOffset, &blb});
          counts.push_back({"blob-next-block", TFileKind::kBlob, varnex::kBlobNextBlockOffset, &blb});
        }
        for (const TCount& count : counts) {
          for (const int delta : {-1, 1}) {
            write(name + "-" + count.name + (delta < 0 ? "-low" : "-high"), shape,
                  {Int32At(count.file, count.offset, at(*count.bytes, count.offset) + delta)});
          }
        }
        // Files cut short: by one byte, and in the middle.
        write(name + "-cut-data", shape, {Cut(TFileKind::kData, dat.size(), dat.size() - 1)});
        write(name + "-cut-index", shape, {Cut(TFileKind::kIndex, idx.size(), idx.size() - 1)});
        write(name + "-cut-index-half", shape,
              {Cut(TFileKind::kIndex, idx.size(), varnex::index::kIndexDataStart + (idx.size() - varnex::index::kIndexDataStart) / 2)});
        if (blobs) {
          write(name + "-cut-blob", shape, {Cut(TFileKind::kBlob, blb.size(), blb.size() - 1)});
          write(name + "-cut-blob-inside", shape, {Cut(TFileKind::kBlob, blb.size(), blb.size() - 30)});
          // BLOB chains that loop: a block back to itself, and back to the
          // first block of its chain.
          write(name + "-blob-self-loop", shape,
                {Int32At(TFileKind::kBlob, varnex::kBlobHeaderSize + varnex::kBlockNextOffset, 1)});
          write(name + "-blob-loop", shape,
                {Int32At(TFileKind::kBlob, varnex::kBlobHeaderSize + 64 + varnex::kBlockNextOffset, 1)});
        }
        // Index chains that loop: a leaf's next link back to itself, the
        // free chain through a page in use, a root's entry to the root.
        const int32_t root = at(idx, varnex::index::kHdrRootPages);
        const size_t root_at = varnex::index::kIndexDataStart + static_cast<size_t>(root - 1) * 1024;
        write(name + "-index-sibling-loop", shape, {Int32At(TFileKind::kIndex, root_at + 7, root)});
        write(name + "-index-free-in-use", shape,
              {Int32At(TFileKind::kIndex, varnex::index::kHdrFirstFreePage, root)});
        write(name + "-index-child-loop", shape,
              {Int32At(TFileKind::kIndex, root_at + varnex::index::kPageHeaderSize + 5, root)});
        // A record's free-chain link to itself, marked deleted.
        const size_t record_at = 512 + 768 * static_cast<size_t>(varnex::DecodeFixed16(dat.data() + varnex::data::kHdrFieldCount));
        write(name + "-record-deleted", shape,
              {TPatch{.file = TFileKind::kData, .offset = static_cast<uint32_t>(record_at + varnex::data::kRecStatus), .bytes = {1}},
               Int32At(TFileKind::kData, varnex::data::kHdrFreeHead, 1)});
      }
    }
  }
  session.CloseDirectory(directory);
  varnex::Engine().FreeSession(session);
  fs::remove_all(work);
  return 0;
}
