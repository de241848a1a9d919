// Key layouts, key building from record images and key comparison, with
// NULLs, descending fields, case-insensitive strings, string padding, the
// record identifier suffix and the extreme and partial keys of ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/field_types.h"
#include "engine/collation/key_builder.h"
#include "engine/collation/key_compare.h"
#include "engine/collation/key_encoding.h"
#include "engine/collation/key_layout.h"

namespace varnex {
namespace {

using TBytes = std::vector<uint8_t>;

constexpr uint8_t kString = TypeCode(TFieldType::kString);
constexpr uint8_t kInteger = TypeCode(TFieldType::kInteger);
constexpr uint8_t kFloat = TypeCode(TFieldType::kFloat);

constexpr uint32_t kGermany = 0x0407;

// A record image laid out like a data file record: 25 system bytes, then
// per field a null-flag byte and the stored value.
class TRecordImage {
 public:
  // The record ID goes into the system bytes at kRecordIdOffset; key building reads it there for
  // RecordId fields and the suffix.
  explicit TRecordImage(int32_t record_id = 1) : bytes_(25, 0) {
    EncodeInt32(bytes_.data() + kRecordIdOffset, record_id);
  }
  // Appends a field; returns the offset of its null-flag byte.
  uint16_t Add(const TBytes& stored, bool present = true) {
    // The offset is taken before the push, so it points at the null-flag byte; the value starts
    // one byte later.
    const auto offset = static_cast<uint16_t>(bytes_.size());
    bytes_.push_back(present ? 1 : 0);
    bytes_.insert(bytes_.end(), stored.begin(), stored.end());
    return offset;
  }
  // Overwrites in place, so stored must be no longer than the value the field was added with.
  void Set(uint16_t offset, const TBytes& stored, bool present = true) {
    bytes_[offset] = present ? 1 : 0;
    std::copy(stored.begin(), stored.end(), bytes_.begin() + offset + 1);
  }
  std::span<const uint8_t> Span() const { return bytes_; }

