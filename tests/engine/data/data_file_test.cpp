/*
 * Tests table files at the byte level through a fixture that creates a file with given fields and
 * attributes, closes it, and reopens it through a test owner holding settings and passwords.
 * Records are appended without a cursor: allocate a buffer, set its data and ID, hash it, note the
 * ID as posted, then flush dirty buffers and write the header. The cases check the exact on-disk
 * layout, header round trips and change counting, signature and version rules, damaged headers,
 * the free chain, counter wrap, emptying, header change detection between two handles,
 * verification and repair, encryption, and record-number limits.
 */
#include "engine/data/data_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "engine/base/errors.h"
#include "engine/crypto/md5.h"
#include "engine/data/data_test_util.h"
#include "engine/data/record_layout.h"
#include "engine/data/test_data_owner.h"
#include "support/temp_dir.h"

namespace varnex::data {
namespace {

using testing::Field;
using testing::Layout;
using testing::TTestDataOwner;
using varnex::testing::ReadWholeFile;
using varnex::testing::TTempDir;
using varnex::testing::WriteWholeFile;

// Returns the engine error code raised by f, or 0 if nothing was raised. Other exception types
// pass through to the test.
uint16_t ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVARNEXEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

class DataFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name = "customer.dat") const { return dir_.File(name); }

  // Creates a table file with the given fields and closes it.
  void CreateTable(const std::vector<TFieldDef>& defs, TTableAttributes attrs = {},
                   const std::string& name = "customer.dat") {
    TDataFile file(owner_);
    file.SetFileName(Path(name));
    // Page and block sizes left at 0 become 4096 and 512 before Create.
    if (attrs.index_page_size == 0) attrs.index_page_size = 4096;
    if (attrs.blob_block_size == 0) attrs.blob_block_size = 512;
    file.Create(attrs, defs);
    // The file is closed so that every test reads the table back from disk.
    file.Close();
  }

  // Appends records holding the given texts in field 1 and writes them out.
  void AppendRecords(TDataFile& file, const std::vector<std::string>& texts) {
    std::vector<uint8_t> image(file.UnitSize());
    for (const std::string& t : texts) {
      TRecord* rec = nullptr;
      // Each text gets a newly allocated record. The same image buffer is reused and cleared each
      // time so no earlier text leaks into it.
      ASSERT_TRUE(file.AllocateRecord(nullptr, rec));
      std::fill(image.begin(), image.end(), 0);
      StoreStringValue(image, file.FieldDefs()[0], t);
      // SetData takes only the user part: the system area stays the record's.
      std::fill(image.begin(), image.begin() + kRecordSystemSize, 0xEE);
      rec->SetData(image.data());
      // PreparedRecordID only looks at the next ID. NoteRecordPosted then moves LastRecordID to
      // it. The hash is computed after the data and ID are in place, so it matches the stored
      // record.
      rec->SetRecordID(file.PreparedRecordID());
      rec->UpdateRecordHash();
      file.NoteRecordPosted(rec->RecordID());
      file.IncRecordCount();
      file.ReleaseBuffer(rec);
    }
    // Until FlushDirty and WriteHeader run, the records and counters exist only in memory.
    file.FlushDirty();
    file.WriteHeader(false);
  }

  TTempDir dir_;
  TTestDataOwner owner_;
};

