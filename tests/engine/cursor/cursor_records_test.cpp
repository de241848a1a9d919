// Opening and entry checks, the free chain and callbacks.
#include <gtest/gtest.h>

#include "tests/engine/cursor/cursor_fixture.h"

namespace varnex::testing {
namespace {

// Each freed record becomes the chain head and links to the previous head. Freeing 3 and then 7
// gives the chain 7 → 3 → 0. Allocation takes from the head (7, then 3), and once the chain is
// empty it appends record 11.
TEST_F(CursorTest, FreedRecordsChainInReverseOrderAndAreReused) {
  TDataCursor& cursor = CreateSample();
  for (int i = 1; i <= 10; ++i) cursor.InsertRecord(SampleRecord(cursor, i));
  for (int32_t r : {3, 7}) {
    TPinnedRecord record = cursor.ReadPhysicalRecord(r);
    cursor.FreeRecord(*record);
    EXPECT_TRUE(TDataCursor::IsDeleted(*record));
    // Freeing changes the deleted flag and link in the buffered record and marks the buffer dirty
    // so the change gets written.
    EXPECT_TRUE(record->Dirty());
  }
  EXPECT_EQ(cursor.Table()->DataFile().FreeHead(), 7u);
  {
    TPinnedRecord seven = cursor.ReadPhysicalRecord(7);
    TPinnedRecord three = cursor.ReadPhysicalRecord(3);
    EXPECT_EQ(seven->NextFree(), 3u);
    EXPECT_EQ(three->NextFree(), 0u);  // the former head: empty chain
  }
  std::vector<int32_t> taken;
  for (int i = 0; i < 3; ++i) taken.push_back(cursor.AllocateRecord().RecordNo());
  EXPECT_EQ(taken, (std::vector<int32_t>{7, 3, 11}));
  EXPECT_EQ(cursor.PhysicalRecordCount(), 11);
}

TEST_F(CursorTest, FreeingWhileHeadNamesTheNextRecordEndsTheChain) {
  TDataCursor& cursor = CreateSample();
  for (int i = 1; i <= 3; ++i) cursor.InsertRecord(SampleRecord(cursor, i));
  // With three records, 4 is the next unused physical number. A head equal to that number is
  // treated as an empty chain, so freeing record 2 stores a link of 0 rather than 4.
  cursor.Table()->DataFile().SetFreeHead(4);
  TPinnedRecord record = cursor.ReadPhysicalRecord(2);
  cursor.FreeRecord(*record);
  EXPECT_EQ(record->NextFree(), 0u);
  EXPECT_EQ(cursor.Table()->DataFile().FreeHead(), 2u);
}

TEST_F(CursorTest, PinsAreReleasedByTheHandle) {
  TDataCursor& cursor = CreateSample();
  cursor.InsertRecord(SampleRecord(cursor, 1));
  data::TRecord* raw = nullptr;
  {
    TPinnedRecord a = cursor.ReadPhysicalRecord(1);
    // Two reads of the same record return the same buffer, so its pin count is 2.
    TPinnedRecord b = cursor.ReadPhysicalRecord(1);
    raw = a.Get();
    EXPECT_EQ(raw->PinCount(), 2);
    // Moving a handle carries its pin over without adding one. ReleaseRecord then drops the pin
    // early, and a's destructor drops the last one when the scope ends.
    TPinnedRecord moved = std::move(b);
    EXPECT_EQ(raw->PinCount(), 2);
    cursor.ReleaseRecord(moved);
    EXPECT_EQ(raw->PinCount(), 1);
  }
  EXPECT_EQ(raw->PinCount(), 0);
  // Only record 1 exists, so reading record 2 raises VARNEX_RECNOTFOUND.
  EXPECT_EQ(CodeOf([&] { cursor.ReadPhysicalRecord(2); }), VARNEX_RECNOTFOUND);
}

TEST_F(CursorTest, EntryChecksNameTheTable) {
  CreateSample().CloseCursor();
  TDataCursor& cursor = NewCursor("sample", false);
  EXPECT_EQ(CodeOf([&] { cursor.CheckNotActive(); }), 0);
  // This cursor is not exclusive, so CheckExclusive raises while CheckNotActive passes, since the
  // cursor is not yet open.
  EXPECT_EQ(CodeOf([&] { cursor.CheckExclusive(); }), VARNEX_NEEDEXCLACCESS);
  cursor.SetMaintenanceOpen(true);
  // The maintenance open succeeds on the shared cursor and selects no index.
  cursor.OpenCursor();
  EXPECT_TRUE(cursor.Active());
  EXPECT_EQ(cursor.ActiveIndex(), kPhysicalOrder);  // maintenance open selects no index
  try {
    cursor.CheckNotActive();
    FAIL();
  } catch (const EVARNEXEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), VARNEX_TABLEOPEN);
    EXPECT_EQ(e.ErrorTableName(), "sample");
  }
  cursor.SetReadOnly(true);
  // Once read-only is set, both the explicit check and an insert raise VARNEX_OSEACCES.
  EXPECT_EQ(CodeOf([&] { cursor.CheckNotReadOnly(); }), VARNEX_OSEACCES);
  EXPECT_EQ(CodeOf([&] { cursor.InsertRecord(cursor.NewRecord()); }), VARNEX_OSEACCES);
  // Closing clears both Active and the table pointer.
  cursor.CloseCursor();
  EXPECT_FALSE(cursor.Active());
  EXPECT_EQ(cursor.Table(), nullptr);
}

