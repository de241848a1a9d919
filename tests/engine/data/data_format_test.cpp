/*
 * Checks the fixed byte layout of the data file header and of field definitions by encoding into
 * buffers, asserting single bytes at known offsets and decoding back. It also covers the calendar
 * arithmetic behind the stored last-update value and the physical size of each field type. The
 * layout tests trace how field offsets, record size and record positions follow from the
 * definitions. The last tests cover the two hidden per-record fields, the field-name rules and the
 * identifier counter.
 */
#include "engine/data/data_format.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/base/coding.h"
#include "engine/data/calendar.h"
#include "engine/data/data_header.h"
#include "engine/data/data_test_util.h"
#include "engine/data/field_def.h"

namespace varnex::data {
namespace {

using testing::Field;
using testing::Layout;

TEST(DataHeaderTest, RoundTripsEveryFieldAtItsOffset) {
  TDataHeader h;
  h.change_count = 0x01020304;
  h.version = kCurrentVersion;
  for (size_t i = 0; i < 16; ++i) h.signature[i] = static_cast<uint8_t>(0xA0 + i);
  h.free_head = 7;
  h.next_record_no = 11;
  h.last_record_id = 2147483647;
  h.last_auto_inc = -5;
  h.record_count = 9;
  h.record_size = 40;
  h.field_count = 1;
  h.blob_field_count = 2;
  h.blob_block_size = 512;
  h.last_blob_id = 33;
  h.index_page_size = 4096;
  h.last_update = -657068.5;
  h.description = "Customers";
  h.encrypted = true;
  for (size_t i = 0; i < 16; ++i) h.password_check[i] = static_cast<uint8_t>(i * 3);
  h.locale = 1033;
  h.user_major = 4;
  h.user_minor = 9;

  // The buffer starts as 0xEE, so any byte the encoder skipped would show up; the loop below
  // proves everything from 198 to the end is written as zero.
  std::vector<uint8_t> bytes(kDataHeaderSize, 0xEE);
  EncodeDataHeader(h, true, bytes.data());

  EXPECT_EQ(DecodeInt32(&bytes[0]), 0x01020304);
  // No field is set for bytes 4 to 7, and the encoder writes them as zero.
  EXPECT_EQ(DecodeInt32(&bytes[4]), 0);
  EXPECT_EQ(bytes[8], 6);
  // The 16 signature bytes fill offsets 9 to 24, so 0xA0 is first and 0xA0 + 15 = 0xAF is last.
  EXPECT_EQ(bytes[9], 0xA0);
  EXPECT_EQ(bytes[24], 0xAF);
  EXPECT_EQ(DecodeFixed32(&bytes[25]), 7u);
  EXPECT_EQ(DecodeInt32(&bytes[29]), 11);
  EXPECT_EQ(DecodeInt32(&bytes[33]), 2147483647);
  EXPECT_EQ(DecodeInt32(&bytes[37]), -5);
  EXPECT_EQ(DecodeInt32(&bytes[41]), 9);
  EXPECT_EQ(DecodeFixed16(&bytes[45]), 40);
  EXPECT_EQ(DecodeFixed16(&bytes[47]), 1);
  EXPECT_EQ(DecodeInt16(&bytes[49]), 2);
  EXPECT_EQ(DecodeInt32(&bytes[51]), 512);
  EXPECT_EQ(DecodeInt32(&bytes[55]), 33);
  EXPECT_EQ(DecodeInt32(&bytes[59]), 4096);
  EXPECT_EQ(DecodeDouble(&bytes[63]), -657068.5);
  // The description is a length byte at 71 followed by its text from 72; after the 9 characters of
  // "Customers", byte 81 is zero.
  EXPECT_EQ(bytes[71], 9);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[72]), 9), "Customers");
  EXPECT_EQ(bytes[81], 0);
  // The password check fills 173 to 188 with i * 3, so the last byte is 15 * 3 = 45.
  EXPECT_EQ(bytes[172], 1);
  EXPECT_EQ(bytes[173], 0);
  EXPECT_EQ(bytes[188], 45);
  EXPECT_EQ(DecodeInt32(&bytes[189]), 1033);
  EXPECT_EQ(DecodeFixed16(&bytes[193]), 4);
  EXPECT_EQ(DecodeFixed16(&bytes[195]), 9);
  EXPECT_EQ(bytes[197], 1);
  for (size_t i = 198; i < kDataHeaderSize; ++i) ASSERT_EQ(bytes[i], 0) << i;

  // Equality of the decoded header shows every field survives a round trip, not just the bytes
  // checked above.
  EXPECT_EQ(DecodeDataHeader(bytes.data()), h);
}

TEST(DataHeaderTest, DescriptionIsCutToOneHundredCharacters) {
  TDataHeader h;
  h.description = std::string(150, 'x');
  std::vector<uint8_t> bytes(kDataHeaderSize);
  EncodeDataHeader(h, false, bytes.data());
  // 150 characters are cut to 100, and the length byte records the cut length.
  EXPECT_EQ(bytes[71], 100);
  EXPECT_EQ(bytes[172], 0);
  EXPECT_EQ(DecodeDataHeader(bytes.data()).description, std::string(100, 'x'));
  // A length byte beyond 100 never reads past the text.
  bytes[71] = 255;
  EXPECT_EQ(DecodeDataHeader(bytes.data()).description.size(), 100u);
}

