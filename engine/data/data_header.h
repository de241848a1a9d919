// The 512-byte table header of the data file, decoded into named fields.
// Layout (offsets in data_format.h, docs/file-formats.md "Data file"):
//   0 change counter | 8 version | 9 signature | 25 free head | 29 next record
//   33 last record ID | 37 last auto-inc | 41 record count | 45 record size
//   47 field count | 49 BLOB field count | 51 BLOB block size | 55 last BLOB ID
//   59 index page size | 63 last update | 71 description | 172 encrypted
//   173 password check | 189 locale | 193 user major | 195 user minor
//   197 header-changed flag (written, ignored when read)
//
// Invariants:
//  1. Encode writes every byte of the 512: reserved bytes are zero.
//  2. Decode never reads outside the 512 bytes, whatever they hold; the
//     header-changed byte is taken as 0.
//  3. Decode(Encode(h)) == h for every h whose description fits text(100).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/data/data_format.h"

namespace varnex::data {

using TDigest = std::array<uint8_t, 16>;

struct TDataHeader {
  int32_t change_count = 0;
  uint8_t version = 0;
  TDigest signature{};
  uint32_t free_head = 0;
  int32_t next_record_no = 0;
  int32_t last_record_id = 0;
  int32_t last_auto_inc = 0;
  int32_t record_count = 0;
  uint16_t record_size = 0;
  uint16_t field_count = 0;
  int16_t blob_field_count = 0;
  int32_t blob_block_size = 0;
  int32_t last_blob_id = 0;
  int32_t index_page_size = 0;
  double last_update = 0;  // stored form: days since 1899-12-30 minus 693594
  std::string description;
  bool encrypted = false;
  TDigest password_check{};
  int32_t locale = 0;
  uint16_t user_major = 0;
  uint16_t user_minor = 0;

  bool operator==(const TDataHeader&) const = default;
};

// Reads the 512 bytes at p.
TDataHeader DecodeDataHeader(const uint8_t* p);
// Writes the 512 bytes at p; changed_flag goes to offset 197.
void EncodeDataHeader(const TDataHeader& header, bool changed_flag, uint8_t* p);

// Last update as stored, from a local date-time (days since 1899-12-30,
// fraction = time of day), and back.
constexpr double StoredLastUpdate(double date_time) { return date_time - kLastUpdateBias; }
constexpr double LastUpdateDateTime(double stored) { return stored + kLastUpdateBias; }

// The current local date and time as days since 1899-12-30.
double NowAsDateTime();

}  // namespace varnex::data
