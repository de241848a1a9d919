// Moving and flushing whole files through the platform file system, for
// operations that replace a table's files with new ones.
//
//  1. A move never replaces an existing target: it fails with "already
//     exists" (183) instead.
//  2. A move within one file system is a single rename.
//  3. When the rename fails with "not same device" (17), the bytes are copied
//     to the target (created exclusively, mode 0600, never through a link), the copy is flushed to the storage device and closed,
//     and only then is the source deleted. A failure before that point
//     removes the partial target and leaves the source as it was.
//  4. Every failure returns false with this thread's last operating-system
//     error set by the call that failed (cleanup never overwrites it).
#pragma once

#include <string>

namespace varnex {

// Moves `from` to `to`, across file systems when needed.
bool MoveFileAcross(const std::string& from, const std::string& to);

// Flushes a file that is not open elsewhere in write mode to the storage
// device.
bool FlushFileToDisk(const std::string& path);

}  // namespace varnex
