// Layout of the program's version block (see docs/app.md, "Version block").
//
// The block is a tree of nodes. Every node, at a 4-byte aligned offset:
//   offset 0  uint16  node length: header, key, value and children, in bytes
//   offset 2  uint16  value length: characters including the terminating zero
//                     for text values, bytes for binary values
//   offset 4  uint16  value type (kVersionValueBinary or kVersionValueText)
//   offset 6  key     ASCII, zero-terminated, zero-padded to a 4-byte boundary
//   then      value   (padded to a 4-byte boundary), then the child nodes
// The root node is "VS_VERSION_INFO" with the fixed file information as its
// value; its children are "StringFileInfo" (one child per translation, named
// by 8 upper-case hexadecimal digits, holding text nodes) and "VarFileInfo"
// (child "Translation": pairs of uint16 language, uint16 code page).
// All integers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnex::app {

inline constexpr size_t kVersionNodeHeaderSize = 6;
inline constexpr size_t kVersionAlignment = 4;
inline constexpr uint16_t kVersionValueBinary = 0;
inline constexpr uint16_t kVersionValueText = 1;

inline constexpr char kVersionRootKey[] = "VS_VERSION_INFO";
inline constexpr char kStringFileInfoKey[] = "StringFileInfo";
inline constexpr char kVarFileInfoKey[] = "VarFileInfo";
inline constexpr char kTranslationKey[] = "Translation";

// Fixed file information, the root node's value (13 uint32 fields).
inline constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
inline constexpr uint32_t kFixedInfoStructVersion = 0x00010000;
inline constexpr size_t kFixedInfoSize = 52;
inline constexpr size_t kFixedSignatureOffset = 0;
inline constexpr size_t kFixedStructVersionOffset = 4;
inline constexpr size_t kFixedFileVersionMsOffset = 8;
inline constexpr size_t kFixedFileVersionLsOffset = 12;
inline constexpr size_t kFixedProductVersionMsOffset = 16;
inline constexpr size_t kFixedProductVersionLsOffset = 20;

// A translation entry is two uint16 values.
inline constexpr size_t kTranslationEntrySize = 4;

// Longest string a query hands back, in characters.
inline constexpr size_t kMaxVersionStringLength = 254;

}  // namespace varnex::app
