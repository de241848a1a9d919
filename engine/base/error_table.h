// The table of engine error codes: constant name, message text and what fills
// the text's %s / %u markers, left to right. Sorted by code.
#pragma once

#include <cstdint>
#include <array>
#include <span>
#include <string_view>

namespace varnex {

enum class TPlaceholder : uint8_t {
  kNone,  // end of the list
  kTable,
  kField,
  kIndex,
  kDatabase,
  kUser,
  kServer,  // the database server's address
  kMessage,
  kProcedure,
  kEvent,
  kLine,
  kColumn,
  kOsCode,  // the operating system's error number in decimal
};

struct TErrorEntry {
  uint16_t code;
  const char* name;  // "" for a code without a constant name
  const char* text;  // nullptr for a code without a text of its own
  // What fills the markers, left to right, ended by kNone.
  std::array<TPlaceholder, 4> placeholders;
};

// Every code the engine defines, in ascending order.
std::span<const TErrorEntry> ErrorTable();
// The entry of a code, or nullptr.
const TErrorEntry* FindErrorEntry(uint16_t code);

}  // namespace varnex
