/*
 * Builds the shared and exclusive region primitives on a TLockableFile, retrying a failed attempt
 * up to retry.retries times with a platform sleep before each retry.
 */
#include "engine/locking/region_locker.h"

#include <algorithm>

#include "engine/platform/file_system.h"

namespace varnex {

namespace {

// Seeds for the lockers' byte choices: the system's random source is read
// once per thread, not once per opened file.
uint32_t NextSeed() {
  // thread_local: each thread seeds its own generator once from random_device, and every locker
  // built on that thread takes its seed from it.
  static thread_local std::mt19937 seeds{std::random_device{}()};
  return static_cast<uint32_t>(seeds());
}

}  // namespace

TRegionLocker::TRegionLocker(TLockableFile* file) : file_(file), random_(NextSeed()) {}

int32_t TRegionLocker::PickByte() {
  // s := max(1, random integer in 0 … 65534)
  std::uniform_int_distribution<int32_t> pick(0, locking::kSharedByteChoices);
  // A draw of 0 becomes 1, so s stays in 1 … 65534 and the byte offset + s − 1 never reaches the
  // region's last byte.
  return std::max(1, pick(random_));
}

int32_t TRegionLocker::LockShared(const locking::TLockRange& region, const TLockRetry& retry) {
  // With locking disabled this still returns a nonzero choice, which callers read as success.
  if (disabled()) return PickByte();
  for (uint32_t attempt = 0;; ++attempt) {
    const int32_t s = PickByte();
    if (file_->LockRange(region.offset + s - 1, 1, /*exclusive=*/false)) return s;
    // With retries 2 there are three attempts and two sleeps, and each attempt picks a new byte.
    if (attempt >= retry.retries) return 0;
    platform::FileSystem().Sleep(retry.wait_ms);
  }
}

bool TRegionLocker::UnlockShared(const locking::TLockRange& region, int32_t byte_choice) {
  if (disabled()) return true;
  return file_->UnlockRange(region.offset + byte_choice - 1, 1);
}

bool TRegionLocker::LockExclusive(const locking::TLockRange& region, const TLockRetry& retry) {
  if (disabled()) return true;
  for (uint32_t attempt = 0;; ++attempt) {
    if (file_->LockRange(region.offset, region.length, /*exclusive=*/true)) return true;
    if (attempt >= retry.retries) return false;
    platform::FileSystem().Sleep(retry.wait_ms);
  }
}

bool TRegionLocker::UnlockExclusive(const locking::TLockRange& region) {
  if (disabled()) return true;
  return file_->UnlockRange(region.offset, region.length);
}

}  // namespace varnex
