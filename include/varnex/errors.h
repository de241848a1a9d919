// The exceptions a program using the engine catches, and the names and
// texts of their codes.
//
//  1. EDatabaseError is the database error: misuse of a component, and the
//     base of every engine error. Its what() is the message a user reads.
//  2. EVARNEXEngineError carries the engine's code (error_codes.h), the
//     operating-system and socket errors of the failure and the names it
//     concerns; it copies everything it needs, so a later failure never
//     changes an exception already thrown.
//  3. A read, write or unknown operating-system error carries the system's
//     words for the reason (strerror) as its message, shown after the text:
//     "... Error writing to the table 'x': No space left on device".
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "varnex/error_codes.h"

namespace varnex {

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
  // Builds the error from the engine's context record. Used by the engine's
  // raising helper under its error lock.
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

// The error code of an exception: its ErrorCode for an engine error, 11047
// (VARNEX_OSUNKNOWN) for anything else.
uint16_t ErrorCodeOf(const std::exception& e);
// The constant name of a code, or "" for a code without one.
std::string ErrorName(uint16_t code);
// The message text of a code with the context filled in (no prefix), cut to
// 254 characters; "An unknown error occurred" for a code without a text.
std::string ErrorText(uint16_t code, const TErrorContext& context, int32_t os_error = 0);

}  // namespace varnex
