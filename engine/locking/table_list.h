// Encoding of the table list kept at the start of the lock file.
//
//   offset  size   content
//   0       4      change counter (int32, little-endian); every rewrite adds
//                  one, 2147483647 is followed by 1
//   4       4      list length L (int32), counting these 4 bytes:
//                  L = 4 + Σ (name length + 1)
//   8       L − 4  names, each a length byte followed by the characters; the
//                  first name is table number 1
//
// The list only grows and holds at most 4096 names. Decoding never trusts
// the file: a length that runs past the bytes actually present ends the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varnex::locking {

inline constexpr int32_t kTableListHeaderSize = 8;  // counter + L

// The counter after `counter` (wrapping to 1).
int32_t NextChangeCounter(int32_t counter);

// The whole file image: counter, L and the names (each cut to 255 bytes).
std::vector<uint8_t> EncodeTableList(int32_t counter, const std::vector<std::string>& names);

// L as stored in the header for these names.
int32_t TableListLength(const std::vector<std::string>& names);

// The names in a name block of `size` bytes, at most `max_names` of them.
std::vector<std::string> DecodeTableNames(const uint8_t* block, size_t size, size_t max_names);

// Case-insensitive (ASCII) equality of table names.
bool SameTableName(const std::string& a, const std::string& b);

}  // namespace varnex::locking
