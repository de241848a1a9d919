// The one signature check of the data, index and BLOB files.
#include "engine/crypto/file_signature.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/crypto/md5.h"

namespace varnex {
namespace {

TEST(FileSignatureTest, TheEnginesOwnAndTheDefaultSignatureAreAccepted) {
  struct TCase {
    std::string written_by;
    std::string engine;
    bool accepted;
  } cases[] = {
      {"VARNEX_SIG", "VARNEX_SIG", true}, {"OTHER", "OTHER", true},
      {"VARNEX_SIG", "OTHER", true},  // the default is accepted under any signature
      {"OTHER", "VARNEX_SIG", false},     {"THIRD", "OTHER", false},
  };
  for (const TCase& c : cases) {
    const TMd5Digest stored = FileSignatureDigest(c.written_by);
    EXPECT_EQ(IsAcceptedSignature(stored, c.engine), c.accepted)
        << c.written_by << " under " << c.engine;
  }
  EXPECT_EQ(FileSignatureDigest(kDefaultFileSignature), Md5Digest(std::string_view("VARNEX_SIG")));
}

}  // namespace
}  // namespace varnex