 private:
  TBytes bytes_;
};

TBytes Int32Stored(int32_t v) {
  TBytes b(4);
  EncodeInt32(b.data(), v);
  return b;
}
TBytes DoubleStored(double v) {
  TBytes b(8);
  EncodeDouble(b.data(), v);
  return b;
}
// A String field of declared size `size`: zero-terminated, zero-padded.
TBytes StringStored(const std::string& s, size_t size) {
  // size + 1 bytes, so a terminating zero always follows, even when s is cut to size characters.
  TBytes b(size + 1, 0);
  std::memcpy(b.data(), s.data(), std::min(s.size(), size));
  return b;
}

TBytes Key(const TKeyLayout& layout, const TLocaleCollation& collation, const TRecordImage& r) {
  // The layout's length counts every null flag, encoded value and any record-ID suffix, so the
  // buffer fits the whole key.
  TBytes key(layout.Length());
  BuildKey(layout, collation, r.Span(), key.data());
  return key;
}

const TLocaleCollation& Ansi() { return TLocaleCollation::AnsiStandard(); }
const TLocaleCollation& German() { return TLocaleCollation::Get(kGermany); }

TEST(KeyLayout, ValueSizesAndKeyLength) {
  struct TCase {
    TFieldType type;
    uint16_t physical_size;
    uint16_t key_size;
  };
  const TCase cases[] = {
      {TFieldType::kString, 11, 11}, {TFieldType::kDate, 4, 4},     {TFieldType::kInteger, 4, 4},
      {TFieldType::kTime, 4, 4},     {TFieldType::kSmallInt, 2, 2}, {TFieldType::kBoolean, 2, 2},
      {TFieldType::kWord, 2, 2},     {TFieldType::kFloat, 8, 8},    {TFieldType::kTimestamp, 8, 8},
      {TFieldType::kLargeInt, 8, 8}, {TFieldType::kBcd, 34, 8},     {TFieldType::kBytes, 7, 7},
      {TFieldType::kVarBytes, 9, 9},
  };
  // BCD keys take 8 bytes whatever the stored width, as they hold the currency form; the other
  // types keep their physical size.
  for (const TCase& c : cases) {
    EXPECT_EQ(KeyValueSize(TypeCode(c.type), c.physical_size), c.key_size)
        << "type " << int(TypeCode(c.type));
  }
  EXPECT_FALSE(KeyValueSize(TypeCode(TFieldType::kBlob), 8).has_value());

  const std::vector<TKeyField> fields = {TKeyField::Field(kString, 0, 25, 11),
                                         TKeyField::Field(TypeCode(TFieldType::kBcd), 0, 37, 34),
                                         TKeyField::RecordHash()};
  // Unique layout: string 1 + 11 = 12, BCD 1 + 8 = 9, record hash 17, 38 bytes in all.
  EXPECT_EQ(TKeyLayout::Index(fields, true, false, 4096).Length(), 12u + 9u + 17u);
  const TKeyLayout non_unique = TKeyLayout::Index(fields, false, false, 4096);
  // A non-unique index keeps the 38-byte field part and adds a 4-byte record-ID suffix, 42 bytes;
  // the hash part starts after 12 + 9 = 21 bytes.
  EXPECT_EQ(non_unique.FieldPart(), 38u);
  EXPECT_EQ(non_unique.Length(), 42u);
  EXPECT_EQ(non_unique.Parts()[2].key_offset, 21u);
  EXPECT_EQ(TKeyLayout::DefaultPrimary().Length(), 5u);
  EXPECT_EQ(TKeyLayout::TextIndex().Length(), 68u);
}

TEST(KeyLayout, RejectsBlobFieldsAndOversizedKeys) {
  try {
    // The error names the field and, from the trailing pair, the table and the index.
    TKeyLayout::Index({TKeyField::Field(TypeCode(TFieldType::kBlob), 22, 25, 8, false, "Notes")},
                      true, false, 4096, {"customer", "ByNotes"});
    FAIL() << "a BLOB key field was accepted";
  } catch (const EVARNEXEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), VARNEX_SEARCHCOLREQD);
    EXPECT_EQ(e.ErrorFieldName(), "Notes");
    EXPECT_EQ(e.ErrorIndexName(), "ByNotes");
    EXPECT_EQ(e.ErrorTableName(), "customer");
  }
  // Page size 1024: (1024 - 13) / 3 = 337 bytes of field part at most.
  auto string_of = [](uint16_t key_size) {
    return std::vector<TKeyField>{TKeyField::Field(kString, 0, 25, key_size)};
  };
  // A 336-byte string plus its null flag makes a 337-byte field part, the largest allowed,
  // followed by the 4-byte suffix.
  EXPECT_EQ(TKeyLayout::Index(string_of(336), false, false, 1024).Length(), 337u + 4u);
  try {
    // One byte more gives a 338-byte field part, over the limit, which raises VARNEX_INVALIDKEY.
    TKeyLayout::Index(string_of(337), false, false, 1024, {"customer", "ByName"});
    FAIL() << "an oversized key was accepted";
  } catch (const EVARNEXEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), VARNEX_INVALIDKEY);
    EXPECT_EQ(e.ErrorIndexName(), "ByName");
  }
  // At 16384-byte pages the cap is 4106 bytes rather than (16384 - 13) / 3; a zero-byte field part
  // is refused.
  EXPECT_TRUE(KeyFieldPartAllowed(4106, 16384));
  EXPECT_FALSE(KeyFieldPartAllowed(4107, 16384));
  EXPECT_FALSE(KeyFieldPartAllowed(0, 4096));
}