TEST(DataHeaderTest, LastUpdateOfNewYear2000) {
  EXPECT_EQ(DateTimeOf(2000, 1, 1), 36526.0);
  // The stored value is the date-time minus 693594: 36526 - 693594 = -657068, and the conversion
  // back adds it again.
  EXPECT_EQ(StoredLastUpdate(DateTimeOf(2000, 1, 1, 0, 0, 0)), -657068.0);
  EXPECT_EQ(LastUpdateDateTime(-657068.0), 36526.0);
  // The time of day is the fraction, so noon adds 0.5.
  EXPECT_DOUBLE_EQ(DateTimeOf(2000, 1, 1, 12, 0, 0), 36526.5);
}

TEST(CalendarTest, DayNumbersRoundTrip) {
  // Day 1 is 1 January of year 1, and year 1 has 365 days, so year 2 starts at 366.
  EXPECT_EQ(DayNumber(1, 1, 1), 1);
  EXPECT_EQ(DayNumber(1, 12, 31), 365);
  EXPECT_EQ(DayNumber(2, 1, 1), 366);
  for (int32_t n : {1, 59, 60, 365, 366, 730119, 730120, 3652059}) {
    const TCivilDate d = CivilDate(n);
    EXPECT_EQ(DayNumber(d.year, d.month, d.day), n) << n;
  }
  const TCivilDate last = CivilDate(DayNumber(9999, 12, 31));
  EXPECT_EQ(last.year, 9999);
  EXPECT_EQ(last.month, 12);
  EXPECT_EQ(last.day, 31);
}

TEST(FieldDefTest, RoundTripsEveryFieldAtItsOffset) {
  TFieldDef d = Field("Amount", TFieldType::kBcd);
  d.number = 3;
  d.description = "net amount";
  d.decimals = 2;
  d.decimals_copy = 2;
  d.physical_size = 34;
  d.offset = 77;
  d.required = true;
  d.char_case = 2;
  d.min_value = "0";
  d.max_value = "1000.50";
  d.default_value = "1";
  d.compression = 0;
  d.query_reserved[0] = 9;
  d.position = 3;

  std::vector<uint8_t> bytes(kFieldDefSize, 0xEE);
  EncodeFieldDef(d, bytes.data());
  EXPECT_EQ(DecodeFixed16(&bytes[0]), 3);
  EXPECT_EQ(bytes[2], 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[3]), 6), "Amount");
  EXPECT_EQ(bytes[63], 10);
  EXPECT_EQ(bytes[164], 8);
  EXPECT_EQ(bytes[165], 0);
  EXPECT_EQ(DecodeFixed16(&bytes[166]), 0);
  EXPECT_EQ(bytes[168], 2);
  EXPECT_EQ(DecodeFixed16(&bytes[169]), 34);
  EXPECT_EQ(bytes[171], 2);
  EXPECT_EQ(DecodeFixed16(&bytes[172]), 77);
  EXPECT_EQ(bytes[174], 1);
  EXPECT_EQ(bytes[175], 2);
  EXPECT_EQ(bytes[176], 1);
  EXPECT_EQ(bytes[177], '0');
  EXPECT_EQ(bytes[277], 7);
  EXPECT_EQ(bytes[378], 1);
  EXPECT_EQ(bytes[479], 0);
  EXPECT_EQ(bytes[480], 0);
  EXPECT_EQ(bytes[481], 9);
  EXPECT_EQ(DecodeFixed16(&bytes[589]), 3);
  for (size_t i = 591; i < kFieldDefSize; ++i) ASSERT_EQ(bytes[i], 0) << i;

  TFieldDef back = DecodeFieldDef(bytes.data());
  // The position is written at 589 but decodes as 0, so the equality below passes only because the
  // comparison ignores position (d has 3).
  EXPECT_EQ(back.position, 0);  // informational, not read back
  EXPECT_EQ(back, d);
}