TEST_F(DataFileTest, StringOfTenTableIsLaidOutByteExact) {
  CreateTable(Layout({Field("Name", TFieldType::kString, 10)}));
  TDataFile file(owner_);
  file.SetFileName(Path());
  file.Open();
  // One field of String 10 takes 25 system bytes, a flag byte and 11 value bytes, 37 in all, which
  // is rounded up to 40. The header is 512 bytes plus one 768-byte field definition, 1280 in all.
  EXPECT_EQ(file.UnitSize(), 40);
  EXPECT_EQ(file.HeaderSize(), 1280);
  AppendRecords(file, {"one", "two", "three  "});
  file.Close();

  const std::vector<uint8_t> bytes = ReadWholeFile(Path());
  // The file holds the header and three 40-byte records: 1280 + 120 = 1400 bytes.
  ASSERT_EQ(bytes.size(), 1280u + 3 * 40);
  // Byte 8 is the version. At 29, 33 and 41 sit the next record number, the last record ID and the
  // record count. At 45 and 47 sit the record size and the field count.
  EXPECT_EQ(bytes[8], 6);
  EXPECT_EQ(DecodeInt32(&bytes[29]), 4);  // next physical record
  EXPECT_EQ(DecodeInt32(&bytes[33]), 3);  // last record ID
  EXPECT_EQ(DecodeInt32(&bytes[41]), 3);  // record count
  EXPECT_EQ(DecodeFixed16(&bytes[45]), 40);
  EXPECT_EQ(DecodeFixed16(&bytes[47]), 1);
  const TMd5Digest sig = Md5Digest(std::string_view("VARNEX_SIG"));
  // Bytes 9 to 24 hold the MD5 digest of the signature text.
  EXPECT_EQ(0, std::memcmp(&bytes[9], sig.data(), 16));
  // The field definition at 512.
  EXPECT_EQ(DecodeFixed16(&bytes[512]), 1);
  EXPECT_EQ(bytes[514], 4);
  EXPECT_EQ(bytes[512 + 164], 1);
  EXPECT_EQ(DecodeFixed16(&bytes[512 + 166]), 10);
  EXPECT_EQ(DecodeFixed16(&bytes[512 + 169]), 11);
  EXPECT_EQ(DecodeFixed16(&bytes[512 + 172]), 25);
  EXPECT_EQ(DecodeFixed16(&bytes[512 + 589]), 1);
  // Record 3 at 1360: active, own number, ID 3, hash, the text without its
  // trailing blanks, zero padding.
  const uint8_t* r3 = &bytes[1360];
  EXPECT_EQ(r3[0], 0);
  // An active record's link holds its own number, here 3.
  EXPECT_EQ(DecodeFixed32(r3 + 1), 3u);
  EXPECT_EQ(DecodeInt32(r3 + 5), 3);
  EXPECT_EQ(r3[25], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r3 + 26)), "three");
  // Bytes 37 to 39 are padding and stay zero.
  for (int i = 37; i < 40; ++i) EXPECT_EQ(r3[i], 0);
  // The hash covers the 15 bytes from offset 25 to the end of the record and is stored at +9.
  const TMd5Digest hash = Md5Digest(std::span<const uint8_t>(r3 + 25, 15));
  EXPECT_EQ(0, std::memcmp(r3 + 9, hash.data(), 16));
}

TEST_F(DataFileTest, RecordSizeLimits) {
  auto fields_with_last = [](uint16_t last_size) {
    std::vector<TFieldDef> defs;
    for (int i = 0; i < 63; ++i)
      defs.push_back(Field("F" + std::to_string(i), TFieldType::kBytes, 512));
    defs.push_back(Field("Last", TFieldType::kBytes, last_size));
    return Layout(defs);
  };
  // 25 + 63 * 513 + 416 = 32760.
  CreateTable(fields_with_last(415));
  {
    TDataFile file(owner_);
    file.SetFileName(Path());
    file.Open();
    EXPECT_EQ(file.UnitSize(), 32760);
    EXPECT_NO_THROW(file.VerifyHeader());
  }
  // 32768 exactly is allowed; 32769 rounds to 32776 and is refused.
  CreateTable(fields_with_last(423), {}, "max.dat");
  EXPECT_EQ(ErrorOf([&] { CreateTable(fields_with_last(424), {}, "big.dat"); }), VARNEX_RECTOOBIG);
  // The refused create must leave no non-empty file behind.
  EXPECT_FALSE(std::filesystem::exists(Path("big.dat")) &&
               std::filesystem::file_size(Path("big.dat")) > 0);
}

TEST_F(DataFileTest, TooManyBlobFieldsOrFields) {
  std::vector<TFieldDef> blobs;
  for (int i = 0; i < 129; ++i) blobs.push_back(Field("B" + std::to_string(i), TFieldType::kBlob));
  // 129 BLOB fields are refused, and removing one makes the table acceptable.
  EXPECT_EQ(ErrorOf([&] { CreateTable(Layout(blobs)); }), VARNEX_BLOBLIMIT);
  blobs.pop_back();
  CreateTable(Layout(blobs));
  TDataFile file(owner_);
  file.SetFileName(Path());
  file.Open();
  EXPECT_EQ(file.BlobFieldCount(), 128);

  std::vector<TFieldDef> many(1025, Field("X", TFieldType::kWord));
  // 1025 fields are refused by SetFieldDefs itself, with no file involved.
  EXPECT_EQ(ErrorOf([&] { file.SetFieldDefs(many); }), VARNEX_FLDLIMIT);
}

