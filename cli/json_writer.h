// A small JSON writer for the tool's --json output.
//
//  1. Strings are escaped per RFC 8259: quote, backslash and every control
//     character below 0x20 (the short forms \b \f \n \r \t, else \u00XX);
//     other bytes are passed through unchanged.
//  2. The writer inserts the commas between members and elements itself;
//     callers only open, fill and close.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace varnex::cli {

std::string JsonEscape(std::string_view text);

class TJsonWriter {
 public:
  explicit TJsonWriter(std::ostream& out) : out_(out) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // A member name inside an object; the value follows.
  void Key(std::string_view name);
  void String(std::string_view value);
  void Number(int64_t value);
  void Bool(bool value);
  void Null();

 private:
  void BeforeValue();

  std::ostream& out_;
  // One entry per open container: true once it holds an element.
  std::vector<bool> has_element_;
  bool after_key_ = false;
};

}  // namespace varnex::cli
