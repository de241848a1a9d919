// The Linux implementation of TFileSystem.
//
// Sharing: every open takes a flock on its descriptor for the life of the
// handle, LOCK_EX|LOCK_NB for an exclusive open and LOCK_SH|LOCK_NB for a
// shared one. flock locks belong to the open file description, so they also
// conflict between two opens inside one process. A conflict is reported as a
// sharing violation.
//
// Byte-range locks are open-file-description locks (F_OFD_SETLK): they belong
// to the descriptor, conflict between descriptors of one process, and are not
// dropped when some other descriptor of the file closes.
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/file_system.h"
#include "engine/platform/linux_file_copy.h"
#include "engine/platform/os_errors.h"

namespace varnex::platform {
namespace {

// Records err as this thread's last error and returns false.
bool Fail(int err) {
  RecordErrno(err);
  return false;
}

// Takes the sharing lock of a freshly opened descriptor; closes it on conflict.
TOsHandle TakeSharingLock(int fd, TShare share) {
  // LOCK_NB makes a conflict fail at once with EWOULDBLOCK instead of waiting. Shared opens take
  // LOCK_SH and coexist; an exclusive open takes LOCK_EX and excludes all others.
  const int op = (share == TShare::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  while (::flock(fd, op) != 0) {
    const int err = errno;
    if (err == EINTR) continue;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      // A lock conflict becomes the sharing-violation code; any other error is recorded as its
      // errno.
      SetLastOsError(kOsErrorSharingViolation, err);
    } else {
      RecordErrno(err);
    }
    return kInvalidHandle;
  }
  return fd;
}

// open is retried on EINTR, and O_CLOEXEC keeps the descriptor out of child processes started by
// exec.
int OpenNoDirectory(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st {};
  // open of a directory with O_RDONLY succeeds on Linux, so the fstat check turns it into EISDIR.
  // If fstat itself fails, the descriptor is returned unchecked.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

class TLinuxFileSystem final : public TFileSystem {
 public:
  TOsHandle OpenFile(const std::string& path, TAccess access, TShare share) override {
    // An empty path is reported as ENOENT without calling open.
    if (path.empty()) {
      Fail(ENOENT);
      return kInvalidHandle;
    }
    const int flags = access == TAccess::kRead ? O_RDONLY : O_RDWR;
    const int fd = OpenNoDirectory(path, flags);
    if (fd < 0) {
      RecordErrno(errno);
      return kInvalidHandle;
    }
    // Success depends on the sharing lock: on conflict the descriptor is already closed and
    // kInvalidHandle comes back.
    return TakeSharingLock(fd, share);
  }

  TOsHandle CreateFile(const std::string& path, TShare share) override {
    if (path.empty()) {
      Fail(ENOENT);
      return kInvalidHandle;
    }
    // Inside a registered private directory, creation goes through CreateNewFile (O_EXCL,
    // O_NOFOLLOW), so an existing entry there fails with EEXIST instead of being opened.
    if (InPrivateDirectory(path)) return CreateNewFile(path, share);
    // Truncate only once the sharing lock is ours, so a file that somebody
    // else holds open is never emptied under them.
    const int fd = OpenNoDirectory(path, O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
      RecordErrno(errno);
      return kInvalidHandle;
    }
    // On conflict TakeSharingLock has already closed fd, so the existing file keeps its contents.
    if (TakeSharingLock(fd, share) == kInvalidHandle) return kInvalidHandle;
    // Emptying happens only now, under our lock; mode 0644 applies only when O_CREAT actually
    // created the file.
    if (::ftruncate(fd, 0) != 0) {
      const int err = errno;
      ::close(fd);
      RecordErrno(err);
      return kInvalidHandle;
    }
    return fd;
  }

  bool CloseFile(TOsHandle handle) override {
    if (handle == kInvalidHandle) return true;
    // close() releases the flock and the descriptor's byte-range locks.
    if (::close(handle) != 0 && errno != EINTR) return Fail(errno);
    return true;
  }

  int64_t Read(TOsHandle handle, void* buffer, int64_t count) override {
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    // Loops until count bytes are read or end of file. Asking for 4096 bytes with 1000 left
    // returns 1000, so a short count means end of file. A non-EINTR error returns -1 even after
    // partial reads.
    while (done < count) {
      const ssize_t n = ::read(handle, out + done, static_cast<size_t>(count - done));
      if (n < 0) {
        if (errno == EINTR) continue;
        RecordErrno(errno);
        return -1;
      }
      if (n == 0) break;
      done += n;
    }
    return done;
  }

  int64_t Write(TOsHandle handle, const void* buffer, int64_t count) override {
    const auto* in = static_cast<const char*>(buffer);
    int64_t done = 0;
    // write may take only part of the buffer, so the loop continues from the unwritten remainder
    // until all count bytes are written.
    while (done < count) {
      const ssize_t n = ::write(handle, in + done, static_cast<size_t>(count - done));
      if (n < 0) {
        if (errno == EINTR) continue;
        RecordErrno(errno);
        return -1;
      }
      done += n;
    }
    return done;
  }

  int64_t Seek(TOsHandle handle, int64_t offset, TSeekOrigin origin) override {
    const int whence = origin == TSeekOrigin::kBegin     ? SEEK_SET
                       : origin == TSeekOrigin::kCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t pos = ::lseek(handle, static_cast<off_t>(offset), whence);
    if (pos < 0) {
      RecordErrno(errno);
      return -1;
    }
    return pos;
  }

  bool SetEndOfFile(TOsHandle handle) override {
    // Cuts or zero-extends the file at the current position: after Seek to 512 the file is 512
    // bytes long.
    const off_t pos = ::lseek(handle, 0, SEEK_CUR);
    if (pos < 0) return Fail(errno);
    if (::ftruncate(handle, pos) != 0) return Fail(errno);
    return true;
  }

  bool FlushFile(TOsHandle handle) override {
    if (::fsync(handle) != 0) return Fail(errno);
    return true;
  }

  int64_t FileSize(TOsHandle handle) override {
    struct stat st {};
    if (::fstat(handle, &st) != 0) {
      RecordErrno(errno);
      return -1;
    }
    return st.st_size;
  }

  bool LockRange(TOsHandle handle, int64_t offset, int64_t length, bool exclusive) override {
    // exclusive asks for a write lock; otherwise a read lock, which coexists with other read locks
    // on the range.
    return SetOfdLock(handle, offset, length, exclusive ? F_WRLCK : F_RDLCK);
  }

  bool UnlockRange(TOsHandle handle, int64_t offset, int64_t length) override {
    return SetOfdLock(handle, offset, length, F_UNLCK);
  }

  TFileAttributes GetAttributes(const std::string& path) override {
    TFileAttributes attrs;
    struct stat st {};
    // On failure attrs stays default with exists false; an empty path is recorded as ENOENT.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
      RecordErrno(path.empty() ? ENOENT : errno);
      return attrs;
    }
    attrs.exists = true;
    attrs.directory = S_ISDIR(st.st_mode);
    attrs.device = static_cast<uint64_t>(st.st_dev);
    // Read-only if no write bit is set for anyone, or if the effective user may not write.
    // AT_EACCESS checks with effective ids; e.g. a 0644 file owned by someone else is read-only to
    // a non-root caller.
    attrs.read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                      ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
    return attrs;
  }

  bool DeleteFile(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return Fail(errno);
    return true;
  }

  bool RenameFile(const std::string& from, const std::string& to) override {
    // Never replace an existing target, as the engine expects of a move.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return true;
    }
    // Only missing RENAME_NOREPLACE support (EINVAL or ENOSYS) reaches the fallback. lstat checks
    // the name itself, so even a dangling symbolic link at `to` counts as existing and gives
    // EEXIST.
    if (errno != EINVAL && errno != ENOSYS) return Fail(errno);
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return Fail(EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0) return Fail(errno);
    return true;
  }

