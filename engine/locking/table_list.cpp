/*
 * Builds and parses the lock file's table-list image: a header with the change counter and L,
 * followed by length-prefixed names cut to 255 bytes.
 */
#include "engine/locking/table_list.h"

#include <algorithm>
#include <limits>

#include "engine/base/coding.h"
#include "engine/locking/lock_map.h"

namespace varnex::locking {
namespace {

size_t StoredLength(const std::string& name) {
  return std::min<size_t>(name.size(), kMaxLockTableNameLength);
}

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

int32_t NextChangeCounter(int32_t counter) {
  // Wraps from 2147483647 to 1, skipping 0 and negative values, so the increment never overflows.
  return counter >= std::numeric_limits<int32_t>::max() ? 1 : counter + 1;
}

int32_t TableListLength(const std::vector<std::string>& names) {
  int64_t length = kListLengthSize;
  for (const std::string& name : names) length += 1 + static_cast<int64_t>(StoredLength(name));
  // The sum is taken in int64; for the names "A" and "BC", L is 4 + 2 + 3 = 9.
  return static_cast<int32_t>(length);  // at most 4 + 4096 × 256
}

std::vector<uint8_t> EncodeTableList(int32_t counter, const std::vector<std::string>& names) {
  const int32_t length = TableListLength(names);
  // The image is 8 + L − 4 bytes; for that example it is 13 bytes: the counter, L = 9, then 1 'A'
  // 2 'B' 'C'.
  std::vector<uint8_t> image(static_cast<size_t>(kTableListHeaderSize + length - kListLengthSize));
  EncodeInt32(image.data() + kLockFileCounterOffset, counter);
  EncodeInt32(image.data() + kLockFileListLengthOffset, length);
  size_t at = kLockFileNamesOffset;
  for (const std::string& name : names) {
    const size_t n = StoredLength(name);
    image[at++] = static_cast<uint8_t>(n);
    std::copy_n(name.data(), n, image.begin() + static_cast<std::ptrdiff_t>(at));
    at += n;
  }
  return image;
}

std::vector<std::string> DecodeTableNames(const uint8_t* block, size_t size, size_t max_names) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < size && names.size() < max_names) {
    const size_t n = block[at];
    // A length byte that runs past size ends decoding and drops that name; a zero length byte
    // yields an empty name.
    if (at + 1 + n > size) break;
    names.emplace_back(reinterpret_cast<const char*>(block + at + 1), n);
    at += 1 + n;
  }
  return names;
}

bool SameTableName(const std::string& a, const std::string& b) {
  // Only ASCII letters fold; all other bytes must match exactly, and names of different byte
  // lengths never match.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Fold(x) == Fold(y); });
}

}  // namespace varnex::locking
