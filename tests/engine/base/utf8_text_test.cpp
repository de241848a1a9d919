// Texts for JSON output: valid UTF-8 is kept, anything else is read as
// Latin-1, and the result is always valid UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "varnex/utf8_text.h"

namespace varnex {
namespace {

TEST(Utf8TextTest, KeepsUtf8AndReadsOtherBytesAsLatin1) {
  struct TCase {
    std::string in;
    bool valid;
    std::string out;
  };
  const TCase cases[] = {
      {"people", true, "people"},
      {"K\xC3\xA4se", true, "K\xC3\xA4se"},           // UTF-8 "Käse"
      {"K\xE4se", false, "K\xC3\xA4se"},              // Latin-1 "Käse"
      {"\xC3", false, "\xC3\x83"},                    // cut sequence
      {"\xC0\xAF", false, "\xC3\x80\xC2\xAF"},        // overlong "/"
      {"\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xC2\x80"},  // surrogate
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},  // beyond the BMP
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.in), c.valid) << c.in;
    EXPECT_EQ(TextAsUtf8(c.in), c.out) << c.in;
    EXPECT_TRUE(IsValidUtf8(TextAsUtf8(c.in))) << c.in;
  }
  const uint8_t bytes[] = {0x00, 0x7f, 0xab};
  EXPECT_EQ(HexText(bytes), "007fab");
}

}  // namespace
}  // namespace varnex
