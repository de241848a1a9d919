// The display name of a Windows language identifier (the number stored in a
// version block's translation entry), e.g. 0x0409 -> "English (United States)".
#pragma once

#include <QString>
#include <cstdint>

namespace varnex::app {

QString LanguageName(uint16_t language_id);

}  // namespace varnex::app