  bool CreateDirectory(const std::string& path) override {
    if (::mkdir(path.c_str(), 0755) != 0) return Fail(errno);
    return true;
  }

  bool CopyFile(const std::string& from, const std::string& to) override {
    return LinuxCopyFile(*this, from, to);
  }
  bool ExchangeFiles(const std::string& a, const std::string& b) override {
    return LinuxExchangeFiles(a, b);
  }
  int64_t AvailableSpace(const std::string& path) override { return LinuxAvailableSpace(path); }
  TOsHandle CreateNewFile(const std::string& path, TShare share) override {
    if (path.empty()) {
      Fail(ENOENT);
      return kInvalidHandle;
    }
    // O_EXCL with O_NOFOLLOW fails when the name exists in any form, including a symbolic link;
    // 0600 is further masked by the umask.
    const int fd = OpenNoDirectory(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) {
      RecordErrno(errno);
      return kInvalidHandle;
    }
    return TakeSharingLock(fd, share);
  }

  bool SyncDirectory(const std::string& path) override {
    int fd;
    do {
      // An empty path syncs the current directory. O_DIRECTORY refuses anything that is not a
      // directory.
      fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Fail(errno);
    const bool synced = ::fsync(fd) == 0;
    // errno is taken before close so the fsync error is the one reported.
    const int err = errno;
    ::close(fd);
    return synced || Fail(err);
  }

  bool CopyOwnerAndMode(const std::string& model, const std::string& path) override {
    struct stat from {};
    if (::lstat(model.c_str(), &from) != 0) return Fail(errno);
    // Ownership is copied only when the effective uid is 0; other callers keep their own owner and
    // get just the mode. AT_SYMLINK_NOFOLLOW changes a link itself, never its target.
    if (::geteuid() == 0 &&
        ::fchownat(AT_FDCWD, path.c_str(), from.st_uid, from.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
      return Fail(errno);
    }
    // chmod follows links: refuse to touch anything but a regular file.
    struct stat to {};
    if (::lstat(path.c_str(), &to) != 0) return Fail(errno);
    if (!S_ISREG(to.st_mode)) return Fail(EINVAL);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits of
    // st_mode.
    if (::chmod(path.c_str(), from.st_mode & 07777) != 0) return Fail(errno);
    return true;
  }

  std::string CreatePrivateDirectory(const std::string& prefix) override {
    // mkdtemp replaces the six X's in place and creates the directory with mode 0700; on failure
    // "" is returned.
    std::string pattern = prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      RecordErrno(errno);
      return {};
    }
    return pattern;
  }

  bool RemoveDirectory(const std::string& path) override {
    if (::rmdir(path.c_str()) != 0) return Fail(errno);
    return true;
  }

  std::string TempPath() override {
    const char* env = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string path = (env != nullptr && *env != '\0') ? env : "/tmp/";
    // E.g. TMPDIR=/var/tmp becomes "/var/tmp/".
    if (path.back() != '/') path.push_back('/');
    return path;
  }

  std::string CurrentDirectory() override {
    // Paths longer than PATH_MAX make getcwd fail, and "" is returned with the error recorded.
    std::vector<char> buf(PATH_MAX + 1);
    if (::getcwd(buf.data(), buf.size()) == nullptr) {
      RecordErrno(errno);
      return {};
    }
    return buf.data();
  }

  TOsHandle CreateTemporaryFile(const std::string& directory) override {
    const std::string dir = directory.empty() ? std::string(".") : directory;
    int fd;
    do {
      // O_TMPFILE makes an unnamed inode in dir, and O_EXCL keeps it from ever being linked in
      // under a name.
      fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return fd;
    // These errors mean the kernel or file system lacks O_TMPFILE. Others, such as a missing
    // directory, are real failures.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      RecordErrno(errno);
      return kInvalidHandle;
    }
    // File systems without unnamed files: a private name, removed at once.
    std::string name = dir + (dir.back() == '/' ? "" : "/") + "varnex-scratch-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      RecordErrno(errno);
      return kInvalidHandle;
    }
    ::unlink(name.c_str());
    return fd;
  }

