// Windows ANSI code pages as the collation sees them.
//
// A table with a locale stores its text as bytes of that locale's Windows
// ANSI code page. To compare or upper-case such bytes with ICU they are
// mapped to Unicode one byte at a time, and results are mapped back.
//
// Invariants:
//  1. Every byte maps to exactly one UTF-16 code unit, so m bytes are always
//     m code units and keys keep their length.
//  2. Nothing is ever substituted silently: the tables are built through ICU
//     converters whose callbacks stop at the first unmappable character.
//     A byte the code page leaves undefined maps to the private-use code
//     point U+F700 + byte (it sorts after every letter) and is marked
//     undefined; no Unicode character maps back to it.
//  3. FromUnicode only gives bytes whose mapping round-trips through the
//     converter (no best-fit fallbacks).
//  4. Instances are built once per code page and never change, so they are
//     shared between threads without locking.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace varnex {

// ICU could not provide a code page or collation. It never leaves the
// collation module: TLocaleCollation::Get turns it into 15878 naming the
// table whose locale was asked for.
class ELocaleUnavailable : public std::runtime_error {
 public:
  ELocaleUnavailable() : std::runtime_error("locale support unavailable") {}
};

// The code pages a locale can use (see CodePageForLocale).
inline constexpr uint16_t kCodePageCentralEurope = 1250;
inline constexpr uint16_t kCodePageCyrillic = 1251;
inline constexpr uint16_t kCodePageWestern = 1252;
inline constexpr uint16_t kCodePageGreek = 1253;
inline constexpr uint16_t kCodePageTurkish = 1254;
inline constexpr uint16_t kCodePageHebrew = 1255;
inline constexpr uint16_t kCodePageArabic = 1256;
inline constexpr uint16_t kCodePageBaltic = 1257;
inline constexpr uint16_t kCodePageVietnamese = 1258;
inline constexpr uint16_t kCodePageThai = 874;

// First code point of the private-use block that undefined bytes map to.
inline constexpr char16_t kUndefinedByteBase = 0xF700;

class TCodePage {
 public:
  // The shared instance of a supported code page, built on first use.
  // Raises VARNEX_CANNOTLOADLDDRV when ICU has no converter for it.
  static const TCodePage& Get(uint16_t code_page);

  uint16_t Number() const { return number_; }
  char16_t ToUnicode(uint8_t byte) const { return to_unicode_[byte]; }
  bool IsDefined(uint8_t byte) const { return defined_[byte]; }
  // The byte that maps to `c`; false when the code page has none.
  bool FromUnicode(char32_t c, uint8_t* byte) const;

  TCodePage(const TCodePage&) = delete;
  TCodePage& operator=(const TCodePage&) = delete;

 private:
  explicit TCodePage(uint16_t code_page);

  uint16_t number_;
  std::array<char16_t, 256> to_unicode_{};
  std::array<bool, 256> defined_{};
  std::vector<std::pair<char16_t, uint8_t>> from_unicode_;  // sorted by code unit
};

// The ANSI code page of an ICU locale ("tr_TR", "sr_Latn_RS"), from its
// language and (likely) script:
//   Cyrillic 1251, Greek 1253, Hebrew 1255, Arabic 1256, Thai 874;
//   Latin: cs hu pl ro sk sl hr sq bs sr tk 1250, tr az uz 1254,
//   et lv lt 1257, vi 1258, every other Latin language 1252;
//   any other script (Windows gives those locales no ANSI code page) 1252.
uint16_t CodePageForLocale(std::string_view icu_locale);

}  // namespace varnex
