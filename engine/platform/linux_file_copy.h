// Whole-file operations of the Linux file system: copy, swap and the free
// space of a file system. Each records errno as the last error on failure
// (os_errors.h) and returns false or -1.
#pragma once

#include <cstdint>
#include <string>

namespace varnex::platform {

class TFileSystem;

// Copies `from` over `to` (created or truncated, mode 0644 masked by the
// umask): a reflink clone first, then copy_file_range, then read/write
// where the kernel copies neither. The copy is fsynced before it returns.
// A failed copy leaves no partial `to` behind. `fs` (the Linux file system
// itself) closes the descriptors.
bool LinuxCopyFile(TFileSystem& fs, const std::string& from, const std::string& to);
// renameat2(RENAME_EXCHANGE); where the file system lacks it, three renames
// through a name beside `a` ending in ".swap".
bool LinuxExchangeFiles(const std::string& a, const std::string& b);
// statvfs: available blocks times the fragment size.
int64_t LinuxAvailableSpace(const std::string& path);

}  // namespace varnex::platform
