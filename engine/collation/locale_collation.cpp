/*
 * Provides one shared collation object per locale identifier, built once and cached. Construction
 * picks the code page, fills the 256-entry upper- and lower-case tables by running each byte
 * through ICU case mapping, and opens two ICU collators, with and without the case level. It then
 * ranks all 256 bytes by sorting them with Compare. Locale 0 skips ICU entirely: it compares with
 * memcmp and keeps the identity rank table. The other locales turn each code-page byte into one
 * UTF-16 unit and hand both texts to ucol_strcoll.
 */
#include "engine/collation/locale_collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>
#include <vector>

#include "engine/base/errors.h"
#include "engine/collation/locale_table.h"

namespace varnex {
namespace {

// Longest text the comparison converts on the stack (a key is at most 4106
// bytes); longer texts use the heap.
constexpr size_t kStackTextSize = 4352;

// The locale used for the case mapping of locale 0: ICU's root rules.
constexpr const char* kRootLocale = "root";

// Collapses any comparison result to -1, 0 or 1, since memcmp and ICU only promise the sign.
int Sign(int v) { return (v > 0) - (v < 0); }

// Maps byte `c` through ICU's case mapping for `icu_locale`; `c` itself when
// the result is not exactly one character of the code page.
using TCaseFunction = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);
// A byte is only replaced when the mapping yields exactly one non-surrogate UTF-16 unit that the
// code page can encode back, which keeps every text the same length.
uint8_t MapCase(TCaseFunction map, const TCodePage& page, const char* icu_locale, uint8_t c) {
  if (!page.IsDefined(c)) return c;
  const UChar in = page.ToUnicode(c);
  UChar out[8] = {};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = map(out, 8, &in, 1, icu_locale, &status);
  if (U_FAILURE(status) || n != 1 || U16_IS_SURROGATE(out[0])) return c;
  uint8_t mapped = c;
  return page.FromUnicode(out[0], &mapped) ? mapped : c;
}

}  // namespace

void TLocaleCollation::TCollatorCloser::operator()(UCollator* c) const { ucol_close(c); }

TLocaleCollation::TLocaleCollation(uint32_t locale_id, std::string icu_locale)
    : locale_id_(locale_id), icu_locale_(std::move(icu_locale)) {
  // Locale 0 always uses the western code page and the root case rules, and no locale table entry
  // is needed.
  const bool binary = locale_id_ == kAnsiStandardLocaleId;
  code_page_ = &TCodePage::Get(binary ? kCodePageWestern : CodePageForLocale(icu_locale_));
  const char* case_locale = binary ? kRootLocale : icu_locale_.c_str();
  for (int c = 0; c < 256; ++c) {
    upper_[c] = MapCase(u_strToUpper, *code_page_, case_locale, static_cast<uint8_t>(c));
    lower_[c] = MapCase(u_strToLower, *code_page_, case_locale, static_cast<uint8_t>(c));
  }
  // Starts from the identity order; locale 0 returns right after, so its collation table stays
  // byte order.
  std::iota(collation_table_.begin(), collation_table_.end(), 0);
  if (binary) return;

  // The same status variable runs through every open and setAttribute call below, so a failure in
  // any earlier step also makes a later check throw.
  UErrorCode status = U_ZERO_ERROR;
  collator_.reset(ucol_open(icu_locale_.c_str(), &status));
  if (U_FAILURE(status) || !collator_) throw ELocaleUnavailable();
  ucol_setStrength(collator_.get(), UCOL_PRIMARY);
  ucol_setAttribute(collator_.get(), UCOL_CASE_LEVEL, UCOL_ON, &status);
  collator_no_case_.reset(ucol_open(icu_locale_.c_str(), &status));
  if (U_FAILURE(status) || !collator_no_case_) throw ELocaleUnavailable();
  ucol_setStrength(collator_no_case_.get(), UCOL_PRIMARY);
  ucol_setAttribute(collator_no_case_.get(), UCOL_CASE_LEVEL, UCOL_OFF, &status);
  if (U_FAILURE(status)) throw ELocaleUnavailable();

  // Rank of every single character; equal characters keep byte order.
  std::stable_sort(collation_table_.begin(), collation_table_.end(),
                   [this](uint8_t a, uint8_t b) { return Compare(&a, &b, 1) < 0; });
}

TLocaleCollation::~TLocaleCollation() = default;

