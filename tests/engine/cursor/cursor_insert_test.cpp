// Posting records and reading them back: keys in every index, counters,
// checksums, key violations and constraints.
#include <gtest/gtest.h>

#include "engine/base/coding.h"
#include "engine/crypto/md5.h"
#include "tests/engine/cursor/cursor_fixture.h"

namespace varnex::testing {
namespace {

// Copies the pinned record's bytes into a vector the caller owns, so the copy can still be used
// once the pin is released.
std::vector<uint8_t> RecordBytes(TPinnedRecord& record) {
  return {record.Bytes().begin(), record.Bytes().end()};
}

// Every active record is found in every index, its checksum matches an
// independent MD5 over the non-BLOB fields, and the counters agree.
void CheckTable(TDataCursor& cursor, int expected_records) {
  // The sample table must have exactly three secondary indexes, so the index loop below visits
  // slots 0 through 3, four slots in all.
  const int32_t indexes = cursor.SecondaryIndexCount();
  ASSERT_EQ(indexes, 3);
  int active = 0;
  int32_t max_id = 0;
  int32_t max_serial = 0;
  // Physical records are numbered from 1. Deleted ones are skipped, so `active` counts only live
  // records. max_id and max_serial collect the largest record ID and Serial value for the counter
  // checks at the end.
  for (int32_t r = 1; r <= cursor.PhysicalRecordCount(); ++r) {
    TPinnedRecord record = cursor.ReadPhysicalRecord(r);
    if (TDataCursor::IsDeleted(*record)) continue;
    ++active;
    const std::vector<uint8_t> bytes = RecordBytes(record);
    max_id = std::max(max_id, TDataCursor::RecordIDOf(*record));
    bool is_null = true;
    uint8_t raw[4] = {};
    cursor.GetFieldValue(cursor.FieldByName("Serial")->FieldNo(), bytes, is_null, raw);
    ASSERT_FALSE(is_null);
    max_serial = std::max(max_serial, DecodeInt32(raw));

    // scratch starts as all zeros. Each non-BLOB field copies physical_size + 1 bytes from its
    // offset, and BLOB fields stay zero, so the digest cannot depend on BLOB references.
    std::vector<uint8_t> scratch(bytes.size(), 0);
    for (const data::TFieldDef& def : cursor.FieldDefs()) {
      if (def.Type() == TFieldType::kBlob) continue;
      std::copy_n(bytes.begin() + def.offset, def.physical_size + 1, scratch.begin() + def.offset);
    }
    // The first 25 bytes are skipped. The layout test shows them as the deleted byte (1), the link
    // (4), the record ID (4) and the stored hash (16): 1 + 4 + 4 + 16 = 25. Because of this the
    // hash never covers itself.
    const TMd5Digest digest = Md5Digest(std::span(scratch).subspan(25));
    ASSERT_TRUE(std::equal(digest.begin(), digest.end(), TDataCursor::StoredHashOf(*record).begin()))
        << "record " << r;
    // For each slot, the key built from the record's bytes must lead back to this very record
    // number, not just to some record with an equal key.
    for (int slot = 0; slot <= indexes; ++slot) {
      cursor.SetActiveIndex(static_cast<uint8_t>(slot));
      const std::vector<uint8_t> key = cursor.BuildKey(bytes);
      ASSERT_TRUE(cursor.FindKeyForRecord(key.data(), r)) << "record " << r << " index " << slot;
    }
    // Text keys live in their own slot. The Notes field must give at least one key, so the inner
    // loop cannot pass with nothing to check, and every key must find record r.
    cursor.SetActiveIndex(kTextIndexSlotNo);
    const auto text_keys = cursor.TextKeysOf(cursor.FieldByName("Notes")->FieldNo(), bytes);
    ASSERT_FALSE(text_keys.empty());
    for (const TTextKey& key : text_keys) ASSERT_TRUE(cursor.FindKeyForRecord(key.data(), r));
  }
  // With no deletes and no wrap, LastRecordID must equal the largest record ID seen and
  // LastAutoIncValue must equal the largest Serial value.
  EXPECT_EQ(active, expected_records);
  EXPECT_EQ(cursor.RecordCount(), expected_records);
  EXPECT_EQ(cursor.LastRecordID(), max_id);
  EXPECT_EQ(cursor.LastAutoIncValue(), max_serial);
}

TEST_F(CursorTest, TwentyThousandRecordsAreFoundInEveryIndexAfterReopen) {
  constexpr int kRecords = 20000;
  {
    TDataCursor& cursor = CreateSample();
    for (int i = 1; i <= kRecords; ++i) cursor.InsertRecord(SampleRecord(cursor, i));
    EXPECT_EQ(cursor.RecordCount(), kRecords);
    cursor.CloseCursor();
  }
  // A new cursor opened after CloseCursor reads everything back through the table file instead of
  // the writing cursor.
  TDataCursor& cursor = NewCursor();
  cursor.OpenCursor();
  CheckTable(cursor, kRecords);
  // BLOB values come back as written.
  TPinnedRecord record = cursor.ReadPhysicalRecord(4243);
  const std::vector<uint8_t> bytes = RecordBytes(record);
  const std::vector<uint8_t> blob = cursor.ReadBlobValue(cursor.FieldByName("Data")->FieldNo(), bytes);
  // Records were inserted in order with no deletes, so physical record 4243 holds sample 4243. Its
  // BLOB is 100 + 4243 % 1500 = 1343 bytes, each equal to 4243 mod 256 = 147.
  EXPECT_EQ(blob, std::vector<uint8_t>(100 + 4243 % 1500, static_cast<uint8_t>(4243)));
  // The ordered walk over the descending index yields non-increasing amounts.
  record.Release();
  cursor.SetActiveIndex(3);
  // The descending index must hold one key per record, 20000 in all.
  EXPECT_EQ(cursor.IndexKeyCount(), static_cast<uint64_t>(kRecords));
  // 1e300 is above any stored amount, so the first comparison always passes. After that, each step
  // asserts that the amount has not risen.
  double previous = 1e300;
  int walked = 0;
  // FirstInIndex and NextInIndex return 0 at the end. walked equals kRecords only if every key is
  // visited exactly once.
  for (int32_t r = cursor.FirstInIndex(); r != 0; r = cursor.NextInIndex(), ++walked) {
    TPinnedRecord row = cursor.ReadPhysicalRecord(r);
    bool is_null = true;
    uint8_t raw[8];
    cursor.GetFieldValue(cursor.FieldByName("Amount")->FieldNo(), RecordBytes(row), is_null, raw);
    ASSERT_LE(DecodeDouble(raw), previous);
    previous = DecodeDouble(raw);
  }
  EXPECT_EQ(walked, kRecords);
}

TEST_F(CursorTest, UniqueViolationAddsNothingAnywhere) {
  TDataCursor& cursor = CreateSample();
  for (int i = 1; i <= 50; ++i) cursor.InsertRecord(SampleRecord(cursor, i));
  const int32_t blocks = cursor.BlobBlockCount();
  std::vector<uint64_t> counts;
  // Records the key counts of slots 0 to 3 and 31 before the rejected insert, so the test can show
  // afterwards that no key was added or removed.
  for (uint8_t slot : {0, 1, 2, 3, 31}) {
    cursor.SetActiveIndex(slot);
    counts.push_back(cursor.IndexKeyCount());
  }
  // Code 7 exists; the case-insensitive name index is not unique, so only
  // ByCode rejects it.
  TRecordImage duplicate = SampleRecord(cursor, 7);
  try {
    cursor.InsertRecord(duplicate);
    FAIL() << "no key violation";
  } catch (const EVARNEXEngineError& e) {
    // The error names its code, the violated index and the table, so the caller can report which
    // key clashed.
    EXPECT_EQ(e.ErrorCode(), VARNEX_KEYVIOL);
    EXPECT_EQ(e.ErrorIndexName(), "ByCode");
    EXPECT_EQ(e.ErrorTableName(), "sample");
  }
  // The rejected record took no physical record, record ID, Serial value or BLOB block: every
  // counter still reads 50, and the block count is unchanged.
  EXPECT_EQ(cursor.RecordCount(), 50);
  EXPECT_EQ(cursor.PhysicalRecordCount(), 50);
  EXPECT_EQ(cursor.LastRecordID(), 50);
  EXPECT_EQ(cursor.LastAutoIncValue(), 50);
  EXPECT_EQ(cursor.BlobBlockCount(), blocks);
  size_t n = 0;
  for (uint8_t slot : {0, 1, 2, 3, 31}) {
    cursor.SetActiveIndex(slot);
    EXPECT_EQ(cursor.IndexKeyCount(), counts[n++]) << "slot " << int{slot};
  }
  // A full consistency check confirms that the failed insert left no stray keys or hash mismatches
  // behind.
  CheckTable(cursor, 50);
}

TEST_F(CursorTest, ConstraintsRejectBeforeAnythingIsWritten) {
  TDataCursor& cursor = CreateSample();
  struct TCase {
    const char* what;
    std::function<void(TRecordImage&)> change;
    uint16_t code;
    const char* field;
  };
  const std::vector<TCase> cases = {
      {"required", [](TRecordImage& r) { r.SetNull("Tag"); }, VARNEX_REQDERR, "Tag"},
      {"blank required", [](TRecordImage& r) { r.SetString("Tag", "   "); }, VARNEX_REQDERR, "Tag"},
      {"below min", [](TRecordImage& r) { r.SetInt16("Level", 0); }, VARNEX_MINVALERR, "Level"},
      {"above max", [](TRecordImage& r) { r.SetInt16("Level", 10); }, VARNEX_MAXVALERR, "Level"},
  };
  // Each case starts from a fresh valid image for sample 1 and breaks a single field. It then
  // expects the matching error code and the offending field's name.
  for (const TCase& c : cases) {
    TRecordImage image = SampleRecord(cursor, 1);
    c.change(image);
    try {
      cursor.InsertRecord(image);
      ADD_FAILURE() << c.what;
    } catch (const EVARNEXEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), c.code) << c.what;
      EXPECT_EQ(e.ErrorFieldName(), c.field) << c.what;
    }
    // Checked after every case: no physical record was allocated and no record ID was used, so the
    // rejection happened before anything was written.
    EXPECT_EQ(cursor.PhysicalRecordCount(), 0) << c.what;
    EXPECT_EQ(cursor.LastRecordID(), 0) << c.what;
  }
  // The unmodified image is still accepted, which shows that the failed attempts left the table
  // usable.
  cursor.InsertRecord(SampleRecord(cursor, 1));
  EXPECT_EQ(cursor.RecordCount(), 1);
}