TEST(KeyBuild, EncodesEveryFieldTypeFromTheRecordImage) {
  // A negative record ID, -2, shows that the RecordId field and the suffix are sign-flipped like
  // integers.
  TRecordImage r(/*record_id=*/-2);
  const uint16_t name = r.Add(StringStored("Ab", 4));
  const uint16_t amount = r.Add(Int32Stored(-1));
  // Stored small integers are little-endian, so {0x02, 0x01} is 258, and its key is big-endian
  // 0x8102 with the sign bit flipped.
  const uint16_t small = r.Add({0x02, 0x01});  // 258
  const uint16_t flag = r.Add({0x01, 0x00});   // true
  const uint16_t word = r.Add({0x34, 0x12});   // 0x1234
  const uint16_t price = r.Add(DoubleStored(-0.0));
  TBytes big(8);
  EncodeInt64(big.data(), 1);
  const uint16_t large = r.Add(big);
  TBytes bcd(34, 0);
  bcd[0] = 3;     // three digits
  bcd[1] = 0x81;  // negative, one decimal place: -12.5
  bcd[2] = 0x12;
  bcd[3] = 0x50;
  const uint16_t money = r.Add(bcd);
  const uint16_t raw = r.Add({0xAA, 0x00, 0xBB});

  // Non-unique, so the key ends with a 4-byte record-ID suffix after all the field parts.
  const TKeyLayout layout = TKeyLayout::Index(
      {TKeyField::Field(kString, 0, name, 5), TKeyField::Field(kInteger, 0, amount, 4),
       TKeyField::Field(TypeCode(TFieldType::kSmallInt), 0, small, 2),
       TKeyField::Field(TypeCode(TFieldType::kBoolean), 0, flag, 2),
       TKeyField::Field(TypeCode(TFieldType::kWord), 0, word, 2),
       TKeyField::Field(kFloat, 0, price, 8),
       TKeyField::Field(TypeCode(TFieldType::kLargeInt), 0, large, 8),
       TKeyField::Field(TypeCode(TFieldType::kBcd), 0, money, 34),
       TKeyField::Field(TypeCode(TFieldType::kBytes), 0, raw, 3), TKeyField::RecordId()},
      /*unique=*/false, /*case_insensitive=*/false, 4096);

  // -12.5 becomes currency -125000, whose int64 form 0xFFFFFFFFFFFE17B8 gets its top bit flipped;
  // the suffix has no null-flag byte.
  const TBytes expected = {
      1,    'A',  'b',  0,    0,    0,                       // string, zero padded
      1,    0x7F, 0xFF, 0xFF, 0xFF,                          // integer -1
      1,    0x81, 0x02,                                      // smallint 258
      1,    0x00, 0x01,                                      // boolean, not inverted
      1,    0x12, 0x34,                                      // word, not inverted
      1,    0x80, 0,    0,    0,    0,    0,    0,    0,     // -0.0 as 0.0
      1,    0x80, 0,    0,    0,    0,    0,    0,    1,     // large integer 1
      1,    0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x17, 0xB8,  // -12.5 -> currency -125000
      1,    0xAA, 0x00, 0xBB,                                // bytes as stored
      1,    0x7F, 0xFF, 0xFF, 0xFE,                          // RecordID -2, never NULL
      0x7F, 0xFF, 0xFF, 0xFE,                                // suffix: RecordID -2
  };
  EXPECT_EQ(Key(layout, Ansi(), r), expected);

  // The same key from the raw field values.
  TBytes hidden_id(4);
  EncodeInt32(hidden_id.data(), -2);
  // Among the raw values the Boolean takes one byte, and the record ID for the suffix is passed to
  // the builder separately.
  const TBytes values[] = {StringStored("Ab", 4), Int32Stored(-1),    {0x02, 0x01}, {0x01},
                           {0x34, 0x12},          DoubleStored(-0.0), big,          bcd,
                           {0xAA, 0x00, 0xBB},    hidden_id};
  std::vector<TKeyValue> spans;
  for (const TBytes& v : values) spans.push_back({true, v});
  spans[9].present = false;  // ignored: RecordID is never NULL
  TBytes from_values(layout.Length());
  BuildKeyFromValues(layout, Ansi(), spans, -2, from_values.data());
  EXPECT_EQ(from_values, expected);
}

TEST(KeyBuild, RecordOutsideTheImageIsCorrupt) {
  TRecordImage r;
  const TKeyLayout layout =
      TKeyLayout::Index({TKeyField::Field(kInteger, 0, 200, 4)}, true, false, 4096, {"orders", ""});
  TBytes key(layout.Length());
  try {
    BuildKey(layout, Ansi(), r.Span(), key.data());
    FAIL();
  } catch (const EVARNEXEngineError& e) {
    // The error carries the table name given to the layout; its index name is empty.
    EXPECT_EQ(e.ErrorCode(), VARNEX_FILECORRUPT);
    EXPECT_EQ(e.ErrorTableName(), "orders");
  }
}

