// Text indexing: default parameters, stop words with the "*" rule, word
// extraction and text index keys.
#include "engine/collation/text_index.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/collation/key_compare.h"
#include "engine/collation/key_encoding.h"
#include "engine/collation/key_layout.h"

namespace varnex {
namespace {

const TLocaleCollation& Ansi() { return TLocaleCollation::AnsiStandard(); }

// Keeps only the word texts, in the order ExtractWords returned them, for comparing with the
// expected lists.
std::vector<std::string> Texts(const std::vector<TWord>& words) {
  std::vector<std::string> out;
  for (const TWord& w : words) out.push_back(w.text);
  return out;
}

// The words of the keys, read back from bytes 3-63.
std::vector<std::string> KeyWords(const std::vector<TTextKey>& keys) {
  std::vector<std::string> out;
  for (const TTextKey& k : keys) {
    // The word field starts at kTextKeyWordOffset. strnlen stops at kTextWordSize, so a word that
    // fills the field without a trailing zero is still read within bounds.
    const auto* w = reinterpret_cast<const char*>(k.data() + kTextKeyWordOffset);
    out.emplace_back(w, strnlen(w, kTextWordSize));
  }
  return out;
}

TEST(TextIndexParams, Defaults) {
  // The defaults hold 22 stop words sorted from "A" to "WILL". Space characters are 1-32 plus the
  // listed punctuation. Include characters are ASCII letters, digits, "_" and 128-254.
  const TTextIndexParams params = TTextIndexParams::Defaults(Ansi());
  EXPECT_EQ(params.stop_words.Count(), 22u);
  EXPECT_EQ(params.stop_words.Words().front(), "A");
  EXPECT_EQ(params.stop_words.Words().back(), "WILL");
  for (int c = 0; c < 256; ++c) {
    const bool space = (c >= 1 && c <= 32) ||
                       std::string_view("*+,-./:;<=>\\`").find(char(c)) != std::string_view::npos;
    const bool include = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '_' || (c >= 128 && c <= 254);
    EXPECT_EQ(params.space_chars.Contains(uint8_t(c)), space && c != 0) << c;
    EXPECT_EQ(params.include_chars.Contains(uint8_t(c)), include) << c;
  }
  // Bit c of byte c / 8.
  EXPECT_EQ(params.space_chars.Bytes()[0], 0xFE);     // characters 1-7
  // 32 / 8 = 4 and 32 % 8 = 0, so the blank is bit 0 of byte 4.
  EXPECT_EQ(params.space_chars.Bytes()[4], 0x01);     // 32
  // 248-254 are bits 0-6 of byte 31, giving 0x7F; bit 7 (255) is clear.
  EXPECT_EQ(params.include_chars.Bytes()[31], 0x7F);  // 248-254, not 255
}

TEST(StopWords, SortedCaseInsensitiveWithPrefixEntries) {
  // The same rules are checked under locale 0 and under German.
  for (uint32_t locale : {0u, 0x0407u}) {
    TStopWordList list(TLocaleCollation::Get(locale));
    EXPECT_TRUE(list.Add("the"));
    // Add returns false for a duplicate, even one that differs only in case, and for the empty
    // string.
    EXPECT_FALSE(list.Add("THE")) << "duplicates are ignored without regard to case";
    EXPECT_TRUE(list.Add("and"));
    EXPECT_TRUE(list.Add("Th*"));
    EXPECT_FALSE(list.Add(""));
    EXPECT_EQ(list.Count(), 3u);
    // Words are kept sorted, so "and" comes before "the" and "Th*".
    EXPECT_EQ(list.Words().front(), "and");
    EXPECT_TRUE(list.IsStopWord("The"));
    EXPECT_TRUE(list.IsStopWord("AND"));
    // "Th*" matches any word starting with "th" in any case, including "th" itself. It does not
    // match the shorter "t" or a word that only contains "th" later, such as "other".
    EXPECT_TRUE(list.IsStopWord("thing")) << "a \"*\" entry matches words beginning with its text";
    EXPECT_TRUE(list.IsStopWord("THAMES"));
    EXPECT_TRUE(list.IsStopWord("th"));
    EXPECT_FALSE(list.IsStopWord("t"));
    EXPECT_FALSE(list.IsStopWord("other"));
    // An entry without "*" matches only the whole word, so "and" does not cover "andes".
    EXPECT_FALSE(list.IsStopWord("andes"));
  }
}

TEST(ExtractWords, SplitsAtSpaceCharactersAndSkipsOthers) {
  const TTextIndexParams params = TTextIndexParams::Defaults(Ansi());
  struct TCase {
    std::string text;
    std::vector<std::string> words;
  };
  // The output is sorted, as the "and, leading, trailing" case shows. A character that is neither
  // a space nor an include character, such as the apostrophe in "it's", is dropped without ending
  // the word.
  const TCase cases[] = {
      {"hello, world", {"hello", "world"}},
      {"  leading and trailing  ", {"and", "leading", "trailing"}},
      {"it's", {"its"}},  // "'" is neither: skipped, word goes on
      {"a+b=c", {"a", "b", "c"}},
      {"caf\xE9 na\xEFve", {"caf\xE9", "na\xEFve"}},
      {"ab*cd", {"ab", "cd"}},  // "*" separates without wildcards
      {"", {}},
      {",,, ...", {}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Texts(ExtractWords(c.text, false, TWordMode::kCounting, params)), c.words) << c.text;
  }
  // With wildcards on, "*" stays inside a word. "*x" sorts first because "*" (0x2A) is below "a".
  EXPECT_EQ(Texts(ExtractWords("ab*cd *x", true, TWordMode::kPosition, params)),
            (std::vector<std::string>{"*x", "ab*cd"}));

  // A word is cut to its first 61 characters.
  const std::string long_word(70, 'q');
  // The 70 q's are cut to 61, and that word sorts before "x" and "y".
  const auto words = ExtractWords("x " + long_word + " y", false, TWordMode::kCounting, params);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].text, std::string(61, 'q'));  // sorted: before "x" and "y"
}

