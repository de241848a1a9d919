// B-tree insert and search of random 20-byte keys, per leaf compression
// kind, against std::multimap in the same run.
//
// Usage: index_bench [key count] [page size]   (defaults 1000000, 4096)
// Prints keys per second for each structure and the B-tree / multimap time
// ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "engine/index/index_tree.h"
#include "engine/index/memory_page_store.h"

namespace {

using varnex::TByteKeyComparator;
using varnex::TCompressionKind;
using varnex::TIndexDescriptor;
using varnex::TIndexTree;
using varnex::TMemoryPageStore;
using Clock = std::chrono::steady_clock;
using Key = std::array<uint8_t, 20>;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  // The key count and page size come from strtoul, with defaults of 1,000,000 and 4096.
  const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1'000'000;
  const uint32_t page_size = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 4096;

  // The fixed seed 42 makes the keys and the probe order repeat from run to run. Each key byte is
  // the low byte of one rng() draw.
  std::mt19937_64 rng(42);
  std::vector<Key> keys(count);
  for (Key& k : keys) {
    for (auto& b : k) b = static_cast<uint8_t>(rng());
  }
  // probe is a shuffled permutation of 0..count-1, so each key is searched exactly once, in an
  // order unrelated to insertion.
  std::vector<size_t> probe(count);
  for (size_t i = 0; i < count; ++i) probe[i] = i;
  std::shuffle(probe.begin(), probe.end(), rng);

  // The reference: an ordered multimap of the same keys.
  std::multimap<Key, uint32_t> model;
  auto t = Clock::now();
  // The payloads are i+1, the same values later inserted into the tree.
  for (size_t i = 0; i < count; ++i) model.emplace(keys[i], static_cast<uint32_t>(i + 1));
  const double map_insert = Seconds(t);
  t = Clock::now();
  uint64_t map_found = 0;
  // map_found is the reference count that every B-tree kind must reproduce.
  for (size_t i : probe) map_found += model.find(keys[i]) != model.end();
  const double map_search = Seconds(t);

  std::printf("keys %zu, 20-byte keys, page size %u\n", count, page_size);
  std::printf("%-22s %14s %14s %10s %10s %8s\n", "structure", "insert keys/s", "search keys/s", "ins ratio",
              "srch ratio", "pages");
  std::printf("%-22s %14.0f %14.0f %10s %10s %8s\n", "std::multimap", count / map_insert, count / map_search, "1.00",
              "1.00", "-");

  const char* names[] = {"btree kind 0 none", "btree kind 1 dup", "btree kind 2 trail", "btree kind 3 full"};
  // Each compression kind gets a fresh in-memory store and tree, so the kinds share no pages. The
  // descriptor is registered as index 1, and the tree is built on index 1.
  for (int kind = 0; kind < 4; ++kind) {
    TIndexDescriptor d;
    d.name = "Bench";
    d.unique = true;
    d.key_length = 20;
    d.compression = static_cast<uint8_t>(kind);
    d.field_count = 1;
    d.field_numbers[0] = 1;
    TMemoryPageStore store(page_size);
    store.SetDescriptor(1, d);
    TByteKeyComparator comparator;
    TIndexTree tree(store, 1, comparator);
    t = Clock::now();
    for (size_t i = 0; i < count; ++i) tree.Insert(keys[i].data(), static_cast<uint32_t>(i + 1));
    const double insert = Seconds(t);
    t = Clock::now();
    uint64_t found = 0;
    for (size_t i : probe) found += tree.Find(keys[i].data()).Valid();
    const double search = Seconds(t);
    // A kind that misses a probe or holds a different key count than the multimap stops the run
    // with exit code 1 before its rates are printed.
    if (found != map_found || tree.KeyCount() != model.size()) {
      std::printf("%s: lookup mismatch (%llu of %llu)\n", names[kind], static_cast<unsigned long long>(found),
                  static_cast<unsigned long long>(map_found));
      return 1;
    }
    // The ratios are B-tree time divided by multimap time, so a value below 1.00 means the B-tree
    // was faster. The pages column is the store's last page number.
    std::printf("%-22s %14.0f %14.0f %10.2f %10.2f %8u\n", names[kind], count / insert, count / search,
                insert / map_insert, search / map_search, store.LastPageNumber());
  }
  return 0;
}
