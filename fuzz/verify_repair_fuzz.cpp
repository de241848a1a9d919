// Fuzz target: every input is a small table with patched files (framing in
// table_framing.h), laid on a tmpfs. Engine errors of a table that cannot
// be opened at all are expected outcomes; a crash, a sanitizer report, a
// hang, or a broken property below aborts:
//  1. verify changes no byte of the files;
//  2. when verify reports nothing, optimize succeeds and the optimized table
//     verifies clean with the same records;
//  3. when verify finishes, repair finishes too; after it, verify reports
//     only what repair said it cannot fix, and a second repair reports
//     nothing else either (the backup and loss-list lines are no findings);
//     when verify found the table's structure damaged, repair refuses
//     instead and changes no byte;
//  4. every active record that verify read and named in no line is still
//     there after repair, unchanged, unless repair deleted it as a
//     duplicate key.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursor/data_cursor.h"
#include "engine/maintenance/verify_repair.h"
#include "fuzz/base_table.h"
#include "fuzz/table_framing.h"

namespace {

namespace fs = std::filesystem;
using varnex::fuzz::TTableShape;

constexpr const char* kTable = "fuzzed";
constexpr const char* kExtensions[3] = {".dat", ".idx", ".blb"};
// Repair's backup of each file, and its loss list.
constexpr const char* kBackups[3] = {".dat.rbk", ".idx.rbk", ".blb.rbk"};
constexpr const char* kLossList = ".lost.jsonl";

using TFiles = std::vector<std::optional<std::vector<uint8_t>>>;

struct TFuzzPlace {
  std::string path;
  varnex::TDataSession* session = nullptr;
  varnex::TDataDirectory* directory = nullptr;
  // The three files of each shape's table, made on first use.
  std::map<uint8_t, TFiles> bases;
};

std::string MakeTempDir() {
  // A tmpfs keeps the file system out of the time per input.
  // VARNEX_FUZZ_TMP, when set, is the folder that the run removes at its
  // end (a process that aborts leaves its own folder behind).
  const char* run_folder = std::getenv("VARNEX_FUZZ_TMP");
  const fs::path shm = "/dev/shm";
  const fs::path root = run_folder != nullptr ? fs::path(run_folder)
                        : fs::is_directory(shm) ? shm
                                                : fs::temp_directory_path();
  std::string pattern = (root / "varnex-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

struct TRemoveAtExit {
  std::string path;
  ~TRemoveAtExit() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

TFuzzPlace& Place() {
  static TFuzzPlace place = [] {
    TFuzzPlace made;
    made.path = MakeTempDir();
    made.session = &varnex::Engine().CreateSession();
    made.session->AddPassword(varnex::fuzz::kFuzzPassword);
    // Optimize builds its temporary table in the private directory.
    made.session->SetPrivateDir(made.path);
    made.directory = &made.session->OpenDirectory("fuzz", made.path);
    // Made before `place` is complete, so destroyed after it: the folder
    // goes when the process ends.
    static const TRemoveAtExit remove{made.path};
    return made;
  }();
  return place;
}

std::string FilePath(const char* extension) { return Place().path + "/" + kTable + extension; }

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TFiles Snapshot() {
  TFiles files;
  for (const char* extension : kExtensions) files.push_back(ReadFile(FilePath(extension)));
  return files;
}

void Lay(const TFiles& files) {
  std::error_code ec;
  fs::remove(FilePath(kLossList), ec);
  for (size_t i = 0; i < 3; ++i) {
    fs::remove(FilePath(kBackups[i]), ec);
    if (files[i]) {
      WriteFile(FilePath(kExtensions[i]), *files[i]);
    } else {
      fs::remove(FilePath(kExtensions[i]), ec);
    }
  }
}

// With VARNEX_FUZZ_BASES naming a folder, the shapes' tables are kept there
// for later processes too (libFuzzer's fork mode starts one per job).
const TFiles& Base(const TTableShape& shape) {
  TFuzzPlace& place = Place();
  const auto found = place.bases.find(shape.Code());
  if (found != place.bases.end()) return found->second;
  const char* shared = std::getenv("VARNEX_FUZZ_BASES");
  const std::string stem =
      shared != nullptr ? std::string(shared) + "/shape-" + std::to_string(shape.Code()) : std::string();
  if (!stem.empty() && fs::exists(stem + ".done")) {
    TFiles files;
    for (const char* extension : kExtensions) files.push_back(ReadFile(stem + extension));
    return place.bases.emplace(shape.Code(), std::move(files)).first->second;
  }
  varnex::fuzz::MakeBaseTable(*place.directory, kTable, shape);
  TFiles files = Snapshot();
  if (!stem.empty()) {
    std::error_code ec;
    fs::create_directories(shared, ec);
    for (size_t i = 0; i < 3; ++i) {
      if (files[i]) WriteFile(stem + kExtensions[i], *files[i]);
    }
    WriteFile(stem + ".done", {});
  }
  return place.bases.emplace(shape.Code(), std::move(files)).first->second;
}

struct TRun {
  bool finished = false;
  bool result = false;
  // Every line but the start and end lines and the lines that name the
  // backup and the loss list.
  std::vector<std::string> findings;
};

// A cursor on the fuzzed table, for exclusive use.
struct TFuzzCursor : varnex::TDataCursor {
  TFuzzCursor() : varnex::TDataCursor(*Place().directory) {
    SetTableName(kTable);
    SetExclusive(true);
  }
};

TRun VerifyRepair(bool verify) {
  TRun run;
  TFuzzCursor cursor;
  // VARNEX_FUZZ_VERBOSE=1 shows every line, to follow a reproducer.
  static const bool verbose = std::getenv("VARNEX_FUZZ_VERBOSE") != nullptr;
  varnex::TMaintenanceSink sink({}, [&run](const std::string& line) {
    if (verbose) std::fprintf(stderr, "| %s\n", line.c_str());
    if (line.find(" started at ") == std::string::npos && line.find(" completed at ") == std::string::npos &&
        !line.starts_with("Backup of table ") && !line.starts_with("Removed records were saved to ")) {
      run.findings.push_back(line);
    }
  });
  try {
    run.result = varnex::RunVerifyRepair(cursor, varnex::TVerifyRepairOptions{.verify = verify, .sink = sink});
    run.finished = true;
  } catch (const std::exception&) {
  }
  return run;
}

// Each active record that reads whole: physical record number -> its
// identifier, field values and BLOB contents.
std::map<int32_t, std::string> Records() {
  std::map<int32_t, std::string> records;
  TFuzzCursor cursor;
  try {
    cursor.OpenCursor();
    // Values are read by field number, which damaged definitions can share:
    // room for the largest field.
    size_t largest = 0;
    for (const varnex::data::TFieldDef& def : cursor.FieldDefs()) largest = std::max<size_t>(largest, def.physical_size);
    for (int32_t record_no = 1; record_no <= cursor.PhysicalRecordCount(); ++record_no) {
      varnex::TPinnedRecord record = cursor.ReadPhysicalRecord(record_no);
      try {
        if (!varnex::TDataCursor::IsDeleted(*record)) {
          std::string content = std::to_string(varnex::TDataCursor::RecordIDOf(*record));
          for (const varnex::data::TFieldDef& def : cursor.FieldDefs()) {
            content += '|';
            // Optimize gives a NULL field its definition's default (and a
            // damaged default text is a value too), so fields with a default
            // are left out of the comparison.
            if (!def.default_value.empty()) continue;
            if (def.Type() == varnex::TFieldType::kBlob) {
              const std::vector<uint8_t> value = cursor.ReadBlobValue(def.FieldNo(), record.Bytes());
              content.append(value.begin(), value.end());
              continue;
            }
            bool is_null = true;
            std::vector<uint8_t> value(largest + 16);
            cursor.GetFieldValue(def.FieldNo(), record.Bytes(), is_null, value.data());
            if (!is_null) content.append(value.begin(), value.begin() + def.physical_size);
          }
          records.emplace(record_no, std::move(content));
        }
      } catch (const std::exception&) {
      }
      cursor.ReleaseRecord(record);
    }
  } catch (const std::exception&) {
  }
  cursor.CloseCursor();
  return records;
}

// The record numbers that log lines name ("... record # N ...").
std::set<int32_t> NamedRecords(const std::vector<std::string>& lines) {
  std::set<int32_t> named;
  for (const std::string& line : lines) {
    for (size_t at = line.find("# "); at != std::string::npos; at = line.find("# ", at + 2)) {
      named.insert(std::atoi(line.c_str() + at + 2));
    }
  }
  return named;
}

bool Unfixable(const std::string& line) { return line.find("error cannot be fixed") != std::string::npos; }

// A line as verify words it: repair's unfixable lines end with ", error
// cannot be fixed", and one of them quotes the field name where verify does
// not, so quotes are left out of the comparison.
std::string VerifyWording(std::string line) {
  line = line.substr(0, line.find(", error cannot be fixed"));
  std::erase(line, '\'');
  return line;
}

// Thrown by Fail when VARNEX_FUZZ_REPORT_ONLY is set: the broken property
// is printed and the run goes on (crashes and sanitizer reports still stop
// it). For bounded runs while known faults are open.
struct TPropertyBroken {};

[[noreturn]] void Fail(const char* property, const std::vector<std::string>& lines = {}) {
  static const bool report_only = std::getenv("VARNEX_FUZZ_REPORT_ONLY") != nullptr;
  std::fprintf(stderr, "property broken: %s\n", property);
  for (const std::string& line : lines) std::fprintf(stderr, "  %s\n", line.c_str());
  if (report_only) throw TPropertyBroken{};
  std::abort();
}

std::multiset<std::string> Contents(const std::map<int32_t, std::string>& records) {
  std::multiset<std::string> contents;
  for (const auto& [number, content] : records) contents.insert(content);
  return contents;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    return TestOneInput(data, size);
  } catch (const TPropertyBroken&) {
    return 0;
  }
}

static int TestOneInput(const uint8_t* data, size_t size) {
  const varnex::fuzz::TFramedInput input = varnex::fuzz::Unframe(data, size);
  TFiles files = Base(input.shape);
  std::vector<uint8_t> empty;
  std::vector<uint8_t>* parts[3] = {files[0] ? &*files[0] : &empty, files[1] ? &*files[1] : &empty,
                                    files[2] ? &*files[2] : &empty};
  varnex::fuzz::ApplyPatches(input.patches, parts);
  Lay(files);

  const TRun verify = VerifyRepair(true);
  if (Snapshot() != files) Fail("verify changed the files");
  if (!verify.finished) {
    // A table verify cannot open: repair may fail the same way, but must
    // not crash.
    VerifyRepair(false);
    return 0;
  }

  const std::map<int32_t, std::string> before = Records();
  if (verify.result && verify.findings.empty()) {
    try {
      TFuzzCursor cursor;
      cursor.OptimizeTable("", false, false);
    } catch (const std::exception& e) {
      Fail("optimize failed on a table that verifies clean", {e.what()});
    }
    const TRun after = VerifyRepair(true);
    if (!after.finished || !after.result) Fail("the optimized table does not verify clean", after.findings);
    if (Contents(Records()) != Contents(before)) Fail("optimize changed the records");
    Lay(files);
  }

  const TRun repair = VerifyRepair(false);
  const bool structure_damaged = std::any_of(verify.findings.begin(), verify.findings.end(), [](const std::string& line) {
    return line.starts_with("Table structure damaged (");
  });
  if (structure_damaged) {
    // Repair would cut records on a definition it cannot trust: it refuses.
    if (repair.finished) Fail("repair went on although verify found the structure damaged", repair.findings);
    if (Snapshot() != files) Fail("repair refused but changed the files");
    return 0;
  }
  if (!repair.finished) Fail("repair failed on a table that verify read", verify.findings);
  std::set<std::string> unfixable;
  for (const std::string& line : repair.findings) {
    if (Unfixable(line)) unfixable.insert(VerifyWording(line));
  }
  const TRun check = VerifyRepair(true);
  if (!check.finished) Fail("verify failed after repair", repair.findings);
  for (const std::string& line : check.findings) {
    if (unfixable.count(VerifyWording(line)) == 0) Fail("verify after repair reports a line repair did not call unfixable", check.findings);
  }
  // When verify, repair and the verify after it all found nothing, a second
  // repair would only repeat the first one on a table of the same records.
  if (!(verify.findings.empty() && repair.findings.empty() && check.findings.empty())) {
    const TRun second = VerifyRepair(false);
    if (!second.finished) Fail("a second repair failed", repair.findings);
    for (const std::string& line : second.findings) {
      if (!Unfixable(line)) Fail("a second repair fixed something again", second.findings);
    }
  }

  const std::set<int32_t> named = NamedRecords(verify.findings);
  std::set<int32_t> deleted;
  for (const std::string& line : repair.findings) {
    if (line.find("physical record deleted") != std::string::npos) {
      const std::set<int32_t> numbers = NamedRecords({line});
      deleted.insert(numbers.begin(), numbers.end());
    }
  }
  const std::map<int32_t, std::string> after = Records();
  for (const auto& [number, content] : before) {
    if (named.count(number) != 0 || deleted.count(number) != 0) continue;
    const auto found = after.find(number);
    if (found == after.end() || found->second != content) {
      Fail("repair lost or changed a record verify found sound", repair.findings);
    }
  }
  return 0;
}
