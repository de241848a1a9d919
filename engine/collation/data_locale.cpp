/*
 * Builds the engine's locale list from the locale table, sorts it by display name with an English
 * ICU collator, then puts the ANSI Standard entry at the front, where the identifier fallback
 * expects it. Lookups scan the list in order. Each locale resolves its collation table lazily,
 * once, through TLocaleCollation::Get and keeps only a pointer to it.
 */
#include "engine/collation/data_locale.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>

#include "engine/base/errors.h"
#include "engine/base/short_string.h"
#include "engine/collation/locale_table.h"

namespace varnex {
namespace {

// Display names are UTF-8; both lookups and sorting work on UTF-16.
std::u16string ToUtf16(std::string_view utf8) {
  // UTF-8 never needs more UTF-16 units than it has bytes; the extra unit leaves room for a
  // terminator. Invalid UTF-8 gives an empty string.
  std::u16string out(utf8.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<size_t>(length));
  return out;
}

}  // namespace

TDataLocale::TDataLocale(uint32_t locale_id, std::string display_name, std::string short_name)
    : locale_id_(locale_id),
      display_name_(ToShortString(display_name)),
      short_name_(ToShortString(short_name)) {}

const TCollationTable& TDataLocale::CollationTable() const {
  // call_once builds the table once even with concurrent callers; if Get throws, the flag stays
  // unset and the next call tries again.
  std::call_once(table_once_,
                 [this] { table_ = &TLocaleCollation::Get(locale_id_).CollationTable(); });
  return *table_;
}

TLocaleList::TLocaleList() {
  for (const TLocaleTableEntry& e : LocaleTable()) {
    locales_.push_back(std::make_unique<TDataLocale>(e.locale_id, std::string(e.display_name),
                                                     std::string(e.short_name)));
  }
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UCollator, decltype(&ucol_close)> owner(ucol_open("en", &status),
                                                                &ucol_close);
  // stable_sort keeps names that compare equal in table order; a failed comparison falls back to
  // byte order for that pair only.
  UCollator* collator = owner.get();
  // Without ICU's collator the names sort by their bytes: the order of a
  // list of names is no reason to refuse to start.
  std::stable_sort(
      locales_.begin(), locales_.end(),
      [collator](const std::unique_ptr<TDataLocale>& a, const std::unique_ptr<TDataLocale>& b) {
        const std::string& na = a->DisplayName();
        const std::string& nb = b->DisplayName();
        if (collator == nullptr) return na < nb;
        UErrorCode s = U_ZERO_ERROR;
        const UCollationResult r =
            ucol_strcollUTF8(collator, na.data(), static_cast<int32_t>(na.size()), nb.data(),
                             static_cast<int32_t>(nb.size()), &s);
        return U_FAILURE(s) ? na < nb : r == UCOL_LESS;
      });
  // Inserted after the sort so it stays first whatever its name; GetCollationTable relies on this
  // front entry.
  locales_.insert(locales_.begin(), std::make_unique<TDataLocale>(
                                        kAnsiStandardLocaleId, std::string(kAnsiStandardName),
                                        std::string(kAnsiStandardShortName)));
}

const TDataLocale* TLocaleList::FindByName(std::string_view display_name) const {
  const std::u16string wanted = ToUtf16(display_name);
  for (const auto& locale : locales_) {
    // Every name is converted on each call and compared with default case folding; the first match
    // in list order wins.
    const std::u16string name = ToUtf16(locale->DisplayName());
    UErrorCode status = U_ZERO_ERROR;
    const int32_t r = u_strCaseCompare(
        reinterpret_cast<const UChar*>(name.data()), static_cast<int32_t>(name.size()),
        reinterpret_cast<const UChar*>(wanted.data()), static_cast<int32_t>(wanted.size()),
        U_FOLD_CASE_DEFAULT, &status);
    if (!U_FAILURE(status) && r == 0) return locale.get();
  }
  return nullptr;
}

const TDataLocale* TLocaleList::FindById(uint32_t locale_id) const {
  for (const auto& locale : locales_) {
    if (locale->LocaleId() == locale_id) return locale.get();
  }
  return nullptr;
}

void TLocaleList::GetCollationTable(uint32_t locale_id, TCollationTable& table) const {
  const TDataLocale* locale = FindById(locale_id);
  // An unknown identifier uses the front entry, the ANSI Standard locale with identifier 0.
  if (!locale) locale = locales_.front().get();
  table = locale->CollationTable();
}

}  // namespace varnex
