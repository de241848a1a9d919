// The collation services of one locale identifier: the locale comparison of
// string key parts, case-insensitive word comparison, upper- and lower-casing
// and the 256-byte collation table.
//
// How Windows behaviour is reproduced (docs/collation.md):
//  - Locale comparison (CompareString with SORT_STRINGSORT |
//    NORM_IGNORENONSPACE): an ICU collator for the locale at primary strength
//    with the case level on, so accents are ignored and case is not;
//    punctuation is not ignorable (ICU's default "non-ignorable" alternate
//    handling is Windows' string sort). Both operands are exactly m bytes of
//    the locale's ANSI code page; zero bytes are ignorable, so "AB" + padding
//    sorts before "ABC".
//  - Case-insensitive comparison (stop words, word lists): the same collator
//    without the case level.
//  - Upper- and lower-casing: character by character through ICU's full case
//    mapping for the locale (Turkish "i" becomes "İ"); a character whose
//    mapping is not exactly one character of the code page ("ß") stays as it
//    is, so texts keep their length. Locale 0 uses the root mapping over
//    windows-1252, which is Windows' ANSI upper-casing.
//  - Locale 0 compares unsigned bytes and has the identity collation table.
//
// Invariants:
//  1. One instance per identifier, built on first use and never freed; all
//     members are immutable after construction, and ICU collators are only
//     used through const calls, so instances are shared between threads.
//  2. Case mapping never changes the length of a text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/collation/code_page.h"

struct UCollator;

namespace varnex {

// Entry r is the character with rank r among all 256 characters.
using TCollationTable = std::array<uint8_t, 256>;

class TLocaleCollation {
 public:
  // The shared instance of an identifier, or nullptr when the identifier is
  // neither 0 nor in the locale table, or ICU cannot open its collation.
  static const TLocaleCollation* Find(uint32_t locale_id);
  // As Find, but raises VARNEX_CANNOTLOADLDDRV naming `table` when the
  // identifier is unknown or ICU cannot open its collation.
  static const TLocaleCollation& Get(uint32_t locale_id, const std::string& table = {});
  // The built-in locale 0.
  static const TLocaleCollation& AnsiStandard();

  ~TLocaleCollation();
  TLocaleCollation(const TLocaleCollation&) = delete;
  TLocaleCollation& operator=(const TLocaleCollation&) = delete;

  uint32_t LocaleId() const { return locale_id_; }
  bool IsBinary() const { return locale_id_ == 0; }
  const std::string& IcuLocale() const { return icu_locale_; }
  const TCodePage& CodePage() const { return *code_page_; }

  // Locale comparison of exactly m bytes each: -1, 0 or 1.
  int Compare(const uint8_t* a, const uint8_t* b, size_t m) const;
  // Case- and accent-insensitive comparison of two texts (locale 0: both
  // upper-cased, then compared as bytes, a prefix before the longer text).
  int CompareIgnoreCase(std::string_view a, std::string_view b) const;

  uint8_t UpperChar(uint8_t c) const { return upper_[c]; }
  uint8_t LowerChar(uint8_t c) const { return lower_[c]; }
  void UpperCase(uint8_t* text, size_t n) const;
  void LowerCase(uint8_t* text, size_t n) const;
  std::string UpperCase(std::string_view text) const;
  std::string LowerCase(std::string_view text) const;

  const TCollationTable& CollationTable() const { return collation_table_; }

 private:
  struct TCollatorCloser {
    void operator()(UCollator* c) const;
  };
  using TCollatorPtr = std::unique_ptr<UCollator, TCollatorCloser>;

  TLocaleCollation(uint32_t locale_id, std::string icu_locale);
  int CompareUnicode(const UCollator* collator, const uint8_t* a, size_t na, const uint8_t* b,
                     size_t nb) const;

  uint32_t locale_id_;
  std::string icu_locale_;  // empty for locale 0
  const TCodePage* code_page_;
  TCollatorPtr collator_;          // primary strength, case level on
  TCollatorPtr collator_no_case_;  // primary strength
  std::array<uint8_t, 256> upper_{};
  std::array<uint8_t, 256> lower_{};
  TCollationTable collation_table_{};
};

}  // namespace varnex
