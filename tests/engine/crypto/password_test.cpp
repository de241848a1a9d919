/*
 * Tests passwords from text to cipher. TDataPassword cuts its text, takes the MD5 digest as the
 * key and derives a check value from it. TPasswordList keeps a session's active and retired
 * passwords and asks a handler for more. PasswordForTable picks the entry whose check value
 * matches a table's stored one, and PasswordForNewTable picks the entry with the given text. Each
 * asks the handler once and retries, or raises the insufficient-rights error. TSession wires a
 * handler that may add a password, and the last test routes all of this through the four cipher
 * hooks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/crypto/blowfish.h"
#include "engine/crypto/data_password.h"
#include "engine/crypto/password_list.h"
#include "engine/crypto/table_password.h"
#include "hex.h"

namespace varnex {
namespace {

using test::FromHex;
using test::ToHex;

// Copies the decoded bytes into a zero-filled check value, standing in for the value a table
// stores.
TCheckValue CheckValueFromHex(std::string_view hex) {
  const std::vector<uint8_t> bytes = FromHex(hex);
  TCheckValue value{};
  std::copy(bytes.begin(), bytes.end(), value.begin());
  return value;
}

// Builds a password straight from text, outside any list, as a table created with it would hold
// it.
TDataPassword MakePassword(std::string_view text) {
  TDataPassword password;
  password.SetPassword(text);
  return password;
}

// Check values worked out independently of this code (MD5 of the text as
// the key, Blowfish-CBC of the digest from the zero vector). The digest of
// "weak7054" is a key nettle calls weak; it must be used all the same.
struct CheckValueCase {
  const char* password;
  const char* digest;
  const char* check_value;
};
constexpr CheckValueCase kCheckValues[] = {
    {"secret", "5EF50BDFAEBA5BE9DABDC9804099A663", "107B18C8346CAF981D2D2EC5975C51EA"},
    {"Secret", "1E91510C77AF96AF2D6C82FD2F3C1942", "23A9831EC578EAE974380685C1B4C6E8"},
    {"weak7054", "F8A4BDF3BF8A09176A822BF567545FBB", "E4C4E7C14E59BB14EB8586A9E7E51D4D"},
};

TEST(DataPasswordTest, DigestAndCheckValueMatchIndependentResults) {
  for (const auto& c : kCheckValues) {
    const TDataPassword password = MakePassword(c.password);
    EXPECT_EQ(password.Password(), c.password);
    EXPECT_EQ(ToHex(password.Digest()), c.digest);
    EXPECT_EQ(ToHex(password.CheckValue()), c.check_value) << c.password;
    EXPECT_TRUE(password.CheckValueMatches(CheckValueFromHex(c.check_value)));
    // Checking a match runs the cipher again, so getting the same value afterwards shows the chain
    // was reset in between.
    EXPECT_EQ(ToHex(password.CheckValue()), c.check_value) << "stable: chain reset";
  }
}

TEST(DataPasswordTest, WeakKeyIsAccepted) {
  const TDataPassword password = MakePassword("weak7054");
  // Asserts the digest really is weak, so the test cannot pass by accident if the digest ever
  // changed.
  ASSERT_TRUE(TBlowfish::IsWeakKey(password.Digest()));
  ASSERT_TRUE(password.HasContext());
  // 40 bytes are five whole blocks with no tail, so every byte passes through the cipher and must
  // come back.
  std::vector<uint8_t> record(40, 0x33);
  password.EncryptBuffer(record);
  EXPECT_NE(record, std::vector<uint8_t>(40, 0x33));
  password.DecryptBuffer(record);
  EXPECT_EQ(record, std::vector<uint8_t>(40, 0x33));
}

TEST(DataPasswordTest, LetterCaseMakesADifferentPassword) {
  const TDataPassword lower = MakePassword("secret");
  const TDataPassword upper = MakePassword("Secret");
  EXPECT_TRUE(lower.SamePassword("secret"));
  // The comparison is exact: letter case and a trailing space both make a difference.
  EXPECT_FALSE(lower.SamePassword("Secret"));
  EXPECT_FALSE(lower.SamePassword("secret "));
  EXPECT_FALSE(lower.CheckValueMatches(upper.CheckValue()));
  EXPECT_FALSE(upper.CheckValueMatches(lower.CheckValue()));
}

TEST(DataPasswordTest, TextIsCutTo255CharactersAndCompareCutTheSameWay) {
  const std::string long_text(300, 'x');
  const TDataPassword password = MakePassword(long_text);
  EXPECT_EQ(password.Password().size(), 255u);
  // The 300-character text matches because SamePassword cuts its argument to 255 too. The digest
  // is taken over the 255 characters that are kept.
  EXPECT_TRUE(password.SamePassword(long_text));
  EXPECT_EQ(password.Digest(), Md5Digest(std::string(255, 'x')));
}

TEST(DataPasswordTest, CopySharesTheContext) {
  const TDataPassword password = MakePassword("secret");
  // The copy shares the context object rather than building a new one, so both encrypt alike.
  const TDataPassword copy = password;  // what a table keeps
  EXPECT_EQ(copy.Context(), password.Context());
  EXPECT_EQ(copy.Digest(), password.Digest());
  // A default password has no context and matches no check value.
  EXPECT_FALSE(TDataPassword().HasContext());
  EXPECT_FALSE(TDataPassword().CheckValueMatches(password.CheckValue()));
}

TEST(PasswordListTest, AddIgnoresEmptyAndDuplicateTexts) {
  TPasswordList list;
  // Empty text is dropped. Later an exact duplicate is dropped, while "Alpha" differs by case and
  // is kept, in adding order.
  list.AddPassword("");
  EXPECT_EQ(list.Count(), 0u);
  list.AddPassword("alpha");
  list.AddPassword("alpha");
  list.AddPassword("Alpha");
  list.AddPassword("beta");
  const auto active = list.ActivePasswords();
  ASSERT_EQ(active.size(), 3u);
  EXPECT_EQ(active[0]->Password(), "alpha");
  EXPECT_EQ(active[1]->Password(), "Alpha");
  EXPECT_EQ(active[2]->Password(), "beta");
}

TEST(PasswordListTest, RemovedPasswordIsRetiredAndTakenBackOnReAdd) {
  TPasswordList list;
  list.AddPassword("alpha");
  list.AddPassword("beta");
  const TDataPasswordRef alpha = list.Find("alpha");
  ASSERT_NE(alpha, nullptr);

  // Removing moves the object to the retired list rather than destroying it. An unknown text is
  // ignored.
  list.RemovePassword("alpha");
  list.RemovePassword("gamma");  // unknown: nothing happens
  EXPECT_EQ(list.Find("alpha"), nullptr);
  ASSERT_EQ(list.RetiredPasswords().size(), 1u);
  EXPECT_EQ(list.RetiredPasswords()[0], alpha);

  // Re-adding takes the retired object back, at the end of the active list.
  list.AddPassword("alpha");
  EXPECT_EQ(list.Find("alpha"), alpha);  // the same object, context not rebuilt
  EXPECT_TRUE(list.RetiredPasswords().empty());
  EXPECT_EQ(list.ActivePasswords().back(), alpha);

  // Both alpha and beta get retired, hence two entries.
  list.RemoveAllPasswords();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.RetiredPasswords().size(), 2u);
}

TEST(PasswordListTest, RetiredPasswordStillServesATableThatUsesIt) {
  TPasswordList list;
  list.AddPassword("secret");
  const TCheckValue check = list.Find("secret")->CheckValue();
  // The table keeps its own copy that shares the context, so it keeps working after the list
  // retires every password.
  const TDataPassword table_password = PasswordForTable(list, check, "customer");
  list.RemoveAllPasswords();

  std::vector<uint8_t> record(25, 0x41);
  table_password.EncryptBuffer(record);
  table_password.DecryptBuffer(record);
  EXPECT_EQ(record, std::vector<uint8_t>(25, 0x41));
}

TEST(PasswordListTest, RequestPasswordAnswersFalseWithoutHandler) {
  TPasswordList list;
  EXPECT_FALSE(list.RequestPassword());
  int calls = 0;
  // The handler answers true only on its first call, and the list passes that answer straight
  // through.
  list.SetOnPassword([&] { return ++calls == 1; });
  EXPECT_TRUE(list.RequestPassword());
  EXPECT_FALSE(list.RequestPassword());
  EXPECT_EQ(calls, 2);
}

// A session with a request handler that counts its calls and may add a
// password before answering.
struct TSession {
  TPasswordList passwords;
  int requests = 0;
  std::string to_add;
  bool answer = false;
  // The handler may add to_add before answering. An answer of true makes the caller search the
  // list again.
  explicit TSession(const TCryptoHooks* hooks = nullptr) : passwords(hooks) {
    passwords.SetOnPassword([this] {
      ++requests;
      if (!to_add.empty()) passwords.AddPassword(to_add);
      return answer;
    });
  }
};

TEST(TablePasswordTest, OpensWithTheMatchingPasswordWithoutAsking) {
  TSession session;
  session.passwords.AddPassword("A");
  session.passwords.AddPassword("B");
  // Only the check value identifies the table's password: B is found among A and B without calling
  // the handler.
  const TCheckValue stored = MakePassword("B").CheckValue();  // table created with B
  const TDataPassword opened = PasswordForTable(session.passwords, stored, "customer");
  EXPECT_EQ(opened.Password(), "B");
  EXPECT_EQ(opened.Context(), session.passwords.Find("B")->Context());
  EXPECT_EQ(session.requests, 0);
}

// Passes only if action raises the engine error with this table name and the full message. Any
// other exception type leaves the function.
void ExpectNotSufficientRights(const std::function<void()>& action) {
  try {
    action();
    ADD_FAILURE() << "no error raised";
  } catch (const EVARNEXEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), VARNEX_NOTSUFFTABLERIGHTS);
    EXPECT_EQ(e.ErrorTableName(), "customer");
    EXPECT_STREQ(e.what(),
                 "VARNEX Engine Error # 10498 Insufficient rights to the table 'customer', a "
                 "password is required");
  }
}

TEST(TablePasswordTest, NoMatchAndDeclinedRequestRaisesNotSufficientRights) {
  const TCheckValue stored = MakePassword("B").CheckValue();

  // "b" differs from "B" by case, so nothing matches. The handler is asked once and its false
  // answer raises the error. Without a handler, the error comes without asking.
  TSession declined;
  declined.passwords.AddPassword("A");
  declined.passwords.AddPassword("b");
  ExpectNotSufficientRights([&] { PasswordForTable(declined.passwords, stored, "customer"); });
  EXPECT_EQ(declined.requests, 1);

  TPasswordList without_handler;
  ExpectNotSufficientRights([&] { PasswordForTable(without_handler, stored, "customer"); });
}

TEST(TablePasswordTest, RequestThatAddsThePasswordOpensOnRetry) {
  TSession session;
  session.passwords.AddPassword("A");
  session.to_add = "B";
  session.answer = true;
  // The first search fails, then the handler adds B and answers true, and the retry finds it, for
  // one request.
  const TDataPassword opened =
      PasswordForTable(session.passwords, MakePassword("B").CheckValue(), "customer");
  EXPECT_EQ(opened.Password(), "B");
  EXPECT_EQ(session.requests, 1);
}

TEST(TablePasswordTest, NewTableTakesTheSessionPassword) {
  TSession session;
  session.passwords.AddPassword("B");
  // B is already listed, so the new table takes that entry's context without asking. Its check
  // value matches a freshly built B.
  const TDataPassword created = PasswordForNewTable(session.passwords, "B", "customer");
  EXPECT_EQ(created.Context(), session.passwords.Find("B")->Context());
  EXPECT_EQ(session.requests, 0);
  EXPECT_TRUE(MakePassword("B").CheckValueMatches(created.CheckValue()));

  session.to_add = "C";
  session.answer = true;
  // C is missing, so the handler adds it and answers true, and the retry finds it.
  EXPECT_EQ(PasswordForNewTable(session.passwords, "C", "customer").Password(), "C");
  EXPECT_EQ(session.requests, 1);

  session.to_add.clear();
  session.answer = false;
  // Lower-case "c" is not listed, and the handler now adds nothing and declines. The request count
  // reaches 2 and the error is raised.
  ExpectNotSufficientRights([&] { PasswordForNewTable(session.passwords, "c", "customer"); });
  EXPECT_EQ(session.requests, 2);
}

// With the four engine events assigned, passwords are hook contexts from the
// start, and creating and opening a table runs entirely through the events.
TEST(TablePasswordTest, HooksCarryTheWholePasswordRoad) {
  int inits = 0;
  int blocks = 0;
  int resets = 0;
  TCryptoHooks hooks;
  hooks.OnCryptoInit = [&](std::span<const uint8_t> key) {
    ++inits;
    // The hook context is a copy of the key, and its size is the key's length, which the test
    // expects to be kTableKeySize.
    auto key_copy = std::make_shared<std::vector<uint8_t>>(key.begin(), key.end());
    return THookContext{key_copy, key_copy->size()};
  };
  // XOR with the first eight key bytes is its own inverse, so one function serves both directions.
  auto xor_key = [&](void* context, size_t, std::span<uint8_t, 8> block) {
    ++blocks;
    const auto& key = *static_cast<std::vector<uint8_t>*>(context);
    for (size_t i = 0; i < 8; ++i) block[i] ^= key[i];
  };
  hooks.OnEncryptBlock = xor_key;
  hooks.OnDecryptBlock = xor_key;
  hooks.OnCryptoReset = [&](void*, size_t) { ++resets; };

  TSession session(&hooks);
  session.passwords.AddPassword("A");
  session.passwords.AddPassword("B");
  // Each added password runs the init hook at once, as it is added.
  EXPECT_EQ(inits, 2);

  const TDataPassword created = PasswordForNewTable(session.passwords, "B", "customer");
  EXPECT_EQ(created.Context()->Size(), kTableKeySize);  // not the built-in 4184 bytes
  const TCheckValue check = created.CheckValue();
  // Deriving the check value takes two blocks and one reset.
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(resets, 1);

  const TDataPassword opened = PasswordForTable(session.passwords, check, "customer");
  EXPECT_EQ(opened.Password(), "B");
  // Opening tries A first: two blocks and a reset, with no match. Then it tries B: two more blocks
  // and a reset.
  EXPECT_EQ(blocks, 2 + 2 + 2);  // A tried and rejected, then B
  EXPECT_EQ(resets, 1 + 2);
  EXPECT_EQ(session.requests, 0);
}

}  // namespace
}  // namespace varnex
