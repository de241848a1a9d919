// Raise sites of the cursor and collation layers fill every name their
// message shows: no text reads "the table ''", "field ''" or "index ''".
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cursor_fixture.h"
#include "varnex/error_codes.h"
#include "engine/base/short_string.h"
#include "engine/collation/locale_collation.h"
#include "engine/cursor/cursor_format.h"

namespace varnex::testing {
namespace {

// Each case raises at one site. The full message must match and must contain no "''", which would
// mean a table, field or index name was left blank.
TEST_F(CursorTest, ErrorTextsNameEveryContext) {
  CreateSample().CloseCursor();
  TDataCursor& cursor = NewCursor("sample", false);
  cursor.OpenCursor();
  const std::vector<uint8_t> record(static_cast<size_t>(cursor.RecordSize()), 0);
  const int32_t name_field = cursor.FieldByName("Name")->FieldNo();

  struct TCase {
    const char* what;
    std::function<void()> raise;
    uint16_t code;
    std::string message;
  };
  const std::vector<TCase> cases = {
      {"key built in physical order",
       [&] {
         cursor.SetActiveIndex(kPhysicalOrder);
         // Building a key with no index selected raises an error that names the slot as '255'.
         cursor.BuildKey(record);
       },
       VARNEX_INVALIDINDEXNAME,
       "VARNEX Engine Error # 10022 Invalid secondary index name '255' specified for the "
       "table 'sample'"},
      {"BLOB read from a text field", [&] { cursor.ReadBlobValue(name_field, record); },
       VARNEX_NOTABLOB,
       "VARNEX Engine Error # 10753 Invalid BLOB field '" + std::to_string(name_field) +
           "' specified for the table 'sample'"},
      {"unknown locale", [] { TLocaleCollation::Get(0x7FFF, "sample"); }, VARNEX_CANNOTLOADLDDRV,
       "VARNEX Engine Error # 15878 The locale support for the table 'sample' is not available "
       "or installed"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.raise();
      ADD_FAILURE() << "nothing raised";
    } catch (const EVARNEXEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), c.code);
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_EQ(std::string(e.what()).find("''"), std::string::npos);
    }
  }
}

TEST(ShortStringTest, CutsNeverSplitACharacter) {
  const std::string e_acute = "\xC3\xA9";           // 2 bytes
  const std::string euro = "\xE2\x82\xAC";          // 3 bytes
  const std::string clef = "\xF0\x9D\x84\x9E";      // 4 bytes
  struct TCase {
    std::string text;
    size_t limit;
    std::string expected;
  };
  const std::vector<TCase> cases = {
      {"abc", 5, "abc"},
      {"ab" + e_acute, 3, "ab"},
      {"ab" + e_acute, 4, "ab" + e_acute},
      {"a" + euro + "b", 2, "a"},
      {"a" + euro + "b", 3, "a"},
      {"a" + euro + "b", 4, "a" + euro},
      {clef + clef, 7, clef},
      {clef, 0, ""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(std::string(CutAtCharacter(c.text, c.limit)), c.expected) << c.limit;
  }
  // The 255-character names: 254 ASCII bytes then a 2-byte character.
  const std::string name = std::string(254, 'x') + e_acute;
  // The name is 256 bytes. The trailing 2-byte character would cross the limit, so it is dropped
  // whole, leaving the 254 x's.
  EXPECT_EQ(ToShortString(name), std::string(254, 'x'));
  // Error texts are cut to 254 bytes the same way: the message stays valid.
  std::string accented;
  // 120 two-byte characters make 240 bytes, so the message built around them must be cut.
  for (int i = 0; i < 120; ++i) accented += e_acute;
  try {
    RaiseTableError(VARNEX_TABLEOPEN, accented);
  } catch (const EVARNEXEngineError& e) {
    const std::string text = e.what();
    size_t at = 0;
    while (at < text.size()) {
      const auto lead = static_cast<unsigned char>(text[at]);
      // The lead byte gives the character's length: below 0x80 is 1 byte, below 0xE0 is 2, below
      // 0xF0 is 3, otherwise 4. The assertion fails if the last character runs past the end of the
      // text.
      const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      ASSERT_LE(at + length, text.size()) << "a character cut in two at the end";
      at += length;
    }
  }
}

}  // namespace
}  // namespace varnex::testing
