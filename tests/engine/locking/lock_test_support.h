// Helpers of the locking tests: a child process that reports back through a
// pipe, and a file system wrapper that records lock calls and sleeps and can
// make locks fail or the media read-only.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/engine_settings.h"
#include "engine/base/errors.h"
#include "engine/platform/file_system.h"
#include "engine/platform/os_errors.h"

namespace varnex::testing {

// What a child reports when its body raised an engine error: the code. A
// body that succeeds reports what it returns (0 by convention).
inline constexpr int32_t kChildCrashed = -999;
inline constexpr int32_t kChildOtherException = -998;

// The child's side of the pipes.
class TChildChannel {
 public:
  TChildChannel(int to_parent, int from_parent)
      : to_parent_(to_parent), from_parent_(from_parent) {}
  // Tells the parent that the child holds what it was asked to hold.
  void Ready() const {
    const char r = 'R';
    (void)!::write(to_parent_, &r, 1);
  }
  // Waits until the parent says go.
  void WaitGo() const {
    char c = 0;
    while (::read(from_parent_, &c, 1) < 0 && errno == EINTR) {
    }
  }

 private:
  int to_parent_;
  int from_parent_;
};

// Runs body in a forked child. The child builds every lock object it uses
// itself (a descriptor inherited from the parent shares the parent's
// locks) and leaves with _exit, so no inherited destructor runs.
class TChildProcess {
 public:
  explicit TChildProcess(const std::function<int32_t(const TChildChannel&)>& body) {
    ::signal(SIGPIPE, SIG_IGN);  // a finished child may not read its go
    int up[2];
    int down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      ::alarm(30);  // never outlive a hung test
      int32_t result = 0;
      try {
        result = body(TChildChannel(up[1], down[0]));
      } catch (const EVARNEXEngineError& e) {
        result = e.ErrorCode();
      } catch (...) {
        result = kChildOtherException;
      }
      char message[5] = {'E'};
      std::memcpy(message + 1, &result, sizeof result);
      (void)!::write(up[1], message, sizeof message);
      ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    from_child_ = up[0];
    to_child_ = down[1];
  }
  ~TChildProcess() {
    if (pid_ > 0 && !finished_) Wait();
    ::close(from_child_);
    ::close(to_child_);
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Waits for the child's Ready; false when it finished instead.
  bool WaitReady() {
    char c = 0;
    if (ReadByte(&c) && c == 'R') return true;
    if (c == 'E') pending_result_ = true;
    return false;
  }
  void Go() {
    const char g = 'G';
    (void)!::write(to_child_, &g, 1);
  }
  // The child's result; kChildCrashed when it died without one.
  int32_t Wait() {
    if (finished_) return result_;
    finished_ = true;
    Go();  // a child still waiting for go may finish now
    char c = pending_result_ ? 'E' : 0;
    while (c != 'E' && ReadByte(&c)) {
    }
    int32_t result = kChildCrashed;
    if (c == 'E') {
      char bytes[4];
      size_t got = 0;
      while (got < sizeof bytes) {
        const ssize_t n = ::read(from_child_, bytes + got, sizeof bytes - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      if (got == sizeof bytes) std::memcpy(&result, bytes, sizeof result);
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    result_ = result;
    return result;
  }

 private:
  bool ReadByte(char* c) {
    for (;;) {
      const ssize_t n = ::read(from_child_, c, 1);
      if (n == 1) return true;
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
  }

  pid_t pid_ = -1;
  int from_child_ = -1;
  int to_child_ = -1;
  bool finished_ = false;
  bool pending_result_ = false;
  int32_t result_ = kChildCrashed;
};

// Runs body in a child and returns its result.
inline int32_t InChild(const std::function<int32_t()>& body) {
  TChildProcess child([&](const TChildChannel&) { return body(); });
  return child.Wait();
}

// Engine settings whose lock waits are short.
inline TEngineSettings FastLockSettings(bool large_file_support = false) {
  TEngineSettings s;
  s.large_file_support = large_file_support;
  s.table_read_lock_retry_count = 3;
  s.table_read_lock_wait_time = 1;
  s.table_write_lock_retry_count = 3;
  s.table_write_lock_wait_time = 1;
  s.table_trans_lock_retry_count = 3;
  s.table_trans_lock_wait_time = 1;
  return s;
}

inline TSessionLockSettings FastSessionSettings() {
  TSessionLockSettings s;
  s.lock_retry_count = 2;
  s.lock_wait_time = 1;
  return s;
}

// Records lock calls and sleeps; can fail locks or unlocks, make sleeps
// free, and pretend the media is read-only.
class TRecordingFileSystem : public platform::TForwardingFileSystem {
 public:
  struct TLockCall {
    int64_t offset;
    int64_t length;
    bool exclusive;
  };

  TRecordingFileSystem() : TForwardingFileSystem(platform::LinuxFileSystem()) {}

  bool fail_locks = false;
  bool fail_unlocks = false;
  bool instant_sleep = false;
  bool read_only_media = false;

  std::vector<TLockCall> locks;
  std::vector<TLockCall> unlocks;
  std::vector<uint32_t> sleeps;

  bool LockRange(platform::TOsHandle h, int64_t o, int64_t n, bool x) override {
    locks.push_back({o, n, x});
    if (fail_locks) {
      platform::SetLastOsError(platform::kOsErrorLockViolation, EAGAIN);
      return false;
    }
    return target_.LockRange(h, o, n, x);
  }
  bool UnlockRange(platform::TOsHandle h, int64_t o, int64_t n) override {
    unlocks.push_back({o, n, false});
    if (fail_unlocks) {
      platform::SetLastOsError(platform::kOsErrorInvalidHandle, EBADF);
      return false;
    }
    return target_.UnlockRange(h, o, n);
  }
  void Sleep(uint32_t ms) override {
    sleeps.push_back(ms);
    if (!instant_sleep) target_.Sleep(ms);
  }
  platform::TOsHandle OpenFile(const std::string& p, platform::TAccess a,
                               platform::TShare s) override {
    if (read_only_media && a == platform::TAccess::kReadWrite) return Denied();
    return target_.OpenFile(p, a, s);
  }
  platform::TOsHandle CreateFile(const std::string& p, platform::TShare s) override {
    if (read_only_media) return Denied();
    return target_.CreateFile(p, s);
  }
  platform::TFileAttributes GetAttributes(const std::string& p) override {
    platform::TFileAttributes a = target_.GetAttributes(p);
    if (read_only_media && a.exists) a.read_only = true;
    return a;
  }
  bool RenameFile(const std::string& f, const std::string& t) override {
    if (read_only_media) return Denied() != platform::kInvalidHandle;
    return target_.RenameFile(f, t);
  }

 private:
  static platform::TOsHandle Denied() {
    platform::SetLastOsError(platform::kOsErrorAccessDenied, EROFS);
    return platform::kInvalidHandle;
  }
};

// Runs body and returns the engine error code it raised, or 0.
inline uint16_t ErrorOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const EVARNEXEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

}  // namespace varnex::testing
