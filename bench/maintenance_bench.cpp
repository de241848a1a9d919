// Maintenance benchmark: one table of N generated rows, built through the
// engine, checked, repaired and optimized; each operation is a subcommand so
// the calling script can time it and take its peak memory in a process of
// its own (bench/maintenance_bench.sh compares the figures with SQLite).
//
// Usage:
//   bench_maintenance build <dir> [records]     creates table "bench"
//   bench_maintenance sql [records]             the same rows as SQL text
//   bench_maintenance verify <dir>              verify, prints the result
//   bench_maintenance repair <dir>              repair with a forced rebuild
//   bench_maintenance optimize <dir> [index]    optimize (default "ByName")
//   bench_maintenance floor <dir>               MD5 of every record's bytes
//                                               and a sequential read of the
//                                               three files
//
// Each subcommand prints "<name> seconds=<s> ..." on one line; log lines of
// verify/repair other than start and end are counted ("findings=").
//
// Rows (record i, 1-based):
//  1. Id = i (primary index), Name = a string(40) derived from a hash of i,
//     so name order differs from Id order; City = one of 500 cities;
//     Born = a date between 1950 and 2019; Score = a double;
//  2. Note = a 200-byte memo in 7 of every 10 records (i mod 10 < 7);
//  3. secondary indexes "ByName" (Name) and "ByCityDate" (City, Born).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/crypto/md5.h"
#include "engine/cursor/data_cursor.h"
#include "engine/data/data_format.h"

namespace {

using namespace varnex;
using Clock = std::chrono::steady_clock;

constexpr const char* kTable = "bench";
constexpr int32_t kDefaultRecords = 1'000'000;
constexpr int kCityCount = 500;
constexpr size_t kMemoSize = 200;
constexpr size_t kReadChunk = 1 << 20;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

struct TRow {
  int32_t id = 0;
  std::string name;
  std::string city;
  int32_t year = 0, month = 0, day = 0;
  double score = 0;
  std::string memo;  // empty = NULL
};

TRow MakeRow(int32_t i) {
  static const char* const kSyllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "to", "vi",
                                           "ber", "dan", "fel", "gor", "han", "jus", "kor", "lin"};
  TRow row;
  row.id = i;
  uint64_t h = Mix(static_cast<uint64_t>(i));
  std::string name;
  for (int s = 0; s < 4; ++s) {
    name += kSyllables[h & 15];
    h >>= 4;
  }
  name[0] = static_cast<char>(name[0] - 'a' + 'A');
  name += ' ';
  name += std::to_string(i);
  row.name = name;
  const uint64_t c = Mix(static_cast<uint64_t>(i) * 7 + 1);
  row.city = "City" + std::to_string(c % kCityCount);
  row.year = 1950 + static_cast<int32_t>((c >> 16) % 70);
  row.month = 1 + static_cast<int32_t>((c >> 24) % 12);
  row.day = 1 + static_cast<int32_t>((c >> 32) % 28);
  row.score = static_cast<double>((c >> 40) % 100000) / 100.0;
  if (i % 10 < 7) {
    row.memo.reserve(kMemoSize);
    uint64_t m = Mix(static_cast<uint64_t>(i) * 13 + 5);
    while (row.memo.size() < kMemoSize) {
      row.memo += static_cast<char>('a' + m % 26);
      m = m / 26 == 0 ? Mix(m + row.memo.size()) : m / 26;
      if (row.memo.size() % 9 == 8) row.memo += ' ';
    }
    row.memo.resize(kMemoSize);
  }
  return row;
}

TTableDefinition BenchDefinition() {
  TTableDefinition def;
  def.AddIntegerField("Id")
      .AddStringField("Name", 40)
      .AddStringField("City", 30)
      .AddDateField("Born")
      .AddFloatField("Score")
      .AddMemoField("Note")
      .SetPrimaryIndex("Primary", {"Id"})
      .AddIndex("ByName", {"Name"})
      .AddIndex("ByCityDate", {"City", "Born"});
  return def;
}

