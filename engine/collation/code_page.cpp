/*
 * Builds one TCodePage per Windows ANSI code page from an ICU converter that stops on any
 * unmappable input, and picks a code page for an ICU locale from its language and script. The
 * constructor fills to_unicode_ and defined_ first, because the reverse pass reads both to build
 * the sorted from_unicode_ that FromUnicode searches. Get builds each page once under a
 * process-wide lock and hands out references.
 */
#include "engine/collation/code_page.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/uloc.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/base/errors.h"

namespace varnex {
namespace {

struct TConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using TConverterPtr = std::unique_ptr<UConverter, TConverterCloser>;

// For example 874 gives "windows-874" and 1250 gives "windows-1250".
std::string IcuConverterName(uint16_t code_page) { return "windows-" + std::to_string(code_page); }

// Opens the converter with stop callbacks in both directions, so a failed
// mapping is reported instead of becoming 0x1A or U+FFFD.
TConverterPtr OpenStrictConverter(uint16_t code_page) {
  UErrorCode status = U_ZERO_ERROR;
  TConverterPtr converter(ucnv_open(IcuConverterName(code_page).c_str(), &status));
  // The unique_ptr closes the converter if the callback setup below fails and throws.
  if (U_FAILURE(status) || !converter) throw ELocaleUnavailable();
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
  // ICU calls do nothing when handed a failed status, so this one check covers both callback
  // settings.
  if (U_FAILURE(status)) throw ELocaleUnavailable();
  return converter;
}

}  // namespace

TCodePage::TCodePage(uint16_t code_page) : number_(code_page) {
  TConverterPtr converter = OpenStrictConverter(code_page);
  for (int b = 0; b < 256; ++b) {
    const char in = static_cast<char>(b);
    UChar out[4] = {};
    UErrorCode status = U_ZERO_ERROR;
    // Reset before each byte so state left by the previous conversion, such as a stop, cannot
    // carry over.
    ucnv_resetToUnicode(converter.get());
    const int32_t n = ucnv_toUChars(converter.get(), out, 4, &in, 1, &status);
    // A byte is defined only when it yields exactly one non-surrogate UTF-16 unit; a stop, zero
    // units or two units all mark it undefined.
    const bool ok = !U_FAILURE(status) && n == 1 && !U16_IS_SURROGATE(out[0]);
    defined_[b] = ok;
    to_unicode_[b] =
        ok ? static_cast<char16_t>(out[0]) : static_cast<char16_t>(kUndefinedByteBase + b);
  }
  for (int b = 0; b < 256; ++b) {
    if (!defined_[b]) continue;
    const UChar in = to_unicode_[b];
    char out[4] = {};
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(converter.get());
    const int32_t n = ucnv_fromUChars(converter.get(), out, 4, &in, 1, &status);
    // Only a character that converts back to the same byte is kept, so each code unit appears at
    // most once and best-fit mappings are dropped.
    if (!U_FAILURE(status) && n == 1 && static_cast<uint8_t>(out[0]) == b) {
      from_unicode_.emplace_back(to_unicode_[b], static_cast<uint8_t>(b));
    }
  }
  std::sort(from_unicode_.begin(), from_unicode_.end());
}

bool TCodePage::FromUnicode(char32_t c, uint8_t* byte) const {
  // The table holds only single non-surrogate units, so anything above U+FFFF cannot match;
  // undefined bytes' private-use units are absent too.
  if (c > 0xFFFF) return false;
  const auto unit = static_cast<char16_t>(c);
  const auto it = std::lower_bound(
      from_unicode_.begin(), from_unicode_.end(), unit,
      [](const std::pair<char16_t, uint8_t>& e, char16_t u) { return e.first < u; });
  if (it == from_unicode_.end() || it->first != unit) return false;
  *byte = it->second;
  return true;
}

const TCodePage& TCodePage::Get(uint16_t code_page) {
  // Never destroyed: collations built from it live as long as the process.
  static auto* mutex = new std::mutex;
  static auto* cache = new std::map<uint16_t, std::unique_ptr<TCodePage>>;
  std::lock_guard<std::mutex> lock(*mutex);
  // operator[] inserts an empty slot on first request; if the constructor throws, the slot stays
  // empty and a later call tries again.
  auto& slot = (*cache)[code_page];
  if (!slot) slot.reset(new TCodePage(code_page));
  return *slot;
}

uint16_t CodePageForLocale(std::string_view icu_locale) {
  char maximized[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  const std::string name(icu_locale);
  uloc_addLikelySubtags(name.c_str(), maximized, sizeof maximized, &status);
  // Any ICU failure falls back to the Western page. Maximizing adds a likely script, so "tr" gains
  // Latn and matches the Turkish entry below.
  if (U_FAILURE(status)) return kCodePageWestern;
  char language[ULOC_LANG_CAPACITY] = {};
  char script[ULOC_SCRIPT_CAPACITY] = {};
  uloc_getLanguage(maximized, language, sizeof language, &status);
  uloc_getScript(maximized, script, sizeof script, &status);
  // The status is shared, so a failed language lookup turns the script lookup into a no-op and
  // both are caught here.
  if (U_FAILURE(status)) return kCodePageWestern;

  const std::string_view lang(language);
  const std::string_view scr(script);
  if (scr == "Cyrl") return kCodePageCyrillic;
  if (scr == "Grek") return kCodePageGreek;
  if (scr == "Hebr") return kCodePageHebrew;
  if (scr == "Arab") return kCodePageArabic;
  if (scr == "Thai") return kCodePageThai;
  if (scr != "Latn") return kCodePageWestern;

  struct TLanguagePage {
    std::string_view language;
    uint16_t code_page;
  };
  static constexpr TLanguagePage kLatinPages[] = {
      {"cs", kCodePageCentralEurope}, {"hu", kCodePageCentralEurope},
      {"pl", kCodePageCentralEurope}, {"ro", kCodePageCentralEurope},
      {"sk", kCodePageCentralEurope}, {"sl", kCodePageCentralEurope},
      {"hr", kCodePageCentralEurope}, {"sq", kCodePageCentralEurope},
      {"bs", kCodePageCentralEurope}, {"sr", kCodePageCentralEurope},
      {"tk", kCodePageCentralEurope}, {"tr", kCodePageTurkish},
      {"az", kCodePageTurkish},       {"uz", kCodePageTurkish},
      {"et", kCodePageBaltic},        {"lv", kCodePageBaltic},
      {"lt", kCodePageBaltic},        {"vi", kCodePageVietnamese},
  };
  for (const TLanguagePage& e : kLatinPages) {
    if (e.language == lang) return e.code_page;
  }
  return kCodePageWestern;
}

}  // namespace varnex