TEST_F(DataFileTest, HeaderRoundTripsThroughTheFile) {
  TTableAttributes attrs;
  attrs.locale = 1033;
  attrs.user_major = 2;
  attrs.user_minor = 7;
  attrs.description = std::string(120, 'd');
  attrs.index_page_size = 8192;
  attrs.blob_block_size = 1024;
  attrs.last_auto_inc = 41;
  CreateTable(Layout({Field("A", TFieldType::kInteger), Field("M", TFieldType::kBlob)}), attrs);

  TDataFile file(owner_);
  file.SetFileName(Path());
  file.Open();
  EXPECT_EQ(file.Version(), 6);
  EXPECT_EQ(file.Locale(), 1033);
  EXPECT_EQ(file.UserMajorVersion(), 2);
  EXPECT_EQ(file.UserMinorVersion(), 7);
  // A 120-character description is stored cut to 100.
  EXPECT_EQ(file.Description(), std::string(100, 'd'));
  EXPECT_EQ(file.IndexPageSize(), 8192);
  // The data sizes are smaller than the page and block sizes: 8192 gives 8179 and 1024 gives 1006.
  EXPECT_EQ(file.IndexPageDataSize(), 8179);
  EXPECT_EQ(file.BlobBlockSize(), 1024);
  EXPECT_EQ(file.BlobBlockDataSize(), 1006);
  EXPECT_EQ(file.LastAutoIncValue(), 41);
  EXPECT_EQ(file.FieldCount(), 2);
  EXPECT_EQ(file.BlobFieldCount(), 1);
  EXPECT_EQ(file.NextRecordNo(), 1);
  EXPECT_FALSE(file.Encrypted());
  EXPECT_FALSE(file.HeaderChangedFlag());
  EXPECT_EQ(file.FieldDefs(),
            Layout({Field("A", TFieldType::kInteger), Field("M", TFieldType::kBlob)}));
  // Name lookup ignores case and surrounding blanks. The hidden fields have numbers -1 and -2, and
  // the ID field's offset of 5 matches the record layout. Numbers 0 and 3 find nothing.
  EXPECT_EQ(file.FieldDefByName(" a ")->number, 1);
  EXPECT_EQ(file.FieldDefByName("recordid")->FieldNo(), -1);
  EXPECT_EQ(file.FieldDefByName("RECORDHASH")->FieldNo(), -2);
  EXPECT_EQ(file.FieldDefByName("nope"), nullptr);
  EXPECT_EQ(file.FieldDef(2)->name, "M");
  EXPECT_EQ(file.FieldDef(-1)->offset, 5);
  EXPECT_EQ(file.FieldDef(3), nullptr);
  EXPECT_EQ(file.FieldDef(0), nullptr);

  // The last update is the local time of the write, less 693594.
  const double now = NowAsDateTime();
  // The tolerance is two seconds, expressed in days.
  EXPECT_NEAR(file.LastUpdate(), now, 2.0 / 86400);
  EXPECT_NEAR(file.Header().last_update, now - 693594, 2.0 / 86400);

  // A setter only marks the header when the value differs; every write adds
  // one to the change counter.
  const int64_t count = file.ChangeCount();
  // Setting values equal to the current ones marks nothing, so WriteHeader(false) reports that it
  // had nothing to write.
  file.SetLocale(1033);
  file.SetDescription(std::string(100, 'd'));
  EXPECT_FALSE(file.HeaderChangedFlag());
  EXPECT_FALSE(file.WriteHeader(false));
  file.SetUserMinorVersion(8);
  EXPECT_TRUE(file.HeaderChangedFlag());
  // The counter is count + 1 once a differing setter marks the header, and count + 2 after the
  // write.
  EXPECT_EQ(file.ChangeCount(), count + 1);
  EXPECT_TRUE(file.WriteHeader(false));
  EXPECT_EQ(file.ChangeCount(), count + 2);
  EXPECT_FALSE(file.HeaderChangedFlag());
  const std::vector<uint8_t> bytes = ReadWholeFile(Path());
  // The counter is stored at byte 0 and the minor version at 195. Byte 197 is 1 because the flag
  // was still set while the header was being written, and it is cleared only afterwards.
  EXPECT_EQ(DecodeInt32(&bytes[0]), count + 2);
  EXPECT_EQ(DecodeFixed16(&bytes[195]), 8);
  EXPECT_EQ(bytes[197], 1);  // the flag as it was when written
}

