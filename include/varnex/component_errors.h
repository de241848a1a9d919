// The fixed texts of the database error raised when a component is misused,
// and the helper that raises it. Engine failures travel as
// EVARNEXEngineError and are passed on unchanged.
#pragma once

#include <string>

#include "varnex/errors.h"

namespace varnex {

inline constexpr const char* kDatasetOpenText = "Cannot perform this operation on an open dataset";
inline constexpr const char* kDatabaseOpenText = "Cannot perform this operation on an open database";
inline constexpr const char* kEngineActiveText =
    "Cannot perform this operation when the engine is active";
inline constexpr const char* kEngineExistsText = "An engine component already exists";
inline constexpr const char* kDatabaseConnectedText =
    "Cannot perform this operation on a connected database";
inline constexpr const char* kSessionActiveText =
    "Cannot perform this operation on an active session";
inline constexpr const char* kEmptyExtensionText = "A table file extension cannot be empty";
inline constexpr const char* kSessionNotFoundText = "Session '%s' not found";

// Throws EDatabaseError with the text.
[[noreturn]] void RaiseDatabaseError(const std::string& text);

}  // namespace varnex
