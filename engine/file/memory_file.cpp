/*
 * Keeps a memory file's bytes in zero-filled chunks of kMemoryChunkSize, located by position /
 * chunk size and position % chunk size, with size_ as the logical length. Every method takes the
 * file's Lock(), so calls through the shared handles are serialised, while each handle keeps its
 * own position. Chunks are only ever added; CreateFile and DeleteFile drop all of them along with
 * the locked ranges. Byte-range locks live in a sorted vector of ranges with inclusive ends and
 * are granted only when no held range overlaps the request.
 */
#include "engine/file/memory_file.h"

#include <algorithm>
#include <cstring>

#include "varnex/error_codes.h"

namespace varnex {

namespace {
constexpr int32_t kBadHandle = -static_cast<int32_t>(VARNEX_OSEBADF);
constexpr int32_t kNoMemory = -static_cast<int32_t>(VARNEX_OSENOMEM);
constexpr size_t kInitialLockCapacity = 8192;
}  // namespace

TMemoryFile::TMemoryFile(std::string file_name) : TBaseFile(std::move(file_name)) {}

TMemoryFile::~TMemoryFile() = default;

int64_t TMemoryFile::GetSize() {
  platform::TCriticalSectionGuard guard(Lock());
  return size_;
}

int32_t TMemoryFile::CreateFile() {
  platform::TCriticalSectionGuard guard(Lock());
  chunks_.clear();
  locked_.clear();
  size_ = 0;
  SetReadOnly(false);
  read_only_by_attribute_ = false;
  return AddHandle();
}

int32_t TMemoryFile::OpenFile() {
  platform::TCriticalSectionGuard guard(Lock());
  // Opening keeps the existing contents; only CreateFile and DeleteFile clear them.
  read_only_by_attribute_ = false;
  return AddHandle();
}

int32_t TMemoryFile::CloseFile(int32_t handle) {
  platform::TCriticalSectionGuard guard(Lock());
  if (!RemoveHandle(handle)) return kBadHandle;
  return 0;
}

int32_t TMemoryFile::RenameFile(const std::string& new_name) {
  platform::TCriticalSectionGuard guard(Lock());
  SetFileName(new_name);
  return 0;
}

int32_t TMemoryFile::DeleteFile() {
  platform::TCriticalSectionGuard guard(Lock());
  chunks_.clear();
  locked_.clear();
  size_ = 0;
  return 0;
}

int64_t TMemoryFile::Read(int32_t handle, void* buffer, int64_t count) {
  platform::TCriticalSectionGuard guard(Lock());
  THandle* h = FindHandle(handle);
  if (h == nullptr) return kBadHandle;
  // A read at or past the size returns 0, not an error.
  if (count <= 0 || h->position >= size_) return 0;
  const int64_t n = std::min(count, size_ - h->position);
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < n) {
    const int64_t pos = h->position + done;
    const int64_t in_chunk = pos % kMemoryChunkSize;
    // Each pass copies up to the end of the current chunk. For example, a 10-byte read that starts
    // 4 bytes before a chunk boundary copies 4 bytes from that chunk and 6 from the next.
    const int64_t part = std::min(n - done, kMemoryChunkSize - in_chunk);
    std::memcpy(out + done, chunks_[static_cast<size_t>(pos / kMemoryChunkSize)].get() + in_chunk,
                static_cast<size_t>(part));
    done += part;
  }
  h->position += n;
  return n;
}

