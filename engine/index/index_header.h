// The 512-byte header of the index file, decoded into named fields.
//
// Layout (index_format.h, docs/file-formats.md "Index file"):
//   0 change counter i32 | 4 reserved | 8 version u8 | 9 signature MD5[16]
//   25 first free page u32 | 29 next page number u32 | 33 secondary count u8
//   34 root page u32[32] | 162 first parameter page u32[32] | 290 unused
//
// Invariants:
//  1. Encode writes every byte of the 512; reserved and unused bytes are zero.
//  2. Decode never reads outside the 512 bytes and ignores the unused area.
//  3. Decode(Encode(h)) == h.
#pragma once

#include <array>
#include <cstdint>

#include "engine/index/index_format.h"

namespace varnex {

struct TIndexHeader {
  int32_t change_count = 0;
  uint8_t version = 0;
  std::array<uint8_t, index::kSignatureSize> signature{};
  uint32_t first_free_page = 0;
  uint32_t next_page = 0;
  uint8_t secondary_count = 0;
  std::array<uint32_t, index::kSlotCount> root_pages{};
  std::array<uint32_t, index::kSlotCount> param_pages{};

  bool operator==(const TIndexHeader&) const = default;
};

TIndexHeader DecodeIndexHeader(const uint8_t* p);
void EncodeIndexHeader(const TIndexHeader& header, uint8_t* p);

}  // namespace varnex
