/*
 * Writes JSON straight to a stream, one token per call. A stack with one flag per open object or
 * array records whether that container already holds something. BeforeValue uses it to put a comma
 * before every value except the first one and the one right after a key.
 */
#include "cli/json_writer.h"

#include <cstdio>

namespace varnex::cli {

std::string JsonEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof(buffer), "\\u%04x", static_cast<unsigned>(c));
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  return out;
}

void TJsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_element_.empty()) {
    if (has_element_.back()) out_ << ',';
    has_element_.back() = true;
  }
}

void TJsonWriter::BeginObject() {
  BeforeValue();
  out_ << '{';
  has_element_.push_back(false);
}

// End calls write no comma, and each must close the container opened by the matching Begin call.
void TJsonWriter::EndObject() {
  has_element_.pop_back();
  out_ << '}';
}

void TJsonWriter::BeginArray() {
  BeforeValue();
  out_ << '[';
  has_element_.push_back(false);
}

void TJsonWriter::EndArray() {
  has_element_.pop_back();
  out_ << ']';
}

void TJsonWriter::Key(std::string_view name) {
  BeforeValue();
  out_ << '"' << JsonEscape(name) << "\":";
  after_key_ = true;
}

void TJsonWriter::String(std::string_view value) {
  BeforeValue();
  out_ << '"' << JsonEscape(value) << '"';
}

void TJsonWriter::Number(int64_t value) {
  BeforeValue();
  out_ << value;
}

void TJsonWriter::Bool(bool value) {
  BeforeValue();
  out_ << (value ? "true" : "false");
}

void TJsonWriter::Null() {
  BeforeValue();
  out_ << "null";
}

}  // namespace varnex::cli
