// Read-only view of a version block (layout: version_format.h) with path
// queries in the form "\StringFileInfo\040904E4\FileVersion".
//
// Invariants:
//  1. A query never reads outside the block: a node whose lengths point past
//     its parent's end ends the walk at that node.
//  2. Keys compare without regard to case; "\" names the root's value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnex::app {

struct TVersionValue {
  std::vector<uint8_t> bytes;  // the value as stored (text keeps its zero)
  uint16_t value_length = 0;   // as stored: characters for text, else bytes
  bool is_text = false;
};

class TVersionBlock {
 public:
  TVersionBlock() = default;
  explicit TVersionBlock(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  bool Empty() const { return bytes_.empty(); }
  size_t Size() const { return bytes_.size(); }
  std::optional<TVersionValue> Query(const std::string& path) const;

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace varnex::app