TEST_F(CursorTest, IdentifiersWrapToOneForRecordsAutoIncAndBlobs) {
  TDataCursor& cursor = CreateSample();
  // Both counters start at 2147483647, the largest int32. The next record ID and auto-inc value
  // wrap to 1 instead of overflowing. The later NextRecordID call returns 2, the value after the
  // stored 1.
  cursor.SetLastRecordID(2147483647);
  cursor.SetLastAutoIncValue(2147483647);
  cursor.InsertRecord(SampleRecord(cursor, 1));
  TPinnedRecord record = cursor.ReadPhysicalRecord(1);
  EXPECT_EQ(TDataCursor::RecordIDOf(*record), 1);
  EXPECT_EQ(cursor.LastRecordID(), 1);
  EXPECT_EQ(cursor.LastAutoIncValue(), 1);
  EXPECT_EQ(cursor.NextRecordID(), 2);
  record.Release();
  cursor.CloseCursor();

  // The last BLOB identifier has no setter: put it into the header.
  const std::string path = dir_.File("sample.dat");
  std::vector<uint8_t> file = ReadWholeFile(path);
  // With the cursor closed, the value 2147483647 is written straight into the header at
  // kHdrLastBlobId. The reopened cursor loads it, so NextBlobID wraps to 1 and then gives 2.
  EncodeInt32(file.data() + data::kHdrLastBlobId, 2147483647);
  WriteWholeFile(path, file);
  TDataCursor& reopened = NewCursor();
  reopened.OpenCursor();
  EXPECT_EQ(reopened.NextBlobID(), 1);
  EXPECT_EQ(reopened.NextBlobID(), 2);
}

