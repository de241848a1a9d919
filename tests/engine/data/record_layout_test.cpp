/*
 * Checks the record byte layout helpers: a system area at the front of each record holding the
 * deletion flag, link, record id and hash, field values stored behind a one-byte null flag, and
 * the record hash. Records are plain byte vectors sized by RecordSizeFor from field definitions
 * built with the Layout helper, so each test can inspect raw bytes at a field's offset.
 */
#include "engine/data/record_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "engine/crypto/md5.h"
#include "engine/data/data_test_util.h"

namespace varnex::data {
namespace {

using testing::Field;
using testing::Layout;

// Reads the text that follows the field's null-flag byte up to its terminating zero, so it depends
// on the stored value being zero-terminated inside the record.
std::string StoredText(const std::vector<uint8_t>& rec, const TFieldDef& d) {
  return std::string(reinterpret_cast<const char*>(&rec[d.offset + 1u]));
}

TEST(RecordLayoutTest, SystemAreaAccessors) {
  std::vector<uint8_t> rec(40, 0);
  SetRecordLink(rec.data(), 0x01020304);
  SetRecordIdOf(rec.data(), -2);
  TDigest hash;
  for (size_t i = 0; i < 16; ++i) hash[i] = static_cast<uint8_t>(i + 1);
  SetRecordHashOf(rec.data(), hash);
  // The link is little-endian in bytes 1 to 4, the id takes bytes 5 to 8 and the 16-byte hash
  // bytes 9 to 24, which is why the user part starts at byte 25.
  EXPECT_EQ(rec[1], 0x04);
  EXPECT_EQ(rec[4], 0x01);
  EXPECT_EQ(DecodeInt32(&rec[5]), -2);
  EXPECT_EQ(rec[9], 1);
  EXPECT_EQ(rec[24], 16);
  EXPECT_EQ(RecordLink(rec.data()), 0x01020304u);
  EXPECT_EQ(RecordIdOf(rec.data()), -2);
  EXPECT_EQ(RecordHashOf(rec.data()), hash);
  EXPECT_FALSE(RecordDeleted(rec.data()));
  // Byte 0 is the deletion flag, and setting it directly is what RecordDeleted reads.
  rec[0] = kRecordDeleted;
  EXPECT_TRUE(RecordDeleted(rec.data()));
}

TEST(RecordLayoutTest, StringStoringRules) {
  auto defs = Layout({Field("S", TFieldType::kString, 10),
                      Field("F", TFieldType::kString, 10, TFieldSubType::kFixedChar),
                      Field("U", TFieldType::kString, 5)});
  // Upper-case conversion is a per-field setting, applied on each store into U.
  defs[2].char_case = static_cast<uint8_t>(TFieldCase::kUpperCase);
  std::vector<uint8_t> rec(RecordSizeFor(defs), 0);

  StoreStringValue(rec, defs[0], "abc   ");
  EXPECT_EQ(StoredText(rec, defs[0]), "abc");
  // A plain string loses its trailing blanks and its null flag becomes 1, while the fixed-char
  // field below keeps the blanks.
  EXPECT_EQ(rec[defs[0].offset], 1);
  StoreStringValue(rec, defs[1], "abc   ");
  EXPECT_EQ(StoredText(rec, defs[1]), "abc   ");

  // At most physical size - 1 characters; the rest of the field is zero.
  StoreStringValue(rec, defs[0], "0123456789ABCDEF");
  EXPECT_EQ(StoredText(rec, defs[0]), "0123456789");
  EXPECT_EQ(rec[defs[0].offset + 11u], 0);  // the next field's null flag is untouched

  StoreStringValue(rec, defs[2], "mixed");
  EXPECT_EQ(StoredText(rec, defs[2]), "MIXED");

  // Empty and all-blank strings are stored as null.
  StoreStringValue(rec, defs[0], "");
  EXPECT_EQ(rec[defs[0].offset], 0);
  StoreStringValue(rec, defs[0], "    ");
  EXPECT_EQ(rec[defs[0].offset], 0);
  // Loading a null field returns false, even with no output buffer given.
  EXPECT_FALSE(LoadFieldValue(rec, defs[0], nullptr));
  StoreStringValue(rec, defs[1], "   ");
  // For a fixed-char field blanks are content, so three blanks are stored as a non-null value.
  EXPECT_EQ(rec[defs[1].offset], 1);

  // The zero-terminated form never reads past the field's capacity.
  const char long_text[] = "abcdefghijklmnopqrstuvwxyz";
  StoreFieldValue(rec, defs[2], reinterpret_cast<const uint8_t*>(long_text));
  EXPECT_EQ(StoredText(rec, defs[2]), "ABCDE");
}

TEST(RecordLayoutTest, OtherTypesBooleanBlobAndNull) {
  auto defs = Layout({Field("B", TFieldType::kBoolean), Field("I", TFieldType::kInteger),
                      Field("M", TFieldType::kBlob, 0, TFieldSubType::kMemo)});
  // The 0xCC fill shows that a null store later zeroes the integer's data bytes instead of leaving
  // the old fill.
  std::vector<uint8_t> rec(RecordSizeFor(defs), 0xCC);

  uint8_t bool_value[2];
  EncodeFixed16(bool_value, 7);
  StoreFieldValue(rec, defs[0], bool_value);
  EXPECT_EQ(rec[defs[0].offset], 1);
  // A boolean is normalised: the 16-bit input 7 is stored as 1.
  EXPECT_EQ(DecodeFixed16(&rec[defs[0].offset + 1u]), 1);

  uint8_t int_value[4];
  EncodeInt32(int_value, -42);
  StoreFieldValue(rec, defs[1], int_value);
  uint8_t out[8] = {};
  EXPECT_TRUE(LoadFieldValue(rec, defs[1], out));
  EXPECT_EQ(DecodeInt32(out), -42);

  // A BLOB reference: only the first 4 bytes are copied.
  uint8_t blob_ref[8] = {5, 0, 0, 0, 9, 9, 9, 9};
  std::memset(&rec[defs[2].offset], 0, 9);
  StoreFieldValue(rec, defs[2], blob_ref);
  EXPECT_EQ(rec[defs[2].offset], 1);
  EXPECT_EQ(rec[defs[2].offset + 1u], 5);
  // The trailing 9s are not copied, so the byte after the four-byte reference keeps the zero set
  // above.
  EXPECT_EQ(rec[defs[2].offset + 5u], 0);
  uint8_t zero_ref[4] = {0, 0, 0, 0};
  StoreFieldValue(rec, defs[2], zero_ref);
  // An all-zero reference means no BLOB and leaves the field null.
  EXPECT_EQ(rec[defs[2].offset], 0);

  StoreFieldValue(rec, defs[1], nullptr);
  EXPECT_EQ(rec[defs[1].offset], 0);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(rec[defs[1].offset + i], 0);
  EXPECT_FALSE(LoadFieldValue(rec, defs[1], nullptr));

  // Hidden fields are read and written without a null flag.
  uint8_t id[4];
  EncodeInt32(id, 77);
  // RecordIdFieldDef addresses bytes 5 to 8 of the system area, so RecordIdOf sees the stored 77.
  StoreFieldValue(rec, RecordIdFieldDef(), id);
  EXPECT_EQ(RecordIdOf(rec.data()), 77);
  EXPECT_TRUE(LoadFieldValue(rec, RecordIdFieldDef(), out));
  EXPECT_EQ(DecodeInt32(out), 77);
}

TEST(RecordLayoutTest, FieldsOutsideTheRecordAreLeftAlone) {
  auto defs = Layout({Field("S", TFieldType::kString, 100)});
  std::vector<uint8_t> rec(40, 0);
  // The field's 100 bytes would run past a 40-byte record, so both store and load report failure.
  EXPECT_FALSE(StoreStringValue(rec, defs[0], "abc"));
  EXPECT_FALSE(LoadFieldValue(rec, defs[0], nullptr));
}

TEST(RecordLayoutTest, RecordHashIsMd5OfTheUserPartWithBlobsBlanked) {
  auto plain = Layout({Field("S", TFieldType::kString, 10)});
  std::vector<uint8_t> rec(RecordSizeFor(plain), 0);
  StoreStringValue(rec, plain[0], "hello");
  SetRecordIdOf(rec.data(), 5);  // the system area does not count
  // The hash covers only bytes from 25 on, so setting the record id first still gives the MD5 of
  // the user part.
  EXPECT_EQ(ComputeRecordHash(rec, plain), Md5Digest(std::span<const uint8_t>(rec).subspan(25)));

  auto with_blob = Layout({Field("S", TFieldType::kString, 3), Field("M", TFieldType::kBlob)});
  std::vector<uint8_t> a(RecordSizeFor(with_blob), 0);
  StoreStringValue(a, with_blob[0], "ab");
  std::vector<uint8_t> b = a;
  uint8_t ref[4] = {9, 0, 0, 0};
  StoreFieldValue(b, with_blob[1], ref);
  std::memset(&b[with_blob[1].offset + 5u], 0x77, 4);
  // b holds a non-null BLOB with reference 9 and junk bytes after it, yet hashes like a, whose
  // BLOB field is all zero: the whole BLOB field counts as zeros in the hash.
  EXPECT_EQ(ComputeRecordHash(a, with_blob), ComputeRecordHash(b, with_blob));
  EXPECT_EQ(ComputeRecordHash(a, with_blob), Md5Digest(std::span<const uint8_t>(a).subspan(25)));
  StoreStringValue(b, with_blob[0], "ac");
  EXPECT_NE(ComputeRecordHash(a, with_blob), ComputeRecordHash(b, with_blob));
}

}  // namespace
}  // namespace varnex::data
