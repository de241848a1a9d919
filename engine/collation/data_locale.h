// TDataLocale, one collation the engine offers, and TLocaleList, the
// engine's list of them.
//
// The list (built when the engine is constructed):
//  1. every entry of the committed locale table (locale_table.inc): the
//     locales with a specific Windows locale identifier, and "German (German
//     Phone Book)" (0x10407, short name "DEP") next to German (Germany);
//  2. sorted by display name with an English ICU collator;
//  3. with the built-in locale inserted first: identifier 0, "ANSI
//     Standard", short name "ANSI".
// A locale's 256-byte collation table is built on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/collation/locale_collation.h"

namespace varnex {

inline constexpr std::string_view kAnsiStandardName = "ANSI Standard";
inline constexpr std::string_view kAnsiStandardShortName = "ANSI";

class TDataLocale {
 public:
  TDataLocale(uint32_t locale_id, std::string display_name, std::string short_name);
  TDataLocale(const TDataLocale&) = delete;
  TDataLocale& operator=(const TDataLocale&) = delete;

  uint32_t LocaleId() const { return locale_id_; }
  const std::string& DisplayName() const { return display_name_; }
  const std::string& ShortName() const { return short_name_; }
  // Built on first use; raises VARNEX_CANNOTLOADLDDRV when ICU cannot open
  // the locale's collation.
  const TCollationTable& CollationTable() const;

 private:
  uint32_t locale_id_;
  std::string display_name_;
  std::string short_name_;
  mutable std::once_flag table_once_;
  mutable const TCollationTable* table_ = nullptr;
};

class TLocaleList {
 public:
  TLocaleList();
  TLocaleList(const TLocaleList&) = delete;
  TLocaleList& operator=(const TLocaleList&) = delete;

  size_t Count() const { return locales_.size(); }
  const TDataLocale& Item(size_t i) const { return *locales_[i]; }

  // Lookup by display name, without regard to case; nullptr when absent.
  const TDataLocale* FindByName(std::string_view display_name) const;
  // Lookup by identifier; nullptr when absent.
  const TDataLocale* FindById(uint32_t locale_id) const;
  // A table's locale is valid when it is 0 or in the list.
  bool IsValidLocale(uint32_t locale_id) const { return FindById(locale_id) != nullptr; }
  // Copies the collation table of `locale_id` into `table`; the built-in
  // (identity) table when the identifier is unknown.
  void GetCollationTable(uint32_t locale_id, TCollationTable& table) const;

 private:
  std::vector<std::unique_ptr<TDataLocale>> locales_;
};

}  // namespace varnex