TEST_F(CursorTest, FailedOpenLeavesCursorClosed) {
  TDataCursor& missing = NewCursor("nothing");
  EXPECT_EQ(CodeOf([&] { missing.OpenCursor(); }), VARNEX_OSENOENT);
  EXPECT_FALSE(missing.Active());

  CreateSample().CloseCursor();
  // A damaged data header fails the normal open but not the maintenance one.
  const std::string path = dir_.File("sample.dat");
  std::vector<uint8_t> file = ReadWholeFile(path);
  // The sample table was created empty, and its next record number is overwritten with 5. The
  // normal open rejects the header. The maintenance open accepts it and reports 5 - 1 = 4 physical
  // records.
  EncodeInt32(file.data() + data::kHdrNextRecordNo, 5);
  WriteWholeFile(path, file);
  TDataCursor& cursor = NewCursor();
  EXPECT_EQ(CodeOf([&] { cursor.OpenCursor(); }), VARNEX_HEADERCORRUPT);
  EXPECT_FALSE(cursor.Active());
  // Nothing stays open (a closed disk table is not kept listed).
  const TDataTable* listed = directory_->FindTable("sample");
  // After the failed open, the table is either no longer listed or listed with no open references.
  EXPECT_TRUE(listed == nullptr || listed->OpenCount() == 0);
  cursor.SetMaintenanceOpen(true);
  cursor.OpenCursor();
  EXPECT_EQ(cursor.PhysicalRecordCount(), 4);
}

TEST_F(CursorTest, CallbacksCutTextsAndFollowTheStepRule) {
  TDataCursor& cursor = CreateSample();
  std::vector<std::pair<std::string, int32_t>> progress;
  std::vector<std::string> log;
  std::vector<int32_t> percents;
  // With no handler set, these calls do nothing and raise nothing.
  cursor.DoProgress("nobody listens", 10);
  cursor.DoLog("nobody listens");
  cursor.SetProgressHandler([&](TDataCursor& c, const std::string& step, int32_t p) {
    EXPECT_EQ(&c, &cursor);
    progress.emplace_back(step, p);
  });
  cursor.SetLogHandler([&](TDataCursor&, const std::string& m) { log.push_back(m); });
  cursor.SetPercentHandler([&](TDataCursor&, int32_t p) { percents.push_back(p); });
  // Texts of 300 characters reach the handlers cut to 255.
  cursor.DoProgress(std::string(300, 's'), 40);
  cursor.DoLog(std::string(300, 'm'));
  cursor.DoPercent(55);
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].first.size(), 255u);
  EXPECT_EQ(progress[0].second, 40);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].size(), 255u);
  EXPECT_EQ(percents, std::vector<int32_t>{55});

  // The default step size is 5. Setting zero progress steps makes the step size 100.
  EXPECT_EQ(cursor.ProgressStepSize(), 5);
  session_.SetProgressSteps(0);
  EXPECT_EQ(cursor.ProgressStepSize(), 100);
  // A phase that reports on the step rule then gives one report of 100.
  progress.clear();
  int32_t last = 0;
  for (int done = 1; done <= 37; ++done) {
    // With a step of 100, integer percent reaches 100 only at done = 37, since 36 * 100 / 37 = 97.
    // So exactly one report is made, and it reports 100.
    const int32_t percent = done * 100 / 37;
    if (percent >= last + cursor.ProgressStepSize()) {
      cursor.DoProgress("phase", percent);
      last = percent;
    }
  }
  EXPECT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].second, 100);

  cursor.CloseCursor();  // closing clears every slot
  cursor.OpenCursor();
  // Closing cleared the handlers, so this message is not delivered and the log stays at one entry.
  cursor.DoLog("after close");
  EXPECT_EQ(log.size(), 1u);
}

}  // namespace
}  // namespace varnex::testing

namespace varnex::testing {
namespace {

// A cursor may outlive its directory (the session closed it first): freeing
// the cursor afterwards must neither touch the freed directory nor its
// tables (the sanitizer build catches any use after free).
TEST(CursorLifetimeTest, CursorOutlivingItsDirectoryIsFreedSafely) {
  TTempDir dir;
  TDataSession& session = Engine().CreateSession();
  TDataDirectory& directory = session.OpenDirectory("", dir.path());
  auto cursor = std::make_unique<TDataCursor>(directory);
  cursor->SetTableName("sample");
  cursor->SetExclusive(true);
  cursor->CreateTable(SampleDefinition());
  ASSERT_TRUE(cursor->Active());
  // The directory is closed while the cursor on it is still active. Only after that is the cursor
  // destroyed.
  session.CloseDirectory(directory);
  cursor.reset();
  // The table's files were closed with the directory: another open works.
  TDataDirectory& again = session.OpenDirectory("", dir.path());
  {
    TDataCursor reopened(again);
    reopened.SetTableName("sample");
    reopened.SetExclusive(true);
    // An exclusive open succeeds here only if the earlier handles on the table's files are gone.
    // The table is still empty.
    reopened.OpenCursor();
    EXPECT_EQ(reopened.RecordCount(), 0);
  }
  session.CloseDirectory(again);
  Engine().FreeSession(session);
}

}  // namespace
}  // namespace varnex::testing
