// Appending records to one table opened exclusively, and the same rows as
// an SQL script for the sqlite3 shell (bench/append_bench.sh runs both).
//
// Row shape: integer key Id (primary index), strings Name (30) and City
// (20), a date Day, a float Amount and, in 30% of the rows, a ~200-byte Memo;
// secondary indexes ByName and ByDay. Rows come from a fixed-seed generator,
// so both loads get exactly the same data.
//
// Usage:
//   bench_append varnex COUNT DIR [CACHE]
//                                   creates DIR/bench (fails if it exists),
//                                   appends COUNT rows, prints records/s;
//                                   CACHE (bytes) sets the buffer cache limit
//                                   of each table file and the index cache
//                                   ceiling of an exclusive load (default:
//                                   the engine defaults, 32768 / 65536 /
//                                   32768 and 32 MiB)
//   bench_append sql COUNT FILE     writes the SQL script for the same rows
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/table_definition.h"
#include "engine/cursor/data_cursor.h"
#include "demo/demo_random.h"

namespace {

using Clock = std::chrono::steady_clock;

// Both constants shape the memo: kMemoPercent is passed to Chance to decide whether a row gets
// one, and kMemoSize is the exact memo length after truncation.
constexpr int32_t kMemoPercent = 30;
constexpr size_t kMemoSize = 200;

// Fourteen words feed both the names and the memo text; the ten cities feed City.
const std::vector<std::string> kWords = {"alpha", "bravo",  "charlie", "delta", "echo",
                                         "foxtrot", "golf", "hotel",   "india", "juliet",
                                         "kilo",  "lima",   "mike",    "november"};
const std::vector<std::string> kCities = {"Lisbon", "Lyon", "Hamburg", "Oslo", "Krakow",
                                          "Turin",  "Osaka", "Austin", "Toronto", "Malmo"};

// One generated row. Both loaders build their output from this same struct, so the engine table
// and the SQL script receive identical values.
struct TRow {
  int32_t id = 0;
  std::string name;
  std::string city;
  int32_t year = 0, month = 0, day = 0;
  double amount = 0;
  std::string memo;  // empty = none
};

// The two modes get the same rows only because each one builds its own TRowSource and requests ids
// 1..count in order. Adding, removing or reordering a draw in Next changes every later row.
class TRowSource {
 public:
  TRow Next(int32_t id) {
    TRow row;
    row.id = id;
    // The longest possible name is "november november 99999", which is 23 characters and fits the
    // 30-character Name field.
    row.name = random_.Pick(kWords) + " " + random_.Pick(kWords) + " " +
               std::to_string(random_.Below(100000));
    row.city = random_.Pick(kCities);
    row.year = 1990 + random_.Below(35);
    row.month = 1 + random_.Below(12);
    // Days stop at 28, so every year and month pair gives a valid date.
    row.day = 1 + random_.Below(28);
    // The amount is whole cents divided by 100, so it has two decimals. This matches the "%.2f"
    // that WriteSql prints.
    row.amount = static_cast<double>(random_.Below(10000000)) / 100.0;
    if (random_.Chance(kMemoPercent)) {
      while (row.memo.size() < kMemoSize) row.memo += random_.Pick(kWords) + " ";
      row.memo.resize(kMemoSize);
    }
    return row;
  }

