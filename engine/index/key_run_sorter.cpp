// Run formation and k-way merge of index keys (layout: key_run_sorter.h).
#include "engine/index/key_run_sorter.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <numeric>
#include <queue>
#include <thread>
#include <utility>

#include "engine/base/coding.h"
#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/platform/file_system.h"

namespace varnex {

namespace {

// A read window never gets smaller than this, however many runs there are.
constexpr size_t kMinWindowBytes = size_t{64} << 10;
// Fewer pairs than this are sorted on one thread.
constexpr size_t kParallelSortMinimum = 1 << 16;
// Runs are written in pieces of at most this size.
constexpr size_t kWriteChunkBytes = size_t{1} << 20;

// Twelve chosen key bytes of a pair as big-endian integers (zero where a key
// has fewer): comparing head, then tail, compares those bytes unsigned.
struct TPrefixEntry {
  uint64_t head;
  uint32_t tail;
  uint32_t index;
};
static_assert(sizeof(TPrefixEntry) == 16);
constexpr size_t kHeadBytes = 8;
constexpr size_t kPrefixBytes = 12;

// Sorts `items` (in halves on two threads when asked and large enough) and
// hands them to `emit` in order.
template <typename T, typename Less, typename Emit>
void SortOnThreads(std::vector<T>& items, int threads, size_t parallel_minimum, Less less,
                   Emit emit) {
  // Keys often arrive in order already (the index a table was optimized
  // on, identifiers given in record order): one pass finds out.
  if (std::is_sorted(items.begin(), items.end(), less)) {
    for (const T& item : items) emit(item);
    return;
  }
  if (threads < 2 || items.size() < parallel_minimum) {
    std::sort(items.begin(), items.end(), less);
    for (const T& item : items) emit(item);
    return;
  }
  // Two halves on two threads, then one merge: the order is total (record
  // numbers differ), so the result is the single-threaded one.
  const auto middle = items.begin() + static_cast<std::ptrdiff_t>(items.size() / 2);
  std::exception_ptr failure;
  std::thread helper([&] {
    try {
      std::sort(items.begin(), middle, less);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  std::sort(middle, items.end(), less);
  helper.join();
  if (failure) std::rethrow_exception(failure);
  auto a = items.begin();
  auto b = middle;
  while (a != middle && b != items.end()) emit(less(*b, *a) ? *b++ : *a++);
  for (; a != middle; ++a) emit(*a);
  for (; b != items.end(); ++b) emit(*b);
}

}  // namespace

// Streams one spilled run back through a window of whole entries.
class TKeyRunSorter::TRunReader {
 public:
  TRunReader(int handle, uint64_t entries, size_t entry_size, size_t window_bytes,
             const std::string& table)
      : handle_(handle), remaining_(entries), entry_size_(entry_size), table_(table) {
    window_entries_ = std::max<size_t>(1, window_bytes / entry_size);
    if (platform::FileSystem().Seek(handle_, 0, platform::TSeekOrigin::kBegin) != 0) {
      RaiseTableError(VARNEX_READERR, table_);
    }
    Refill();
  }

  bool Done() const { return position_ >= filled_; }
  const uint8_t* Current() const { return window_.data() + position_ * entry_size_; }
  void Advance() {
    if (++position_ >= filled_) Refill();
  }

 private:
  void Refill() {
    position_ = 0;
    filled_ = static_cast<size_t>(std::min<uint64_t>(window_entries_, remaining_));
    if (filled_ == 0) return;
    window_.resize(filled_ * entry_size_);
    auto* out = window_.data();
    int64_t wanted = static_cast<int64_t>(window_.size());
    while (wanted > 0) {
      const int64_t got = platform::FileSystem().Read(handle_, out, wanted);
      if (got <= 0) RaiseTableError(VARNEX_READERR, table_);
      out += got;
      wanted -= got;
    }
    remaining_ -= filled_;
  }

  int handle_;
  uint64_t remaining_;
  size_t entry_size_;
  const std::string& table_;
  size_t window_entries_ = 1;
  std::vector<uint8_t> window_;
  size_t position_ = 0;
  size_t filled_ = 0;
};

TKeyRunSorter::TKeyRunSorter(size_t key_length, const TIndexKeyComparator& comparator,
                             uint64_t memory_budget, std::string spill_directory,
                             std::string table_name, int threads)
    : key_length_(key_length),
      threads_(threads),
      comparator_(comparator),
      memory_budget_(memory_budget),
      spill_directory_(std::move(spill_directory)),
      table_name_(std::move(table_name)) {
  run_capacity_ = static_cast<size_t>(
      std::max<uint64_t>(1, memory_budget / (key_length_ + kPerPairOverhead)));
}

TKeyRunSorter::~TKeyRunSorter() {
  for (const int handle : runs_) platform::FileSystem().CloseFile(handle);
}

void TKeyRunSorter::Add(const uint8_t* key, uint32_t record) {
  if (records_.size() >= run_capacity_) SpillRun();
  if (records_.empty()) {
    const uint64_t still_to_come = expected_pairs_ > added_pairs_ ? expected_pairs_ - added_pairs_ : 0;
    const size_t reserve =
        static_cast<size_t>(std::min<uint64_t>(run_capacity_, std::max<uint64_t>(still_to_come, 1024)));
    keys_.reserve(reserve * key_length_);
    records_.reserve(reserve);
  }
  ++added_pairs_;
  keys_.insert(keys_.end(), key, key + key_length_);
  records_.push_back(record);
}

bool TKeyRunSorter::Less(uint32_t a, uint32_t b) const {
  const int c = comparator_.Compare(keys_.data() + size_t{a} * key_length_,
                                    keys_.data() + size_t{b} * key_length_, key_length_);
  return c != 0 ? c < 0 : records_[a] < records_[b];
}

std::vector<uint32_t> TKeyRunSorter::SortedOrder() const {
  if (comparator_.IsByteOrder()) return SortedOrderByPrefix();
  std::vector<uint32_t> indexes(records_.size());
  std::iota(indexes.begin(), indexes.end(), 0u);
  std::vector<uint32_t> order;
  order.reserve(indexes.size());
  SortOnThreads(
      indexes, threads_, kParallelSortMinimum, [this](uint32_t a, uint32_t b) { return Less(a, b); },
      [&order](uint32_t i) { order.push_back(i); });
  return order;
}

std::vector<uint32_t> TKeyRunSorter::SortedOrderByPrefix() const {
  const size_t n = records_.size();
  // Byte positions equal in every key of the run (null bytes, padding,
  // shared text) decide no comparison: the prefix is taken from the first
  // positions that vary, and a tie is settled by the bytes after the last
  // of them.
  std::vector<uint8_t> varies(key_length_, 0);
  for (size_t i = 1; i < n; ++i) {
    const uint8_t* key = keys_.data() + i * key_length_;
    for (size_t b = 0; b < key_length_; ++b) varies[b] |= key[b] ^ keys_[b];
  }
  std::vector<size_t> positions;
  for (size_t b = 0; b < key_length_ && positions.size() < kPrefixBytes; ++b) {
    if (varies[b] != 0) positions.push_back(b);
  }
  const size_t rest_from =
      positions.size() < kPrefixBytes ? key_length_ : positions.back() + 1;
  const size_t rest = key_length_ - rest_from;
  positions.resize(kPrefixBytes, key_length_);  // past the key: a zero byte

  std::vector<TPrefixEntry> entries(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* key = keys_.data() + i * key_length_;
    uint64_t head = 0;
    for (size_t j = 0; j < kHeadBytes; ++j) {
      head = (head << 8) | (positions[j] < key_length_ ? key[positions[j]] : 0);
    }
    uint32_t tail = 0;
    for (size_t j = kHeadBytes; j < kPrefixBytes; ++j) {
      tail = (tail << 8) | (positions[j] < key_length_ ? key[positions[j]] : 0);
    }
    entries[i] = {head, tail, static_cast<uint32_t>(i)};
  }
  const auto less = [this, rest, rest_from](const TPrefixEntry& a, const TPrefixEntry& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.tail != b.tail) return a.tail < b.tail;
    if (rest != 0) {
      const int c = std::memcmp(keys_.data() + size_t{a.index} * key_length_ + rest_from,
                                keys_.data() + size_t{b.index} * key_length_ + rest_from, rest);
      if (c != 0) return c < 0;
    }
    return records_[a.index] < records_[b.index];
  };
  std::vector<uint32_t> order;
  order.reserve(entries.size());
  SortOnThreads(entries, threads_, kParallelSortMinimum, less,
                [&order](const TPrefixEntry& e) { order.push_back(e.index); });
  return order;
}

void TKeyRunSorter::SpillRun() {
  const std::vector<uint32_t> order = SortedOrder();
  auto& fs = platform::FileSystem();
  const int handle = fs.CreateTemporaryFile(spill_directory_);
  if (handle == platform::kInvalidHandle) RaiseTableError(VARNEX_WRITEERR, table_name_);
  runs_.push_back(handle);
  run_sizes_.push_back(order.size());

  const size_t entry_size = key_length_ + sizeof(uint32_t);
  std::vector<uint8_t> chunk;
  chunk.reserve(std::max(entry_size, kWriteChunkBytes / entry_size * entry_size));
  auto flush = [&] {
    if (!chunk.empty() &&
        fs.Write(handle, chunk.data(), static_cast<int64_t>(chunk.size())) !=
            static_cast<int64_t>(chunk.size())) {
      RaiseTableError(VARNEX_WRITEERR, table_name_);
    }
    chunk.clear();
  };
  for (const uint32_t i : order) {
    if (chunk.size() + entry_size > chunk.capacity()) flush();
    const uint8_t* key = keys_.data() + size_t{i} * key_length_;
    chunk.insert(chunk.end(), key, key + key_length_);
    uint8_t number[4];
    EncodeFixed32(number, records_[i]);
    chunk.insert(chunk.end(), number, number + 4);
  }
  flush();
  // Give the memory back before the next run is collected.
  std::vector<uint8_t>().swap(keys_);
  std::vector<uint32_t>().swap(records_);
}

void TKeyRunSorter::Drain(const std::function<void(const uint8_t*, uint32_t)>& sink) {
  if (runs_.empty()) {
    for (const uint32_t i : SortedOrder()) sink(keys_.data() + size_t{i} * key_length_, records_[i]);
    return;
  }
  if (!records_.empty()) SpillRun();

  const size_t entry_size = key_length_ + sizeof(uint32_t);
  const size_t window =
      std::max<size_t>(kMinWindowBytes, static_cast<size_t>(memory_budget_ / runs_.size()));
  std::vector<TRunReader> readers;
  readers.reserve(runs_.size());
  for (size_t r = 0; r < runs_.size(); ++r) {
    readers.emplace_back(runs_[r], run_sizes_[r], entry_size, window, table_name_);
  }
  // Smallest (key, record) on top; runs hold disjoint records, so no two
  // heads are ever equal.
  auto greater = [&](size_t a, size_t b) {
    const uint8_t* x = readers[a].Current();
    const uint8_t* y = readers[b].Current();
    const int c = comparator_.Compare(x, y, key_length_);
    if (c != 0) return c > 0;
    return DecodeFixed32(x + key_length_) > DecodeFixed32(y + key_length_);
  };
  std::priority_queue<size_t, std::vector<size_t>, decltype(greater)> heap(greater);
  for (size_t r = 0; r < readers.size(); ++r) {
    if (!readers[r].Done()) heap.push(r);
  }
  while (!heap.empty()) {
    const size_t r = heap.top();
    heap.pop();
    const uint8_t* entry = readers[r].Current();
    sink(entry, DecodeFixed32(entry + key_length_));
    readers[r].Advance();
    if (!readers[r].Done()) heap.push(r);
  }
}

}  // namespace varnex
