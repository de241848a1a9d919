// The version block compiled into the program (generated at build time from
// MaintenanceVersionContents()).
#pragma once

#include <cstdint>
#include <span>

namespace varnex::app {

std::span<const uint8_t> OwnVersionBlock();

}  // namespace varnex::app
