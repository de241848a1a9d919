// Encoding of a version block, children after their parent's value, every
// node aligned to 4 bytes (layout: version_format.h).
#include "version_block_writer.h"

#include <QtEndian>

#include "version_format.h"

#include <cstdio>

namespace varnex::app {
namespace {

// Zero bytes pad to the next multiple of kVersionAlignment. The padding counts toward the node's
// length.
void PadToAlignment(std::vector<uint8_t>& out) {
  while (out.size() % kVersionAlignment != 0) out.push_back(0);
}

// One node, its children already encoded (each aligned relative to the
// node start, which is itself aligned).
std::vector<uint8_t> EncodeNode(const std::string& key, uint16_t type,
                                const std::vector<uint8_t>& value, uint16_t value_length,
                                const std::vector<std::vector<uint8_t>>& children) {
  // Appended by ranges, not byte by byte: g++ 12 at -O3 mistakes the
  // byte-wise growth of a freshly sized vector for an out-of-bounds move.
  size_t total = kVersionNodeHeaderSize + key.size() + 1 + value.size() + 3 * (children.size() + 2);
  for (const auto& child : children) total += child.size();
  // The header starts as six zero bytes and is filled in at the end, once the full size is known.
  // total only sizes the reservation, allowing up to 3 padding bytes per padding point.
  std::vector<uint8_t> out(kVersionNodeHeaderSize, 0);
  out.reserve(total);
  // Appends any contiguous container of chars or bytes, such as std::string or
  // std::vector<uint8_t>.
  auto append = [&out](const auto& bytes) {
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(bytes.data()),
               reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size());
  };
  append(key);
  out.push_back(0);
  // The key's zero and this padding make the value start aligned. With key "Translation", 6 + 11 +
  // 1 = 18 bytes are padded to 20.
  PadToAlignment(out);
  append(value);
  // Padding goes before each child. A childless node therefore ends right after its value, with no
  // trailing padding.
  for (const auto& child : children) {
    PadToAlignment(out);
    append(child);
  }
  // The length is written last, so it counts the header, key, value, padding and all children
  // appended above.
  qToLittleEndian<quint16>(static_cast<uint16_t>(out.size()), out.data());
  qToLittleEndian<quint16>(value_length, out.data() + 2);
  qToLittleEndian<quint16>(type, out.data() + 4);
  return out;
}

// The text is stored with its terminating zero, and the value length counts it: "4.09" gives 5.
// ReadNode reads the value length as a byte count, which matches this single-byte text.
std::vector<uint8_t> TextNode(const std::string& key, const std::string& text) {
  std::vector<uint8_t> value(text.begin(), text.end());
  value.push_back(0);
  return EncodeNode(key, kVersionValueText, value, static_cast<uint16_t>(value.size()), {});
}

// Only the signature, the structure version and the two version pairs are set. Every other fixed
// field stays zero.
std::vector<uint8_t> FixedInfo(const TVersionBlockContents& c) {
  std::vector<uint8_t> out(kFixedInfoSize, 0);
  qToLittleEndian<quint32>(kFixedInfoSignature, out.data() + kFixedSignatureOffset);
  qToLittleEndian<quint32>(kFixedInfoStructVersion, out.data() + kFixedStructVersionOffset);
  // Packs two 16-bit parts into one word, first part in the high half: 4 and 9 give 0x00040009.
  auto pack = [](uint16_t high, uint16_t low) {
    return (static_cast<uint32_t>(high) << 16) | low;
  };
  qToLittleEndian<quint32>(pack(c.file_version[0], c.file_version[1]),
                           out.data() + kFixedFileVersionMsOffset);
  qToLittleEndian<quint32>(pack(c.file_version[2], c.file_version[3]),
                           out.data() + kFixedFileVersionLsOffset);
  qToLittleEndian<quint32>(pack(c.product_version[0], c.product_version[1]),
                           out.data() + kFixedProductVersionMsOffset);
  qToLittleEndian<quint32>(pack(c.product_version[2], c.product_version[3]),
                           out.data() + kFixedProductVersionLsOffset);
  return out;
}

std::string TranslationKey(uint16_t language, uint16_t code_page) {
  char text[9];
  // Prints eight upper-case hex digits, language then code page; the buffer of 9 leaves room for
  // the terminating zero. 0x0409 and 0x04E4 give "040904E4".
  std::snprintf(text, sizeof text, "%04X%04X", language, code_page);
  return text;
}

}  // namespace

std::vector<uint8_t> BuildVersionBlock(const TVersionBlockContents& contents) {
  std::vector<std::vector<uint8_t>> root_children;
  // StringFileInfo is left out when there are no tables. Each table becomes a child named by
  // TranslationKey with an empty value and its text nodes as children.
  if (!contents.string_tables.empty()) {
    std::vector<std::vector<uint8_t>> tables;
    for (const auto& table : contents.string_tables) {
      std::vector<std::vector<uint8_t>> strings;
      for (const auto& [key, text] : table.values) strings.push_back(TextNode(key, text));
      tables.push_back(EncodeNode(TranslationKey(table.language, table.code_page),
                                  kVersionValueText, {}, 0, strings));
    }
    root_children.push_back(EncodeNode(kStringFileInfoKey, kVersionValueText, {}, 0, tables));
  }
  if (!contents.translations.empty()) {
    std::vector<uint8_t> value;
    // Entries are laid end to end, 4 bytes each: language, then code page, both little-endian.
    for (const auto& [language, code_page] : contents.translations) {
      uint8_t entry[kTranslationEntrySize];
      qToLittleEndian<quint16>(language, entry);
      qToLittleEndian<quint16>(code_page, entry + 2);
      value.insert(value.end(), entry, entry + kTranslationEntrySize);
    }
    auto translation = EncodeNode(kTranslationKey, kVersionValueBinary, value,
                                  static_cast<uint16_t>(value.size()), {});
    root_children.push_back(EncodeNode(kVarFileInfoKey, kVersionValueText, {}, 0, {translation}));
  }
  auto fixed = FixedInfo(contents);
  // The root is encoded last because EncodeNode needs its children already encoded.
  return EncodeNode(kVersionRootKey, kVersionValueBinary, fixed,
                    static_cast<uint16_t>(fixed.size()), root_children);
}

// Only the first two version parts are set, so the third and fourth stay 0. The translation entry
// repeats the string table's language and code page, which is what TVersionInfo uses to find the
// table.
TVersionBlockContents MaintenanceVersionContents() {
  TVersionBlockContents c;
  c.file_version[0] = 4;
  c.file_version[1] = 9;
  c.product_version[0] = 4;
  c.product_version[1] = 9;
  TVersionStrings strings;
  strings.language = 0x0409;
  strings.code_page = 0x04E4;
  strings.values = {
      {"CompanyName", "Tavik Software"},
      {"FileDescription", "Table maintenance utility for VARNEX databases"},
      {"FileVersion", "4.09"},
      {"InternalName", "varnex-maintenance"},
      {"LegalCopyright", "Copyright (c) Tavik Software"},
      {"OriginalFilename", "varnex-maintenance"},
      {"ProductName", "Tavik VARNEX Maintenance 4"},
      {"ProductVersion", "4.09"},
  };
  c.string_tables.push_back(strings);
  c.translations.push_back({0x0409, 0x04E4});
  return c;
}

}  // namespace varnex::app
