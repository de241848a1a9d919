// Shared helpers of the file-layer tests: a counting and fault-injecting
// file system wrapper (installed with platform::TScopedFileSystem), a tiny
// concrete TBufferedFile and a child-process runner.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/file/buffered_file.h"
#include "engine/file/file_registry.h"
#include "engine/platform/file_system.h"
#include "engine/platform/os_errors.h"

namespace varnex::testing {

// Counts the platform calls the file layer makes and can make them fail.
class TCountingFileSystem : public platform::TForwardingFileSystem {
 public:
  // One recorded call: the file position it started at and the byte count asked for.
  struct TCall {
    int64_t offset;
    int64_t count;
  };

  // Each call that is not overridden goes straight to the Linux file system.
  TCountingFileSystem() : TForwardingFileSystem(platform::LinuxFileSystem()) {}

  platform::TOsHandle OpenFile(const std::string& p, platform::TAccess a,
                               platform::TShare s) override {
    ++opens;
    // Only read-write opens are refused, so a caller that retries read-only succeeds; the open is
    // counted either way.
    if (fail_read_write_open && a == platform::TAccess::kReadWrite) {
      platform::SetLastOsError(platform::kOsErrorAccessDenied, EACCES);
      return platform::kInvalidHandle;
    }
    return TForwardingFileSystem::OpenFile(p, a, s);
  }
  platform::TOsHandle CreateFile(const std::string& p, platform::TShare s) override {
    ++creates;
    return TForwardingFileSystem::CreateFile(p, s);
  }
  int64_t Read(platform::TOsHandle h, void* b, int64_t n) override {
    // The position is read through target_ before forwarding, so reads records where each read
    // began.
    const int64_t at = target_.Seek(h, 0, platform::TSeekOrigin::kCurrent);
    reads.push_back({at, n});
    return TForwardingFileSystem::Read(h, b, n);
  }
  int64_t Write(platform::TOsHandle h, const void* b, int64_t n) override {
    const int64_t at = target_.Seek(h, 0, platform::TSeekOrigin::kCurrent);
    writes.push_back({at, n});
    // A failing write is still recorded. It sets ENOSPC as the last OS error and reports -1
    // without writing anything.
    if (fail_writes) {
      platform::SetLastOsError(platform::kOsErrorUnknown, ENOSPC);
      return -1;
    }
    // Passes on only half the count, rounded down, and returns whatever the real write took.
    if (short_writes) return TForwardingFileSystem::Write(h, b, n / 2);
    return TForwardingFileSystem::Write(h, b, n);
  }
  bool SetEndOfFile(platform::TOsHandle h) override {
    ++truncates;
    return TForwardingFileSystem::SetEndOfFile(h);
  }
  bool FlushFile(platform::TOsHandle h) override {
    ++flushes;
    return TForwardingFileSystem::FlushFile(h);
  }

  // The failure flags are left as they are.
  void ResetCounts() {
    reads.clear();
    writes.clear();
    opens = creates = truncates = flushes = 0;
  }

  std::vector<TCall> reads;
  std::vector<TCall> writes;
  int opens = 0;
  int creates = 0;
  int truncates = 0;
  int flushes = 0;
  bool fail_writes = false;
  bool short_writes = false;
  bool fail_read_write_open = false;
};

// A buffered file with fixed parameters: header of kHeaderSize bytes (the
// unit count in its first 4 bytes), units of unit_size bytes.
class TTestBufferedFile : public TBufferedFile {
 public:
  static constexpr int64_t kHeaderSize = 512;

  TTestBufferedFile(TFileRegistry& registry, TBufferedFileOwner& owner, int32_t unit_size = 64,
                    int32_t max_buffers = 8)
      : TBufferedFile(registry, owner), unit_size_(unit_size), max_buffers_(max_buffers) {}

