// Text indexing: the per-table parameters, word extraction and the text
// index keys (layout in key_format.h).
//
// Parameters (stored by the index file in its parameter pages):
//  - stop words, kept sorted under the table's locale with duplicates
//    ignored and compared without regard to case (and, under a locale,
//    accents); an entry ending in "*" matches every word that begins with
//    the text before the "*";
//  - the space characters, which end words, and the include characters,
//    which may form words: 256-bit sets, bit c of byte c / 8 for character c.
// Defaults: the 22 stop words "A" ... "WILL"; space characters 1-32 and
// * + , - . / : ; < = > \ `; include characters A-Z _ a-z 0-9 and 128-254.
//
// Word extraction walks the text byte by byte:
//  1. a space character ("*" only when wildcards are off) ends the current
//     word; the word is offered to the token filter and kept unless the
//     filter rejects it (a filter that throws accepts it);
//  2. any other byte is appended when it is an include character (or "*"
//     with wildcards on) while the word has fewer than 61 characters; other
//     bytes are skipped without ending the word;
//  3. the end of the text ends the current word.
// Counting mode keeps each distinct word once (words equal without regard
// to case are the same word) with its count and first position; position
// mode keeps every occurrence with its position (0-based byte offset of the
// first character). Both lists are sorted by word, then by position.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/collation/key_format.h"
#include "engine/collation/locale_collation.h"

namespace varnex {

inline constexpr size_t kCharSetBytes = 32;
inline constexpr char kStopWordWildcard = '*';

class TCharSet {
 public:
  TCharSet() = default;
  explicit TCharSet(std::span<const uint8_t, kCharSetBytes> bytes);

  bool Contains(uint8_t c) const { return (bits_[c / 8] >> (c % 8)) & 1; }
  void Add(uint8_t c) { bits_[c / 8] = static_cast<uint8_t>(bits_[c / 8] | (1u << (c % 8))); }
  void AddRange(uint8_t first, uint8_t last);
  void Remove(uint8_t c) { bits_[c / 8] = static_cast<uint8_t>(bits_[c / 8] & ~(1u << (c % 8))); }
  const std::array<uint8_t, kCharSetBytes>& Bytes() const { return bits_; }
  bool operator==(const TCharSet&) const = default;

 private:
  std::array<uint8_t, kCharSetBytes> bits_{};
};

class TStopWordList {
 public:
  // The collation must outlive the list.
  explicit TStopWordList(const TLocaleCollation& collation) : collation_(&collation) {}

  // Adds a word in its sorted place; false (and nothing added) when an
  // equal word is present or the word is empty.
  bool Add(std::string_view word);
  void Clear();
  // Whether `word` is a stop word: an equal entry, or an entry "P*" whose
  // text P begins the word.
  bool IsStopWord(std::string_view word) const;
  const std::vector<std::string>& Words() const { return words_; }
  size_t Count() const { return words_.size(); }
  const TLocaleCollation& Collation() const { return *collation_; }

 private:
  const TLocaleCollation* collation_;
  std::vector<std::string> words_;     // sorted, all entries
  std::vector<std::string> prefixes_;  // the text of the "*" entries
};

struct TTextIndexParams {
  TStopWordList stop_words;
  TCharSet space_chars;
  TCharSet include_chars;

  // The engine's defaults, the stop words sorted under `collation`.
  static TTextIndexParams Defaults(const TLocaleCollation& collation);
};

// The default stop words, in the order they are documented.
std::span<const std::string_view> DefaultStopWords();
TCharSet DefaultSpaceChars();
TCharSet DefaultIncludeChars();

enum class TWordMode { kCounting, kPosition };

struct TWord {
  std::string text;
  uint32_t count = 1;     // occurrences (counting mode)
  uint32_t position = 0;  // byte offset of the first character (of the first occurrence)
};

// The engine component's hooks. TextFilter may replace a field's text before
// it is indexed; TokenFilter returns false to reject a word. A hook that
// throws is ignored (the stored text is used, the word is accepted).
struct TTextIndexHooks {
  std::function<void(std::string& text)> text_filter;
  std::function<bool(const std::string& word)> token_filter;
};

std::vector<TWord> ExtractWords(std::string_view text, bool wildcard, TWordMode mode,
                                const TTextIndexParams& params,
                                const std::function<bool(const std::string&)>& token_filter = {});

using TTextKey = std::array<uint8_t, kTextKeyLength>;

// One key per distinct word of `text` that is not a stop word, in word order.
// The word is upper-cased with the parameters' locale.
std::vector<TTextKey> BuildTextKeys(uint16_t field_no, std::string_view text, int32_t record_id,
                                    const TTextIndexParams& params,
                                    const TTextIndexHooks& hooks = {});

}  // namespace varnex
