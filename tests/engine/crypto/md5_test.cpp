/*
 * Checks MD5 against known text and digest pairs through both the text and the byte-span entry
 * points. It also checks that feeding TMd5 in pieces gives the same digest as one call, that Final
 * leaves the object ready for a new message, and that text digests use every character.
 */
#include "engine/crypto/md5.h"

#include <gtest/gtest.h>

#include <string>

#include "hex.h"

namespace varnex {
namespace {

using test::ToHex;

// The complete test suite of RFC 1321, appendix A.5.
struct Md5Case {
  const char* text;
  const char* digest;
};
// Digests are written in upper-case hex so they compare directly with ToHex.
constexpr Md5Case kRfc1321Suite[] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E"},
    {"a", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "D174AB98D277D9F5A5611C2C9F419D9F"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
};

TEST(Md5Test, Rfc1321Suite) {
  for (const auto& c : kRfc1321Suite) {
    const std::string text = c.text;
    EXPECT_EQ(ToHex(Md5Digest(text)), c.digest) << '"' << text << '"';
    const std::span bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_EQ(ToHex(Md5Digest(bytes)), c.digest) << '"' << text << '"';
  }
}

TEST(Md5Test, PiecewiseEqualsWholeAndObjectStartsOverAfterFinal) {
  const std::string text = kRfc1321Suite[6].text;  // 80 bytes: crosses a 64-byte block
  // The splits at 0, 1, 63, 64 and 65 place the seam at both ends, on either side of the 64-byte
  // block edge, and at the end of the text.
  for (size_t split : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, text.size()}) {
    TMd5 md5;
    md5.Update(std::string_view(text).substr(0, split));
    md5.Update(std::string_view(text).substr(split));
    EXPECT_EQ(ToHex(md5.Final()), kRfc1321Suite[6].digest) << split;
    // Reusing md5 after Final must give the plain digest of "abc", which shows Final starts the
    // object over.
    md5.Update("abc");
    EXPECT_EQ(ToHex(md5.Final()), kRfc1321Suite[2].digest) << split;
  }
}

TEST(Md5Test, TextDigestCoversEveryCharacterIncludingZeroBytes) {
  const std::string with_zero("a\0b", 3);
  EXPECT_NE(Md5Digest(with_zero), Md5Digest(std::string_view("ab")));
  EXPECT_NE(Md5Digest(std::string_view("Secret")), Md5Digest(std::string_view("secret")));
}

}  // namespace
}  // namespace varnex