  void IncUnitCount() override {
    // Growing by one unit also marks the header for the next WriteHeader.
    ++last_unit;
    header_changed = true;
  }
  int32_t MaxBufferCount() const override { return max_buffers_; }
  // Half the cache capacity, but never below 1.
  int32_t ReadAheadLimit() const override { return std::max(1, CacheCapacity() / 2); }
  int32_t UnitSize() const override { return unit_size_; }
  int32_t AllocGranularity() const override { return 64; }
  int64_t HeaderSize() const override { return kHeaderSize; }
  int32_t LastUnitNumber() const override { return last_unit; }
  int64_t ChangeCount() const override { return 0; }
  int32_t PoolSize() const override { return 4; }
  int32_t ProbeDepth() const override { return 2; }
  int32_t GrowBy() const override { return 4; }
  int32_t ReadAheadCount(TDataCursor* /*cursor*/, TReadDirection /*direction*/) override {
    // A positive read_ahead overrides the limit the base class computes.
    return read_ahead > 0 ? read_ahead : CurrentReadAheadLimit();
  }
  void ReadHeader() override {
    uint8_t header[4] = {};
    TFileLockGuard lock(*this);
    Seek(platform::TSeekOrigin::kBegin, 0);
    ReadBuffer(header, 4);
    // The unit count is little-endian in the first 4 bytes. Byte 3 is widened to unsigned before
    // its shift so that it can reach bit 31.
    last_unit = static_cast<int32_t>(header[0] | header[1] << 8 | header[2] << 16 |
                                     static_cast<uint32_t>(header[3]) << 24);
  }
  bool WriteHeader(bool force) override {
    // Writes only when the header changed or force is set, and returns whether it wrote.
    if (!header_changed && !force) return false;
    // The whole kHeaderSize block is rewritten, with zeros after the first 4 bytes.
    std::vector<uint8_t> header(kHeaderSize, 0);
    for (int i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(last_unit >> (8 * i));
    TFileLockGuard lock(*this);
    Seek(platform::TSeekOrigin::kBegin, 0);
    WriteBuffer(header.data(), kHeaderSize);
    header_changed = false;
    return true;
  }
  void MarkHeaderChanged() override { header_changed = true; }
  bool HeaderChanged() override { return false; }
  uint16_t CorruptErrorCode() const override { return VARNEX_FILECORRUPT; }

  int32_t last_unit = 0;
  int32_t read_ahead = 0;  // 0: the current read-ahead limit
  bool header_changed = false;

 private:
  int32_t unit_size_;
  int32_t max_buffers_;
};

// Writes a test file: header with the unit count, then `units` units of
// unit_size bytes, unit n filled with the byte n.
inline void WriteUnitFile(const std::string& path, int32_t units, int32_t unit_size = 64) {
  // For units = 3 and unit_size = 64 the file is 512 + 192 bytes long, and unit 2 covers bytes 576
  // to 639, all set to 2.
  std::vector<uint8_t> bytes(TTestBufferedFile::kHeaderSize +
                             static_cast<size_t>(units) * unit_size);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(units >> (8 * i));
  for (int32_t n = 1; n <= units; ++n) {
    // Only the low byte of n is used, so unit 257 is filled with 1 again.
    std::memset(
        bytes.data() + TTestBufferedFile::kHeaderSize + static_cast<size_t>(n - 1) * unit_size,
        static_cast<int>(n & 0xFF), static_cast<size_t>(unit_size));
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The engine error a callable raises (0 if none).
inline EVARNEXEngineError CatchEngineError(const std::function<void()>& fn) {
  // Returns the first engine error thrown. If fn returns normally, a std::runtime_error is thrown
  // so that the test fails.
  try {
    fn();
  } catch (const EVARNEXEngineError& e) {
    return e;
  }
  throw std::runtime_error("no engine error raised");
}

// Runs fn in a child process and returns its exit status.
inline int InChild(const std::function<int()>& fn) {
  const pid_t pid = ::fork();
  // The child leaves through _exit, so the atexit handlers and unflushed stdio buffers it
  // inherited from the parent never run.
  if (pid == 0) ::_exit(fn());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that did not exit normally, for example one killed by a signal, is reported as 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

}  // namespace varnex::testing