TEST_F(DataFileTest, SignatureRules) {
  CreateTable(Layout({Field("A", TFieldType::kWord)}), {}, "plain.dat");
  owner_.settings.signature = "OTHER_SIG";
  CreateTable(Layout({Field("A", TFieldType::kWord)}), {}, "other.dat");

  auto open = [&](const std::string& name) {
    TDataFile file(owner_);
    file.SetFileName(Path(name));
    file.Open();
  };
  // Under another signature: both its own tables and default ones open.
  EXPECT_EQ(ErrorOf([&] { open("plain.dat"); }), 0);
  EXPECT_EQ(ErrorOf([&] { open("other.dat"); }), 0);
  owner_.settings.signature = "VARNEX_SIG";
  EXPECT_EQ(ErrorOf([&] { open("other.dat"); }), VARNEX_BADSIGNATURE);
  owner_.settings.signature = "THIRD";
  EXPECT_EQ(ErrorOf([&] { open("other.dat"); }), VARNEX_BADSIGNATURE);
  EXPECT_EQ(ErrorOf([&] { open("plain.dat"); }), 0);
}

TEST_F(DataFileTest, BadHeadersRaiseAndLeaveTheFileClosed) {
  CreateTable(Layout({Field("Name", TFieldType::kString, 10)}));
  const std::vector<uint8_t> good = ReadWholeFile(Path());

  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    uint16_t error;
  };
  // Versions below 6 count as old, and versions above 6 count as bad signatures. A header too
  // short to hold the signature fails the same way. A file cut to 700 bytes keeps the signature
  // but loses the 1280-byte definitions.
  const Case cases[] = {
      {"version 5", [](auto& b) { b[8] = 5; }, VARNEX_OLDVERSION},
      {"version 0", [](auto& b) { b[8] = 0; }, VARNEX_OLDVERSION},
      {"version 7", [](auto& b) { b[8] = 7; }, VARNEX_BADSIGNATURE},
      {"version 255", [](auto& b) { b[8] = 255; }, VARNEX_BADSIGNATURE},
      {"signature", [](auto& b) { b[12] ^= 1; }, VARNEX_BADSIGNATURE},
      {"field count 1025", [](auto& b) { EncodeFixed16(&b[47], 1025); }, VARNEX_HEADERCORRUPT},
      {"field count 65535", [](auto& b) { EncodeFixed16(&b[47], 65535); }, VARNEX_HEADERCORRUPT},
      {"short header", [](auto& b) { b.resize(100); }, VARNEX_BADSIGNATURE},
      {"empty file", [](auto& b) { b.clear(); }, VARNEX_BADSIGNATURE},
      {"definitions cut off", [](auto& b) { b.resize(700); }, VARNEX_HEADERCORRUPT},
      {"encrypted without password", [](auto& b) { b[172] = 1; }, VARNEX_NOTSUFFTABLERIGHTS},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    WriteWholeFile(Path(), bytes);
    TDataFile file(owner_);
    file.SetFileName(Path());
    EXPECT_EQ(ErrorOf([&] { file.Open(); }), c.error) << c.what;
    // A failed open must leave the file closed, with no field definitions loaded.
    EXPECT_FALSE(file.IsOpen()) << c.what;
    EXPECT_EQ(file.FieldCount(), 0) << c.what;
  }
  // After all those failures the file is not held open: it can be opened
  // exclusively.
  WriteWholeFile(Path(), good);
  TDataFile file(owner_);
  file.SetFileName(Path());
  // The exclusive open succeeds only if none of the failed opens left the file held.
  file.SetExclusive(true);
  EXPECT_NO_THROW(file.Open());
}

