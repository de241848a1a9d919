// Builds a version block in the layout of version_format.h.
//
// Invariants:
//  1. Every node starts at a 4-byte aligned offset of the block and its
//     length field covers its header, key, value and all children.
//  2. Text values are stored with their terminating zero; the value length
//     counts it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace varnex::app {

struct TVersionStrings {
  uint16_t language = 0;
  uint16_t code_page = 0;
  std::vector<std::pair<std::string, std::string>> values;  // key, text
};

struct TVersionBlockContents {
  uint16_t file_version[4] = {0, 0, 0, 0};
  uint16_t product_version[4] = {0, 0, 0, 0};
  std::vector<TVersionStrings> string_tables;
  // Translation entries; empty means no "VarFileInfo" node at all.
  std::vector<std::pair<uint16_t, uint16_t>> translations;
};

std::vector<uint8_t> BuildVersionBlock(const TVersionBlockContents& contents);

// The contents this program carries about itself.
TVersionBlockContents MaintenanceVersionContents();

}  // namespace varnex::app
