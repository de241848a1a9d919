// The raising side of the engine's one exception class (varnex/errors.h):
// the context record behind it.
//
// Raising an engine error (RaiseEngineError):
//  1. takes the error lock (its own critical section, held until the
//     exception has been constructed);
//  2. clears the context record, then stores the code, this thread's last
//     operating-system and socket errors and the given names and texts
//     (each cut to 255 characters);
//  3. constructs EVARNEXEngineError from the record and throws it.
// A message that the code's text has no place for is shown after the text,
// as the operating system's words for a failed read or write are.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "varnex/error_codes.h"
#include "varnex/errors.h"

namespace varnex {

// Records the context and throws EVARNEXEngineError.
[[noreturn]] void RaiseEngineError(uint16_t code, const TErrorContext& context = {});
// Shorthand for the most common case: an error that names a table.
[[noreturn]] void RaiseTableError(uint16_t code, const std::string& table);

// True for an engine error that an operating-system call caused (a failed
// read, write, flush, truncate, rename, ...), as opposed to one the table's
// contents caused (a short read of a file cut short is not one). Maintenance
// routines stop at the first such failure.
bool IsOperatingSystemFailure(const std::exception& e);

// A copy of the engine's current context record (the last raise).
struct TErrorRecord {
  uint16_t code = 0;
  int32_t os_error = 0;
  int32_t socket_error = 0;
  TErrorContext context;
};
TErrorRecord LastErrorRecord();

}  // namespace varnex