TEST_F(DataFileTest, ErrorsNameTheTable) {
  CreateTable(Layout({Field("A", TFieldType::kWord)}));
  std::vector<uint8_t> bytes = ReadWholeFile(Path());
  bytes[8] = 4;
  WriteWholeFile(Path(), bytes);
  TDataFile file(owner_);
  file.SetFileName(Path());
  try {
    file.Open();
    FAIL();
  } catch (const EVARNEXEngineError& e) {
    // The table name in the error is the file name without the .dat extension.
    EXPECT_EQ(e.ErrorTableName(), "customer");
    EXPECT_STREQ(e.what(),
                 "VARNEX Engine Error # 12035 The table 'customer' is not the correct version");
  }
}

TEST_F(DataFileTest, FileNameGivesTheTableName) {
  TDataFile file(owner_);
  file.SetFileName("/some/dir/Orders.DAT");
  // A .DAT extension is dropped even in upper case. Other extensions stay part of the name.
  EXPECT_EQ(file.GetFileName(), "Orders");
  file.SetFileName("/some/dir/orders.backup");
  EXPECT_EQ(file.GetFileName(), "orders.backup");
  file.SetFileName("plain");
  EXPECT_EQ(file.GetFileName(), "plain");
}

TEST_F(DataFileTest, FreeChainIsReusedLastFreedFirst) {
  CreateTable(Layout({Field("Name", TFieldType::kString, 10)}));
  TDataFile file(owner_);
  file.SetFileName(Path());
  file.Open();
  AppendRecords(file, {"1", "2", "3", "4", "5", "6", "7", "8"});

  for (int32_t n : {5, 7}) {
    TRecord* rec = nullptr;
    ASSERT_TRUE(file.GetRecord(nullptr, n, rec));
    // FreeRecord does not change the record count, so the test lowers it separately.
    file.FreeRecord(*rec);
    file.DecRecordCount();
    file.ReleaseBuffer(rec);
  }
  EXPECT_EQ(file.FreeHead(), 7u);
  EXPECT_EQ(file.RecordCount(), 6);
  file.FlushDirty();
  file.WriteHeader(false);
  {
    const std::vector<uint8_t> bytes = ReadWholeFile(Path());
    // The head, 7, is stored at byte 25. Record 5 sits at 1280 + 4 * 40 = 1440 and record 7 at
    // 1520. Both are flagged deleted, with links 7 → 5 → 0.
    EXPECT_EQ(DecodeFixed32(&bytes[25]), 7u);
    const size_t r5 = 1280 + 4 * 40, r7 = 1280 + 6 * 40;
    EXPECT_EQ(bytes[r7], 1);
    EXPECT_EQ(DecodeFixed32(&bytes[r7 + 1]), 5u);
    EXPECT_EQ(bytes[r5], 1);
    EXPECT_EQ(DecodeFixed32(&bytes[r5 + 1]), 0u);
  }
  EXPECT_NO_THROW(file.VerifyHeader());

  std::vector<int32_t> order;
  for (int i = 0; i < 3; ++i) {
    TRecord* rec = nullptr;
    ASSERT_TRUE(file.AllocateRecord(nullptr, rec));
    order.push_back(rec->UnitNumber());
    EXPECT_FALSE(rec->Deleted());
    EXPECT_EQ(rec->NextFree(), 0u);
    EXPECT_EQ(RecordLink(rec->Data()), static_cast<uint32_t>(rec->UnitNumber()));
    file.ReleaseBuffer(rec);
  }
  // The two freed records come back last-freed first. A third allocation appends record 9 and
  // leaves the next record number at 10. Reused records come back active, unlinked, with the link
  // set to their own number.
  EXPECT_EQ(order, (std::vector<int32_t>{7, 5, 9}));
  EXPECT_EQ(file.FreeHead(), 0u);
  EXPECT_EQ(file.NextRecordNo(), 10);
}

