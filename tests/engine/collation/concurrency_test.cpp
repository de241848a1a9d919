// Collations are built once and shared: many threads asking for and using
// the same locales see one instance and consistent results.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/collation/locale_collation.h"

namespace varnex {
namespace {

TEST(LocaleCollation, SharedBetweenThreads) {
  const uint32_t locales[] = {0x0405, 0x0419, 0x041F, 0x0408, 0x040D};
  std::atomic<int> failures{0};
  std::vector<const TLocaleCollation*> seen(8 * std::size(locales));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < std::size(locales); ++i) {
        const TLocaleCollation& c = TLocaleCollation::Get(locales[i]);
        seen[t * std::size(locales) + i] = &c;
        const uint8_t a[3] = {'a', 'b', 0};
        const uint8_t b[3] = {'a', 'b', 'c'};
        for (int n = 0; n < 200; ++n) {
          if (c.Compare(a, b, 3) != -1 || c.Compare(b, a, 3) != 1) ++failures;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], seen[i % std::size(locales)]) << "one instance per locale";
  }
}

}  // namespace
}  // namespace varnex
