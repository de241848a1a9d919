// Path queries over a version block; every read is bounded by the node that
// contains it (layout: version_format.h).
#include "version_block.h"

#include <QtEndian>

#include <algorithm>
#include <cctype>

#include "version_format.h"

namespace varnex::app {
namespace {

// A parsed node. Every offset is absolute within the block, and end is exclusive.
struct TNode {
  size_t start = 0;
  size_t end = 0;          // start + node length
  std::string key;
  size_t value_start = 0;
  size_t value_size = 0;   // in bytes
  uint16_t value_length = 0;
  bool is_text = false;
  size_t children_start = 0;
};

// Rounds up to the next multiple of kVersionAlignment: with 4, offsets 21, 22 and 24 give 24, 24
// and 24.
size_t Align(size_t offset) {
  return (offset + kVersionAlignment - 1) / kVersionAlignment * kVersionAlignment;
}

// ASCII case-insensitive equality. Casting to unsigned char keeps tolower defined for bytes above
// 127.
bool SameKey(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Reads the node at `start`, which must lie within [start, limit).
std::optional<TNode> ReadNode(const std::vector<uint8_t>& b, size_t start, size_t limit) {
  if (start + kVersionNodeHeaderSize > limit) return std::nullopt;
  TNode node;
  node.start = start;
  const uint16_t length = qFromLittleEndian<quint16>(b.data() + start);
  node.end = start + length;
  // A length below the header size ends the read, so a zero length cannot stall a sibling walk. A
  // length past the limit ends it too, so no node reaches outside its parent.
  if (length < kVersionNodeHeaderSize || node.end > limit) return std::nullopt;
  node.value_length = qFromLittleEndian<quint16>(b.data() + start + 2);
  node.is_text = qFromLittleEndian<quint16>(b.data() + start + 4) == kVersionValueText;
  size_t p = start + kVersionNodeHeaderSize;
  while (p < node.end && b[p] != 0) node.key.push_back(static_cast<char>(b[p++]));
  if (p >= node.end) return std::nullopt;  // key not terminated inside the node
  // Example: key "VS_VERSION_INFO" at offset 0 fills bytes 6 to 20, its zero sits at 21, and the
  // value starts at Align(22) = 24.
  node.value_start = Align(p + 1);
  node.value_size = node.value_length;  // text of this block is single-byte
  // A value running past the node is refused, unless its length is zero; in that case it is placed
  // at the node's end.
  if (node.value_start + node.value_size > node.end) {
    if (node.value_size != 0) return std::nullopt;
    node.value_start = node.end;
  }
  node.children_start = Align(node.value_start + node.value_size);
  return node;
}

}  // namespace

std::optional<TVersionValue> TVersionBlock::Query(const std::string& path) const {
  auto root = ReadNode(bytes_, 0, bytes_.size());
  if (!root) return std::nullopt;
  std::vector<std::string> parts;
  size_t i = 0;
  // Splits the path at backslashes and drops empty parts. "\" and "" therefore give no parts and
  // return the root's value, and "\a\\b" is the same as "\a\b".
  while (i < path.size()) {
    if (path[i] == '\\') { ++i; continue; }
    size_t j = path.find('\\', i);
    if (j == std::string::npos) j = path.size();
    parts.push_back(path.substr(i, j - i));
    i = j;
  }
  TNode node = *root;
  for (const auto& part : parts) {
    std::optional<TNode> found;
    size_t p = node.children_start;
    // Children are tried in order and the first matching key wins. An unreadable child stops the
    // search for this part.
    while (p < node.end) {
      auto child = ReadNode(bytes_, p, node.end);
      if (!child) break;
      if (SameKey(child->key, part)) {
        found = child;
        break;
      }
      // The next sibling starts at the aligned end of the current one.
      p = Align(child->end);
    }
    if (!found) return std::nullopt;
    node = *found;
  }
  TVersionValue value;
  value.bytes.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(node.value_start),
                     bytes_.begin() + static_cast<std::ptrdiff_t>(node.value_start + node.value_size));
  value.value_length = node.value_length;
  value.is_text = node.is_text;
  return value;
}

}  // namespace varnex::app