// One session and the benchmark directory, closed at the end.
class TBenchDatabase {
 public:
  explicit TBenchDatabase(const std::string& dir)
      : session_(Engine().CreateSession()) {
    session_.SetPrivateDir(dir + "/");
    directory_ = &session_.OpenDirectory("", dir);
  }
  ~TBenchDatabase() {
    session_.CloseDirectory(*directory_);
    Engine().FreeSession(session_);
  }
  TBenchDatabase(const TBenchDatabase&) = delete;
  TBenchDatabase& operator=(const TBenchDatabase&) = delete;
  TDataDirectory& Directory() { return *directory_; }

 private:
  TDataSession& session_;
  TDataDirectory* directory_ = nullptr;
};

int Build(const std::string& dir, int32_t records) {
  const auto start = Clock::now();
  TBenchDatabase db(dir);
  {
    TDataCursor cursor(db.Directory());
    cursor.SetTableName(kTable);
    cursor.CreateTable(BenchDefinition());
    for (int32_t i = 1; i <= records; ++i) {
      const TRow row = MakeRow(i);
      TRecordImage image = cursor.NewRecord();
      image.SetInt32("Id", row.id)
          .SetString("Name", row.name)
          .SetString("City", row.city)
          .SetDate("Born", row.year, row.month, row.day)
          .SetDouble("Score", row.score);
      if (!row.memo.empty()) {
        image.SetBlob("Note", std::span(reinterpret_cast<const uint8_t*>(row.memo.data()),
                                        row.memo.size()));
      }
      cursor.InsertRecord(image);
    }
    cursor.CloseCursor();
  }
  std::printf("build seconds=%.3f records=%d\n", Seconds(start), records);
  return 0;
}

void PrintSqlText(const std::string& text) {
  std::putchar('\'');
  for (const char c : text) {
    if (c == '\'') std::putchar('\'');
    std::putchar(c);
  }
  std::putchar('\'');
}

int Sql(int32_t records) {
  std::printf(
      "PRAGMA journal_mode=OFF;\nPRAGMA synchronous=OFF;\n"
      "CREATE TABLE bench(Id INTEGER PRIMARY KEY, Name VARCHAR(40), City VARCHAR(30), "
      "Born DATE, Score REAL, Note TEXT);\n"
      "CREATE INDEX ByName ON bench(Name);\nCREATE INDEX ByCityDate ON bench(City, Born);\n"
      "BEGIN;\n");
  for (int32_t i = 1; i <= records; ++i) {
    const TRow row = MakeRow(i);
    std::printf("INSERT INTO bench VALUES(%d,", row.id);
    PrintSqlText(row.name);
    std::putchar(',');
    PrintSqlText(row.city);
    std::printf(",'%04d-%02d-%02d',%.2f,", row.year, row.month, row.day, row.score);
    if (row.memo.empty()) {
      std::fputs("NULL", stdout);
    } else {
      PrintSqlText(row.memo);
    }
    std::fputs(");\n", stdout);
  }
  std::printf("COMMIT;\n");
  return 0;
}

int VerifyOrRepair(const std::string& dir, bool verify) {
  TBenchDatabase db(dir);
  TDataCursor cursor(db.Directory());
  cursor.SetTableName(kTable);
  cursor.SetExclusive(true);
  int64_t lines = 0;
  std::vector<std::string> shown;
  cursor.SetLogHandler([&](TDataCursor&, std::string_view line) {
    ++lines;
    if (shown.size() < 10) shown.emplace_back(line);
  });
  const auto start = Clock::now();
  const bool ok = cursor.VerifyRepair(verify, false, !verify, false, true);
  const double seconds = Seconds(start);
  std::printf("%s seconds=%.3f result=%s findings=%lld\n", verify ? "verify" : "repair", seconds,
              ok ? "true" : "false", static_cast<long long>(lines - 2));
  if (lines > 2) {
    for (const std::string& line : shown) std::fprintf(stderr, "  log: %s\n", line.c_str());
  }
  return ok ? 0 : 1;
}

