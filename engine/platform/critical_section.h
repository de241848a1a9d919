// A critical section: a lock that the owning thread may take again while it
// holds it (nesting), released as many times as it was taken.
#pragma once

#include <mutex>

namespace varnex::platform {

class TCriticalSection {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  bool TryEnter() { return mutex_.try_lock(); }

  // BasicLockable, so std::lock_guard / std::unique_lock work.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex mutex_;
};

using TCriticalSectionGuard = std::lock_guard<TCriticalSection>;

}  // namespace varnex::platform
