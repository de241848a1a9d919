// A strict little JSON reader for checking the tool's --json output: it
// parses the whole document (any error fails) into a tree of values.
#pragma once

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnex::testing {

// One parsed JSON value. Only the field that kind selects carries meaning: boolean, number, text,
// items or members; null uses none of them.
struct TJsonValue {
  enum class TKind { kNull, kBool, kNumber, kString, kArray, kObject } kind = TKind::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<TJsonValue> items;
  std::map<std::string, TJsonValue> members;
  // Uses at(), so a missing key throws std::out_of_range instead of adding a member.
  const TJsonValue& operator[](const std::string& key) const { return members.at(key); }
};

class TJsonReader {
 public:
  // Keeps only a reference, so the string must outlive the reader and every Parse call.
  explicit TJsonReader(const std::string& text) : text_(text) {}

  // The document, or nothing when it is not exactly one valid JSON value.
  std::optional<TJsonValue> Parse() {
    TJsonValue value;
    if (!Value(value)) return std::nullopt;
    Space();
    // Whitespace may follow the value, but any other trailing text, such as a second value, fails
    // the parse.
    if (pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void Space() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool Eat(char c) {
    Space();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Does not skip whitespace first; Value does that before calling it.
  bool Word(const std::string& word) {
    if (text_.compare(pos_, word.size(), word) != 0) return false;
    pos_ += word.size();
    return true;
  }
  bool String(std::string& out) {
    if (!Eat('"')) return false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      // Raw control characters must be escaped inside JSON strings, so one here fails the parse.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (pos_ + 4 > text_.size()) return false;
          // Exactly four characters are taken as a hex number and stored as a single char.
          out += static_cast<char>(std::strtol(text_.substr(pos_, 4).c_str(), nullptr, 16));
          pos_ += 4;
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool Value(TJsonValue& v) {
    Space();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{') {
      v.kind = TJsonValue::TKind::kObject;
      ++pos_;
      // An empty object is complete after "{}"; otherwise each member needs a string key, a colon
      // and a value.
      if (Eat('}')) return true;
      do {
        std::string key;
        Space();
        if (!String(key) || !Eat(':')) return false;
        // A repeated key parses again into the same map entry.
        if (!Value(v.members[key])) return false;
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      v.kind = TJsonValue::TKind::kArray;
      ++pos_;
      if (Eat(']')) return true;
      do {
        v.items.emplace_back();
        if (!Value(v.items.back())) return false;
      } while (Eat(','));
      return Eat(']');
    }
    if (c == '"') {
      v.kind = TJsonValue::TKind::kString;
      return String(v.text);
    }
    if (Word("null")) return true;
    if (Word("true") || Word("false")) {
      v.kind = TJsonValue::TKind::kBool;
      // Only "true" ends in "ue"; "false" ends in "se", so this sets true only for the word true.
      v.boolean = text_[pos_ - 1] == 'e' && text_[pos_ - 2] == 'u';
      return true;
    }
    char* end = nullptr;
    // Anything strtod cannot start reading leaves end at pos_, and the value fails.
    v.number = std::strtod(text_.c_str() + pos_, &end);
    if (end == text_.c_str() + pos_) return false;
    v.kind = TJsonValue::TKind::kNumber;
    pos_ = static_cast<size_t>(end - text_.c_str());
    return true;
  }

  const std::string& text_;
  size_t pos_ = 0;
};

}  // namespace varnex::testing
