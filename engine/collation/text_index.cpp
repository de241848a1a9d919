/*
 * Splits field text into words and turns them into 68-byte text index keys. ExtractWords scans
 * bytes against the space and include sets and gathers words in a vector kept sorted
 * case-insensitively. BuildTextKeys drops stop words and writes each remaining word upper-cased
 * into a key. The stop word list keeps its own sorted vector plus a list of wildcard prefixes,
 * both compared through the same locale collation.
 */
#include "engine/collation/text_index.h"

#include <algorithm>
#include <cstring>

#include "engine/base/coding.h"
#include "engine/collation/key_encoding.h"

namespace varnex {
namespace {

constexpr std::string_view kDefaultStopWords[] = {
    "A",  "AN",   "AND", "BE",   "FOR", "HOW", "IN",   "IS",   "IT",    "OF",  "ON",
    "OR", "THAT", "THE", "THIS", "TO",  "WAS", "WHAT", "WHEN", "WHICH", "WHY", "WILL",
};
// With wildcard extraction the wildcard character is kept even when it is in this set; see the
// star test in ExtractWords.
constexpr std::string_view kDefaultSpacePunctuation = "*+,-./:;<=>\\`";
constexpr uint8_t kFirstSpaceControl = 1;
constexpr uint8_t kLastSpaceControl = 32;
// The high range ends at 254, so byte 255 is neither a space nor part of a word.
constexpr uint8_t kFirstHighInclude = 128;
constexpr uint8_t kLastHighInclude = 254;

}  // namespace

// The bytes are taken as the raw bitmap, with no check of their content.
TCharSet::TCharSet(std::span<const uint8_t, kCharSetBytes> bytes) {
  std::copy(bytes.begin(), bytes.end(), bits_.begin());
}

void TCharSet::AddRange(uint8_t first, uint8_t last) {
  for (int c = first; c <= last; ++c) Add(static_cast<uint8_t>(c));
}

// words_ stays sorted by CompareIgnoreCase so that lookups can use binary search; empty words and
// case-insensitive duplicates are rejected and return false.
bool TStopWordList::Add(std::string_view word) {
  if (word.empty()) return false;
  const auto it = std::lower_bound(words_.begin(), words_.end(), word,
                                   [this](const std::string& e, std::string_view w) {
                                     return collation_->CompareIgnoreCase(e, w) < 0;
                                   });
  if (it != words_.end() && collation_->CompareIgnoreCase(*it, word) == 0) return false;
  words_.insert(it, std::string(word));
  // A wildcard entry stays in words_ for duplicate checks, and its prefix without the trailing
  // wildcard is also stored for IsStopWord.
  if (word.back() == kStopWordWildcard) prefixes_.emplace_back(word.substr(0, word.size() - 1));
  return true;
}

void TStopWordList::Clear() {
  words_.clear();
  prefixes_.clear();
}

bool TStopWordList::IsStopWord(std::string_view word) const {
  const auto it = std::lower_bound(words_.begin(), words_.end(), word,
                                   [this](const std::string& e, std::string_view w) {
                                     return collation_->CompareIgnoreCase(e, w) < 0;
                                   });
  if (it != words_.end() && collation_->CompareIgnoreCase(*it, word) == 0) return true;
  // A "*" entry does not sort next to the words it matches, so the prefixes
  // are checked one by one.
  for (const std::string& prefix : prefixes_) {
    // Only the word's leading prefix-length bytes are compared, so "THE" plus the wildcard matches
    // "THEORY" but not "TH".
    if (word.size() >= prefix.size() &&
        collation_->CompareIgnoreCase(word.substr(0, prefix.size()), prefix) == 0) {
      return true;
    }
  }
  return false;
}

std::span<const std::string_view> DefaultStopWords() { return kDefaultStopWords; }

TCharSet DefaultSpaceChars() {
  TCharSet set;
  set.AddRange(kFirstSpaceControl, kLastSpaceControl);
  for (char c : kDefaultSpacePunctuation) set.Add(static_cast<uint8_t>(c));
  return set;
}

TCharSet DefaultIncludeChars() {
  TCharSet set;
  set.AddRange('A', 'Z');
  set.Add('_');
  set.AddRange('a', 'z');
  set.AddRange('0', '9');
  set.AddRange(kFirstHighInclude, kLastHighInclude);
  return set;
}

// The list is bound to the given collation, so the default words are compared under that locale's
// case rules.
TTextIndexParams TTextIndexParams::Defaults(const TLocaleCollation& collation) {
  TTextIndexParams params{TStopWordList(collation), DefaultSpaceChars(), DefaultIncludeChars()};
  for (std::string_view w : kDefaultStopWords) params.stop_words.Add(w);
  return params;
}

// The result is sorted case-insensitively, with ties broken by start position; positions are byte
// offsets into `text`.
std::vector<TWord> ExtractWords(std::string_view text, bool wildcard, TWordMode mode,
                                const TTextIndexParams& params,
                                const std::function<bool(const std::string&)>& token_filter) {
  const TLocaleCollation& collation = params.stop_words.Collation();
  const auto word_less = [&collation](const TWord& a, const TWord& b) {
    const int r = collation.CompareIgnoreCase(a.text, b.text);
    return r != 0 ? r < 0 : a.position < b.position;
  };
  std::vector<TWord> words;
  std::string current;
  uint32_t start = 0;

  const auto finish_word = [&] {
    if (current.empty()) return;
    bool accepted = true;
    // A filter returning false drops the word; when the filter throws, the word is kept.
    if (token_filter) {
      try {
        accepted = token_filter(current);
      } catch (...) {
        accepted = true;  // a failing filter does not drop words
      }
    }
    if (accepted) {
      TWord word{current, 1, start};
      auto it = std::lower_bound(words.begin(), words.end(), word, word_less);
      // In counting mode each case-insensitive word appears once, with the spelling and position
      // of its first occurrence: "Cat cat CAT" gives "Cat" with count 3.
      if (mode == TWordMode::kCounting) {
        // The first occurrence of an equal word sorts right before `it`.
        auto same = std::lower_bound(words.begin(), words.end(), word,
                                     [&collation](const TWord& a, const TWord& b) {
                                       return collation.CompareIgnoreCase(a.text, b.text) < 0;
                                     });
        if (same != words.end() && collation.CompareIgnoreCase(same->text, word.text) == 0) {
          ++same->count;
        } else {
          words.insert(it, std::move(word));
        }
      } else {
        // In any other mode every occurrence is kept as its own entry with count 1.
        words.insert(it, std::move(word));
      }
    }
    current.clear();
  };

  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    const bool star = wildcard && c == static_cast<uint8_t>(kStopWordWildcard);
    if (params.space_chars.Contains(c) && !star) {
      finish_word();
      continue;
    }
    // Bytes in neither set are skipped without ending the word, so with the default sets "O'Brien"
    // becomes "OBrien"; past 61 bytes the rest of the word is dropped.
    if ((params.include_chars.Contains(c) || star) && current.size() < kTextWordSize) {
      // `start` is the offset of the word's first kept byte, not of any skipped byte before it.
      if (current.empty()) start = static_cast<uint32_t>(i);
      current.push_back(static_cast<char>(c));
    }
  }
  // Flushes the word still being read when the text ends without a space character.
  finish_word();
  return words;
}

