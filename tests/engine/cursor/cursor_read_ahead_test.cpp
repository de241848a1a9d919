// Read-ahead of physical-order walks: a run of consecutive records is read
// with few disk reads, in either direction, and yields the same records as
// reads without read-ahead; BLOB values read in the order they were written
// share disk reads too.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "engine/platform/file_system.h"
#include "tests/engine/cursor/cursor_fixture.h"

namespace varnex::testing {
namespace {

constexpr int32_t kRecords = 1000;

class TReadCounter : public platform::TForwardingFileSystem {
 public:
  TReadCounter() : TForwardingFileSystem(platform::FileSystem()) {}
  int64_t Read(platform::TOsHandle h, void* b, int64_t n) override {
    ++reads;
    return TForwardingFileSystem::Read(h, b, n);
  }
  std::atomic<int64_t> reads{0};
};

class CursorReadAheadTest : public CursorTest {
 protected:
  void SetUp() override {
    TTableDefinition def;
    def.AddIntegerField("Code").AddStringField("Name", 20);
    TDataCursor& writer = CreateSample("walk", def);
    for (int32_t i = 1; i <= kRecords; ++i) {
      writer.InsertRecord(writer.NewRecord().SetInt32("Code", i).SetString("Name", "n"));
    }
    writer.CloseCursor();
  }

  // A cursor on the table just opened: nothing of it is cached.
  TDataCursor& Reopen() {
    TDataCursor& cursor = NewCursor("walk");
    cursor.OpenCursor();
    return cursor;
  }

  static int32_t CodeOf(TDataCursor& cursor, int32_t record_no) {
    TPinnedRecord record = cursor.ReadPhysicalRecord(record_no);
    bool is_null = true;
    uint8_t value[4] = {};
    cursor.GetFieldValue(1, std::span<const uint8_t>(record->Data(), record->UnitSize()), is_null,
                         value);
    EXPECT_FALSE(is_null);
    return DecodeInt32(value);
  }
};

TEST_F(CursorReadAheadTest, WalksInEitherDirectionReadManyRecordsPerDiskRead) {
  struct TCase {
    const char* name;
    bool backward;
  };
  for (const TCase& c : {TCase{"forward", false}, TCase{"backward", true}}) {
    SCOPED_TRACE(c.name);
    TDataCursor& cursor = Reopen();
    TReadCounter counter;
    platform::TScopedFileSystem scoped(counter);
    for (int32_t i = 0; i < kRecords; ++i) {
      const int32_t r = c.backward ? kRecords - i : i + 1;
      ASSERT_EQ(CodeOf(cursor, r), r);
    }
    EXPECT_LT(counter.reads * 10, kRecords);
    EXPECT_EQ(cursor.Table()->DataFile().CheckCache(), "");
    cursor.CloseCursor();
  }
}

TEST_F(CursorReadAheadTest, ScatteredReadsReadOneRecordEach) {
  TDataCursor& cursor = Reopen();
  const int64_t calls_before = cursor.Table()->DataFile().Statistics().read_calls;
  std::vector<int32_t> order;
  for (int32_t r = 1; r <= kRecords; r += 3) order.push_back(r);
  for (int32_t r = 2; r <= kRecords; r += 3) order.push_back(r);
  for (int32_t r : order) ASSERT_EQ(CodeOf(cursor, r), r);
  const auto& stats = cursor.Table()->DataFile().Statistics();
  EXPECT_EQ(stats.bytes_read / cursor.RecordSize(), stats.read_calls);
  EXPECT_GE(stats.read_calls - calls_before, static_cast<int64_t>(order.size()) / 2);
}

TEST_F(CursorReadAheadTest, ReadAheadKeepsAChangedCachedRecord) {
  TDataCursor& cursor = Reopen();
  {
    TPinnedRecord record = cursor.ReadPhysicalRecord(kRecords / 2);
    uint8_t value[4] = {};
    EncodeInt32(value, -7);
    cursor.SetFieldValue(1, *record, value);
  }
  for (int32_t r = 1; r <= kRecords; ++r) {
    ASSERT_EQ(CodeOf(cursor, r), r == kRecords / 2 ? -7 : r) << "record " << r;
  }
}

// Verify and repair read every record's BLOB values in record order; values
// written in that order are read in runs of blocks, not one disk read each,
// and come out whole. Scattered values are still read one by one.
TEST_F(CursorReadAheadTest, BlobValuesReadInWritingOrderShareDiskReads) {
  TTableDefinition def;
  def.AddIntegerField("Code").AddMemoField("Note");
  const auto note = [](int32_t i) {
    const std::string text = "note " + std::to_string(i) + std::string(150, 'x');
    return std::vector<uint8_t>(text.begin(), text.end());
  };
  {
    TDataCursor& writer = CreateSample("memos", def);
    for (int32_t i = 1; i <= kRecords; ++i) {
      writer.InsertRecord(writer.NewRecord().SetInt32("Code", i).SetBlob("Note", note(i)));
    }
    writer.CloseCursor();
  }
  for (const bool in_order : {true, false}) {
    SCOPED_TRACE(in_order ? "record order" : "scattered");
    TDataCursor& cursor = NewCursor("memos");
    cursor.OpenCursor();
    std::vector<int32_t> order;
    for (int32_t r = 1; r <= kRecords; r += in_order ? 1 : 7) order.push_back(r);
    const int64_t blob_reads_before = cursor.Table()->BlobFile()->Statistics().read_calls;
    for (const int32_t r : order) {
      TPinnedRecord record = cursor.ReadPhysicalRecord(r);
      ASSERT_EQ(cursor.ReadBlobValue(2, record.Bytes()), note(r)) << "record " << r;
    }
    const int64_t blob_reads =
        cursor.Table()->BlobFile()->Statistics().read_calls - blob_reads_before;
    if (in_order) {
      EXPECT_LT(blob_reads * 10, kRecords);
    } else {
      EXPECT_EQ(blob_reads, static_cast<int64_t>(order.size()));
    }
    EXPECT_EQ(cursor.Table()->BlobFile()->CheckCache(), "");
    cursor.CloseCursor();
  }
}

}  // namespace
}  // namespace varnex::testing