// Keys of one integer or string field for several records, checked to be in
// the expected order under a comparator.
struct TOrderCase {
  const char* name;
  uint32_t locale;
  bool descending;
};

class KeyOrder : public ::testing::TestWithParam<TOrderCase> {};

TEST_P(KeyOrder, NullsSortFirstAscendingAndLastDescending) {
  const TOrderCase& c = GetParam();
  const TLocaleCollation& collation = TLocaleCollation::Get(c.locale);
  TRecordImage r;
  const uint16_t number = r.Add(Int32Stored(0));
  const uint16_t text = r.Add(StringStored("", 5));
  for (bool string_field : {false, true}) {
    const TKeyLayout layout =
        TKeyLayout::Index({string_field ? TKeyField::Field(kString, 0, text, 6, c.descending)
                                        : TKeyField::Field(kInteger, 0, number, 4, c.descending)},
                          false, false, 4096);
    // For each case one integer and one string layout are built, the field in the case's
    // direction.
    const TKeyComparator cmp(layout, collation);
    // Only ascending keys under locale 0 compare as plain bytes (sorts take
    // a shortcut then).
    EXPECT_EQ(cmp.IsByteOrder(), c.locale == 0 && !c.descending) << c.name;
    // Ascending order of the values: NULL, then present values.
    std::vector<TBytes> keys;
    r.Set(number, Int32Stored(0), false);
    // NULL must sort before every present value, including the empty string and 0.
    r.Set(text, StringStored("", 5), false);
    keys.push_back(Key(layout, collation, r));
    if (string_field) {
      for (const char* v : {"", "A", "AB", "ABC", "B"}) {
        r.Set(text, StringStored(v, 5));
        keys.push_back(Key(layout, collation, r));
      }
    } else {
      for (int32_t v : {-5, -1, 0, 7}) {
        r.Set(number, Int32Stored(v));
        keys.push_back(Key(layout, collation, r));
      }
    }
    for (size_t i = 1; i < keys.size(); ++i) {
      // The keys are in ascending value order, so a descending field reverses every comparison,
      // which puts NULL last.
      const int expected = c.descending ? 1 : -1;
      EXPECT_EQ(cmp.Compare(keys[i - 1].data(), keys[i].data()), expected)
          << c.name << (string_field ? " string" : " integer") << " key " << i;
      EXPECT_EQ(cmp.Compare(keys[i].data(), keys[i].data()), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyOrder,
                         ::testing::Values(TOrderCase{"ansi ascending", 0, false},
                                           TOrderCase{"ansi descending", 0, true},
                                           TOrderCase{"german ascending", kGermany, false},
                                           TOrderCase{"german descending", kGermany, true}),
                         [](const auto& info) {
                           // Test names may only hold letters, digits and underscores, so spaces
                           // become underscores.
                           std::string n = info.param.name;
                           std::replace(n.begin(), n.end(), ' ', '_');
                           return n;
                         });

TEST(KeyCompare, NonUniqueKeysOrderByRecordIdentifier) {
  TRecordImage r;
  const uint16_t text = r.Add(StringStored("SAME", 5));
  for (bool descending : {false, true}) {
    const TKeyLayout layout =
        TKeyLayout::Index({TKeyField::Field(kString, 0, text, 6, descending)}, false, false, 4096);
    for (uint32_t locale : {0u, kGermany}) {
      const TLocaleCollation& collation = TLocaleCollation::Get(locale);
      const TKeyComparator cmp(layout, collation);
      std::vector<TBytes> keys;
      // Record IDs in numeric order, negatives included; with equal field values only the suffix
      // decides.
      for (int32_t id : {-7, -1, 1, 2, 300}) {
        TRecordImage rec(id);
        rec.Add(StringStored("SAME", 5));
        keys.push_back(Key(layout, collation, rec));
      }
      for (size_t i = 1; i < keys.size(); ++i) {
        // The suffix compares ascending even when the field is descending, and under either
        // locale.
        EXPECT_EQ(cmp.Compare(keys[i - 1].data(), keys[i].data()), -1)
            << "locale " << locale << " descending " << descending;
        // Without the suffix the keys are equal.
        EXPECT_EQ(cmp.Compare(keys[i - 1].data(), keys[i].data(), layout.FieldPart()), 0);
      }
    }
  }
}

TEST(KeyCompare, StringPaddingTakesPart) {
  TRecordImage r;
  const uint16_t text = r.Add(StringStored("", 8));
  const TKeyLayout layout =
      TKeyLayout::Index({TKeyField::Field(kString, 0, text, 9)}, true, false, 4096);
  for (uint32_t locale : {0u, kGermany, 0x0409u, 0x0405u}) {
    const TLocaleCollation& collation = TLocaleCollation::Get(locale);
    const TKeyComparator cmp(layout, collation);
    r.Set(text, StringStored("AB", 8));
    const TBytes ab = Key(layout, collation, r);
    r.Set(text, StringStored("ABC", 8));
    const TBytes abc = Key(layout, collation, r);
    // The zero padding after "AB" sorts before "C" under every locale tried, so the shorter string
    // comes first.
    EXPECT_EQ(cmp.Compare(ab.data(), abc.data()), -1) << "locale " << locale;
    EXPECT_EQ(cmp.Compare(abc.data(), ab.data()), 1) << "locale " << locale;
  }
}

TEST(KeyBuild, CaseInsensitiveIndexesStoreUpperCase) {
  TRecordImage r;
  const uint16_t text = r.Add(StringStored("", 10));
  // The third argument marks the index case-insensitive; keys then hold the upper-case form.
  const TKeyLayout layout =
      TKeyLayout::Index({TKeyField::Field(kString, 0, text, 11)}, true, true, 4096);
  struct TCase {
    uint32_t locale;
    std::string lower;
    std::string upper;
  };
  const TCase cases[] = {
      {0, "abc", "ABC"},
      {0,
       "stra\xDF"
       "e \xFF",
       "STRA\xDF"
       "E \x9F"},                            // ß stays; ÿ becomes Ÿ (0x9F)
      {kGermany, "m\xFCller", "M\xDCLLER"},  // ü -> Ü
      {kGermany,
       "stra\xDF"
       "e",
       "STRA\xDF"
       "E"},                                       // ß has no one-character upper case
      {0x041F, "istanbul \xFD", "\xDDSTANBUL I"},  // Turkish: i -> İ, ı -> I
  };
  for (const TCase& c : cases) {
    const TLocaleCollation& collation = TLocaleCollation::Get(c.locale);
    r.Set(text, StringStored(c.lower, 10));
    const TBytes lower_key = Key(layout, collation, r);
    r.Set(text, StringStored(c.upper, 10));
    const TBytes upper_key = Key(layout, collation, r);
    // Lower- and upper-case input must build the same key, and the bytes after the null flag must
    // be exactly the upper-case string.
    EXPECT_EQ(lower_key, upper_key) << c.lower;
    EXPECT_EQ(std::string(upper_key.begin() + 1, upper_key.begin() + 1 + c.upper.size()), c.upper);
    EXPECT_EQ(TKeyComparator(layout, collation).Compare(lower_key.data(), upper_key.data()), 0);
  }
}

// A wide string field (subtype 32) of declared size `size`: UTF-16LE
// characters, a zero terminator, zero-padded to 2 * size + 1 bytes.
TBytes WideStringStored(const std::u16string& s, size_t size) {
  TBytes b(2 * size + 1, 0);
  for (size_t i = 0; i < std::min(s.size(), size); ++i) {
    b[2 * i] = static_cast<uint8_t>(s[i] & 0xFF);
    b[2 * i + 1] = static_cast<uint8_t>(s[i] >> 8);
  }
  return b;
}

TEST(KeyBuild, WideStringsAreCopiedUpToTheirZeroCharacter) {
  // Subtype 32 marks UTF-16LE text; the key is a 1-byte flag plus the 9 stored bytes.
  constexpr uint8_t kWide = SubTypeCode(TFieldSubType::kWideString);
  constexpr size_t kChars = 4;
  TRecordImage r;
  const uint16_t text = r.Add(WideStringStored(u"", kChars));
  const TKeyLayout layout = TKeyLayout::Index(
      {TKeyField::Field(kString, kWide, text, 2 * kChars + 1)}, true, false, 4096);
  const TKeyComparator cmp(layout, Ansi());
  const auto key_of = [&](const TBytes& stored) {
    r.Set(text, stored);
    return Key(layout, Ansi(), r);
  };
  // The high byte of every character here is zero: only a zero two-byte
  // unit at an even offset ends the string.
  const TBytes ab = key_of(WideStringStored(u"AB", kChars));
  EXPECT_EQ(ab, (TBytes{1, 'A', 0, 'B', 0, 0, 0, 0, 0, 0}));
  const TBytes ac = key_of(WideStringStored(u"AC", kChars));
  const TBytes a = key_of(WideStringStored(u"A", kChars));
  const TBytes full = key_of(WideStringStored(u"ABCD", kChars));
  EXPECT_EQ(full, (TBytes{1, 'A', 0, 'B', 0, 'C', 0, 'D', 0, 0}));
  // Characters with a zero low byte (U+0100) and bytes after the terminator
  // (left over from a longer value) do not reach the key.
  TBytes stale = WideStringStored(u"\u0100X", kChars);
  // Puts a stale character after the terminator, which sits at offsets 4 and 5, to check that the
  // copy stops there.
  stale[6] = 'Z';
  // U+0100 is stored as 0x00 0x01: the low byte is zero, but the unit is not, so the string goes
  // on; the 'Z' after the terminator is left out.
  EXPECT_EQ(key_of(stale), (TBytes{1, 0, 1, 'X', 0, 0, 0, 0, 0, 0}));
  EXPECT_NE(ab, ac);
  // A shorter string sorts first because the terminator's zero bytes sort below any character.
  EXPECT_LT(cmp.Compare(a.data(), ab.data()), 0);
  EXPECT_LT(cmp.Compare(ab.data(), ac.data()), 0);
  EXPECT_GT(cmp.Compare(ac.data(), ab.data()), 0);
  EXPECT_LT(cmp.Compare(ab.data(), full.data()), 0);
}

TEST(KeyCompare, PartialKeysCompareTheirPrefixOnly) {
  TRecordImage r;
  const uint16_t text = r.Add(StringStored("SMITH", 8));
  const uint16_t number = r.Add(Int32Stored(3));
  const TKeyLayout layout = TKeyLayout::Index(
      {TKeyField::Field(kString, 0, text, 9), TKeyField::Field(kInteger, 0, number, 4)}, true,
      false, 4096);
  for (uint32_t locale : {0u, kGermany}) {
    const TLocaleCollation& collation = TLocaleCollation::Get(locale);
    const TKeyComparator cmp(layout, collation);
    const TBytes full = Key(layout, collation, r);
    TBytes search(layout.Length(), 0);
    search[0] = 1;
    std::memcpy(search.data() + 1, "SMI", 3);
    // Comparing only the first 4 bytes (flag plus "SMI") ignores the rest, so the prefix matches.
    EXPECT_EQ(cmp.Compare(full.data(), search.data(), 4), 0) << locale;
    EXPECT_EQ(cmp.Compare(full.data(), search.data(), 5), 1) << locale;  // "SMIT" > "SMI"
    TBytes low = search, high = search;
    // Padding from byte 4 fills the rest with the lowest and highest values, bracketing each full
    // key that starts with "SMI".
    PadPartialKeyLow(layout, collation.CollationTable(), low.data(), 4);
    PadPartialKeyHigh(layout, collation.CollationTable(), high.data(), 4);
    EXPECT_EQ(cmp.Compare(low.data(), full.data()), -1) << locale;
    EXPECT_EQ(cmp.Compare(full.data(), high.data()), -1) << locale;
  }
}

TEST(KeyBuild, ExtremeKeysFollowDirectionAndCollationTable) {
  // Field parts: string 1 + 3, descending integer 1 + 4, descending string 1 + 2, then a 4-byte
  // suffix, 16 bytes in all.
  const TKeyLayout layout = TKeyLayout::Index(
      {TKeyField::Field(kString, 0, 25, 3), TKeyField::Field(kInteger, 0, 29, 4, true),
       TKeyField::Field(kString, 0, 34, 2, true)},
      false, false, 4096);
  // An identity table except 0 -> 1 and 255 -> 0xFE, so bytes taken from the table stand apart
  // from plain 0x00 and 0xFF.
  TCollationTable table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  table[0] = 0x01;
  table[255] = 0xFE;
  TBytes low(layout.Length()), high(layout.Length());
  LowestKey(layout, table, low.data());
  HighestKey(layout, table, high.data());
  // Flag bytes are 0 in the lowest key and 1 in the highest for every field; the ascending string
  // takes table[0] or table[255], descending fields the opposite extreme, and the suffix is all
  // 0x00 or all 0xFF.
  EXPECT_EQ(low, (TBytes{0, 1, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFE, 0xFE, 0, 0, 0, 0}));
  EXPECT_EQ(high, (TBytes{1, 0xFE, 0xFE, 0xFE, 1, 0, 0, 0, 0, 1, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF}));

  // A value given for the first field only: the rest comes from the extremes.
  TBytes partial = {1, 'A', 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  // Bytes 0 to 3 are kept, and everything after them is replaced by the lowest key's bytes.
  PadPartialKeyLow(layout, table, partial.data(), 4);
  EXPECT_EQ(partial, (TBytes{1, 'A', 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFE, 0xFE, 0, 0, 0, 0}));
  // With only 2 bytes given, the rest of the first string gets table[255] and the later fields the
  // highest key's bytes.
  PadPartialKeyHigh(layout, table, partial.data(), 2);
  EXPECT_EQ(partial, (TBytes{1, 'A', 0xFE, 0xFE, 1, 0, 0, 0, 0, 1, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
  // FirstFieldDescending reports the direction of the first field only.
  EXPECT_TRUE(TKeyLayout::Index({TKeyField::Field(kInteger, 0, 25, 4, true)}, true, false, 4096)
                  .FirstFieldDescending());

  // Every real key lies between the extremes, also under a locale.
  const TLocaleCollation& german = German();
  const TKeyComparator cmp(layout, german);
  LowestKey(layout, german.CollationTable(), low.data());
  HighestKey(layout, german.CollationTable(), high.data());
  TRecordImage r;
  r.Add(StringStored("zz", 2));
  r.Add(Int32Stored(-3));
  r.Add(StringStored("\xFC", 1));
  const TBytes key = Key(layout, german, r);
  // Real keys built under the German table must lie strictly between that table's extremes.
  EXPECT_EQ(cmp.Compare(low.data(), key.data()), -1);
  EXPECT_EQ(cmp.Compare(key.data(), high.data()), -1);
}

TEST(KeyBuild, TextIndexExtremeKeys) {
  const TKeyLayout layout = TKeyLayout::TextIndex();
  const TCollationTable& table = German().CollationTable();
  TBytes low(68), high(68);
  LowestKey(layout, table, low.data());
  HighestKey(layout, table, high.data());
  // Bytes 0 to 2 and 64 to 67 take 0x00 or 0xFF, while bytes 3 to 63 take the table's ends.
  TBytes expected_low(68, table[0]);
  std::fill_n(expected_low.begin(), 3, 0x00);
  std::fill_n(expected_low.begin() + 64, 4, 0x00);
  TBytes expected_high(68, table[255]);
  std::fill_n(expected_high.begin(), 3, 0xFF);
  std::fill_n(expected_high.begin() + 64, 4, 0xFF);
  EXPECT_EQ(low, expected_low);
  EXPECT_EQ(high, expected_high);

  // A word prefix "AB" of field 2: head (3) + 2 bytes given.
  TBytes prefix(68, 0x55);
  // Sets the three head bytes and two word bytes; 0x55 fills bytes the padding must overwrite.
  prefix[0] = 1;
  prefix[1] = 0;
  prefix[2] = 2;
  prefix[3] = 'A';
  prefix[4] = 'B';
  // Padding from byte 5 fills the rest of the word with table[255] and the last four bytes with
  // 0xFF.
  PadPartialKeyHigh(layout, table, prefix.data(), 5);
  EXPECT_EQ(prefix[5], table[255]);
  EXPECT_EQ(prefix[63], table[255]);
  EXPECT_EQ(prefix[64], 0xFF);
}

}  // namespace
}  // namespace varnex