  bool SetCurrentDirectory(const std::string& path) override {
    if (::chdir(path.c_str()) != 0) return Fail(errno);
    return true;
  }

  // gettid gives the kernel id of the calling thread, which differs between threads of one
  // process.
  uint32_t CurrentThreadId() override { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

  void Sleep(uint32_t milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

 private:
  static bool SetOfdLock(TOsHandle handle, int64_t offset, int64_t length, short type) {
    // A zero length would lock to end of file in fcntl; it is rejected with negative offsets, so
    // every lock covers an explicit range.
    if (offset < 0 || length <= 0) return Fail(EINVAL);
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    // OFD locks require l_pid to be 0.
    fl.l_pid = 0;
    while (::fcntl(handle, F_OFD_SETLK, &fl) != 0) {
      const int err = errno;
      if (err == EINTR) continue;
      // F_OFD_SETLK never waits. EAGAIN or EACCES means another descriptor holds a conflicting
      // lock, reported as the lock-violation code.
      if (err == EAGAIN || err == EACCES) {
        SetLastOsError(kOsErrorLockViolation, err);
        return false;
      }
      return Fail(err);
    }
    return true;
  }
};

// Null means no override is installed, and FileSystem() falls back to the Linux singleton. The
// release store and acquire load let other threads see an installed wrapper fully built.
std::atomic<TFileSystem*> g_file_system{nullptr};

struct TPrivateDirectories {
  std::mutex lock;
  // A multiset: a directory registered twice stays registered until it is unregistered twice.
  std::multiset<std::string> paths;  // each with a trailing '/'
};

TPrivateDirectories& PrivateDirectories() {
  // Built on first use; initialization of a function-local static is thread-safe.
  static TPrivateDirectories dirs;
  return dirs;
}

std::string WithSlash(std::string path) {
  // Makes "/a/b" and "/a/b/" the same key.
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

}  // namespace

TFileSystem& LinuxFileSystem() {
  static TLinuxFileSystem fs;
  return fs;
}

TFileSystem& FileSystem() {
  TFileSystem* fs = g_file_system.load(std::memory_order_acquire);
  return fs != nullptr ? *fs : LinuxFileSystem();
}

void RegisterPrivateDirectory(const std::string& path) {
  TPrivateDirectories& dirs = PrivateDirectories();
  const std::lock_guard<std::mutex> guard(dirs.lock);
  dirs.paths.insert(WithSlash(path));
}

void UnregisterPrivateDirectory(const std::string& path) {
  TPrivateDirectories& dirs = PrivateDirectories();
  const std::lock_guard<std::mutex> guard(dirs.lock);
  const auto it = dirs.paths.find(WithSlash(path));
  // Erases one instance only, matching one registration; an unknown path is ignored.
  if (it != dirs.paths.end()) dirs.paths.erase(it);
}

bool InPrivateDirectory(const std::string& path) {
  TPrivateDirectories& dirs = PrivateDirectories();
  const std::lock_guard<std::mutex> guard(dirs.lock);
  // Skips the parent lookup when nothing is registered.
  if (dirs.paths.empty()) return false;
  // The parent is the text through the last '/', e.g. "/s/x/f.dat" gives "/s/x/". Only direct
  // children match, only as spelled at registration, and a name without '/' never matches.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  return dirs.paths.contains(path.substr(0, slash + 1));
}

void SetFileSystem(TFileSystem* fs) { g_file_system.store(fs, std::memory_order_release); }

}  // namespace varnex::platform