TEST(ExtractWords, CountingAndPositionModes) {
  const TTextIndexParams params = TTextIndexParams::Defaults(Ansi());
  // Counting mode merges words that differ only in case. The first occurrence keeps its spelling
  // and position, and count records all three.
  const auto counted = ExtractWords("Apple pie, apple APPLE", false, TWordMode::kCounting, params);
  ASSERT_EQ(counted.size(), 2u);
  EXPECT_EQ(counted[0].text, "Apple");
  EXPECT_EQ(counted[0].count, 3u);
  EXPECT_EQ(counted[0].position, 0u);
  EXPECT_EQ(counted[1].text, "pie");

  // Position mode keeps each occurrence with its byte offset; "apple" starts at 5 + 2 + 3 + 1 =
  // 11. Sorting by word puts both apples before "pie" even though "pie" is at offset 6.
  const auto positioned = ExtractWords("Apple pie, apple", false, TWordMode::kPosition, params);
  ASSERT_EQ(positioned.size(), 3u);
  EXPECT_EQ(positioned[0].position, 0u);
  EXPECT_EQ(positioned[1].text, "apple");
  EXPECT_EQ(positioned[1].position, 11u);
  EXPECT_EQ(positioned[2].position, 6u);
}

TEST(ExtractWords, TokenFilterRejectsAndFailuresAccept) {
  const TTextIndexParams params = TTextIndexParams::Defaults(Ansi());
  // A filter that returns false drops the word ("x"). A filter that throws leaves the word in
  // ("boom").
  const auto reject_x = [](const std::string& w) {
    if (w == "boom") throw std::runtime_error("filter failed");
    return w != "x";
  };
  EXPECT_EQ(Texts(ExtractWords("x y boom", false, TWordMode::kCounting, params, reject_x)),
            (std::vector<std::string>{"boom", "y"}));
}

