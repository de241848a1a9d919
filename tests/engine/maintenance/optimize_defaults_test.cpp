// Default value texts turned into stored values for the records optimize
// writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "engine/collation/key_encoding.h"
#include "engine/core/table_definition.h"
#include "engine/cursor/record_image.h"
#include "engine/data/calendar.h"
#include "engine/data/record_layout.h"
#include "engine/maintenance/optimize_defaults.h"

namespace varnex {
namespace {

// Field options that carry only a default value text.
TFieldOptions Default(const std::string& text) {
  TFieldOptions options;
  options.default_value = text;
  return options;
}

// Today's local date as a day number, for comparison with the CURRENT_DATE default.
int32_t Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return data::DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

class OptimizeDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every field gets a default text except "None", which checks that a field without one stays
    // NULL.
    definition_.AddIntegerField("I", Default("42"))
        .AddSmallIntField("S", Default("-5"))
        .AddWordField("W", Default("65535"))
        .AddLargeIntField("L", Default("-9000000000"))
        .AddFloatField("F", Default("2.5"))
        .AddBooleanField("B", Default("True"))
        .AddStringField("Str", 10, Default("abc"))
        .AddDateField("D", Default("2020-02-29"))
        .AddDateField("Today", Default("CURRENT_DATE"))
        .AddTimeField("T", Default("13:45:10"))
        .AddTimestampField("TS", Default("2020-01-02 03:04:05"))
        .AddGuidField("G", Default("CURRENT_GUID"))
        .AddBcdField("Money", 4, Default("-12.5"))
        .AddMemoField("M", 0, Default("hello"))
        .AddIntegerField("None");
    defs_ = definition_.Fields();
    // Offsets must be assigned before record images are built from these definitions.
    data::AssignFieldLayout(defs_);
  }

  const data::TFieldDef& Def(const std::string& name) const {
    for (const data::TFieldDef& def : defs_) {
      if (def.name == name) return def;
    }
    // An unknown name throws, so a misspelled field fails the test instead of reading garbage.
    throw std::runtime_error(name);
  }

  // Each call builds a fresh zeroed image and fills in the defaults, so two calls produce separate
  // CURRENT_GUID values.
  TRecordImage Apply() const {
    TRecordImage image(defs_, data::RecordSizeFor(defs_));
    ApplyFieldDefaults(image, defs_);
    return image;
  }

  // The stored bytes of a field, or empty when it is NULL.
  static std::vector<uint8_t> Stored(const TRecordImage& image, const data::TFieldDef& def) {
    // The buffer has eight zero bytes beyond the physical size, so a stored string can be read as
    // a C string. LoadFieldValue's false result marks NULL and becomes an empty vector.
    std::vector<uint8_t> value(def.physical_size + 8u, 0);
    if (!data::LoadFieldValue(image.Bytes(), def, value.data())) return {};
    return value;
  }

  TTableDefinition definition_;
  std::vector<data::TFieldDef> defs_;
};

TEST_F(OptimizeDefaultsTest, NumbersDatesAndTimesAreStoredInTheirFieldForm) {
  const TRecordImage image = Apply();
  struct TCase {
    std::string field;
    int64_t expected;
    // Turns the stored bytes into a comparable integer in the field type's own width and form.
    int64_t (*decode)(const uint8_t*);
  };
  const std::vector<TCase> cases = {
      {"I", 42, [](const uint8_t* p) -> int64_t { return DecodeInt32(p); }},
      {"S", -5, [](const uint8_t* p) -> int64_t { return DecodeInt16(p); }},
      {"W", 65535, [](const uint8_t* p) -> int64_t { return DecodeFixed16(p); }},
      {"L", -9000000000, [](const uint8_t* p) -> int64_t { return DecodeInt64(p); }},
      {"B", 1, [](const uint8_t* p) -> int64_t { return DecodeInt16(p); }},
      {"D", data::DayNumber(2020, 2, 29), [](const uint8_t* p) -> int64_t { return DecodeInt32(p); }},
      {"T", ((13 * 60 + 45) * 60 + 10) * 1000, [](const uint8_t* p) -> int64_t { return DecodeInt32(p); }},
      {"TS", int64_t{data::DayNumber(2020, 1, 2)} * 86'400'000 + ((3 * 60 + 4) * 60 + 5) * 1000,
       [](const uint8_t* p) -> int64_t { return static_cast<int64_t>(DecodeDouble(p)); }},
      {"Money", -125'000, [](const uint8_t* p) -> int64_t { return BcdToCurrency(p); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.field);
    const std::vector<uint8_t> value = Stored(image, Def(c.field));
    ASSERT_FALSE(value.empty());
    EXPECT_EQ(c.decode(value.data()), c.expected);
  }
  // The float is checked apart from the table because its decoder yields a double, not an integer.
  EXPECT_DOUBLE_EQ(DecodeDouble(Stored(image, Def("F")).data()), 2.5);
  const int32_t today = DecodeInt32(Stored(image, Def("Today")).data());
  // A difference of one day is allowed because the date may change between Apply() in the test and
  // this call.
  EXPECT_LE(std::abs(today - Today()), 1);
  EXPECT_TRUE(Stored(image, Def("None")).empty());
}

TEST_F(OptimizeDefaultsTest, TextsGuidsAndBlobs) {
  const TRecordImage first = Apply();
  const TRecordImage second = Apply();
  // Read as a C string, ending at the zero padding after "abc".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Stored(first, Def("Str")).data())), "abc");
  const std::string guid(reinterpret_cast<const char*>(Stored(first, Def("G")).data()));
  // The braced form is 38 characters, and index 9 is the hyphen after the brace and eight hex
  // digits.
  ASSERT_EQ(guid.size(), 38u);
  EXPECT_EQ(guid.front(), '{');
  EXPECT_EQ(guid.back(), '}');
  EXPECT_EQ(guid[9], '-');
  // A GUID default is generated per image, not once per definition.
  EXPECT_NE(guid, std::string(reinterpret_cast<const char*>(Stored(second, Def("G")).data())));
  // The memo stays NULL in the record until posted; its value is pending.
  const auto& pending = first.PendingBlobs();
  // Pending BLOB values are keyed by field number, and exactly one entry must exist for "M".
  ASSERT_EQ(pending.count(Def("M").FieldNo()), 1u);
  EXPECT_EQ(std::string(pending.at(Def("M").FieldNo()).begin(), pending.at(Def("M").FieldNo()).end()),
            "hello");
}

}  // namespace
}  // namespace varnex