const TLocaleCollation* TLocaleCollation::Find(uint32_t locale_id) {
  // Both statics are heap-allocated and never deleted, so instances handed out stay valid even
  // during static destruction at exit.
  static auto* mutex = new std::mutex;
  static auto* cache = new std::map<uint32_t, std::unique_ptr<TLocaleCollation>>;
  std::string icu_locale;
  // Only non-zero identifiers need a table entry; unknown ones return before the lock is taken.
  if (locale_id != kAnsiStandardLocaleId) {
    const TLocaleTableEntry* entry = FindLocaleTableEntry(locale_id);
    if (!entry) return nullptr;
    icu_locale = std::string(entry->icu_locale);
  }
  std::lock_guard<std::mutex> lock(*mutex);
  // operator[] inserts an empty slot; construction happens under the lock, so each identifier is
  // built at most once.
  auto& slot = (*cache)[locale_id];
  if (!slot) {
    try {
      slot.reset(new TLocaleCollation(locale_id, std::move(icu_locale)));
    } catch (const ELocaleUnavailable&) {
      // Drops the empty slot so that a later call tries to build the locale again instead of
      // finding a null entry.
      cache->erase(locale_id);
      return nullptr;
    }
  }
  return slot.get();
}

const TLocaleCollation& TLocaleCollation::Get(uint32_t locale_id, const std::string& table) {
  const TLocaleCollation* collation = Find(locale_id);
  if (!collation) RaiseTableError(VARNEX_CANNOTLOADLDDRV, table);
  return *collation;
}

// Find takes no table lookup for 0 and the binary constructor opens no collator, so this path
// cannot fail on ELocaleUnavailable.
const TLocaleCollation& TLocaleCollation::AnsiStandard() { return Get(kAnsiStandardLocaleId); }

int TLocaleCollation::CompareUnicode(const UCollator* collator, const uint8_t* a, size_t na,
                                     const uint8_t* b, size_t nb) const {
  UChar stack_a[kStackTextSize];
  UChar stack_b[kStackTextSize];
  std::vector<UChar> heap_a, heap_b;
  UChar* ua = stack_a;
  UChar* ub = stack_b;
  // Each byte becomes exactly one UTF-16 unit, so a text of n bytes needs n units; beyond the
  // stack buffer the heap is used.
  if (na > kStackTextSize) {
    heap_a.resize(na);
    ua = heap_a.data();
  }
  if (nb > kStackTextSize) {
    heap_b.resize(nb);
    ub = heap_b.data();
  }
  for (size_t i = 0; i < na; ++i) ua[i] = code_page_->ToUnicode(a[i]);
  for (size_t i = 0; i < nb; ++i) ub[i] = code_page_->ToUnicode(b[i]);
  // Explicit lengths are passed, so zero bytes inside the texts take part in the comparison rather
  // than ending them.
  return Sign(ucol_strcoll(collator, ua, static_cast<int32_t>(na), ub, static_cast<int32_t>(nb)));
}

int TLocaleCollation::Compare(const uint8_t* a, const uint8_t* b, size_t m) const {
  // The m == 0 guard avoids calling memcmp on possibly null pointers and makes two empty operands
  // equal.
  if (IsBinary()) return m == 0 ? 0 : Sign(std::memcmp(a, b, m));
  return CompareUnicode(collator_.get(), a, m, b, m);
}

int TLocaleCollation::CompareIgnoreCase(std::string_view a, std::string_view b) const {
  if (IsBinary()) {
    const std::string ua = UpperCase(a);
    const std::string ub = UpperCase(b);
    const size_t n = std::min(ua.size(), ub.size());
    const int r = n == 0 ? 0 : Sign(std::memcmp(ua.data(), ub.data(), n));
    if (r != 0) return r;
    // The shorter text sorts first when one is a prefix of the other: "ab" vs "ABC" become "AB" vs
    // "ABC", equal on 2 bytes, so the result is -1.
    return (ua.size() > ub.size()) - (ua.size() < ub.size());
  }
  // Unlike Compare, the two texts may differ in length here.
  return CompareUnicode(collator_no_case_.get(), reinterpret_cast<const uint8_t*>(a.data()),
                        a.size(), reinterpret_cast<const uint8_t*>(b.data()), b.size());
}

void TLocaleCollation::UpperCase(uint8_t* text, size_t n) const {
  // Table lookup per byte; the length never changes, so callers can map a key slice in place.
  for (size_t i = 0; i < n; ++i) text[i] = upper_[text[i]];
}

void TLocaleCollation::LowerCase(uint8_t* text, size_t n) const {
  for (size_t i = 0; i < n; ++i) text[i] = lower_[text[i]];
}

std::string TLocaleCollation::UpperCase(std::string_view text) const {
  std::string out(text);
  UpperCase(reinterpret_cast<uint8_t*>(out.data()), out.size());
  return out;
}

std::string TLocaleCollation::LowerCase(std::string_view text) const {
  std::string out(text);
  LowerCase(reinterpret_cast<uint8_t*>(out.data()), out.size());
  return out;
}

}  // namespace varnex
