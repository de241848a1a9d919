// Header checks of verify and repair on a real BLOB file holding one value
// of three blocks: verify reports exactly its lines and leaves the file
// byte-identical; repair reports the repair lines and fixes the header (and
// cuts a partial block); a verify after the repair is clean.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "blob_fixture.h"
#include "support/recording_log.h"

namespace varnex::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Each test starts from a file holding one 1000-byte value in blocks 1 to 3; good_ keeps its exact
// bytes for comparison.
class BlobHeaderRepairTest : public BlobFileFixture {
 protected:
  void SetUp() override {
    BlobFileFixture::SetUp();
    Write(TestBytes(1000), 1);  // blocks 1 to 3
    FlushAndClose();
    good_ = Disk();
  }

  // Checks (verify true) or repairs (false) the header, closes so changes reach the disk, and
  // returns whether the header was sound along with the logged lines.
  bool Run(bool verify, Lines& lines) {
    TRecordingLog log;
    Open();
    const bool sound = file_->RepairHeader(&log, verify);
    FlushAndClose();
    lines = log.lines;
    return sound;
  }

  Bytes good_;
};

TEST_F(BlobHeaderRepairTest, SoundFileLogsNothing) {
  Lines lines;
  EXPECT_TRUE(Run(true, lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(Disk(), good_);
  EXPECT_TRUE(Run(false, lines));
  EXPECT_TRUE(lines.empty());
}

TEST_F(BlobHeaderRepairTest, EveryCheckReportsAndRepairs) {
  struct TCase {
    const char* what;
    std::function<void(Bytes&)> damage;
    Lines verify_lines;
    // No case overrides this: after repair the next block is one past the three value blocks.
    int32_t next_block = 4;
  };
  const std::vector<TCase> cases = {
      {"next block one too high", [](Bytes& b) { EncodeInt32(&b[kBlobNextBlockOffset], 5); },
       {"Physical BLOB block count not correct"}},
      {"partial block at the end", [](Bytes& b) { b.resize(b.size() + 100, 0x77); },
       {"BLOB blocks not aligned on even block size boundaries"}},
      {"partial block and the block it would make counted",
       [](Bytes& b) {
         // 100 stray bytes make a partial block, and a next block of 5 counts it as whole; both
         // lines are logged, alignment first.
         b.resize(b.size() + 100, 0x77);
         EncodeInt32(&b[kBlobNextBlockOffset], 5);
       },
       {"BLOB blocks not aligned on even block size boundaries",
        "Physical BLOB block count not correct"}},
      {"free block past the end", [](Bytes& b) { EncodeInt32(&b[kBlobFreeHeadOffset], 4); },
       {"Invalid free BLOB block pointer in header"}},
      {"negative free block", [](Bytes& b) { EncodeInt32(&b[kBlobFreeHeadOffset], -2); },
       {"Invalid free BLOB block pointer in header"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good_;
    c.damage(bad);
    WriteWholeFile(Path(), bad);

    Lines lines;
    EXPECT_FALSE(Run(true, lines));
    EXPECT_EQ(lines, c.verify_lines);
    EXPECT_EQ(Disk(), bad) << "verify changed the file";

    EXPECT_FALSE(Run(false, lines));
    // Repair logs the fixed form of each verify line in the same order and cuts the partial block,
    // restoring the sound file's size.
    EXPECT_EQ(lines, FixedLines(c.verify_lines));
    EXPECT_EQ(Disk().size(), good_.size());

    // A verify right after the repair must log nothing, and the value must still read back whole.
    EXPECT_TRUE(Run(true, lines));
    EXPECT_EQ(lines, Lines{});
    Open();
    EXPECT_EQ(file_->NextBlockNumber(), c.next_block);
    EXPECT_NO_THROW(file_->VerifyHeader());
    EXPECT_EQ(Read(TBlobReference{1, 1}), TestBytes(1000));
    file_->Close();
  }
}

}  // namespace
}  // namespace varnex::testing