TEST_F(DataFileTest, CountersWrapAfterTheLargestIdentifier) {
  CreateTable(Layout({Field("A", TFieldType::kWord)}));
  TDataFile file(owner_);
  file.SetFileName(Path());
  file.Open();
  file.SetLastRecordID(2147483646);
  // From 2147483646 the next ID is 2147483647, and after that the sequence wraps to 1 and then 2.
  EXPECT_EQ(file.NextRecordID(), 2147483647);
  EXPECT_EQ(file.PreparedRecordID(), 1);
  EXPECT_EQ(file.NextRecordID(), 1);
  EXPECT_EQ(file.NextRecordID(), 2);

  // Posting keeps the larger value, and follows a wrapped successor.
  file.SetLastRecordID(100);
  file.NoteRecordPosted(50);
  EXPECT_EQ(file.LastRecordID(), 100);
  file.NoteRecordPosted(150);
  EXPECT_EQ(file.LastRecordID(), 150);
  file.SetLastRecordID(2147483647);
  // A posted ID smaller than the last one is ignored, except for the wrapped successor of
  // 2147483647, which is 1.
  file.NoteRecordPosted(file.PreparedRecordID());
  EXPECT_EQ(file.LastRecordID(), 1);
  EXPECT_EQ(file.PreparedRecordID(), 2);

  file.SetLastAutoIncValue(2147483647);
  EXPECT_EQ(file.PreparedAutoIncValue(), 1);
  file.NoteAutoIncPosted(1);
  EXPECT_EQ(file.LastAutoIncValue(), 1);
  // Negative auto-inc values are ignored as well.
  file.NoteAutoIncPosted(-3);
  EXPECT_EQ(file.LastAutoIncValue(), 1);

  // The table is fresh, so two BLOB IDs leave the last one at 2.
  for (int i = 0; i < 2; ++i) file.NextBlobID();
  EXPECT_EQ(file.LastBlobID(), 2);
}

TEST_F(DataFileTest, EmptyFileTruncatesAndResetsTheCounters) {
  CreateTable(Layout({Field("Name", TFieldType::kString, 10)}));
  TDataFile file(owner_);
  file.SetFileName(Path());
  file.Open();
  AppendRecords(file, {"a", "b"});
  file.SetLastAutoIncValue(9);
  // EmptyFile resets every counter and the free head, and marks the header changed. Once the
  // header is written, the file shrinks to the bare 1280-byte header.
  file.EmptyFile();
  EXPECT_EQ(file.NextRecordNo(), 1);
  EXPECT_EQ(file.RecordCount(), 0);
  EXPECT_EQ(file.LastRecordID(), 0);
  EXPECT_EQ(file.LastAutoIncValue(), 0);
  EXPECT_EQ(file.FreeHead(), 0u);
  EXPECT_EQ(file.ChangeCount(), 0);
  EXPECT_TRUE(file.HeaderChangedFlag());
  file.WriteHeader(false);
  EXPECT_EQ(ReadWholeFile(Path()).size(), 1280u);
  EXPECT_NO_THROW(file.VerifyHeader());
}

TEST_F(DataFileTest, HeaderChangedPicksUpAnotherWritersHeader) {
  CreateTable(Layout({Field("Name", TFieldType::kString, 10)}));
  TDataFile reader(owner_), writer(owner_);
  reader.SetFileName(Path());
  writer.SetFileName(Path());
  reader.Open();
  writer.Open();
  EXPECT_FALSE(reader.HeaderChanged());
  writer.SetRecordCount(12);
  writer.WriteHeader(false);
  // The reader notices the writer's header write, loads its count and change counter, and reports
  // no further change on the next call.
  EXPECT_TRUE(reader.HeaderChanged());
  EXPECT_EQ(reader.RecordCount(), 12);
  EXPECT_EQ(reader.ChangeCount(), writer.ChangeCount());
  EXPECT_FALSE(reader.HeaderChanged());
}

