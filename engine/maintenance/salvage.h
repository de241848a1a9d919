// Salvage: the records of a table that cannot be opened or repaired, copied
// into a new, sound table of the same name in another directory. The source
// files are only read (salvage_source.h).
//
//  1. Field definitions come from the source's data header when it is sound,
//     otherwise from the "like" table (a sound table of the same shape);
//     without either the salvage raises 8961 naming the table (11010 when
//     its data file does not exist).
//  2. Encryption: a sound header names it and its password; otherwise every
//     given password (and none) is tried on the records, and the one under
//     which most checksums match is taken.
//  3. Index definitions come from the source's index file when it is sound,
//     otherwise from the like table's, otherwise only the default primary
//     index exists. An index the new table refuses is left out and named.
//  4. Every active record whose checksum matches is inserted with its
//     RecordID; its BLOBs are copied where their chains are whole, and set
//     NULL (counted as lost) otherwise. Records whose checksum does not
//     match are skipped. A record the new table refuses (a repeated unique
//     key) is written to the new table's loss list (loss_list.h).
//  5. The new table is encrypted with the source's password and keeps its
//     locale, sizes, description and user version; the last RecordID and
//     auto-increment values continue from the larger of what the records and
//     a sound source header say.
//  6. A table of that name in the output directory is never overwritten.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "varnex/salvage_result.h"

namespace varnex {

class TDataSession;

struct TSalvageOptions {
  std::string source;  // data file of the damaged table (extension optional)
  std::string out_dir;
  std::string like;    // data file of a sound table of the same shape, or empty
  std::vector<std::string> passwords;
};

TSalvageResult SalvageTable(TDataSession& session, const TSalvageOptions& options);

}  // namespace varnex
