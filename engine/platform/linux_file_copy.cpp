// Whole-file copy, swap and free space on Linux (linux_file_copy.h).
#include "engine/platform/linux_file_copy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "engine/platform/os_errors.h"
#include "engine/platform/scoped_handle.h"

namespace varnex::platform {
namespace {

// Records err as this thread's last error and returns false, so failure paths can end with a
// single `return Fail(...)`.
bool Fail(int err) {
  RecordErrno(err);
  return false;
}

// Copies by read and write from the current positions (both at 0).
bool CopyByReadWrite(int in, int out) {
  // The 64 KiB buffer is refilled until read returns 0 at end of file. Each chunk is written by an
  // inner loop, because write may accept fewer bytes than asked.
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      // EINTR retries the read; any other error returns false with errno still set for the caller.
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    ssize_t done = 0;
    while (done < n) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

// Copies size bytes with copy_file_range; false with errno set on failure.
// Sets `unsupported` when the kernel cannot copy between these files, so the
// caller falls back to read and write (nothing has been written then).
bool CopyInKernel(int in, int out, int64_t size, bool& unsupported) {
  int64_t done = 0;
  while (done < size) {
    // Null offsets make the kernel use and advance both descriptors' file positions.
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr,
                                        static_cast<size_t>(size - done), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Fallback is allowed only before any byte is copied, while both positions are still at 0,
      // so CopyByReadWrite starts from the beginning. After a partial copy, the same errors are a
      // plain failure.
      unsupported = done == 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL ||
                                  errno == EOPNOTSUPP);
      return false;
    }
    // Zero bytes before `size` is reached ends the loop, and the copy counts as done.
    if (n == 0) break;  // the source shrank under us
    done += n;
  }
  return true;
}

}  // namespace

bool LinuxCopyFile(TFileSystem& fs, const std::string& from, const std::string& to) {
  TScopedHandle in(::open(from.c_str(), O_RDONLY | O_CLOEXEC), fs);
  if (!in.Valid()) return Fail(errno);
  struct stat st {};
  if (::fstat(in.Get(), &st) != 0) return Fail(errno);
  TScopedHandle out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), fs);
  if (!out.Valid()) return Fail(errno);

  // FICLONE shares the source's extents in one call. Any failure, including a file system without
  // reflinks, moves on to copy_file_range.
  bool copied = ::ioctl(out.Get(), FICLONE, in.Get()) == 0;
  if (!copied) {
    bool unsupported = false;
    copied = CopyInKernel(in.Get(), out.Get(), st.st_size, unsupported);
    // Only an "unsupported" result falls back to read and write; other kernel-copy failures stay
    // failures.
    if (!copied && unsupported) copied = CopyByReadWrite(in.Get(), out.Get());
  }
  // The copy must reach storage before success is reported; a failing fsync turns the result into
  // failure.
  if (copied && ::fsync(out.Get()) != 0) copied = false;
  // errno is captured before Close, which could overwrite it.
  const int err = errno;
  if (!out.Close() && copied) {
    copied = false;
  }
  // On any failure the output name is unlinked, and EIO stands in when no errno was captured.
  if (!copied) {
    ::unlink(to.c_str());
    return Fail(err != 0 ? err : EIO);
  }
  return true;
}

bool LinuxExchangeFiles(const std::string& a, const std::string& b) {
  // RENAME_EXCHANGE swaps both names in one step. Only EINVAL or ENOSYS, meaning no support, lead
  // to the three-rename path.
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return Fail(errno);
  // The fallback renames a to a.swap, b to a, and a.swap to b. A failing step undoes the earlier
  // renames in reverse and reports that step's error.
  const std::string parked = a + ".swap";
  if (::rename(a.c_str(), parked.c_str()) != 0) return Fail(errno);
  if (::rename(b.c_str(), a.c_str()) != 0) {
    const int err = errno;
    ::rename(parked.c_str(), a.c_str());
    return Fail(err);
  }
  if (::rename(parked.c_str(), b.c_str()) != 0) {
    const int err = errno;
    ::rename(a.c_str(), b.c_str());
    ::rename(parked.c_str(), a.c_str());
    return Fail(err);
  }
  return true;
}

int64_t LinuxAvailableSpace(const std::string& path) {
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) != 0) {
    RecordErrno(errno);
    return -1;
  }
  // f_bavail counts blocks free to unprivileged users. For example, 1000 blocks × 4096-byte
  // fragments gives 4,096,000; the product is taken in int64.
  return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

}  // namespace varnex::platform