TEST_F(DataFileTest, VerifyHeaderFindsEveryInconsistency) {
  TTableAttributes attrs;
  attrs.locale = 1033;
  auto defs = Layout({Field("Name", TFieldType::kString, 10), Field("Amount", TFieldType::kBcd),
                      Field("When", TFieldType::kDate)});
  defs[1].decimals = 2;
  defs[2].default_value = "CURRENT_DATE";
  CreateTable(defs, attrs);
  {
    TDataFile file(owner_);
    file.SetFileName(Path());
    file.Open();
    AppendRecords(file, {"x", "y"});
    EXPECT_NO_THROW(file.VerifyHeader());
    EXPECT_TRUE(file.RepairHeader(nullptr, true));
  }
  const std::vector<uint8_t> good = ReadWholeFile(Path());
  // Field definitions start at 512 and are 768 bytes apart.
  const size_t f1 = 512, f2 = 512 + 768, f3 = 512 + 2 * 768;
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    uint16_t error;
  };
  const Case cases[] = {
      {"unknown locale", [](auto& b) { EncodeInt32(&b[189], 4242); }, VARNEX_CANNOTLOADLDDRV},
      {"empty name", [&](auto& b) { b[f2 + 2] = 0; }, VARNEX_HEADERCORRUPT},
      {"name too long", [&](auto& b) { b[f2 + 2] = 61; }, VARNEX_HEADERCORRUPT},
      {"first character", [&](auto& b) { b[f2 + 3] = '9'; }, VARNEX_HEADERCORRUPT},
      {"duplicate name", [&](auto& b) { EncodeText(&b[f3 + 2], 60, "NAME"); },
       VARNEX_HEADERCORRUPT},
      {"duplicate number", [&](auto& b) { EncodeFixed16(&b[f2], 1); }, VARNEX_HEADERCORRUPT},
      {"number not position", [&](auto& b) { EncodeFixed16(&b[f3], 7); }, VARNEX_HEADERCORRUPT},
      {"type 0", [&](auto& b) { b[f3 + 164] = 0; }, VARNEX_HEADERCORRUPT},
      {"string too long", [&](auto& b) { EncodeFixed16(&b[f1 + 166], 513); }, VARNEX_HEADERCORRUPT},
      {"size on a date", [&](auto& b) { EncodeFixed16(&b[f3 + 166], 4); }, VARNEX_HEADERCORRUPT},
      {"bad default", [&](auto& b) { EncodeText(&b[f3 + 378], 100, "2001-02-29"); },
       VARNEX_HEADERCORRUPT},
      {"bad minimum", [&](auto& b) { EncodeText(&b[f2 + 176], 100, "abc"); }, VARNEX_HEADERCORRUPT},
      {"bad maximum", [&](auto& b) { EncodeText(&b[f3 + 277], 100, "tomorrow"); },
       VARNEX_HEADERCORRUPT},
      {"decimals on a date", [&](auto& b) { b[f3 + 168] = 1; }, VARNEX_HEADERCORRUPT},
      {"offset", [&](auto& b) { EncodeFixed16(&b[f2 + 172], 36); }, VARNEX_HEADERCORRUPT},
      {"physical size", [&](auto& b) { EncodeFixed16(&b[f3 + 169], 8); }, VARNEX_HEADERCORRUPT},
      {"record size", [](auto& b) { EncodeFixed16(&b[45], 88); }, VARNEX_HEADERCORRUPT},
      {"record size 0", [](auto& b) { EncodeFixed16(&b[45], 0); }, VARNEX_HEADERCORRUPT},
      {"file not aligned", [](auto& b) { b.resize(b.size() + 5); }, VARNEX_HEADERCORRUPT},
      {"next record", [](auto& b) { EncodeInt32(&b[29], 2); }, VARNEX_HEADERCORRUPT},
      {"free head", [](auto& b) { EncodeFixed32(&b[25], 3); }, VARNEX_HEADERCORRUPT},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    WriteWholeFile(Path(), bytes);
    TDataFile file(owner_);
    file.SetFileName(Path());
    // Every damaged file still opens, and the damage shows up only in VerifyHeader.
    ASSERT_NO_THROW(file.Open()) << c.what;
    EXPECT_EQ(ErrorOf([&] { file.VerifyHeader(); }), c.error) << c.what;
    // The locale is checked when the table opens; the maintenance header
    // checks cover the definitions and counters only.
    EXPECT_EQ(file.RepairHeader(nullptr, true), c.error == VARNEX_CANNOTLOADLDDRV) << c.what;
  }
}

