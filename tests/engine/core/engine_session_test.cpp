/*
 * Checks the engine shared by the whole process and new sessions: fixed file extensions and
 * settings, a signature digest that is the MD5 of the signature, version names, locale lookups,
 * and session counts. The large-file regime changes only through Startup while no directory is
 * open. Session defaults and the progress step size, derived from the step count, are also
 * covered. Tests that change the shared engine set it back afterwards.
 */
#include <gtest/gtest.h>

#include "core_test_support.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/crypto/md5.h"
#include "engine/platform/file_system.h"

namespace varnex::testing {
namespace {

// Engine() returns one instance, so anything a test changes here is seen by every later test.
TEST(DataEngineTest, DefaultsAndVersionNames) {
  TDataEngine& engine = Engine();
  EXPECT_EQ(&engine, &Engine());
  EXPECT_EQ(engine.EngineSignature(), "VARNEX_SIG");
  EXPECT_EQ(engine.SignatureDigest(), Md5Digest(std::string_view("VARNEX_SIG")));
  EXPECT_EQ(engine.TableDataExtension(), ".dat");
  EXPECT_EQ(engine.TableIndexExtension(), ".idx");
  EXPECT_EQ(engine.TableBlobExtension(), ".blb");
  EXPECT_EQ(engine.TableDataBackupExtension(), ".dbk");
  EXPECT_EQ(engine.TableBlobUpgradeExtension(), ".bup");
  EXPECT_EQ(engine.Settings().max_table_index_buffer_size, 65536);
  EXPECT_EQ(engine.Settings().table_read_lock_retry_count, 32768);
  EXPECT_EQ(engine.TableFilterScanThreshhold(), 90);
  EXPECT_FALSE(engine.LargeFileRegime());
  EXPECT_EQ(engine.MaxFileSize(), 4'000'000'000);
  EXPECT_EQ(engine.MaxRecordCount(), 200'000'000);

  const char* names[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
  // Version codes 0 to 6 have names; any other code gives an empty name.
  for (uint8_t v = 0; v < 7; ++v) EXPECT_EQ(TDataEngine::VersionName(v), names[v]);
  EXPECT_EQ(TDataEngine::VersionName(7), "");
  EXPECT_EQ(TDataEngine::VersionName(255), "");
}

TEST(DataEngineTest, SignatureDigestFollowsTheSignature) {
  TDataEngine& engine = Engine();
  engine.SetEngineSignature("OTHER");
  EXPECT_EQ(engine.SignatureDigest(), Md5Digest(std::string_view("OTHER")));
  // Sets the default signature back so later tests see the default digest.
  engine.SetEngineSignature("VARNEX_SIG");
  EXPECT_EQ(engine.SignatureDigest(), Md5Digest(std::string_view("VARNEX_SIG")));
}

// SetLargeFileSupport only records the request. Startup applies it, and Startup returns false and
// changes nothing while any directory is open.
TEST(DataEngineTest, LargeFileRegimeChangesOnlyAtStartupWithNothingOpen) {
  TDataEngine& engine = Engine();
  engine.SetLargeFileSupport(true);
  EXPECT_EQ(engine.MaxRecordCount(), 200'000'000);  // not yet
  TTempDir dir;
  TDataSession& session = engine.CreateSession();
  TDataDirectory& d = session.OpenDirectory("x", dir.path());
  // Fails because directory d is still open in this session.
  EXPECT_FALSE(engine.Startup());
  EXPECT_FALSE(engine.LargeFileRegime());
  session.CloseDirectory(d);
  EXPECT_TRUE(engine.Startup());
  EXPECT_EQ(engine.MaxFileSize(), 128'000'000'000);
  EXPECT_EQ(engine.MaxRecordCount(), 1'000'000'000);
  // Switches the regime back so later tests get the default limits.
  engine.SetLargeFileSupport(false);
  EXPECT_TRUE(engine.Startup());
  EXPECT_EQ(engine.MaxRecordCount(), 200'000'000);
  engine.FreeSession(session);
}

TEST(DataEngineTest, LocaleLookups) {
  TDataEngine& engine = Engine();
  // Starts at 99 so the test shows that FindLocale writes the id.
  uint32_t id = 99;
  ASSERT_TRUE(engine.FindLocale("ansi standard", id));
  EXPECT_EQ(id, 0u);
  EXPECT_FALSE(engine.FindLocale("No Such Locale", id));
  EXPECT_TRUE(engine.IsValidLocale(0));
  EXPECT_FALSE(engine.IsValidLocale(0x7FFF1234));
}

TEST(DataEngineTest, SessionsAreCreatedAndFreedByTheEngine) {
  TDataEngine& engine = Engine();
  // Fixtures of other tests may hold sessions, so counts are checked relative to this one.
  const size_t before = engine.SessionCount();
  TDataSession& a = engine.CreateSession();
  TDataSession& b = engine.CreateSession();
  EXPECT_EQ(engine.SessionCount(), before + 2);
  engine.FreeSession(a);
  EXPECT_EQ(engine.SessionCount(), before + 1);
  engine.FreeSession(b);
  EXPECT_EQ(engine.SessionCount(), before);
}

TEST(DataSessionTest, Defaults) {
  TDataSession& session = Engine().CreateSession();
  EXPECT_EQ(session.ProgressSteps(), 20);
  EXPECT_EQ(session.LockRetryCount(), 15);
  EXPECT_EQ(session.LockWaitTime(), 100);
  EXPECT_EQ(session.PrivateDir(), platform::FileSystem().TempPath());
  EXPECT_FALSE(session.ForceBufferFlush());
  EXPECT_FALSE(session.StrictChangeDetection());
  EXPECT_EQ(session.RemotePort(), 12005);
  EXPECT_EQ(session.RemoteEncryptionPassword(), "mardelquist");
  Engine().FreeSession(session);
}

// The step size is 100 divided by the step count, with integer division: 3 gives 33 and 200 gives
// 0. A count of 0 gives 100, the same as 1, so zero is never used as a divisor.
TEST(DataSessionTest, ProgressStepSize) {
  struct TCase {
    uint16_t steps;
    int step;
  };
  for (const TCase& c : {TCase{0, 100}, TCase{1, 100}, TCase{3, 33}, TCase{20, 5},
                         TCase{100, 1}, TCase{200, 0}}) {
    TDataSession& session = Engine().CreateSession();
    session.SetProgressSteps(c.steps);
    EXPECT_EQ(session.ProgressStepSize(), c.step) << c.steps;
    Engine().FreeSession(session);
  }
}

}  // namespace
}  // namespace varnex::testing