TEST(FieldDefTest, PhysicalSizesOfEveryType) {
  struct Case {
    TFieldType type;
    TFieldSubType sub;
    uint16_t size;
    uint16_t physical;
  };
  // Strings take their size plus one byte (wide strings twice the size plus one), while byte types
  // take exactly their size and the others a fixed width.
  const Case cases[] = {
      {TFieldType::kString, TFieldSubType::kNone, 10, 11},
      {TFieldType::kString, TFieldSubType::kFixedChar, 10, 11},
      {TFieldType::kString, TFieldSubType::kWideString, 10, 21},
      {TFieldType::kString, TFieldSubType::kGuid, 38, 39},
      {TFieldType::kDate, TFieldSubType::kNone, 0, 4},
      {TFieldType::kBlob, TFieldSubType::kMemo, 0, 8},
      {TFieldType::kBoolean, TFieldSubType::kNone, 0, 2},
      {TFieldType::kSmallInt, TFieldSubType::kNone, 0, 2},
      {TFieldType::kInteger, TFieldSubType::kAutoInc, 0, 4},
      {TFieldType::kFloat, TFieldSubType::kCurrency, 0, 8},
      {TFieldType::kBcd, TFieldSubType::kNone, 0, 34},
      {TFieldType::kBytes, TFieldSubType::kNone, 7, 7},
      {TFieldType::kTime, TFieldSubType::kNone, 0, 4},
      {TFieldType::kTimestamp, TFieldSubType::kNone, 0, 8},
      {TFieldType::kWord, TFieldSubType::kNone, 0, 2},
      {TFieldType::kVarBytes, TFieldSubType::kNone, 20, 20},
      {TFieldType::kLargeInt, TFieldSubType::kNone, 0, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PhysicalFieldSize(c.type, c.sub, c.size), c.physical)
        << static_cast<int>(c.type) << "/" << static_cast<int>(c.sub);
  }
}

TEST(FieldDefTest, StringOfTenGivesRecordSizeFortyAndRecordThreeAt1360) {
  auto defs = Layout({Field("Name", TFieldType::kString, 10)});
  EXPECT_EQ(defs[0].physical_size, 11);
  // User fields start at 25, after the hidden record ID at 5 (4 bytes) and the hash at 9 (16
  // bytes).
  EXPECT_EQ(defs[0].offset, 25);
  // Each stored field takes its physical size plus one byte: 25 + 11 + 1 = 37, which gives a
  // record size of 40.
  EXPECT_EQ(RunningRecordSize(defs), 37u);
  EXPECT_EQ(RecordSizeFor(defs), 40u);
  // With one field, data starts after the header and one definition at 1280; record numbers start
  // at 1, so record 3 is at 1280 + 2 * 40 = 1360.
  EXPECT_EQ(DataAreaOffset(1), 1280);
  EXPECT_EQ(RecordOffset(1, 40, 1), 1280);
  EXPECT_EQ(RecordOffset(1, 40, 3), 1360);
}

TEST(FieldDefTest, ComputedFieldsTakeNoRecordSpace) {
  auto defs = Layout({Field("A", TFieldType::kInteger), Field("B", TFieldType::kDate),
                      Field("C", TFieldType::kSmallInt)});
  defs[1].computed = true;
  // Layout has already assigned offsets, so they are assigned again after B is marked computed.
  AssignFieldLayout(defs);
  EXPECT_EQ(defs[0].offset, 25);
  // B takes no space: A ends at 25 + 4 + 1 = 30, which is where C starts, and C ends at 30 + 2 + 1
  // = 33.
  EXPECT_EQ(defs[2].offset, 30);
  EXPECT_EQ(RunningRecordSize(defs), 33u);
  EXPECT_EQ(RecordSizeFor(defs), 40u);
}

TEST(FieldDefTest, HiddenFieldDefinitions) {
  EXPECT_EQ(RecordIdFieldDef().FieldNo(), -1);
  EXPECT_EQ(RecordIdFieldDef().number, 0xFFFF);
  EXPECT_EQ(RecordIdFieldDef().offset, 5);
  EXPECT_EQ(RecordIdFieldDef().physical_size, 4);
  EXPECT_EQ(RecordIdFieldDef().type, 6);
  EXPECT_EQ(RecordHashFieldDef().FieldNo(), -2);
  EXPECT_EQ(RecordHashFieldDef().offset, 9);
  EXPECT_EQ(RecordHashFieldDef().type, 9);
  EXPECT_EQ(RecordHashFieldDef().sub_type, 100);
  EXPECT_EQ(RecordHashFieldDef().size, 16);
  EXPECT_EQ(RecordHashFieldDef().physical_size, 16);
}

TEST(FieldDefTest, NamesAndIdentifiers) {
  EXPECT_TRUE(IsValidNameStart('A'));
  EXPECT_TRUE(IsValidNameStart('z'));
  EXPECT_TRUE(IsValidNameStart('_'));
  // Bytes above 127 such as 200 may start a name, but 255 may not.
  EXPECT_TRUE(IsValidNameStart(static_cast<char>(200)));
  EXPECT_FALSE(IsValidNameStart('1'));
  EXPECT_FALSE(IsValidNameStart(' '));
  EXPECT_FALSE(IsValidNameStart(static_cast<char>(255)));
  // Names compare after trimming spaces and without regard to case.
  EXPECT_TRUE(SameName(" Name ", "NAME"));
  EXPECT_FALSE(SameName("Name", "Names"));

  EXPECT_EQ(NextIdentifier(0), 1);
  EXPECT_EQ(NextIdentifier(41), 42);
  // The counter wraps from the largest int32 back to 1, skipping 0 and negative values.
  EXPECT_EQ(NextIdentifier(2147483647), 1);
}

}  // namespace
}  // namespace varnex::data
