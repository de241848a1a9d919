// The loss list line of one record: every field type as JSON, texts that
// are not UTF-8, BLOB summaries and the exact record bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/coding.h"
#include "varnex/utf8_text.h"
#include "engine/core/table_definition.h"
#include "engine/data/calendar.h"
#include "engine/data/record_layout.h"
#include "engine/maintenance/loss_list.h"
#include "support/temp_dir.h"

namespace varnex {
namespace {

TEST(LossListTest, PathSitsBesideTheDataFile) {
  // A ".dat" extension is replaced by ".lost.jsonl", and a name without one gets it appended.
  EXPECT_EQ(LossListPathFor("/db/people.dat"), "/db/people.lost.jsonl");
  // The dot in "db.v2" belongs to a directory, so it must not be taken for the file's extension.
  EXPECT_EQ(LossListPathFor("/db.v2/people"), "/db.v2/people.lost.jsonl");
}

TEST(LossListTest, EveryFieldTypeAsJson) {
  TTableDefinition definition;
  definition.AddStringField("K\xE4se", 10)  // Latin-1 name
      .AddWideStringField("Wide", 4)
      .AddIntegerField("Int")
      .AddSmallIntField("Small")
      .AddLargeIntField("Large")
      .AddBooleanField("Flag")
      .AddFloatField("Ratio")
      .AddBcdField("Amount", 1)
      .AddDateField("Day")
      .AddTimeField("At")
      .AddTimestampField("Stamp")
      .AddBytesField("Raw", 3)
      .AddMemoField("Notes")
      .AddMemoField("Broken")
      .AddIntegerField("Empty");
  // The copied definitions get their offsets from AssignFieldLayout, and the record is sized from
  // the rounded layout.
  std::vector<data::TFieldDef> defs = definition.Fields();
  // The record starts zero-filled, so the "Empty" field, which is never stored, is expected to
  // come out as JSON null.
  std::vector<uint8_t> record(data::RoundRecordSize(data::AssignFieldLayout(defs)), 0);
  data::SetRecordIdOf(record.data(), 42);

  // The value buffer is cleared before each store, so shorter byte lists are zero-padded, which
  // also ends the stored strings.
  uint8_t value[40] = {};
  const auto store = [&](size_t field, const std::vector<uint8_t>& bytes) {
    std::fill(std::begin(value), std::end(value), 0);
    std::copy(bytes.begin(), bytes.end(), value);
    data::StoreFieldValue(record, defs[field], value);
  };
  const auto i32 = [](int32_t v) {
    std::vector<uint8_t> b(4);
    EncodeInt32(b.data(), v);
    return b;
  };
  const auto f64 = [](double v) {
    std::vector<uint8_t> b(8);
    EncodeDouble(b.data(), v);
    return b;
  };
  store(0, {'B', 0xE9, 'r', 'i', 'e', 0});                 // Latin-1 "Brie" with é
  store(1, {'a', 0, 0xE9, 0, 0, 0});                         // wide "aé"
  store(2, i32(-7));
  // These bytes are little-endian, so 0x34,0x12 reads as 0x1234 = 4660, and the next line's bytes
  // read as 2^32 + 1 = 4294967297.
  store(3, {0x34, 0x12});
  store(4, {1, 0, 0, 0, 1, 0, 0, 0});
  store(5, {1, 0});
  store(6, f64(0.25));
  store(7, {3, 0x81, 0x12, 0x50});                           // -12.5
  store(8, i32(data::DayNumber(2024, 2, 29)));
  // Milliseconds since midnight: ((13*60+5)*60+7)*1000+9 = 47107009, expected back as
  // "13:05:07.009".
  store(9, i32(((13 * 60 + 5) * 60 + 7) * 1000 + 9));
  // A timestamp is a double of milliseconds: the day number times milliseconds per day, plus 8:30
  // = 30,600,000 ms.
  store(10, f64(static_cast<double>(data::DayNumber(2000, 1, 1)) * data::kMillisecondsPerDay +
                (8 * 60 + 30) * 60000.0));
  store(11, {0x00, 0xAB, 0xFF});
  store(12, i32(5));
  store(13, i32(9));

  testing::TTempDir dir;
  const std::string path = dir.File("t.lost.jsonl");
  // Only "Broken" fails to read, so that one field becomes an {"error": ...} object instead of
  // spoiling the whole line; every other BLOB reads as the same three bytes.
  const TBlobReader blobs = [](const data::TFieldDef& def) -> std::vector<uint8_t> {
    if (def.name == "Broken") throw std::runtime_error("chain cut");
    return {'a', 'b', 'c'};
  };
  // Two appends to the same path with record numbers 3 and 4 show that the file grows rather than
  // being rewritten.
  for (int i = 0; i < 2; ++i) {
    AppendLossListLine(path, "t\xFF", defs,
                       TLostRecord{.record_no = 3 + i, .image = record, .reason = "why"}, blobs);
  }
  std::ifstream in(path);
  std::vector<nlohmann::json> lines;
  for (std::string line; std::getline(in, line);) {
    // Every written line must be valid UTF-8 even though the table name, a field name and texts
    // were given in Latin-1.
    EXPECT_TRUE(IsValidUtf8(line));
    lines.push_back(nlohmann::json::parse(line));
  }
  ASSERT_EQ(lines.size(), 2u);  // appended, not replaced
  EXPECT_EQ(lines[1]["record_no"], 4);

  const nlohmann::json& line = lines[0];
  // The non-UTF-8 byte 0xFF in the table name comes out as U+00FF.
  EXPECT_EQ(line["table"], "t\xC3\xBF");
  EXPECT_EQ(line["reason"], "why");
  EXPECT_EQ(line["record_no"], 3);
  EXPECT_EQ(line["record_id"], 42);
  // The exact record image is kept as hex text besides the decoded fields.
  EXPECT_EQ(line["record"], HexText(record));
  const nlohmann::json expected = nlohmann::json::parse(R"({
    "K\u00e4se": "B\u00e9rie", "Wide": "a\u00e9", "Int": -7, "Small": 4660,
    "Large": 4294967297, "Flag": true, "Ratio": 0.25, "Amount": "-12.5",
    "Day": "2024-02-29", "At": "13:05:07.009", "Stamp": "2000-01-01 08:30:00",
    "Raw": "00abff",
    "Notes": {"size": 3,
              "sha256": "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
              "md5": "900150983cd24fb0d6963f7d28e17f72"},
    "Broken": {"error": "chain cut"}, "Empty": null})");
  EXPECT_EQ(line["fields"], expected) << line["fields"].dump(2);
}

}  // namespace
}  // namespace varnex
