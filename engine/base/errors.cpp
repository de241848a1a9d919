/*
 * Builds and throws the engine's error exceptions and keeps one process-wide record of the last
 * raise. A raise first reads the thread's last OS and socket errors. Under a lock it then resets
 * the record, stores the code, both errors and the context with each text cut to a short string,
 * and builds the exception from that record. Message text comes from the error table: each %s or
 * %u marker is replaced by the context value its placeholder names, and a context message without
 * a marker is appended after a colon. LastErrorRecord copies the record under the same lock.
 */
#include "engine/base/errors.h"

#include <mutex>
#include <system_error>

#include "engine/base/error_table.h"
#include "engine/base/short_string.h"
#include "engine/platform/critical_section.h"
#include "engine/platform/os_errors.h"

namespace varnex {
namespace {

constexpr const char* kUnknownErrorText = "An unknown error occurred";
constexpr size_t kMaxErrorText = 254;

// Function-local statics are created on first use, so the lock and record exist before any raise.
platform::TCriticalSection& ErrorLock() {
  static platform::TCriticalSection lock;
  return lock;
}

TErrorRecord& ContextRecord() {
  static TErrorRecord record;
  return record;
}

// Only the text fields are cut; line and column pass through unchanged.
TErrorContext CutToShortStrings(const TErrorContext& in) {
  TErrorContext out = in;
  for (std::string* s : {&out.table, &out.field, &out.index, &out.database, &out.user, &out.remote,
                         &out.message, &out.procedure, &out.event}) {
    *s = ToShortString(*s);
  }
  return out;
}

std::string PlaceholderValue(TPlaceholder p, const TErrorContext& c, int32_t os_error) {
  switch (p) {
    case TPlaceholder::kNone:
      return {};
    case TPlaceholder::kTable:
      return c.table;
    case TPlaceholder::kField:
      return c.field;
    case TPlaceholder::kIndex:
      return c.index;
    case TPlaceholder::kDatabase:
      return c.database;
    case TPlaceholder::kUser:
      return c.user;
    case TPlaceholder::kServer:
      return c.remote;
    case TPlaceholder::kMessage:
      return c.message;
    case TPlaceholder::kProcedure:
      return c.procedure;
    case TPlaceholder::kEvent:
      return c.event;
    case TPlaceholder::kLine:
      return std::to_string(c.line);
    case TPlaceholder::kColumn:
      return std::to_string(c.column);
    case TPlaceholder::kOsCode:
      return std::to_string(os_error);
  }
  // Reached only for a value outside the enumeration.
  return {};
}

// Codes raised when an operating-system call failed; their messages end
// with the system's own words for the reason.
bool IsOsFailureCode(uint16_t code) {
  return code == VARNEX_READERR || code == VARNEX_WRITEERR || code == VARNEX_OSUNKNOWN;
}

// True when the code's text has a place for the context's message.
bool TextShowsMessage(uint16_t code) {
  const TErrorEntry* entry = FindErrorEntry(code);
  // An unknown code has no markers, so its context message is always appended.
  if (entry == nullptr) return false;
  for (const TPlaceholder p : entry->placeholders) {
    if (p == TPlaceholder::kMessage) return true;
  }
  return false;
}

// The full message: the text, then a detail the text has no place for.
std::string FullMessage(uint16_t code, const TErrorContext& context, int32_t os_error) {
  // For example, code 7 with message "disk full" and no message marker gives "VARNEX Engine Error
  // # 7 <text>: disk full".
  std::string message = "VARNEX Engine Error # " + std::to_string(code) + " " +
                        ErrorText(code, context, os_error);
  if (!context.message.empty() && !TextShowsMessage(code)) message += ": " + context.message;
  return message;
}

}  // namespace

// Non-engine exceptions never count. Write errors and every code from VARNEX_OSENOENT through
// VARNEX_OSUNKNOWN always count.
bool IsOperatingSystemFailure(const std::exception& e) {
  const auto* engine_error = dynamic_cast<const EVARNEXEngineError*>(&e);
  if (engine_error == nullptr) return false;
  const uint16_t code = engine_error->ErrorCode();
  // A short read (no system error) is the file's contents ending early: a
  // finding for the maintenance routines, not a failure of the system.
  if (code == VARNEX_READERR) return engine_error->OSErrorCode() != 0;
  return code == VARNEX_WRITEERR || (code >= VARNEX_OSENOENT && code <= VARNEX_OSUNKNOWN);
}

std::string ErrorText(uint16_t code, const TErrorContext& context, int32_t os_error) {
  const TErrorEntry* entry = FindErrorEntry(code);
  std::string text;
  if (entry == nullptr || entry->text == nullptr) {
    text = kUnknownErrorText;
  } else {
    // next counts the markers met. A marker past the four placeholders, or one mapped to kNone,
    // becomes empty text. For example, "Table %s" with {kTable} and table "T" gives "Table T". ++p
    // skips the marker letter, and a '%' before any other character is copied as it is.
    size_t next = 0;
    for (const char* p = entry->text; *p != '\0'; ++p) {
      if (p[0] == '%' && (p[1] == 's' || p[1] == 'u')) {
        const TPlaceholder ph =
            next < entry->placeholders.size() ? entry->placeholders[next] : TPlaceholder::kNone;
        ++next;
        text += PlaceholderValue(ph, context, os_error);
        ++p;
      } else {
        text += *p;
      }
    }
  }
  // Built in a short string, then cut once more.
  text = ToShortString(text);
  text = std::string(CutAtCharacter(text, kMaxErrorText));
  return text;
}

std::string ErrorName(uint16_t code) {
  const TErrorEntry* entry = FindErrorEntry(code);
  // An unknown code yields an empty name.
  return entry == nullptr ? std::string() : std::string(entry->name);
}

EVARNEXEngineError::EVARNEXEngineError(uint16_t code, const TErrorContext& context,
                                       int32_t os_error, int32_t socket_error)
    : EDatabaseError(FullMessage(code, context, os_error)),
      error_code_(code),
      os_error_code_(os_error),
      socket_error_code_(socket_error),
      context_(context) {}

// Takes the OS and socket errors and the context from the last recorded raise, not from this
// thread's current errors.
EVARNEXEngineError::EVARNEXEngineError(uint16_t code)
    : EVARNEXEngineError(code, LastErrorRecord().context, LastErrorRecord().os_error,
                         LastErrorRecord().socket_error) {}

class TErrorRaiser {
 public:
  [[noreturn]] static void Raise(uint16_t code, const TErrorContext& context) {
    // Read the last errors first, before anything can change them.
    const int32_t os_error = platform::LastErrno();
    const int32_t socket_error = platform::LastSocketError();
    std::unique_lock lock(ErrorLock());
    TErrorRecord& record = ContextRecord();
    record = TErrorRecord{};
    record.code = code;
    record.os_error = os_error;
    record.socket_error = socket_error;
    record.context = CutToShortStrings(context);
    // For a read, write or unknown-OS code with a nonzero errno and no message given, the system's
    // words for errno become the message, which FullMessage then appends.
    if (IsOsFailureCode(code) && os_error != 0 && record.context.message.empty()) {
      record.context.message = std::generic_category().message(os_error);
    }
    EVARNEXEngineError error(code, record.context, record.os_error, record.socket_error);
    // The lock is released before throwing, so handlers that call LastErrorRecord do not block on
    // it.
    lock.unlock();
    throw error;
  }
};

void RaiseEngineError(uint16_t code, const TErrorContext& context) {
  TErrorRaiser::Raise(code, context);
}

void RaiseTableError(uint16_t code, const std::string& table) {
  TErrorRaiser::Raise(code, TErrorContext{.table = table});
}

uint16_t ErrorCodeOf(const std::exception& e) {
  if (const auto* engine_error = dynamic_cast<const EVARNEXEngineError*>(&e)) {
    return engine_error->ErrorCode();
  }
  // Any exception that is not an engine error maps to VARNEX_OSUNKNOWN.
  return VARNEX_OSUNKNOWN;
}

TErrorRecord LastErrorRecord() {
  std::lock_guard lock(ErrorLock());
  // Returns a copy, so the caller gets a consistent snapshot even if another raise follows.
  return ContextRecord();
}

}  // namespace varnex
