// The locale table, the engine's locale list, code pages and the locale
// comparison and case mapping.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/collation/code_page.h"
#include "engine/collation/data_locale.h"
#include "engine/collation/locale_collation.h"
#include "engine/collation/locale_table.h"

namespace varnex {
namespace {

// Takes bits 10-15 of a locale identifier. For 0x0407, 0x0407 >> 10 = 1, so the sub-language is 1.
// For the neutral 0x0007 the result is 0, which is what the table loop below rejects.
uint32_t SubLanguage(uint32_t id) { return (id >> 10) & 0x3F; }
// Takes bits 16-19. For 0x10407, 0x10407 >> 16 = 1; for every plain identifier below 0x10000 it is
// 0.
uint32_t SortId(uint32_t id) { return (id >> 16) & 0xF; }

// Every table entry must be a specific locale with a non-zero sub-language and a region. Its
// display name must be unique, and ICU must map its locale string back to the same identifier.
TEST(LocaleTable, HoldsOnlySpecificIdentifiersThatIcuMapsBack) {
  const auto table = LocaleTable();
  // The lower bound keeps a nearly empty table from passing the per-entry checks trivially.
  ASSERT_GT(table.size(), 150u);
  std::set<std::string_view> names;
  for (const TLocaleTableEntry& e : table) {
    SCOPED_TRACE(e.icu_locale);
    EXPECT_NE(SubLanguage(e.locale_id), 0u) << "neutral identifier";
    EXPECT_TRUE(names.insert(e.display_name).second) << "duplicate display name";
    const std::string icu(e.icu_locale);
    // uloc_getLCID turns the ICU locale string back into a Windows identifier, so equality means
    // the table and ICU agree in both directions.
    EXPECT_EQ(uloc_getLCID(icu.c_str()), e.locale_id);
    char country[ULOC_COUNTRY_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getCountry(icu.c_str(), country, sizeof country, &status);
    EXPECT_FALSE(U_FAILURE(status));
    EXPECT_STRNE(country, "") << "a locale without a region is language-neutral";
    // Only the phone-book identifier 0x10407 may carry a sort id (1); every other entry must have
    // sort id 0.
    if (e.locale_id != kGermanPhoneBookLocaleId) {
      EXPECT_EQ(SortId(e.locale_id), 0u);
    }
  }
  // Well-known identifiers and the ICU locales they stand for.
  const std::pair<uint32_t, std::string_view> known[] = {
      {0x0407, "de_DE"},
      {0x0409, "en_US"},
      {0x0809, "en_GB"},
      {0x040C, "fr_FR"},
      {0x0405, "cs_CZ"},
      {0x041F, "tr_TR"},
      {0x0419, "ru_RU"},
      {0x0C0A, "es_ES"},
      {0x040A, "es_ES@collation=traditional"},
      {0x0411, "ja_JP"},
      {0x0404, "zh_Hant_TW"},
      {0x0468, "ha_Latn_NG"},
      {0x0428, "tg_Cyrl_TJ"},
      {0x10407, "de_DE@collation=phonebook"},
  };
  for (const auto& [id, icu] : known) {
    const TLocaleTableEntry* e = FindLocaleTableEntry(id);
    // The ASSERT stops the test before a null entry would be dereferenced on the next line.
    ASSERT_NE(e, nullptr) << std::hex << id;
    EXPECT_EQ(e->icu_locale, icu);
  }
  // Neutral identifiers ICU knows ("de", "zh_Hant", "sr") are not locales.
  for (uint32_t neutral : {0x0007u, 0x7C04u, 0x7C1Au, 0x0004u}) {
    // Identifiers without a specific locale must not be found, even where ICU has a locale for
    // them.
    EXPECT_EQ(FindLocaleTableEntry(neutral), nullptr) << std::hex << neutral;
  }
}

// The list puts the "ANSI Standard" entry, with id 0, at index 0, followed by one entry per table
// row.
TEST(LocaleList, AnsiStandardFirstThenSortedByDisplayName) {
  const TLocaleList list;
  // The extra entry is the ANSI Standard item that heads the list.
  ASSERT_EQ(list.Count(), LocaleTable().size() + 1);
  EXPECT_EQ(list.Item(0).LocaleId(), 0u);
  EXPECT_EQ(list.Item(0).DisplayName(), "ANSI Standard");
  EXPECT_EQ(list.Item(0).ShortName(), "ANSI");
  // The loop starts at 2 so the ANSI entry at index 0 is never ordered against the first sorted
  // name. Only first characters are compared, which ASCII order decides.
  for (size_t i = 2; i < list.Count(); ++i) {
    // Plain ASCII order agrees with the display-name order for names that
    // start with different ASCII letters.
    const char a = list.Item(i - 1).DisplayName()[0];
    const char b = list.Item(i).DisplayName()[0];
    EXPECT_LE(a, b) << list.Item(i - 1).DisplayName() << " / " << list.Item(i).DisplayName();
  }
  // Gives the index of the item with this exact display name, or Count() when none matches.
  const auto position = [&list](std::string_view name) {
    for (size_t i = 0; i < list.Count(); ++i) {
      if (list.Item(i).DisplayName() == name) return i;
    }
    return list.Count();
  };
  // Within "German (...)" the order follows the parenthesised text: "Austria" < "German Phone
  // Book" < "Germany". The blank after "German" sorts before the "y" of "Germany".
  EXPECT_LT(position("German (Austria)"), position("German (German Phone Book)"));
  EXPECT_LT(position("German (German Phone Book)"), position("German (Germany)"));

  // FindByName matches regardless of case, so this mixed-case spelling still finds the phone-book
  // entry.
  const TDataLocale* phone_book = list.FindByName("german (GERMAN phone book)");
  ASSERT_NE(phone_book, nullptr);
  EXPECT_EQ(phone_book->LocaleId(), 0x10407u);
  EXPECT_EQ(phone_book->ShortName(), "DEP");
  EXPECT_EQ(list.FindByName("ansi standard")->LocaleId(), 0u);
  EXPECT_EQ(list.FindByName("Klingon"), nullptr);
  // Id 0 and specific ids are valid; the neutral 0x0007 is not.
  EXPECT_TRUE(list.IsValidLocale(0));
  EXPECT_TRUE(list.IsValidLocale(0x0407));
  EXPECT_FALSE(list.IsValidLocale(0x0007));
  EXPECT_EQ(list.FindById(0x0409)->DisplayName(), "English (United States)");
}

TEST(LocaleList, CollationTables) {
  const TLocaleList list;
  TCollationTable table{};
  // For locale 0 the collation table maps every byte to itself.
  list.GetCollationTable(0, table);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], i) << "locale 0 is the identity";
  // An id the list does not know still fills the table; only the last slot is checked here.
  list.GetCollationTable(0x12345, table);  // unknown: the built-in table
  EXPECT_EQ(table[255], 255);