int Optimize(const std::string& dir, const std::string& index) {
  TBenchDatabase db(dir);
  TDataCursor cursor(db.Directory());
  cursor.SetTableName(kTable);
  cursor.SetExclusive(true);
  const auto start = Clock::now();
  cursor.OptimizeTable(index, true, false);
  std::printf("optimize seconds=%.3f index=%s\n", Seconds(start), index.c_str());
  return 0;
}

// Reads a whole file sequentially; calls `sink` with each chunk.
template <typename TSink>
int64_t ReadFile(const std::string& path, TSink&& sink) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::vector<uint8_t> buffer(kReadChunk);
  int64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got <= 0) break;
    sink(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(got)), total);
    total += got;
  }
  ::close(fd);
  return total;
}

int Floor(const std::string& dir) {
  const std::string base = dir + "/" + kTable;
  // Record size and field count come from the data header.
  size_t record_size = 0;
  size_t records_start = 0;
  {
    std::vector<uint8_t> header(data::kDataHeaderSize);
    const int fd = ::open((base + ".dat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::read(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size())) {
      std::fprintf(stderr, "cannot read %s.dat\n", base.c_str());
      return 2;
    }
    ::close(fd);
    record_size = static_cast<size_t>(header[45] | header[46] << 8);
    const size_t fields = static_cast<size_t>(header[47] | header[48] << 8);
    records_start = data::kDataHeaderSize + fields * data::kFieldDefSize;
  }

  // Sequential read of the three files alone.
  auto start = Clock::now();
  int64_t bytes = 0;
  for (const char* ext : {".dat", ".idx", ".blb"}) {
    bytes += ReadFile(base + ext, [](std::span<const uint8_t>, int64_t) {});
  }
  const double read_seconds = Seconds(start);

  // One pass: the three files read and each record's bytes from offset 25
  // digested, as the checksum check does.
  start = Clock::now();
  std::vector<uint8_t> pending;
  int64_t digests = 0;
  uint8_t fold = 0;
  ReadFile(base + ".dat", [&](std::span<const uint8_t> chunk, int64_t offset) {
    size_t skip = 0;
    if (offset < static_cast<int64_t>(records_start)) {
      skip = std::min(chunk.size(), records_start - static_cast<size_t>(offset));
    }
    pending.insert(pending.end(), chunk.begin() + static_cast<std::ptrdiff_t>(skip), chunk.end());
    size_t at = 0;
    while (pending.size() - at >= record_size) {
      const TMd5Digest d = Md5Digest(std::span<const uint8_t>(pending.data() + at + 25,
                                                              record_size - 25));
      fold ^= d[0];
      ++digests;
      at += record_size;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
  });
  for (const char* ext : {".idx", ".blb"}) {
    ReadFile(base + ext, [&](std::span<const uint8_t> chunk, int64_t) { fold ^= chunk[0]; });
  }
  const double floor_seconds = Seconds(start);
  std::printf("floor seconds=%.3f read_seconds=%.3f bytes=%lld records=%lld fold=%u\n",
              floor_seconds, read_seconds, static_cast<long long>(bytes),
              static_cast<long long>(digests), fold);
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: bench_maintenance build <dir> [records] | sql [records] | verify <dir> |\n"
               "       repair <dir> | optimize <dir> [index] | floor <dir>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  try {
    if (command == "sql") return Sql(argc > 2 ? std::atoi(argv[2]) : kDefaultRecords);
    if (argc < 3) return Usage();
    const std::string dir = argv[2];
    if (command == "build") return Build(dir, argc > 3 ? std::atoi(argv[3]) : kDefaultRecords);
    if (command == "verify") return VerifyOrRepair(dir, true);
    if (command == "repair") return VerifyOrRepair(dir, false);
    if (command == "optimize") return Optimize(dir, argc > 3 ? argv[3] : "ByName");
    if (command == "floor") return Floor(dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s failed: %s\n", command.c_str(), e.what());
    return 3;
  }
  return Usage();
}