std::vector<TTextKey> BuildTextKeys(uint16_t field_no, std::string_view text, int32_t record_id,
                                    const TTextIndexParams& params, const TTextIndexHooks& hooks) {
  std::string field_text(text);
  // The filter may rewrite the text in place; when it throws, the original text is restored.
  if (hooks.text_filter) {
    try {
      hooks.text_filter(field_text);
    } catch (...) {
      field_text.assign(text);  // a failing filter leaves the stored text
    }
  }
  const TLocaleCollation& collation = params.stop_words.Collation();
  std::vector<TTextKey> keys;
  for (const TWord& word : ExtractWords(field_text, /*wildcard=*/false, TWordMode::kCounting,
                                        params, hooks.token_filter)) {
    // Stop words are tested after extraction, so they are not counted, and no key is made for
    // them.
    if (params.stop_words.IsStopWord(word.text)) continue;
    // Value-initialization zeroes the key, which supplies the zero padding after a short word.
    TTextKey key{};
    key[0] = kKeyValuePresent;
    EncodeBigEndian16(key.data() + kTextKeyFieldNoOffset, field_no);
    const size_t length = std::min(word.text.size(), kTextWordSize);
    std::memcpy(key.data() + kTextKeyWordOffset, word.text.data(), length);
    // Only the copied bytes are upper-cased; as case mapping keeps the length, the padding stays
    // zero.
    collation.UpperCase(key.data() + kTextKeyWordOffset, length);
    EncodeKeyInt32(key.data() + kTextKeyRecordIdOffset, record_id);
    keys.push_back(key);
  }
  return keys;
}

}  // namespace varnex
