// The text of "varnex info" for one table: format version, record count,
// fields and indexes.
#pragma once

#include <ostream>

#include "table_report.h"

namespace varnex {
class TVARNEXTable;
}

namespace varnex::cli {

void WriteInfoListing(TVARNEXTable& table, const TTableReport& report, std::ostream& out);

}  // namespace varnex::cli
