/*
 * Tests the shared engine instance and the session components: extension settings normalised with
 * a leading dot, settings locked while the engine is active, a single placed engine, session
 * lookup, the password list, and the order in which a password request asks for help. All tests
 * share TVARNEXEngine::Instance(), so each one returns it to an inactive state. The password test
 * also clears the global prompt afterwards, so later tests ask nobody. DatabaseErrorText lets a
 * case compare the error text directly, and yields an empty string when nothing was thrown.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/base/errors.h"

#include "varnex/password_prompt.h"
#include "varnex/varnex_engine.h"
#include "varnex/varnex_session.h"

namespace varnex {
namespace {

// Returns the message of an EDatabaseError thrown by action, or an empty string if none was
// thrown; other exception types propagate.
std::string DatabaseErrorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const EDatabaseError& e) {
    return e.what();
  }
  return "";
}

TEST(EngineComponentTest, ExtensionsGetALeadingDotAndRefuseEmpty) {
  TVARNEXEngine& engine = TVARNEXEngine::Instance();
  engine.SetTableIndexBackupExtension("ibk");
  EXPECT_EQ(engine.TableIndexBackupExtension(), ".ibk");
  engine.SetTableDataExtension("dat");
  EXPECT_EQ(engine.TableDataExtension(), ".dat");
  // An empty extension is refused, and the blob extension keeps its current ".blb".
  EXPECT_EQ(DatabaseErrorText([&] { engine.SetTableBlobExtension(""); }),
            "A table file extension cannot be empty");
  EXPECT_EQ(engine.TableBlobExtension(), ".blb");
}

TEST(EngineComponentTest, SettingsAreRefusedWhileActive) {
  TVARNEXEngine& engine = TVARNEXEngine::Instance();
  engine.SetActive(true);
  const std::string text = "Cannot perform this operation when the engine is active";
  EXPECT_EQ(DatabaseErrorText([&] { engine.SetTableDataExtension(".xyz"); }), text);
  EXPECT_EQ(DatabaseErrorText([&] { engine.SetMaxTableDataBufferSize(1); }), text);
  EXPECT_EQ(DatabaseErrorText([&] { engine.SetServerName("X"); }), text);
  // Active, EngineVersion and FilterRecordCounts stay settable.
  engine.SetFilterRecordCounts(false);
  engine.SetEngineVersion("9.99");
  // SetEngineVersion is accepted while active, but the reported version stays "4.09".
  EXPECT_EQ(engine.EngineVersion(), "4.09");
  engine.SetFilterRecordCounts(true);
  engine.SetActive(false);
  // The settings refused while active kept their earlier values.
  EXPECT_EQ(engine.TableDataExtension(), ".dat");
  EXPECT_EQ(engine.MaxTableDataBufferSize(), 32768);
  EXPECT_FALSE(engine.DefaultSession().Active());
}

TEST(EngineComponentTest, OnlyOnePlacedEngineAtATime) {
  std::shared_ptr<TVARNEXEngine> placed = TVARNEXEngine::Place();
  EXPECT_EQ(placed.get(), &TVARNEXEngine::Instance());
  // A second Place while the first shared pointer is held throws; after reset, placing succeeds
  // again.
  EXPECT_EQ(DatabaseErrorText([] { TVARNEXEngine::Place(); }),
            "An engine component already exists");
  placed.reset();
  EXPECT_NO_THROW(TVARNEXEngine::Place());
}

TEST(SessionComponentTest, DefaultSessionAndNamedSessions) {
  TVARNEXEngine& engine = TVARNEXEngine::Instance();
  // Both the empty name and "default" resolve to the default session, named "Default".
  EXPECT_EQ(engine.FindSession(""), &engine.DefaultSession());
  EXPECT_EQ(engine.FindSession("default"), &engine.DefaultSession());
  EXPECT_EQ(engine.DefaultSession().SessionName(), "Default");
  {
    TVARNEXSession other("Other");
    // Lookup ignores case, so a second session called "other" is refused as a duplicate.
    EXPECT_EQ(engine.FindSession("OTHER"), &other);
    EXPECT_THROW(TVARNEXSession("other"), EDatabaseError);
  }
  // A session leaving scope is no longer found by name.
  EXPECT_EQ(engine.FindSession("Other"), nullptr);
  EXPECT_EQ(DatabaseErrorText([&] { engine.SessionByName("Nope"); }), "Session 'Nope' not found");
}

TEST(SessionComponentTest, PasswordListIgnoresEmptyAndRepeatedPasswords) {
  TVARNEXSession session("Passwords");
  session.AddPassword("");
  EXPECT_TRUE(session.Passwords().empty());
  session.AddPassword("alpha");
  session.AddPassword("beta");
  // A repeated password is ignored, and the order of first addition is kept.
  session.AddPassword("alpha");
  EXPECT_EQ(session.Passwords(), (std::vector<std::string>{"alpha", "beta"}));
  session.SetActive(true);  // the list survives activation and is handed on
  session.RemovePassword("alpha");
  EXPECT_EQ(session.Passwords(), (std::vector<std::string>{"beta"}));
  session.RemoveAllPasswords();
  EXPECT_TRUE(session.Passwords().empty());
  session.SetActive(false);
}

TEST(SessionComponentTest, PasswordRequestAsksHandlerThenPromptElseNo) {
  TVARNEXSession session("Asking");
  // With no OnPassword handler and no prompt set, the request answers false.
  EXPECT_FALSE(session.RequestPassword());

  int prompts = 0;
  SetPasswordPrompt([&](TVARNEXSession& asked) {
    ++prompts;
    asked.AddPassword("secret");
    return true;
  });
  EXPECT_TRUE(session.RequestPassword());
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(session.Passwords(), (std::vector<std::string>{"secret"}));

  TVARNEXComponent* sender = nullptr;
  session.OnPassword = [&](TVARNEXComponent& from, bool& continue_trying) {
    sender = &from;
    EXPECT_FALSE(continue_trying);
  };
  // The OnPassword handler is asked instead of the prompt: continue_trying starts false and stays
  // so, the request fails, and prompts stays 1.
  EXPECT_FALSE(session.RequestPassword());  // the handler's answer wins
  EXPECT_EQ(sender, &session);
  EXPECT_EQ(prompts, 1);
  // Clears the process-wide prompt so later tests are not affected.
  SetPasswordPrompt(nullptr);
}

TEST(SessionComponentTest, SettingsHaveTheirDefaults) {
  TVARNEXSession session("Defaults");
  EXPECT_TRUE(session.KeepConnections());
  EXPECT_EQ(session.LockRetryCount(), 15);
  EXPECT_EQ(session.LockWaitTime(), 100);
  EXPECT_EQ(session.ProgressSteps(), 20);
  EXPECT_EQ(session.PrivateDir(), "");
  EXPECT_EQ(session.LockProtocol(), TLockProtocol::kPessimistic);
}

}  // namespace
}  // namespace varnex
