// Two sessions of one process sharing a table of the in-memory directory:
// its memory lock file makes their writes take turns and lets each see the
// other's changes, as two sessions do on disk.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/base/coding.h"
#include "engine/base/errors.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/table_definition.h"
#include "engine/cursor/data_cursor.h"
#include "engine/file/file_registry.h"

namespace varnex {
namespace {

// A session with the in-memory directory open, freed on every path.
struct TMemorySession {
  TMemorySession()
      : session(Engine().CreateSession()), directory(session.OpenDirectory("Memory", "")) {}
  ~TMemorySession() {
    session.CloseDirectory(directory);
    Engine().FreeSession(session);
  }
  TDataSession& session;
  TDataDirectory& directory;
};

int32_t IdOf(TDataCursor& cursor, const TPinnedRecord& record) {
  const std::span<const uint8_t> bytes(record->Data(), static_cast<size_t>(record->UnitSize()));
  bool is_null = true;
  uint8_t raw[4] = {};
  cursor.GetFieldValue(cursor.FieldByName("Id")->FieldNo(), bytes, is_null, raw);
  return is_null ? 0 : DecodeInt32(raw);
}

TEST(MemoryTableSharingTest, TwoSessionsAppendingKeepEveryRecordAndSeeEachOther) {
  const std::string name = "shared_appends";
  TMemorySession a;
  TMemorySession b;
  ASSERT_NE(a.directory.Locks(), nullptr);
  EXPECT_FALSE(a.directory.Locks()->LockingDisabled());
  // The lock file is one of the engine's memory files, never a disk file.
  EXPECT_TRUE(Engine().FileRegistry().Exists(a.directory.Locks()->lock_file_name(), true));
  {
    TDataCursor create(a.directory);
    create.SetTableName(name);
    TTableDefinition definition;
    definition.AddIntegerField("Id").AddStringField("Name", 20).SetPrimaryIndex("Primary", {"Id"});
    create.CreateTable(definition);
  }
  TDataCursor ca(a.directory);
  TDataCursor cb(b.directory);
  for (TDataCursor* cursor : {&ca, &cb}) {
    cursor->SetTableName(name);
    cursor->OpenCursor();
  }
  ASSERT_NE(ca.Table(), cb.Table());
  ASSERT_NE(ca.Table()->TableLocks(), nullptr);

  for (int32_t id = 1; id <= 4; ++id) {
    TDataCursor& cursor = id % 2 == 1 ? ca : cb;
    TRecordImage image = cursor.NewRecord();
    image.SetInt32("Id", id).SetString("Name", "row " + std::to_string(id));
    cursor.InsertRecord(image);
  }

  // Session a wrote last before b did: its read lock finds b's change and
  // drops what it had cached.
  ASSERT_TRUE(ca.Table()->LockRead());
  EXPECT_EQ(ca.RecordCount(), 4);
  EXPECT_EQ(ca.PhysicalRecordCount(), 4);
  std::set<int32_t> ids;
  std::set<int32_t> record_ids;
  for (int32_t r = 1; r <= ca.PhysicalRecordCount(); ++r) {
    TPinnedRecord record = ca.ReadPhysicalRecord(r);
    ASSERT_FALSE(TDataCursor::IsDeleted(*record)) << r;
    ids.insert(IdOf(ca, record));
    record_ids.insert(TDataCursor::RecordIDOf(*record));
  }
  ca.Table()->UnlockRead();
  EXPECT_EQ(ids, (std::set<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(record_ids.size(), 4u);

  // A write lock held in one session keeps the other's writer out.
  ASSERT_TRUE(ca.Table()->LockWrite());
  b.session.SetLockRetryCount(0);
  TEngineSettings& settings = Engine().MutableSettings();
  const TEngineSettings saved = settings;
  settings.table_write_lock_retry_count = 1;
  settings.table_write_lock_wait_time = 0;
  uint16_t code = 0;
  try {
    cb.Table()->LockWrite();
  } catch (const EVARNEXEngineError& e) {
    code = e.ErrorCode();
  }
  settings = saved;
  EXPECT_EQ(code, VARNEX_WRITELOCK);
  ca.Table()->UnlockWrite();
  EXPECT_TRUE(cb.Table()->LockWrite());
  cb.Table()->UnlockWrite();

  ca.CloseCursor();
  cb.CloseCursor();
  a.directory.DeleteTable(name);
}

}  // namespace
}  // namespace varnex