int64_t TMemoryFile::Write(int32_t handle, const void* buffer, int64_t count) {
  platform::TCriticalSectionGuard guard(Lock());
  THandle* h = FindHandle(handle);
  if (h == nullptr) return kBadHandle;
  if (count < 0) return 0;
  // A zero count sets the size to this handle's position; any chunks beyond it are kept for reuse.
  if (count == 0) {
    size_ = h->position;  // chunks are kept
    return 0;
  }
  const int64_t end = h->position + count;
  // This is a rounding-up division: an end exactly at the end of the second chunk needs 2 chunks,
  // and one byte more needs 3.
  const int64_t needed = (end + kMemoryChunkSize - 1) / kMemoryChunkSize;
  try {
    while (static_cast<int64_t>(chunks_.size()) < needed) {
      auto chunk = std::make_unique<uint8_t[]>(static_cast<size_t>(kMemoryChunkSize));
      std::memset(chunk.get(), 0, static_cast<size_t>(kMemoryChunkSize));
      chunks_.push_back(std::move(chunk));
    }
  } catch (const std::bad_alloc&) {
    // Chunks already appended stay, but size_ and the position are unchanged.
    return kNoMemory;
  }
  // Bytes between the old size and the position read as zeros: a chunk kept
  // after a truncation may still hold old bytes there.
  if (h->position > size_) {
    for (int64_t pos = size_; pos < h->position;) {
      const int64_t in_chunk = pos % kMemoryChunkSize;
      const int64_t part = std::min(h->position - pos, kMemoryChunkSize - in_chunk);
      std::memset(chunks_[static_cast<size_t>(pos / kMemoryChunkSize)].get() + in_chunk, 0,
                  static_cast<size_t>(part));
      pos += part;
    }
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const int64_t pos = h->position + done;
    const int64_t in_chunk = pos % kMemoryChunkSize;
    const int64_t part = std::min(count - done, kMemoryChunkSize - in_chunk);
    std::memcpy(chunks_[static_cast<size_t>(pos / kMemoryChunkSize)].get() + in_chunk, in + done,
                static_cast<size_t>(part));
    done += part;
  }
  h->position = end;
  if (end > size_) size_ = end;
  return count;
}

int32_t TMemoryFile::Flush(int32_t handle) {
  platform::TCriticalSectionGuard guard(Lock());
  return HasHandle(handle) ? 0 : kBadHandle;
}

int64_t TMemoryFile::Seek(int32_t handle, platform::TSeekOrigin origin, int64_t offset) {
  platform::TCriticalSectionGuard guard(Lock());
  THandle* h = FindHandle(handle);
  if (h == nullptr) return kBadHandle;
  int64_t base = 0;
  switch (origin) {
    case platform::TSeekOrigin::kBegin:
      base = 0;
      break;
    case platform::TSeekOrigin::kCurrent:
      base = h->position;
      break;
    case platform::TSeekOrigin::kEnd:
      base = size_;
      break;
  }
  const int64_t pos = base + offset;
  // A result below 0 is refused and leaves the position unchanged; seeking past the end is allowed
  // and only moves the position.
  if (pos < 0) return -static_cast<int32_t>(VARNEX_OSUNKNOWN);
  h->position = pos;
  return pos;
}

int32_t TMemoryFile::LockRange(int64_t offset, int64_t length) {
  platform::TCriticalSectionGuard guard(Lock());
  // Empty or negative ranges are refused with the same error as a conflict.
  if (offset < 0 || length <= 0) return -static_cast<int32_t>(VARNEX_LOCKED);
  // The first lock reserves room for kInitialLockCapacity ranges; after that, capacity grows by
  // 1024 whenever it is full.
  if (locked_.capacity() == 0) locked_.reserve(kInitialLockCapacity);
  // The end is inclusive: offset 100 with length 10 stores end 109. With that range held, a lock
  // at 110 passes the neighbour tests, while a lock at 105 fails because 109 >= 105.
  const TLockedRange range{offset, offset + length - 1, length};
  const auto it =
      std::lower_bound(locked_.begin(), locked_.end(), offset,
                       [](const TLockedRange& r, int64_t start) { return r.start < start; });
  // The list never overlaps, so only the neighbours can.
  if (it != locked_.end() && it->start <= range.end) return -static_cast<int32_t>(VARNEX_LOCKED);
  if (it != locked_.begin() && std::prev(it)->end >= range.start) {
    return -static_cast<int32_t>(VARNEX_LOCKED);
  }
  if (locked_.size() == locked_.capacity()) locked_.reserve(locked_.capacity() + 1024);
  locked_.insert(it, range);
  return 0;
}

int32_t TMemoryFile::UnlockRange(int64_t offset, int64_t /*length*/) {
  platform::TCriticalSectionGuard guard(Lock());
  const auto it =
      std::lower_bound(locked_.begin(), locked_.end(), offset,
                       [](const TLockedRange& r, int64_t start) { return r.start < start; });
  // Only the start is matched and the length is ignored, so whichever range begins at offset is
  // the one released.
  if (it == locked_.end() || it->start != offset) return -static_cast<int32_t>(VARNEX_UNLOCKFAILED);
  locked_.erase(it);
  return 0;
}

}  // namespace varnex
