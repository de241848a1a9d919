/*
 * Orders index keys by their layout: one memcmp when the key is byte-ordered, a head, word and
 * suffix split for the text index, otherwise a field walk applying each field's direction. The
 * constructor decides the fast path once.
 */
#include "engine/collation/key_compare.h"

#include <algorithm>
#include <cstring>

namespace varnex {
namespace {

int CompareBytes(const uint8_t* a, const uint8_t* b, size_t m) {
  if (m == 0) return 0;
  const int r = std::memcmp(a, b, m);
  // Turns memcmp's sign into exactly -1, 0 or 1 so a descending field can negate it.
  return (r > 0) - (r < 0);
}

}  // namespace

TKeyComparator::TKeyComparator(const TKeyLayout& layout, const TLocaleCollation& collation)
    : layout_(&layout), collation_(&collation), byte_order_(collation.IsBinary()) {
  for (const TKeyLayout::TPart& part : layout.Parts()) {
    // A descending field needs its result reversed, which plain memcmp cannot do.
    if (part.field.descending) byte_order_ = false;
  }
}

int TKeyComparator::CompareTextKeys(const uint8_t* a, const uint8_t* b, size_t n) const {
  n = std::min(n, kTextKeyLength);
  size_t m = std::min(n, kTextKeyHeadSize);
  if (const int r = CompareBytes(a, b, m)) return r;
  size_t pos = m;
  if (pos < n) {
    // For example n = 10 compares the 3 head bytes, then 7 word bytes with the locale, and nothing
    // more.
    m = std::min(n - pos, kTextWordSize);
    if (const int r = collation_->Compare(a + pos, b + pos, m)) return r;
    pos += m;
  }
  return CompareBytes(a + pos, b + pos, n - pos);
}

int TKeyComparator::Compare(const uint8_t* a, const uint8_t* b, size_t n) const {
  n = std::min(n, layout_->Length());
  if (byte_order_) return CompareBytes(a, b, n);
  if (layout_->IsTextIndex()) return CompareTextKeys(a, b, n);
  const bool locale_strings = !collation_->IsBinary();
  size_t pos = 0;
  for (const TKeyLayout::TPart& part : layout_->Parts()) {
    if (pos >= n) break;
    const int direction = part.field.descending ? -1 : 1;
    if (locale_strings && part.is_string) {
      // The null byte goes first, so NULL (0) sorts before any value (1) in an ascending field.
      if (const int r = CompareBytes(a + pos, b + pos, kKeyNullByteSize)) return r * direction;
      pos += kKeyNullByteSize;
      const size_t m = std::min<size_t>(part.value_size, n - pos);
      if (const int r = collation_->Compare(a + pos, b + pos, m)) return r * direction;
      pos += m;
    } else {
      const size_t m = std::min<size_t>(kKeyNullByteSize + part.value_size, n - pos);
      if (const int r = CompareBytes(a + pos, b + pos, m)) return r * direction;
      pos += m;
    }
  }
  return CompareBytes(a + pos, b + pos, n - pos);
}

}  // namespace varnex
