// Rules for index names: trimming, validity of secondary index names and
// name comparison.
//
//  1. Names are compared with surrounding blanks trimmed and without regard
//     to case (ASCII letters).
//  2. A valid secondary name is 1 to 60 characters whose first character is
//     a letter "A"-"Z"/"a"-"z", "_" or a character 128-254.
#pragma once

#include <string>
#include <string_view>

namespace varnex {

std::string TrimIndexName(std::string_view name);
bool ValidIndexName(std::string_view name);
bool SameIndexName(std::string_view a, std::string_view b);

}  // namespace varnex
