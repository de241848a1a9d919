// TKeyRunSorter: sorts the (key, record number) pairs of one index within a
// fixed memory budget, spilling sorted runs to unnamed temporary files and
// merging them.
//
// Spill run layout (one unnamed file per run, removed by the system when it
// is closed, so a crash leaves nothing behind):
//
//   offset              size        meaning
//   0                   key_length  key bytes of entry 1
//   key_length          4           record number of entry 1 (little-endian)
//   key_length + 4      ...         entry 2, and so on
//
// Invariants:
//  1. The order is the comparator's order of the keys, and the record number
//     among equal keys: the same total order as sorting every pair in
//     memory, so both paths hand the builder the same sequence.
//  2. Memory stays within the budget: the pairs of the open run plus, while
//     merging, one read window per run (at most budget / runs each).
//  3. Add may be called only before Drain; Drain is called once.
//  4. A sort on two threads gives the same order as one on a single thread.
//  5. With a byte-order comparator a run is sorted on twelve key bytes held
//     beside each pair (TPrefixEntry): the first twelve positions where the
//     run's keys differ at all (positions equal in every key decide
//     nothing); the bytes after the last of them and then the record number
//     decide only between equal prefixes. The same order, without reaching
//     into the key array for most comparisons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/index/index_key_comparator.h"

namespace varnex {

class TKeyRunSorter {
 public:
  // Bytes one pair takes in memory besides its key: record number, the
  // prefix entry it is sorted by and its place in the sorted order.
  static constexpr uint64_t kPerPairOverhead = sizeof(uint32_t) * 2 + 16;

  // `spill_directory` receives the run files (it must exist); `table_name`
  // names the table in errors; with `threads` of 2 or more a large run is
  // sorted on two threads (the comparator must allow concurrent use).
  TKeyRunSorter(size_t key_length, const TIndexKeyComparator& comparator, uint64_t memory_budget,
                std::string spill_directory, std::string table_name, int threads = 1);
  ~TKeyRunSorter();
  TKeyRunSorter(const TKeyRunSorter&) = delete;
  TKeyRunSorter& operator=(const TKeyRunSorter&) = delete;

  // Announces how many pairs will be added at most, so a run's memory is
  // taken once instead of growing by doubling past the budget.
  void ExpectPairs(uint64_t pairs) { expected_pairs_ = pairs; }
  void Add(const uint8_t* key, uint32_t record);
  // Hands every pair to `sink` in order (invariant 1).
  void Drain(const std::function<void(const uint8_t* key, uint32_t record)>& sink);

  // How many runs went to disk (0 when everything fitted the budget).
  size_t SpilledRuns() const { return runs_.size(); }

 private:
  class TRunReader;

  bool Less(uint32_t a, uint32_t b) const;
  std::vector<uint32_t> SortedOrder() const;
  std::vector<uint32_t> SortedOrderByPrefix() const;
  void SpillRun();

  size_t key_length_;
  int threads_;
  const TIndexKeyComparator& comparator_;
  size_t run_capacity_;
  uint64_t memory_budget_;
  std::string spill_directory_;
  std::string table_name_;
  uint64_t expected_pairs_ = 0;
  uint64_t added_pairs_ = 0;
  std::vector<uint8_t> keys_;
  std::vector<uint32_t> records_;
  std::vector<int> runs_;  // open descriptors of the spilled runs
  std::vector<uint64_t> run_sizes_;
};

}  // namespace varnex
