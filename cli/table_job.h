// One table of a batch: opens it in the session it is given, runs the
// command on it and reports what happened.
//
//  1. Log lines go to the sink as stdout text (unless the run writes JSON),
//     failures as stderr text; the report collects both.
//  2. A failure ends this table only: it is caught and reported, with exit
//     status 2.
#pragma once

#include <cstdint>
#include <string>

#include "cli_options.h"
#include "table_report.h"
#include "table_targets.h"

namespace varnex::cli {

class TTableSink {
 public:
  virtual ~TTableSink() = default;
  virtual void Write(bool to_err, const std::string& text) = 0;
  virtual void Progress(const std::string& step, uint16_t percent) = 0;
};

TTableReport RunTableJob(const TBatchOptions& options, const TTableTarget& target,
                         const std::string& session_name, TTableSink& sink);

}  // namespace varnex::cli
