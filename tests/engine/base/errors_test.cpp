/*
 * Tests of raising engine errors. RaiseEngineError looks up a code's entry in the error table,
 * fills the entry's %s and %u markers from the TErrorContext, and appends the system's text for
 * the last OS error recorded through platform::SetLastOsError. It then throws EVARNEXEngineError,
 * which carries the code, the OS error and the context fields. Each raise also overwrites the
 * process-wide LastErrorRecord. Because both the last OS error and that record are shared state,
 * each test sets the OS error before it raises.
 */
#include "engine/base/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/base/error_table.h"
#include "engine/platform/os_errors.h"

namespace varnex {
namespace {

// Turns a raise into a returned exception so each case can inspect it. If RaiseEngineError ever
// returned without throwing, there would be no exception to return, so the test is marked failed
// and the process aborts.
EVARNEXEngineError Catch(uint16_t code, const TErrorContext& ctx) {
  try {
    RaiseEngineError(code, ctx);
  } catch (const EVARNEXEngineError& e) {
    return e;
  }
  ADD_FAILURE() << "nothing raised";
  std::abort();
}

// An errno_value of 0 means no OS error is recorded. Any other value is the system error number:
// the message must end with its text and OSErrorCode must report it.
struct MessageCase {
  uint16_t code;
  TErrorContext context;
  int32_t errno_value;
  const char* message;
};

TEST(EngineErrorTest, MessagesFillPlaceholdersInTableOrder) {
  // Codes 0 and 1, and 11284 (which has a name but no text), all fall back to "An unknown error
  // occurred", and any context passed with them is ignored.
  const MessageCase cases[] = {
      {10031, {.table = "customer"}, 0,
       "VARNEX Engine Error # 10031 The table 'customer' is already in use"},
      {9729, {.table = "orders", .index = "ByName"}, 0,
       "VARNEX Engine Error # 9729 Duplicate key found in the index 'ByName' of the table "
       "'orders'"},
      // Operating-system failures end with the system's words for the reason.
      {11047, {.table = "t1"}, 28,
       "VARNEX Engine Error # 11047 An unknown operating system error 28 occurred with the table "
       "'t1': No space left on device"},
      {9218, {.table = "orders"}, 5,
       "VARNEX Engine Error # 9218 Error writing to the table 'orders': Input/output error"},
      {9217, {.table = "orders"}, 0,
       "VARNEX Engine Error # 9217 Error reading from the table 'orders'"},
      // A message the text has no place for follows it.
      {8961, {.table = "t", .message = "the header lists no fields"}, 0,
       "VARNEX Engine Error # 8961 Header information corrupt in the table 't': the header lists "
       "no fields"},
      {10023, {.table = "t", .field = "7", .index = "i"}, 0,
       "VARNEX Engine Error # 10023 Invalid field number '7' specified in the index 'i' for the "
       "table 't'"},
      {10051, {.table = "t", .message = "bad token", .line = 3, .column = 14}, 0,
       "VARNEX Engine Error # 10051 Filter error for the table 't' - bad token at line 3, column "
       "14"},
      {1, {.table = "t"}, 0, "VARNEX Engine Error # 1 An unknown error occurred"},
      {0, {}, 0, "VARNEX Engine Error # 0 An unknown error occurred"},
      {11284, {}, 0, "VARNEX Engine Error # 11284 An unknown error occurred"},
      {11016, {}, 0,
       "VARNEX Engine Error # 11016 There is insufficient operating system memory available for "
       "the current operation"},
  };
  for (const auto& c : cases) {
    // Set before every raise, because the raise reads the last OS error. Passing 0, 0 clears it,
    // so an errno left over from the case before (28 or 5) cannot show up in a case that expects
    // none.
    platform::SetLastOsError(c.errno_value == 0 ? 0 : platform::kOsErrorUnknown, c.errno_value);
    const EVARNEXEngineError e = Catch(c.code, c.context);
    EXPECT_EQ(e.what(), std::string(c.message)) << c.code;
    EXPECT_EQ(e.ErrorCode(), c.code);
    EXPECT_EQ(e.OSErrorCode(), c.errno_value);
  }
}

TEST(EngineErrorTest, ExceptionCarriesContextFields) {
  // Clears any OS error left by an earlier test, so SocketErrorCode and the message see none.
  platform::SetLastOsError(0, 0);
  const auto e = Catch(10031, {.table = "customer"});
  EXPECT_EQ(e.ErrorTableName(), "customer");
  EXPECT_EQ(e.ErrorFieldName(), "");
  EXPECT_EQ(e.ErrorIndexName(), "");
  EXPECT_EQ(e.ErrorLine(), 0u);
  EXPECT_EQ(e.SocketErrorCode(), 0);
  // A later raise overwrites the record but not the first exception.
  const auto second = Catch(9729, {.table = "other", .index = "x"});
  EXPECT_EQ(e.ErrorTableName(), "customer");
  // LastErrorRecord holds only the most recent raise, while exceptions already caught keep their
  // own copies of the context.
  EXPECT_EQ(LastErrorRecord().context.table, "other");
  EXPECT_EQ(LastErrorRecord().code, 9729);
  (void)second;
}

TEST(EngineErrorTest, LongTextsAreCutTo254AndNamesTo255) {
  // A 400-character name comes back cut to 255 characters. The message text after the "VARNEX
  // Engine Error # 10031 " prefix is cut to 254 characters, so it begins "The table '" followed by
  // x's and never reaches its closing words.
  const std::string long_name(400, 'x');
  const auto e = Catch(10031, {.table = long_name});
  EXPECT_EQ(e.ErrorTableName().size(), 255u);
  const std::string prefix = "VARNEX Engine Error # 10031 ";
  ASSERT_EQ(std::string(e.what()).size(), prefix.size() + 254);
  EXPECT_EQ(std::string(e.what()).substr(0, prefix.size() + 11), prefix + "The table '");
}

// ErrorName returns an empty string both for a code that has text but no name (11300) and for a
// code missing from the table (2). ErrorCodeOf maps any exception that is not an engine error to
// VARNEX_OSUNKNOWN.
TEST(EngineErrorTest, NamesAndCodesOfExceptions) {
  EXPECT_EQ(ErrorName(9729), "VARNEX_KEYVIOL");
  EXPECT_EQ(ErrorName(11300), "");  // a text but no name
  EXPECT_EQ(ErrorName(11284), "VARNEX_REMOTECALLBACK");
  EXPECT_EQ(ErrorName(2), "");
  EXPECT_EQ(ErrorCodeOf(std::runtime_error("x")), VARNEX_OSUNKNOWN);
  EXPECT_EQ(ErrorCodeOf(Catch(8961, {.table = "t"})), VARNEX_HEADERCORRUPT);
}

// Codes must strictly ascend across the table. Each entry with text must also list as many
// placeholders before its first kNone as its text has %s or %u markers, so that no marker is left
// unfilled. Entries with a null text are checked for order only.
TEST(EngineErrorTest, TableIsSortedAndEveryMarkerHasAValue) {
  uint16_t previous = 0;
  bool first = true;
  for (const TErrorEntry& e : ErrorTable()) {
    if (!first) {
      EXPECT_LT(previous, e.code);
    }
    first = false;
    previous = e.code;
    if (e.text == nullptr) continue;
    size_t markers = 0;
    for (const char* p = e.text; *p; ++p) {
      if (p[0] == '%' && (p[1] == 's' || p[1] == 'u')) ++markers;
    }
    size_t values = 0;
    while (values < e.placeholders.size() && e.placeholders[values] != TPlaceholder::kNone) {
      ++values;
    }
    EXPECT_EQ(markers, values) << e.code;
  }
  EXPECT_EQ(ErrorTable().size(), 112u);
}

// Eight threads each raise 500 times under their own table name, and each caught exception must
// show that name in both ErrorTableName and the message. A mismatch would mean another thread's
// context leaked into this thread's exception. Each thread counts mismatches in its own slot, so
// no counter is shared between threads.
TEST(EngineErrorTest, ConcurrentRaisesEachGetTheirOwnConsistentError) {
  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &mismatches] {
      const std::string name = "table" + std::to_string(t);
      for (int i = 0; i < 500; ++i) {
        try {
          RaiseTableError(VARNEX_TABLEOPEN, name);
        } catch (const EVARNEXEngineError& e) {
          if (e.ErrorTableName() != name ||
              std::string(e.what()).find("'" + name + "'") == std::string::npos) {
            ++mismatches[t];
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace varnex
