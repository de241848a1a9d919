// The name under which a cursor addresses its table.
//
//  1. Any directory part (up to the last "/") is removed; every other byte,
//     "\" included, is part of the name.
//  2. A trailing data extension (compared without regard to case) is
//     removed; any other extension stays.
//  3. The result is cut to 60 characters.
#pragma once

#include <string>
#include <string_view>

namespace varnex {

std::string NormaliseTableName(std::string_view name, std::string_view data_extension);

}  // namespace varnex