 private:
  varnex::demo::TDemoRandom random_;
};

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

int LoadVarnex(int32_t count, const std::string& dir, int32_t cache_bytes) {
  using namespace varnex;
  // A cache_bytes of 0 means the argument was absent or did not parse, and the engine defaults are
  // kept. Any positive value sets all four limits to the same number.
  if (cache_bytes > 0) {
    TEngineSettings& settings = Engine().MutableSettings();
    settings.max_table_data_buffer_size = cache_bytes;
    settings.max_table_index_buffer_size = cache_bytes;
    settings.max_table_blob_buffer_size = cache_bytes;
    settings.exclusive_index_buffer_size = cache_bytes;
  }
  TDataSession& session = Engine().CreateSession();
  TDataDirectory& directory = session.OpenDirectory("bench", dir);
  {
    TTableDefinition def;
    def.AddIntegerField("Id")
        .AddStringField("Name", 30)
        .AddStringField("City", 20)
        .AddDateField("Day")
        .AddFloatField("Amount")
        .AddMemoField("Memo")
        .SetPrimaryIndex("Primary", {"Id"})
        .AddIndex("ByName", {"Name"})
        .AddIndex("ByDay", {"Day"});
    // A separate cursor creates the table and is closed before the exclusive cursor opens it for
    // the load.
    TDataCursor creator(directory);
    creator.SetTableName("bench");
    creator.CreateTable(def);
    creator.CloseCursor();

    TDataCursor cursor(directory);
    cursor.SetTableName("bench");
    cursor.SetExclusive(true);
    cursor.OpenCursor();
    // The fields are looked up once before the loop, so each insert does not pay a name lookup.
    // The dereferences rely on the fields declared in def just above.
    const data::TFieldDef& id = *cursor.FieldByName("Id");
    const data::TFieldDef& name = *cursor.FieldByName("Name");
    const data::TFieldDef& city = *cursor.FieldByName("City");
    const data::TFieldDef& day = *cursor.FieldByName("Day");
    const data::TFieldDef& amount = *cursor.FieldByName("Amount");
    const data::TFieldDef& memo = *cursor.FieldByName("Memo");
    TRowSource source;
    // The clock starts after the create and open steps, so only the inserts and the close are
    // timed.
    const Clock::time_point start = Clock::now();
    for (int32_t i = 1; i <= count; ++i) {
      const TRow row = source.Next(i);
      TRecordImage image = cursor.NewRecord();
      image.SetInt32(id, row.id)
          .SetString(name, row.name)
          .SetString(city, row.city)
          .SetDate(day, row.year, row.month, row.day)
          .SetDouble(amount, row.amount);
      // Rows without a memo leave Memo unset; the SQL script writes NULL for the same rows.
      if (!row.memo.empty()) {
        image.SetBlob(memo, std::span(reinterpret_cast<const uint8_t*>(row.memo.data()),
                                      row.memo.size()));
      }
      cursor.InsertRecord(image);
    }
    const double insert_seconds = Seconds(start);
    cursor.CloseCursor();
    // The total includes CloseCursor, and the records/s figure is based on this total, not on
    // insert_seconds.
    const double total_seconds = Seconds(start);
    std::printf("varnex: %d records, inserts %.2f s, with close %.2f s, %.0f records/s\n", count,
                insert_seconds, total_seconds, count / total_seconds);
  }
  // The directory is closed only after the inner scope has closed the cursor, and the session is
  // freed last.
  session.CloseDirectory(directory);
  Engine().FreeSession(session);
  return 0;
}

// Each single quote is doubled inside the SQL literal, so it's becomes 'it''s'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

int WriteSql(int32_t count, const std::string& file) {
  std::ofstream out(file, std::ios::trunc);
  // All inserts run in one BEGIN/COMMIT transaction, and Day is stored as text.
  out << "CREATE TABLE bench(Id INTEGER PRIMARY KEY, Name TEXT, City TEXT, Day TEXT, "
         "Amount REAL, Memo TEXT);\n"
         "CREATE INDEX ByName ON bench(Name);\n"
         "CREATE INDEX ByDay ON bench(Day);\n"
         "BEGIN;\n";
  TRowSource source;
  char date[16];
  char amount[32];
  for (int32_t i = 1; i <= count; ++i) {
    const TRow row = source.Next(i);
    // The date is written zero-padded, for example 1995-03-07.
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", row.year, row.month, row.day);
    std::snprintf(amount, sizeof amount, "%.2f", row.amount);
    out << "INSERT INTO bench VALUES(" << row.id << ',' << Quoted(row.name) << ','
        << Quoted(row.city) << ",'" << date << "'," << amount << ','
        << (row.memo.empty() ? std::string("NULL") : Quoted(row.memo)) << ");\n";
  }
  out << "COMMIT;\n";
  // This returns 1 if the stream failed at any point, including when the file could not be opened.
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly four arguments are accepted for either mode; five are accepted only for varnex, so
  // "sql 10 f x" is rejected.
  if (argc != 4 && !(argc == 5 && std::string(argv[1]) == "varnex")) {
    std::fprintf(stderr, "usage: bench_append varnex COUNT DIR [CACHE] | sql COUNT FILE\n");
    return 64;
  }
  const std::string mode = argv[1];
  // strtol returns 0 for non-numeric text, and then no rows are produced.
  const int32_t count = static_cast<int32_t>(std::strtol(argv[2], nullptr, 10));
  try {
    if (mode == "varnex") {
      const int32_t cache = argc == 5 ? static_cast<int32_t>(std::strtol(argv[4], nullptr, 10)) : 0;
      return LoadVarnex(count, argv[3], cache);
    }
    if (mode == "sql") return WriteSql(count, argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_append: %s\n", e.what());
    return 1;
  }
  // A mode that is neither varnex nor sql reaches this line and gets the same usage exit code, 64.
  std::fprintf(stderr, "usage: bench_append varnex COUNT DIR [CACHE] | sql COUNT FILE\n");
  return 64;
}
