// The engine's table from Windows locale identifiers to ICU locales.
//
// The table is generated once by scripts/gen-locale-table and committed as
// locale_table.inc; it is not rebuilt from ICU at run time, because stored
// index files depend on which collation an identifier means.
//
// Invariants (checked by the tests):
//  1. Entries are sorted by identifier, each identifier once.
//  2. Every identifier is a specific one (sub-language not 0, sort id 0),
//     except 0x10407, German (Germany) with the phone-book sort (sort id 1).
//  3. Display names are unique.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace varnex {

// Identifier of the built-in locale: byte order, windows-1252 upper-casing.
inline constexpr uint32_t kAnsiStandardLocaleId = 0;
// German (Germany) and the same with the phone-book sort (sort id 1).
inline constexpr uint32_t kGermanGermanyLocaleId = 0x0407;
inline constexpr uint32_t kGermanPhoneBookLocaleId = 0x10407;

struct TLocaleTableEntry {
  uint32_t locale_id;             // Windows LCID
  std::string_view icu_locale;    // "de_DE", "de_DE@collation=phonebook"
  std::string_view display_name;  // English, UTF-8
  std::string_view short_name;    // BCP 47 tag; "DEP" for the phone book
};

// All entries, by identifier.
std::span<const TLocaleTableEntry> LocaleTable();
// The entry of an identifier, nullptr when the table has none.
const TLocaleTableEntry* FindLocaleTableEntry(uint32_t locale_id);

}  // namespace varnex
