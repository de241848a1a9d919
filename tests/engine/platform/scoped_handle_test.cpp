// The one scoped OS file handle: closed exactly once, and its closing in the
// destructor leaves the error of the call that failed before it in place.
#include "engine/platform/scoped_handle.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/platform/file_system.h"
#include "engine/platform/os_errors.h"
#include "tests/support/temp_dir.h"

namespace varnex::platform {
namespace {

TEST(ScopedHandleTest, ClosesOnceAndKeepsTheLastErrorOfTheWorkBeforeIt) {
  testing::TTempDir dir;
  const std::string path = dir.File("t.dat");
  TFileSystem& fs = FileSystem();
  {
    TScopedHandle created(fs.CreateFile(path, TShare::kExclusive));
    ASSERT_TRUE(created.Valid());
    EXPECT_TRUE(created.Close());
    EXPECT_FALSE(created.Valid());
    EXPECT_TRUE(created.Close());  // nothing left to close
  }
  {
    TScopedHandle missing(fs.OpenFile(dir.File("missing.dat"), TAccess::kRead, TShare::kShared));
    EXPECT_FALSE(missing.Valid());
    EXPECT_EQ(LastOsError(), kOsErrorFileNotFound);
  }
  {
    TScopedHandle open(fs.OpenFile(path, TAccess::kRead, TShare::kExclusive));
    ASSERT_TRUE(open.Valid());
    // A second exclusive open fails; the first handle then closes as it
    // leaves, and the sharing violation is still the error to report.
    TScopedHandle second(fs.OpenFile(path, TAccess::kRead, TShare::kExclusive));
    EXPECT_FALSE(second.Valid());
  }
  EXPECT_EQ(LastOsError(), kOsErrorSharingViolation);
  // Closed: the file can be held exclusively again.
  TScopedHandle again(fs.OpenFile(path, TAccess::kRead, TShare::kExclusive));
  EXPECT_TRUE(again.Valid());
}

}  // namespace
}  // namespace varnex::platform