TEST(TextKeys, CommaAndBlankGiveTwoUpperCaseWords) {
  const TTextIndexParams params = TTextIndexParams::Defaults(Ansi());
  // Keys are built from upper-cased words in field 3, with record id -1.
  const auto keys = BuildTextKeys(/*field_no=*/3, "Hello, world", /*record_id=*/-1, params);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(KeyWords(keys), (std::vector<std::string>{"HELLO", "WORLD"}));
  const TTextKey& k = keys[0];
  // The first three bytes are 1, 0 and the field number 3; the word follows at offset 3.
  EXPECT_EQ(k[0], 1);
  EXPECT_EQ(k[1], 0);
  EXPECT_EQ(k[2], 3);
  // "HELLO" fills bytes 3-7, and byte 8 onward is zero.
  EXPECT_EQ(k[3 + 5], 0) << "word zero-padded";
  EXPECT_EQ(k[63], 0);
  // Bytes 64-67 hold the record id. For -1 (0xFFFFFFFF) they are 7F FF FF FF, which DecodeKeyInt32
  // turns back into -1.
  EXPECT_EQ((std::vector<uint8_t>(k.begin() + 64, k.end())),
            (std::vector<uint8_t>{0x7F, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(DecodeKeyInt32(k.data() + 64), -1);
}

TEST(TextKeys, StopWordsInAnyCaseAreDropped) {
  const TTextIndexParams params = TTextIndexParams::Defaults(Ansi());
  // "the", "THE" and "and" are stop words in any case, so only CAT and HAT remain.
  EXPECT_EQ(KeyWords(BuildTextKeys(1, "the Cat and THE hat", 7, params)),
            (std::vector<std::string>{"CAT", "HAT"}));
  const auto seventy = std::string(60, 'a') + "bcdefghijk";
  // The 70-character word is cut to 61 characters (60 a's and "b") and then upper-cased.
  EXPECT_EQ(KeyWords(BuildTextKeys(1, seventy, 7, params)),
            (std::vector<std::string>{std::string(60, 'A') + "B"}));
}

TEST(TextKeys, LocaleUpperCasingAndHooks) {
  const TTextIndexParams turkish = TTextIndexParams::Defaults(TLocaleCollation::Get(0x041F));
  // Key words are upper-cased by the locale: under Turkish, i becomes İ (0xDD).
  EXPECT_EQ(KeyWords(BuildTextKeys(1, "istanbul", 1, turkish)),
            (std::vector<std::string>{"\xDDSTANBUL"}));
  const TTextIndexParams german = TTextIndexParams::Defaults(TLocaleCollation::Get(0x0407));
  // Under German, ß has no upper-case byte and stays in the key.
  EXPECT_EQ(KeyWords(BuildTextKeys(1,
                                   "stra\xDF"
                                   "e",
                                   1, german)),
            (std::vector<std::string>{"STRA\xDF"
                                      "E"}));

  const TTextIndexParams params = TTextIndexParams::Defaults(Ansi());
  TTextIndexHooks hooks;
  // The text filter may rewrite the text before splitting; the appended " extra" yields a second
  // key.
  hooks.text_filter = [](std::string& text) { text += " extra"; };
  EXPECT_EQ(KeyWords(BuildTextKeys(1, "base", 1, params, hooks)),
            (std::vector<std::string>{"BASE", "EXTRA"}));
  // When the text filter throws, its change to "garbage" is not indexed; the original text is
  // used. The token filter then drops "skip", leaving only BASE.
  hooks.text_filter = [](std::string& text) {
    text = "garbage";
    throw std::runtime_error("filter failed");
  };
  hooks.token_filter = [](const std::string& w) { return w != "skip"; };
  EXPECT_EQ(KeyWords(BuildTextKeys(1, "base skip", 1, params, hooks)),
            (std::vector<std::string>{"BASE"}));
}

TEST(TextKeys, CompareByFieldThenWordThenRecord) {
  // The comparator orders keys by field, then word, then record id.
  const TKeyLayout layout = TKeyLayout::TextIndex();
  for (uint32_t locale : {0u, 0x0407u}) {
    const TLocaleCollation& collation = TLocaleCollation::Get(locale);
    const TTextIndexParams params = TTextIndexParams::Defaults(collation);
    const TKeyComparator cmp(layout, collation);
    const auto key = [&](uint16_t field, const char* word, int32_t id) {
      return BuildTextKeys(field, word, id, params).at(0);
    };
    // Field 1 sorts before field 2 whatever the word. Within one word, record 9 precedes record
    // 10. "B" precedes "BA" although its record id -3 is higher than -4, because the word decides
    // before the record id.
    const std::vector<TTextKey> ordered = {key(1, "zebra", 5), key(2, "apple", 9),
                                           key(2, "apple", 10), key(2, "b", -3), key(2, "ba", -4)};
    for (size_t i = 1; i < ordered.size(); ++i) {
      EXPECT_EQ(cmp.Compare(ordered[i - 1].data(), ordered[i].data()), -1) << locale << " " << i;
      EXPECT_EQ(cmp.Compare(ordered[i].data(), ordered[i - 1].data()), 1);
    }
    // A prefix search over the head and "AP" matches "APPLE".
    TTextKey search = key(2, "apricot", 0);
    EXPECT_EQ(cmp.Compare(ordered[1].data(), search.data(), 5), 0);
    EXPECT_NE(cmp.Compare(ordered[1].data(), search.data(), 6), 0);
  }
  // Under a locale the word compares by the locale: "ÄRGER" before "BAD".
  const TLocaleCollation& german = TLocaleCollation::Get(0x0407);
  const TTextIndexParams params = TTextIndexParams::Defaults(german);
  const TKeyComparator cmp(layout, german);
  const auto umlaut = BuildTextKeys(1, "\xE4rger", 1, params).at(0);
  const auto bad = BuildTextKeys(1, "bad", 1, params).at(0);
  EXPECT_EQ(cmp.Compare(umlaut.data(), bad.data()), -1);
  EXPECT_EQ(TKeyComparator(layout, Ansi()).Compare(umlaut.data(), bad.data()), 1);
}

}  // namespace
}  // namespace varnex
