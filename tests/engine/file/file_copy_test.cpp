/*
 * Checks the copy feature of TEngineFile: a source table written straight to disk is copied out,
 * either verbatim or in the compressed format, and read back into another file. The compressed
 * layout the tests walk is a 16-byte mark, one level byte, then chunks each led by a 4-byte
 * length, with a zero length ending the copy. Further tests damage that layout, embed copies
 * inside a larger open stream, watch progress reports, swap zlib for hooks, and copy memory files.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "engine/base/errors.h"
#include "engine/file/copy_format.h"
#include "engine/file/engine_file.h"
#include "engine/file/file_registry.h"
#include "file_test_support.h"
#include "support/temp_dir.h"

namespace varnex {
namespace {

using platform::TSeekOrigin;
using testing::CatchEngineError;
using testing::ReadWholeFile;
using testing::TTempDir;
using testing::WriteWholeFile;

// 200,000 bytes: text-like (compressible) with a random stretch.
std::vector<uint8_t> SampleData(size_t size = 200000) {
  std::vector<uint8_t> data(size);
  std::mt19937 rng(7);
  for (size_t i = 0; i < data.size(); ++i) {
    // Every third block of 1000 bytes (blocks 0, 3, 6, ...) comes from a fixed-seed generator, so
    // it is the same on each run and compresses poorly; the other blocks cycle through 'a' to 'z'.
    data[i] =
        (i / 1000) % 3 == 0 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>('a' + i % 26);
  }
  return data;
}

class FileCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = SampleData();
    // The source is written with ordinary file I/O before it is opened, so its bytes do not depend
    // on the code under test.
    WriteWholeFile(dir_.File("source.dat"), data_);
    source_.SetFileName(dir_.File("source.dat"));
    source_.Open();
  }

  TTempDir dir_;
  TFileRegistry registry_;
  TEngineFile source_{registry_};
  std::vector<uint8_t> data_;
};

TEST_F(FileCopyTest, MarkIsTheMd5OfVarnexComp) {
  const std::array<uint8_t, 16> expected = {0x7b, 0x81, 0x2b, 0xe1, 0x4a, 0xbd, 0x0d, 0x23,
                                            0x47, 0x86, 0xb2, 0x96, 0x49, 0x88, 0xaa, 0xdb};
  // The mark must match this table byte for byte, because the compressed-copy test finds it at the
  // start of each compressed copy.
  EXPECT_EQ(CompressedCopyMark(), expected);
}

TEST_F(FileCopyTest, PlainCopyRoundTrip) {
  source_.CopyToFile(dir_.File("plain.cpy"));
  EXPECT_EQ(ReadWholeFile(dir_.File("plain.cpy")), data_);
  WriteWholeFile(dir_.File("dest.dat"), std::vector<uint8_t>(300000, 1));  // longer: truncated
  TEngineFile dest(registry_);
  dest.SetFileName(dir_.File("dest.dat"));
  dest.Open();
  // CopyFromFile replaces all 300,000 old bytes, leaving exactly the 200,000 source bytes.
  dest.CopyFromFile(dir_.File("plain.cpy"));
  dest.Close();
  EXPECT_EQ(ReadWholeFile(dir_.File("dest.dat")), data_);
}

TEST_F(FileCopyTest, CompressedCopyRoundTrip) {
  source_.CopyToFile(dir_.File("packed.cpy"), TCopyOptions{.compression = 6});
  const std::vector<uint8_t> packed = ReadWholeFile(dir_.File("packed.cpy"));
  // 17 bytes are the mark plus the level byte, so anything longer holds at least one chunk.
  ASSERT_GT(packed.size(), 17u);
  EXPECT_TRUE(std::equal(CompressedCopyMark().begin(), CompressedCopyMark().end(), packed.begin()));
  // Byte 16 stores the compression level given in the options.
  EXPECT_EQ(packed[16], 6);
  EXPECT_LT(packed.size(), data_.size());
  // Four chunks: 65536 * 3 + 3392 bytes of source.
  size_t at = 17;
  int chunks = 0;
  // Each step skips a 4-byte length prefix plus the stored length, so landing exactly on the end
  // proves the chunks fill the file with nothing left over.
  while (at < packed.size()) {
    at += 4 + DecodeInt32(packed.data() + at);
    ++chunks;
  }
  EXPECT_EQ(at, packed.size());
  EXPECT_EQ(chunks, 4);

  TEngineFile dest(registry_);
  dest.SetFileName(dir_.File("dest.dat"));
  dest.CreateFile();
  dest.CopyFromFile(dir_.File("packed.cpy"));
  dest.Close();
  EXPECT_EQ(ReadWholeFile(dir_.File("dest.dat")), data_);
}

TEST_F(FileCopyTest, CorruptedCompressedCopyRaisesUncompress) {
  source_.CopyToFile(dir_.File("packed.cpy"), TCopyOptions{.compression = 9});
  std::vector<uint8_t> packed = ReadWholeFile(dir_.File("packed.cpy"));
  TEngineFile dest(registry_);
  dest.SetFileName(dir_.File("dest.dat"));
  dest.CreateFile();

  // Three separate damages, each written to its own file, must each raise VARNEX_UNCOMPRESS
  // instead of producing wrong data.
  std::vector<uint8_t> damaged = packed;
  for (size_t i = 30; i < 60; ++i) damaged[i] ^= 0x5A;  // inside the first zlib stream
  WriteWholeFile(dir_.File("bad.cpy"), damaged);
  EXPECT_EQ(CatchEngineError([&] { dest.CopyFromFile(dir_.File("bad.cpy")); }).ErrorCode(),
            VARNEX_UNCOMPRESS);

  damaged = packed;
  damaged.resize(packed.size() - 10);  // truncated last chunk
  WriteWholeFile(dir_.File("short.cpy"), damaged);
  EXPECT_EQ(CatchEngineError([&] { dest.CopyFromFile(dir_.File("short.cpy")); }).ErrorCode(),
            VARNEX_UNCOMPRESS);

  damaged = packed;
  // Offset 17 is the first chunk's length prefix, right after the mark and the level byte.
  EncodeInt32(damaged.data() + 17, -5);  // impossible length
  WriteWholeFile(dir_.File("len.cpy"), damaged);
  EXPECT_EQ(CatchEngineError([&] { dest.CopyFromFile(dir_.File("len.cpy")); }).ErrorCode(),
            VARNEX_UNCOMPRESS);
}

TEST_F(FileCopyTest, ZeroLengthEndsACopy) {
  source_.CopyToFile(dir_.File("packed.cpy"), TCopyOptions{.compression = 1});
  std::vector<uint8_t> packed = ReadWholeFile(dir_.File("packed.cpy"));
  // first is the offset just past the first chunk: 17 header bytes, its 4-byte length and its
  // stored length.
  const size_t first = 17 + 4 + static_cast<size_t>(DecodeInt32(packed.data() + 17));
  packed.resize(first + 4);
  // A zero length here ends the copy after one chunk, so the destination gets only the first
  // 65,536 source bytes.
  EncodeInt32(packed.data() + first, 0);
  packed.insert(packed.end(), {1, 2, 3});  // ignored after the end mark
  WriteWholeFile(dir_.File("one.cpy"), packed);
  TEngineFile dest(registry_);
  dest.SetFileName(dir_.File("dest.dat"));
  dest.CreateFile();
  dest.CopyFromFile(dir_.File("one.cpy"));
  EXPECT_EQ(dest.GetFileSize(), 65536);
}

TEST_F(FileCopyTest, CopiesEmbeddedInAnOpenFile) {
  TEngineFile stream(registry_);
  stream.SetFileName(dir_.File("stream.bin"));
  stream.CreateFile();
  stream.WriteBuffer("HEAD", 4);
  // Stream layout: 'HEAD', a level-5 compressed copy, a plain copy, then 'TAIL'. Each copy starts
  // where the previous write left the stream position.
  source_.CopyToOpenFile(stream, TCopyOptions{.compression = 5});
  source_.CopyToOpenFile(stream);  // plain
  stream.WriteBuffer("TAIL", 4);

  TEngineFile dest(registry_);
  dest.SetFileName(dir_.File("dest.dat"));
  dest.CreateFile();
  const int64_t size = static_cast<int64_t>(data_.size());
  // Skip the compressed copy, read the plain one.
  stream.Seek(TSeekOrigin::kBegin, 4);
  // Both calls are given the source size, not a length inside the stream, and each must leave the
  // stream just past the copy it consumed, which the 'TAIL' read confirms.
  dest.SkipCopy(stream, size);
  dest.CopyFromOpenFile(stream, size);
  char tail[4];
  stream.ReadBuffer(tail, 4);
  EXPECT_EQ(std::string(tail, 4), "TAIL");
  dest.Close();
  EXPECT_EQ(ReadWholeFile(dir_.File("dest.dat")), data_);

  // Read the compressed one, skip the plain one.
  dest.Open();
  stream.Seek(TSeekOrigin::kBegin, 4);
  dest.CopyFromOpenFile(stream, size);
  dest.SkipCopy(stream, size);
  stream.ReadBuffer(tail, 4);
  EXPECT_EQ(std::string(tail, 4), "TAIL");
  dest.Close();
  EXPECT_EQ(ReadWholeFile(dir_.File("dest.dat")), data_);
}

TEST_F(FileCopyTest, ProgressReportsStepsFromZeroToHundred) {
  std::vector<int> seen;
  TCopyOptions options;
  options.compression = 3;
  // A new percentage is reported only once it is at least 20 above the last one reported.
  options.progress_step = 20;
  options.progress = [&](const std::string& name, int percent) {
    EXPECT_EQ(name, source_.FileName());
    seen.push_back(percent);
  };
  source_.CopyToFile(dir_.File("p.cpy"), options);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  // The last gap is left out because the closing 100 follows 98 by only 2; the final report is not
  // held to the step.
  for (size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_GE(seen[i] - seen[i - 1], 20);
  // 4 chunks: 33%, 66% (98% < 20 after 66? no: 98 - 66 = 32) then 100.
  EXPECT_EQ(seen, (std::vector<int>{0, 33, 66, 98, 100}));
}

TEST_F(FileCopyTest, HooksReplaceZlibAndTheirFailuresRaise) {
  TCopyOptions failing;
  failing.compression = 6;
  // A compress hook that reports failure must raise VARNEX_COMPRESS rather than leave a bad copy.
  failing.compress = [](int, std::span<const uint8_t>, std::vector<uint8_t>&) { return false; };
  EXPECT_EQ(CatchEngineError([&] { source_.CopyToFile(dir_.File("x.cpy"), failing); }).ErrorCode(),
            VARNEX_COMPRESS);

  // An identity "compression" through the hooks round-trips.
  TCopyOptions identity;
  identity.compression = 1;
  // The identity hooks store each chunk as it is. The same options go to CopyFromFile so that its
  // decompress hook undoes them.
  identity.compress = [](int, std::span<const uint8_t> in, std::vector<uint8_t>& out) {
    out.assign(in.begin(), in.end());
    return true;
  };
  identity.decompress = [](std::span<const uint8_t> in, size_t, std::vector<uint8_t>& out) {
    out.assign(in.begin(), in.end());
    return true;
  };
  source_.CopyToFile(dir_.File("id.cpy"), identity);
  TEngineFile dest(registry_);
  dest.SetFileName(dir_.File("dest.dat"));
  dest.CreateFile();
  dest.CopyFromFile(dir_.File("id.cpy"), identity);
  dest.Close();
  EXPECT_EQ(ReadWholeFile(dir_.File("dest.dat")), data_);

  TCopyOptions bad_level;
  // No hooks are set here, so the level reaches zlib itself.
  bad_level.compression = 42;  // zlib refuses
  EXPECT_EQ(
      CatchEngineError([&] { source_.CopyToFile(dir_.File("y.cpy"), bad_level); }).ErrorCode(),
      VARNEX_COMPRESS);
}

TEST_F(FileCopyTest, MemoryFilesCopyToo) {
  TEngineFile mem(registry_);
  mem.SetInMemory(true);
  mem.SetFileName("mem");
  mem.CreateFile();
  mem.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
  mem.CopyToFile("mem.cpy", TCopyOptions{.compression = 2});
  TEngineFile back(registry_);
  back.SetInMemory(true);
  back.SetFileName("back");
  back.CreateFile();
  back.CopyFromFile("mem.cpy");
  EXPECT_EQ(back.GetFileSize(), static_cast<int64_t>(data_.size()));
  std::vector<uint8_t> bytes(data_.size());
  // The in-memory result is read back through Seek and ReadBuffer instead of ReadWholeFile.
  back.Seek(TSeekOrigin::kBegin, 0);
  back.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(bytes, data_);
}

}  // namespace
}  // namespace varnex
