// The engine's one exception class and the context record behind it.
//
// Raising an engine error (RaiseEngineError):
//  1. takes the error lock (its own critical section, held until the
//     exception has been constructed);
//  2. clears the context record, then stores the code, this thread's last
//     operating-system and socket errors and the given names and texts
//     (each cut to 255 characters);
//  3. constructs EVARNEXEngineError from the record and throws it.
// A read, write or unknown operating-system error carries the system's words
// for the reason (strerror) as its message, shown after the text:
// "... Error writing to the table 'x': No space left on device". A message
// that the code's text has no place for is shown the same way.
// The exception copies everything it needs, so a later raise that overwrites
// the record never changes an exception already thrown.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "engine/base/error_codes.h"

namespace varnex {

// The database error of the component layer: misuse of a component and the
// base of every engine error. Its what() is the message a user reads.
class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// The names and texts an error concerns; absent ones stay empty or 0.
struct TErrorContext {
  std::string table;
  std::string field;
  std::string index;
  std::string database;
  std::string user;
  std::string remote;  // the database server's address
  std::string message;
  std::string procedure;
  std::string event;
  uint32_t line = 0;
  uint32_t column = 0;
};

class EVARNEXEngineError : public EDatabaseError {
 public:
  // Builds the error from the engine's context record. Used by the raising
  // helper under the error lock; callers use RaiseEngineError.
  explicit EVARNEXEngineError(uint16_t code);

  uint16_t ErrorCode() const { return error_code_; }
  int32_t OSErrorCode() const { return os_error_code_; }
  int32_t SocketErrorCode() const { return socket_error_code_; }
  const std::string& ErrorRemoteName() const { return context_.remote; }
  const std::string& ErrorUserName() const { return context_.user; }
  const std::string& ErrorDatabaseName() const { return context_.database; }
  const std::string& ErrorTableName() const { return context_.table; }
  const std::string& ErrorFieldName() const { return context_.field; }
  const std::string& ErrorIndexName() const { return context_.index; }
  const std::string& ErrorMessage() const { return context_.message; }
  const std::string& ErrorProcedureName() const { return context_.procedure; }
  const std::string& ErrorEventName() const { return context_.event; }
  uint32_t ErrorLine() const { return context_.line; }
  uint32_t ErrorColumn() const { return context_.column; }

 private:
  EVARNEXEngineError(uint16_t code, const TErrorContext& context, int32_t os_error,
                     int32_t socket_error);
  friend class TErrorRaiser;

  uint16_t error_code_;
  int32_t os_error_code_;
  int32_t socket_error_code_;
  TErrorContext context_;
};

// Records the context and throws EVARNEXEngineError.
[[noreturn]] void RaiseEngineError(uint16_t code, const TErrorContext& context = {});
// Shorthand for the most common case: an error that names a table.
[[noreturn]] void RaiseTableError(uint16_t code, const std::string& table);

// The error code of an exception: its ErrorCode for an engine error, 11047
// (VARNEX_OSUNKNOWN) for anything else.
uint16_t ErrorCodeOf(const std::exception& e);
// True for an engine error that an operating-system call caused (a failed
// read, write, flush, truncate, rename, ...), as opposed to one the table's
// contents caused (a short read of a file cut short is not one). Maintenance
// routines stop at the first such failure.
bool IsOperatingSystemFailure(const std::exception& e);
// The constant name of a code, or "" for a code without one.
std::string ErrorName(uint16_t code);
// The message text of a code with the context filled in (no prefix), cut to
// 254 characters; "An unknown error occurred" for a code without a text.
std::string ErrorText(uint16_t code, const TErrorContext& context, int32_t os_error = 0);

// A copy of the engine's current context record (the last raise).
struct TErrorRecord {
  uint16_t code = 0;
  int32_t os_error = 0;
  int32_t socket_error = 0;
  TErrorContext context;
};
TErrorRecord LastErrorRecord();

}  // namespace varnex