TEST_F(CursorTest, EmptyStringIsNullAndStringRulesApply) {
  TTableDefinition def;
  def.AddStringField("Plain", 5)
      .AddFixedCharField("Fixed", 5)
      .AddStringField("Upper", 5, TFieldOptions{.char_case = TFieldCase::kUpperCase})
      .AddStringField("Lower", 5, TFieldOptions{.char_case = TFieldCase::kLowerCase});
  TDataCursor& cursor = CreateSample("strings", def);
  // A zeroed buffer of one record's size. Each case writes one field into it and reads the same
  // field back.
  std::vector<uint8_t> record(static_cast<size_t>(cursor.RecordSize()), 0);
  struct TCase {
    const char* field;
    const char* value;
    bool is_null;
    const char* stored;
  };
  // An empty string is stored as NULL. Plain drops trailing blanks ("ab  " becomes "ab") and cuts
  // to 5 characters ("abcdefgh" becomes "abcde"). Fixed keeps the blanks. Upper and Lower change
  // the letter case.
  const TCase cases[] = {
      {"Plain", "", true, ""},        {"Plain", "ab  ", false, "ab"},
      {"Plain", "abcdefgh", false, "abcde"}, {"Fixed", "ab  ", false, "ab  "},
      {"Upper", "aBc", false, "ABC"}, {"Lower", "aBc", false, "abc"},
  };
  for (const TCase& c : cases) {
    const int32_t no = cursor.FieldByName(c.field)->FieldNo();
    cursor.SetFieldValue(no, record, reinterpret_cast<const uint8_t*>(c.value));
    bool is_null = false;
    // 16 zero bytes is more than a 5-character value plus its terminator, so reading the result as
    // a C string stops inside the buffer.
    std::vector<uint8_t> value(16, 0);
    cursor.GetFieldValue(no, record, is_null, value.data());
    EXPECT_EQ(is_null, c.is_null) << c.field << " " << c.value;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.data())), c.stored) << c.field;
  }
  // Hidden fields are left alone by the setter and never NULL.
  const uint8_t id[4] = {9, 0, 0, 0};
  // Writing 9 into the record ID field through the setter has no effect. The buffer's ID stays 0,
  // and the getter reports it as not NULL, overwriting the 1s in `out`.
  cursor.SetFieldValue(kRecordIdFieldNo, record, id);
  bool is_null = true;
  uint8_t out[4] = {1, 1, 1, 1};
  cursor.GetFieldValue(kRecordIdFieldNo, record, is_null, out);
  EXPECT_FALSE(is_null);
  EXPECT_EQ(DecodeInt32(out), 0);
}

