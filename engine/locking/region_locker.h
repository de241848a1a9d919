// The two lock primitives every lock of the lock file and the data file is
// built from, with their retries.
//
//  - Shared lock of a region: one byte of it, start + s − 1 with s chosen at
//    random in 1 … 65534 (a new s for every attempt). The byte is taken as a
//    shared lock, so readers never exclude each other; it conflicts with an
//    exclusive lock of the whole region. The caller keeps s to unlock the
//    same byte.
//  - Exclusive lock of a region: the whole region, so it conflicts with every
//    shared byte and every other exclusive lock inside it.
//
// Retries: the first attempt is followed by up to `retries` more, each after
// a sleep of `wait_ms` milliseconds through the platform (so a test file
// system can make the waits free and count them). With locking disabled
// (no file) every primitive succeeds at once without touching anything.
#pragma once

#include <cstdint>
#include <random>

#include "engine/locking/lock_map.h"
#include "engine/locking/range_lock_file.h"

namespace varnex {

struct TLockRetry {
  uint32_t retries = 0;  // attempts after the first one
  uint32_t wait_ms = 0;  // sleep before each retry
};

class TRegionLocker {
 public:
  // file: where the locks are taken, or nullptr when locking is disabled.
  explicit TRegionLocker(TLockableFile* file);

  // Returns the byte choice s (1 … 65534) on success, 0 when every attempt
  // failed.
  int32_t LockShared(const locking::TLockRange& region, const TLockRetry& retry);
  bool UnlockShared(const locking::TLockRange& region, int32_t byte_choice);
  bool LockExclusive(const locking::TLockRange& region, const TLockRetry& retry);
  bool UnlockExclusive(const locking::TLockRange& region);

  bool disabled() const { return file_ == nullptr; }

 private:
  int32_t PickByte();

  TLockableFile* file_;
  std::mt19937 random_;
};

}  // namespace varnex
