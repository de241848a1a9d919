// Sequential scan of 1,000,000 units of 64 bytes: through the buffer cache
// (TBufferedFile::GetBuffer with forward read-ahead, data-file parameters:
// 512 buffers, read-ahead 256 units = 16 KiB per read) against plain pread
// of the same file, in the same run. Every variant touches every byte of
// every unit (a checksum), so the work per unit is the same.
//
// Printed at the end: the ratio of the cached scan's time to each raw scan's
// CPU time, fastest repetition against fastest repetition. Target: cached
// scan within 2x of the raw read.
//
//   bench_file_scan [--benchmark_repetitions=N ...]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "varnex/error_codes.h"
#include "engine/file/buffered_file.h"
#include "engine/file/file_registry.h"

namespace {

using varnex::TBasicBufferedFileOwner;
using varnex::TBuffer;
using varnex::TBufferedFile;
using varnex::TDataCursor;
using varnex::TFileRegistry;
using varnex::TReadDirection;

constexpr int32_t kUnits = 1'000'000;
constexpr int32_t kUnitSize = 64;
constexpr int64_t kHeaderSize = 512;

// Data-file cache parameters for 64-byte records.
class TScanFile : public TBufferedFile {
 public:
  TScanFile(TFileRegistry& registry, TBasicBufferedFileOwner& owner)
      : TBufferedFile(registry, owner) {}
  void IncUnitCount() override {}
  int32_t MaxBufferCount() const override {
    const auto& s = Owner().EngineSettings();
    return BufferCountLimit(s.max_table_data_buffer_size, s.max_table_data_buffer_count, kUnitSize);
  }
  int32_t ReadAheadLimit() const override { return std::max(1, CacheCapacity() / 2); }
  int32_t UnitSize() const override { return kUnitSize; }
  int32_t AllocGranularity() const override { return 64; }
  int64_t HeaderSize() const override { return kHeaderSize; }
  int32_t LastUnitNumber() const override { return kUnits; }
  int64_t ChangeCount() const override { return 0; }
  int32_t PoolSize() const override { return 64; }
  int32_t ProbeDepth() const override { return 4; }
  int32_t GrowBy() const override { return 64; }
  int32_t ReadAheadCount(TDataCursor*, TReadDirection) override { return CurrentReadAheadLimit(); }
  void ReadHeader() override {}
  bool WriteHeader(bool) override { return false; }
  void MarkHeaderChanged() override {}
  bool HeaderChanged() override { return false; }
  uint16_t CorruptErrorCode() const override { return varnex::VARNEX_FILECORRUPT; }
};

std::string& FilePath() {
  static std::string path;
  return path;
}

void MakeFile() {
  char pattern[] = "/tmp/varnex-bench-XXXXXX";
  const int fd = ::mkstemp(pattern);
  if (fd < 0) std::abort();
  FilePath() = pattern;
  std::vector<uint8_t> bytes(kHeaderSize + static_cast<size_t>(kUnits) * kUnitSize);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  ::close(fd);
}

inline uint64_t SumUnit(const uint8_t* p) {
  uint64_t sum = 0;
  for (int i = 0; i < kUnitSize; i += 8) {
    uint64_t v;
    std::memcpy(&v, p + i, 8);
    sum += v;
  }
  return sum;
}

void BM_CachedScan(benchmark::State& state) {
  TFileRegistry registry;
  TBasicBufferedFileOwner owner;
  TScanFile file(registry, owner);
  file.SetFileName(FilePath());
  file.Open();
  file.ResetCache();
  uint64_t sum = 0;
  for (auto _ : state) {
    for (int32_t unit = 1; unit <= kUnits; ++unit) {
      TBuffer* buffer = nullptr;
      file.GetBuffer(nullptr, 0, buffer, TReadDirection::kForward, true, unit);
      sum += SumUnit(buffer->Data());
      file.ReleaseBuffer(buffer);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kUnits);
  state.SetBytesProcessed(state.iterations() * kUnits * kUnitSize);
  state.counters["read_calls"] =
      static_cast<double>(file.Statistics().read_calls) / static_cast<double>(state.iterations());
  file.Close();
}

// Raw pread in windows of `units` units (the cache's read-ahead is 256).
void BM_RawPread(benchmark::State& state) {
  const int64_t window_units = state.range(0);
  const int fd = ::open(FilePath().c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<uint8_t> buffer(static_cast<size_t>(window_units * kUnitSize));
  uint64_t sum = 0;
  for (auto _ : state) {
    for (int64_t first = 0; first < kUnits; first += window_units) {
      const int64_t n = std::min<int64_t>(window_units, kUnits - first);
      const ssize_t got = ::pread(fd, buffer.data(), static_cast<size_t>(n * kUnitSize),
                                  kHeaderSize + first * kUnitSize);
      if (got != n * kUnitSize) std::abort();
      for (int64_t i = 0; i < n; ++i) sum += SumUnit(buffer.data() + i * kUnitSize);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kUnits);
  state.SetBytesProcessed(state.iterations() * kUnits * kUnitSize);
  ::close(fd);
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Five repetitions each; the ratio uses the fastest repetition of each (the
// machine is shared, so slow repetitions measure the neighbours).
BENCHMARK(BM_CachedScan)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", Min);
BENCHMARK(BM_RawPread)
    ->Arg(256)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", Min);

// Keeps the fastest CPU time per iteration of every benchmark, by name.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        // CPU time of the process (user + system, so the kernel's copy in
        // pread counts): robust against other processes on a shared machine.
        const double t = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        const std::string name = run.run_name.function_name + "/" + run.run_name.args;
        auto it = best.find(name);
        if (it == best.end() || t < it->second) best[name] = t;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Best(const std::string& name) const {
    const auto it = best.find(name);
    return it == best.end() ? 0.0 : it->second;
  }
  std::map<std::string, double> best;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MakeFile();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double cached = reporter.Best("BM_CachedScan/");
  const double raw_window = reporter.Best("BM_RawPread/256");
  const double raw_unit = reporter.Best("BM_RawPread/1");
  for (const auto& [name, seconds] : reporter.best) {
    std::printf("%-18s %7.1f ns per unit (fastest repetition, CPU time)\n", name.c_str(),
                seconds * 1e9 / kUnits);
  }
  if (cached > 0 && raw_window > 0) {
    std::printf("ratio cached/raw pread (256-unit windows, same read size): %.2f\n",
                cached / raw_window);
  }
  if (cached > 0 && raw_unit > 0) {
    std::printf("ratio cached/raw pread (one 64-byte pread per unit): %.2f\n", cached / raw_unit);
  }
  std::printf("target: cached scan within 2x of raw read\n");
  ::unlink(FilePath().c_str());
  return 0;
}