TEST_F(CursorTest, BlobFieldDataDoesNotChangeRecordHash) {
  TDataCursor& cursor = CreateSample();
  cursor.InsertRecord(SampleRecord(cursor, 5));
  TPinnedRecord record = cursor.ReadPhysicalRecord(1);
  std::vector<uint8_t> bytes = RecordBytes(record);
  const data::TDigest before = cursor.ComputeRecordHash(bytes);
  // ComputeRecordHash over the bytes read back must reproduce the hash stored in the record.
  EXPECT_EQ(before, TDataCursor::StoredHashOf(*record));
  const int32_t data_no = cursor.FieldByName("Data")->FieldNo();
  uint8_t block[4];
  EncodeInt32(block, 4242);
  // Storing a BLOB reference of 4242 in Data leaves the hash unchanged, because BLOB fields are
  // left out of it, as CheckTable also assumes.
  cursor.SetFieldValue(data_no, bytes, block);
  EXPECT_EQ(cursor.ComputeRecordHash(bytes), before);
  bool is_null = true;
  uint8_t out[4];
  cursor.GetFieldValue(data_no, bytes, is_null, out);
  EXPECT_FALSE(is_null);
  EXPECT_EQ(DecodeInt32(out), 4242);
  // A null pointer sets the BLOB field to NULL, and the hash still does not move.
  cursor.SetFieldValue(data_no, bytes, nullptr);
  cursor.GetFieldValue(data_no, bytes, is_null, out);
  EXPECT_TRUE(is_null);
  EXPECT_EQ(cursor.ComputeRecordHash(bytes), before);
  // A non-BLOB field does change it.
  cursor.SetFieldValue(cursor.FieldByName("Code")->FieldNo(), bytes, block);
  EXPECT_NE(cursor.ComputeRecordHash(bytes), before);
}

TEST_F(CursorTest, EncryptedTableReadsBackAfterReopen) {
  // The password is registered with the session before the create and before the reopen, so both
  // can read the encrypted table.
  session_.AddPassword("secret word");
  TTableDefinition def = SampleDefinition();
  def.SetPassword("secret word");
  {
    TDataCursor& cursor = CreateSample("locked", def);
    for (int i = 1; i <= 300; ++i) cursor.InsertRecord(SampleRecord(cursor, i));
    cursor.CloseCursor();
  }
  TDataCursor& cursor = NewCursor("locked");
  cursor.OpenCursor();
  CheckTable(cursor, 300);
  TPinnedRecord record = cursor.ReadPhysicalRecord(299);
  const auto blob = cursor.ReadBlobValue(cursor.FieldByName("Data")->FieldNo(), RecordBytes(record));
  // Record 299 holds sample 299. Its BLOB is 100 + 299 = 399 bytes, each equal to 299 mod 256 =
  // 43.
  EXPECT_EQ(blob, std::vector<uint8_t>(100 + 299, static_cast<uint8_t>(299)));
}

}  // namespace
}  // namespace varnex::testing