TEST_F(DataFileTest, EncryptedTableKeepsDefinitionsAndRecordsEncrypted) {
  owner_.password.SetPassword("secret");
  TTableAttributes attrs;
  attrs.encrypted = true;
  // The owner's check value is copied into the header attributes so that opening can test
  // passwords against it.
  const TCheckValue check = owner_.password.CheckValue();
  std::copy(check.begin(), check.end(), attrs.password_check.begin());
  CreateTable(Layout({Field("Name", TFieldType::kString, 10)}), attrs);
  {
    TDataFile file(owner_);
    file.SetFileName(Path());
    owner_.passwords = {"wrong", "secret"};
    file.Open();
    AppendRecords(file, {"hidden"});
    // The owner already holds the right password, so no password request is made.
    EXPECT_EQ(owner_.password_requests, 0);
  }
  const std::vector<uint8_t> bytes = ReadWholeFile(Path());
  // The encrypted flag is at byte 172 and the 16-byte check value at 173.
  EXPECT_EQ(bytes[172], 1);
  EXPECT_EQ(0, std::memcmp(&bytes[173], check.data(), 16));
  // Neither the definition nor the record is readable on disk.
  EXPECT_EQ(std::string(bytes.begin() + 512, bytes.end()).find("Name"), std::string::npos);
  EXPECT_EQ(std::string(bytes.begin() + 1280, bytes.end()).find("hidden"), std::string::npos);
  // Decrypting the record on its own gives the plain image.
  std::vector<uint8_t> record(bytes.begin() + 1280, bytes.begin() + 1320);
  // Each record decrypts on its own, without the header or other records.
  owner_.password.DecryptBuffer(record);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[26])), "hidden");
  // RecordHash is over the plain record.
  const TMd5Digest hash = Md5Digest(std::span<const uint8_t>(record).subspan(25));
  EXPECT_EQ(0, std::memcmp(&record[9], hash.data(), 16));

  {
    TDataFile file(owner_);
    file.SetFileName(Path());
    // With the password cleared, the open has to take it from the owner's list.
    owner_.password = TDataPassword();
    owner_.passwords = {"secret"};
    file.Open();
    EXPECT_EQ(file.FieldDefs()[0].name, "Name");
    TRecord* rec = nullptr;
    ASSERT_TRUE(file.GetRecord(nullptr, 1, rec));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec->Data() + 26)), "hidden");
    EXPECT_EQ(rec->RecordHash(),
              ComputeRecordHash(std::span<const uint8_t>(rec->Data(), 40), file.FieldDefs()));
    file.ReleaseBuffer(rec);
  }
  TDataFile file(owner_);
  file.SetFileName(Path());
  owner_.passwords = {"Secret"};
  // A password that differs only in letter case is refused, and the file stays closed.
  EXPECT_EQ(ErrorOf([&] { file.Open(); }), VARNEX_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(owner_.password_requests, 1);
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(DataFileTest, RecordNumberZeroOrPastTheEndIsCorrupt) {
  CreateTable(Layout({Field("Name", TFieldType::kString, 10)}));
  TDataFile file(owner_);
  file.SetFileName(Path());
  file.SetExclusive(true);
  file.Open();
  AppendRecords(file, {"a"});
  TRecord* rec = nullptr;
  // Record 0 and record 5 in a one-record file both raise VARNEX_FILECORRUPT.
  EXPECT_EQ(ErrorOf([&] { file.GetRecord(nullptr, 0, rec); }), VARNEX_FILECORRUPT);
  EXPECT_EQ(ErrorOf([&] { file.GetRecord(nullptr, 5, rec); }), VARNEX_FILECORRUPT);
  // A free-chain head that points past the records fails the same way.
  file.SetFreeHead(40);
  EXPECT_EQ(ErrorOf([&] { file.AllocateRecord(nullptr, rec); }), VARNEX_FILECORRUPT);
}

TEST_F(DataFileTest, TableFullAtTheRecordLimit) {
  CreateTable(Layout({Field("Name", TFieldType::kString, 10)}));
  // A header that claims the maximum number of records (200,000,000).
  std::vector<uint8_t> bytes = ReadWholeFile(Path());
  // A next record number of 200,000,001 means 200,000,000 records are in use, so allocating one
  // more raises VARNEX_TABLEFULL.
  EncodeInt32(&bytes[29], 200'000'001);
  WriteWholeFile(Path(), bytes);
  TDataFile file(owner_);
  file.SetFileName(Path());
  file.Open();
  EXPECT_EQ(file.LastUnitNumber(), 200'000'000);
  TRecord* rec = nullptr;
  EXPECT_EQ(ErrorOf([&] { file.AllocateRecord(nullptr, rec); }), VARNEX_TABLEFULL);
}

}  // namespace
}  // namespace varnex::data
