/*
 * Bookkeeping for the logical handles of a TBaseFile, plus the mapping from operating-system
 * errors to engine error codes. Handles live in a vector of {id, position} pairs that is searched
 * linearly. Ids come from a counter that is incremented before use. NegatedLastOsError turns the
 * current OS error into the negative result form that the file methods return.
 */
#include "engine/file/base_file.h"

#include <algorithm>

#include "varnex/error_codes.h"
#include "engine/platform/os_errors.h"

namespace varnex {

TBaseFile::TBaseFile(std::string file_name) : file_name_(std::move(file_name)) {
  // The reserve only spares reallocation for the first 64 handles; more still work because the
  // vector grows.
  handles_.reserve(64);
}

TBaseFile::~TBaseFile() = default;

bool TBaseFile::HasHandle(int32_t handle) const {
  return std::any_of(handles_.begin(), handles_.end(),
                     [handle](const THandle& h) { return h.id == handle; });
}

int32_t TBaseFile::AddHandle() {
  // Pre-increment makes the first id 1: after ids 1 and 2, removing 2 still gives 3 next.
  const int32_t id = ++last_handle_id_;
  handles_.push_back(THandle{id, 0});
  return id;
}

bool TBaseFile::RemoveHandle(int32_t handle) {
  const auto it = std::find_if(handles_.begin(), handles_.end(),
                               [handle](const THandle& h) { return h.id == handle; });
  if (it == handles_.end()) return false;
  // Erasing shifts the later entries, so a pointer from FindHandle is valid only until the next
  // AddHandle or RemoveHandle.
  handles_.erase(it);
  return true;
}

TBaseFile::THandle* TBaseFile::FindHandle(int32_t handle) {
  for (THandle& h : handles_) {
    if (h.id == handle) return &h;
  }
  return nullptr;
}

uint16_t EngineErrorFromOsError(int32_t os_error) {
  // Several OS errors fold into one engine code; any number not listed gives VARNEX_OSUNKNOWN.
  switch (os_error) {
    case platform::kOsErrorFileNotFound:
    case platform::kOsErrorPathNotFound:
      return VARNEX_OSENOENT;
    case platform::kOsErrorTooManyOpenFiles:
      return VARNEX_OSEMFILE;
    case platform::kOsErrorAccessDenied:
    case platform::kOsErrorSharingViolation:
    case platform::kOsErrorNetworkAccessDenied:
    case platform::kOsErrorAlreadyExists:
      return VARNEX_OSEACCES;
    case platform::kOsErrorInvalidHandle:
      return VARNEX_OSEBADF;
    case platform::kOsErrorNotEnoughMemory:
    case platform::kOsErrorOutOfMemory:
      return VARNEX_OSENOMEM;
    case platform::kOsErrorInvalidDrive:
      return VARNEX_OSENODEV;
    case platform::kOsErrorNotSameDevice:
      return VARNEX_OSENOTSAM;
    default:
      return VARNEX_OSUNKNOWN;
  }
}

int32_t NegatedLastOsError() {
  return -static_cast<int32_t>(EngineErrorFromOsError(platform::LastOsError()));
}

}  // namespace varnex
