// The loss list of a table: NAME.lost.jsonl beside its data file, one JSON
// object per line for every record that maintenance removed, appended just
// before the record goes, so that nothing removed is gone without a trace.
// The line format is described in docs/loss-list.md:
//
//   {"time":"2026-12-13T04:30:00Z","table":"people","reason":"<log line>",
//    "record_no":2,"record_id":2,
//    "fields":{"Name":"gamma","Num":1,"Notes":{"size":10,"sha256":"..","md5":".."}},
//    "record":"<hex of the whole record as stored, decrypted>"}
//
// Invariants:
//  1. Every line is valid JSON on its own: texts that are not UTF-8 are
//     read as Latin-1 (utf8_text.h), and "record" keeps the exact bytes.
//  2. BLOB values appear as their size and digests; a BLOB whose chain
//     cannot be read appears as {"error": message}.
//  3. A line that cannot be written raises VARNEX_WRITEERR naming the table,
//     so the caller keeps the record rather than drop it without a trace.
//  4. Tables of the in-memory directory have no loss list (nothing is
//     written, the path is empty).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/field_def.h"

namespace varnex {

class TDataCursor;

// A record about to be removed.
struct TLostRecord {
  int32_t record_no = 0;             // physical record number
  std::span<const uint8_t> image;    // the whole record, decrypted where it could be
  std::string reason;                // the log line that tells why
  // False when the record's bytes cannot be trusted to hold fields (an
  // unreadable or undecryptable record): only "record" is written.
  bool fields_readable = true;
};

// The stored value of a BLOB field of the record; throws when its chain
// cannot be read.
using TBlobReader = std::function<std::vector<uint8_t>(const data::TFieldDef&)>;

// NAME.lost.jsonl for the data file path NAME.<extension>.
std::string LossListPathFor(std::string_view data_file_path);

// Appends one line to the list at `path` (created when missing).
void AppendLossListLine(const std::string& path, const std::string& table_name,
                        const std::vector<data::TFieldDef>& defs, const TLostRecord& lost,
                        const TBlobReader& read_blob);

// The entry for code that drops a record of the cursor's (open) table:
// BLOBs are read through the cursor; the list's path is returned and noted
// on the cursor (TDataCursor::LossListPath) for the end of the run.
std::string AppendLostRecord(TDataCursor& cursor, const TLostRecord& lost);

}  // namespace varnex