  list.GetCollationTable(0x0407, table);
  // 256 distinct values in 256 slots prove that each byte appears exactly once.
  std::set<uint8_t> all(table.begin(), table.end());
  EXPECT_EQ(all.size(), 256u) << "a permutation of the 256 characters";
  EXPECT_EQ(table[0], 0x00);  // the zero byte is ignorable: lowest
  const TLocaleCollation& german = TLocaleCollation::Get(0x0407);
  // The table lists bytes from lowest to highest rank. So each entry must compare at or below the
  // next under the German one-byte comparison.
  for (int r = 1; r < 256; ++r) {
    EXPECT_LE(german.Compare(&table[r - 1], &table[r], 1), 0) << "rank " << r;
  }
  // Checks every lowercase ASCII letter against the byte with the highest rank.
  for (int c = 'a'; c <= 'z'; ++c) {
    const auto ch = static_cast<uint8_t>(c);
    EXPECT_EQ(german.Compare(&ch, &table[255], 1), -1) << "entry 255 is above every letter";
  }
}

TEST(LocaleCollation, UnknownLocaleRaises) {
  // Find reports an unknown or neutral id with nullptr, while Get throws.
  EXPECT_EQ(TLocaleCollation::Find(0x0007), nullptr);
  try {
    TLocaleCollation::Get(0x0007, "customer");
    // Reached only if Get returned instead of throwing.
    FAIL();
  } catch (const EVARNEXEngineError& e) {
    // The error carries VARNEX_CANNOTLOADLDDRV and the table name passed to Get.
    EXPECT_EQ(e.ErrorCode(), VARNEX_CANNOTLOADLDDRV);
    EXPECT_EQ(e.ErrorTableName(), "customer");
  }
}

// Each locale uses its Windows ANSI code page. Locales of one language can differ: 0x042C maps to
// 1254 and 0x082C to 1251, while the phone-book 0x10407 shares 1252 with 0x0407.
TEST(CodePage, LocalesUseTheirWindowsAnsiCodePage) {
  const std::pair<uint32_t, uint16_t> cases[] = {
      {0x0409, 1252}, {0x0407, 1252}, {0x10407, 1252}, {0x0405, 1250}, {0x0415, 1250},
      {0x241A, 1250}, {0x0419, 1251}, {0x281A, 1251},  {0x0408, 1253}, {0x041F, 1254},
      {0x042C, 1254}, {0x082C, 1251}, {0x040D, 1255},  {0x0401, 1256}, {0x0429, 1256},
      {0x0425, 1257}, {0x0427, 1257}, {0x042A, 1258},  {0x041E, 874},  {0x0439, 1252},
  };
  for (const auto& [id, page] : cases) {
    EXPECT_EQ(TLocaleCollation::Get(id).CodePage().Number(), page) << std::hex << id;
  }
}

TEST(CodePage, NeverSubstitutesSilently) {
  // 0x81 is unassigned in windows-1252 but Windows (and ICU) give U+0081.
  const TCodePage& western = TCodePage::Get(1252);
  // The byte 0x80 maps to the euro sign U+20AC.
  EXPECT_EQ(western.ToUnicode(0x81), u'\u0081');
  EXPECT_EQ(western.ToUnicode(0x80), u'\u20AC');
  // windows-1253 leaves 0xD2 undefined: it maps to private use, not 0x1A.
  const TCodePage& greek = TCodePage::Get(1253);
  // An undefined byte converts to kUndefinedByteBase plus the byte. Converting that value back
  // fails, so the placeholder never becomes a real byte again.
  EXPECT_FALSE(greek.IsDefined(0xD2));
  EXPECT_EQ(greek.ToUnicode(0xD2), char16_t(kUndefinedByteBase + 0xD2));
  uint8_t byte = 0;
  EXPECT_FALSE(greek.FromUnicode(kUndefinedByteBase + 0xD2, &byte));
  // A character the code page lacks has no byte (no best fit, no 0x1A).
  EXPECT_FALSE(western.FromUnicode(U'\u0100', &byte));
  EXPECT_FALSE(western.FromUnicode(U'\u001A' + 0x100, &byte));
  // U+0178 (Ÿ) is one of the 0x80-0x9F characters of windows-1252 and maps to 0x9F.
  EXPECT_TRUE(western.FromUnicode(U'\u0178', &byte));
  EXPECT_EQ(byte, 0x9F);
  // Across all ten code pages, only 0x1A itself may decode to U+001A, and no byte may decode to
  // the replacement character U+FFFD.
  for (uint16_t page : {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874}) {
    const TCodePage& cp = TCodePage::Get(page);
    for (int b = 0; b < 256; ++b) {
      if (b != 0x1A) {
        EXPECT_NE(cp.ToUnicode(static_cast<uint8_t>(b)), u'\u001A') << page;
      }
      EXPECT_NE(cp.ToUnicode(static_cast<uint8_t>(b)), u'\uFFFD') << page;
    }
  }
}

// Pads the shorter string with zero bytes so both have length m and one fixed-length Compare
// covers them. "AB" vs "ABC" becomes "AB\0" vs "ABC" with m = 3. The strings are taken by value,
// so the padding stays local.
int Compare(uint32_t locale, std::string a, std::string b) {
  const size_t m = std::max(a.size(), b.size());
  a.resize(m, '\0');
  b.resize(m, '\0');
  return TLocaleCollation::Get(locale).Compare(reinterpret_cast<const uint8_t*>(a.data()),
                                               reinterpret_cast<const uint8_t*>(b.data()), m);
}

TEST(LocaleCollation, ComparisonIgnoresAccentsButNotCase) {
  struct TCase {
    uint32_t locale;
    const char* a;
    const char* b;
    int expected;
  };
  const TCase cases[] = {
      {0x0407, "\xE4", "a", 0},  // ä = a: accents are ignored
      {0x0407, "r\xE9sum\xE9", "resume", 0},
      {0x0407, "a", "A", -1},                // case is not: lower first
      {0x0407, "apple", "Banana", -1},       // letters before case
      {0x0407, "AB", "ABC", -1},             // padding is lowest
      {0x0407, "a-b", "ab", -1},             // punctuation counts (string sort), before letters
      {0x0407, "M\xFCller", "Mueller", 1},   // ü = u
      {0x10407, "M\xFCller", "Mueller", 0},  // phone book: ü = ue
      {0x041D, "\xE4", "z", 1},              // Swedish: ä after z
      {0x0405, "ch", "h", 1},                // Czech: ch after h
      {0x0405, "ch", "i", -1},
      {0x0409, "ch", "h", -1},    // English: ch before h
      {0x040A, "ch", "cz", 1},    // Traditional Spanish: ch after c
      {0x0C0A, "ch", "cz", -1},   // Modern Spanish: not
      {0x041F, "\xFD", "i", -1},  // Turkish: ı before i
      {0, "a", "B", 1},           // locale 0: bytes
      {0, "\xE4", "a", 1},
  };
  // Each case is checked in both argument orders; the swapped result must be the negation, so the
  // comparison must be antisymmetric.
  for (const TCase& c : cases) {
    EXPECT_EQ(Compare(c.locale, c.a, c.b), c.expected)
        << std::hex << c.locale << ": " << c.a << " vs " << c.b;
    EXPECT_EQ(Compare(c.locale, c.b, c.a), -c.expected);
  }
}

// UpperCase and LowerCase return strings of the same length. A byte whose upper case has no single
// byte in the code page stays as it is, as ß, µ and ÷ show. In windows-1252, ÿ (0xFF) becomes Ÿ
// (0x9F).
TEST(LocaleCollation, CaseMappingKeepsLength) {
  struct TCase {
    uint32_t locale;
    std::string lower;
    std::string upper;
  };
  const TCase cases[] = {
      {0, "abc\xE4\xFF\x9A\x9C\x9E", "ABC\xC4\x9F\x8A\x8C\x8E"},  // windows-1252 rules
      {0, "\xDF\xB5\xF7", "\xDF\xB5\xF7"},  // ß, µ, ÷ have no upper case in the code page
      {0x0407,
       "stra\xDF"
       "e",
       "STRA\xDF"
       "E"},
      {0x041F, "i\xFD", "\xDDI"},  // Turkish: i -> İ, ı -> I
      {0x0409, "i", "I"},
      {0x0419, "\xE0\xE1\xE2", "\xC0\xC1\xC2"},  // Cyrillic а б в
      {0x0408, "\xE1\xE2", "\xC1\xC2"},          // Greek α β
  };
  for (const TCase& c : cases) {
    const TLocaleCollation& collation = TLocaleCollation::Get(c.locale);
    EXPECT_EQ(collation.UpperCase(c.lower), c.upper) << std::hex << c.locale << " " << c.lower;
  }
  const TLocaleCollation& turkish = TLocaleCollation::Get(0x041F);
  EXPECT_EQ(turkish.LowerCase("I\xDD"), "\xFDi");
  EXPECT_EQ(TLocaleCollation::Get(0x0409).LowerCase("I\xC4"), "i\xE4");
}

TEST(LocaleCollation, IgnoreCaseComparison) {
  const TLocaleCollation& ansi = TLocaleCollation::AnsiStandard();
  // The ANSI collation folds case, so "the" equals "THE". A proper prefix is lower: "TH" < "THE".
  EXPECT_EQ(ansi.CompareIgnoreCase("the", "THE"), 0);
  EXPECT_EQ(ansi.CompareIgnoreCase("TH", "THE"), -1);
  // It folds ä to Ä but keeps the accent: ä still ranks above plain A.
  EXPECT_EQ(ansi.CompareIgnoreCase("\xE4", "\xC4"), 0);
  EXPECT_EQ(ansi.CompareIgnoreCase("\xE4", "A"), 1);
  const TLocaleCollation& german = TLocaleCollation::Get(0x0407);
  EXPECT_EQ(german.CompareIgnoreCase("the", "THE"), 0);
  // German ignores both case and accents here, so "äpfel" equals "APFEL".
  EXPECT_EQ(german.CompareIgnoreCase("\xE4pfel", "APFEL"), 0);
  EXPECT_EQ(german.CompareIgnoreCase("abc", "ABD"), -1);
}

}  // namespace
}  // namespace varnex
