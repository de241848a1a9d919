// The copy family of TEngineFile (plain and compressed copies); the format is in
// copy_format.h.
#include <nettle/md5.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/coding.h"
#include "engine/base/errors.h"
#include "engine/base/progress_throttle.h"
#include "engine/file/copy_format.h"
#include "engine/file/engine_file.h"

namespace varnex {

// The mark is the MD5 digest of kCopyMarkText. It is computed once, on the first call, by a lambda
// that initialises a function-local static, and every later call returns those same 16 bytes.
// WriteCopy writes them at the start of a compressed copy, and ReadCopyMark compares them against
// what it reads.
const std::array<uint8_t, 16>& CompressedCopyMark() {
  static const std::array<uint8_t, 16> mark = [] {
    std::array<uint8_t, 16> digest{};
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, std::strlen(kCopyMarkText), reinterpret_cast<const uint8_t*>(kCopyMarkText));
    md5_digest(&ctx, digest.size(), digest.data());
    return digest;
  }();
  return mark;
}

namespace {

using platform::TSeekOrigin;

// Reports 0, then every advance of at least the copy's step (none without
// one) in percentages rounded to the nearest, then 100 (progress_throttle.h).
TProgressThrottle CopyProgress(const TCopyOptions& options, const std::string& name) {
  // The lambda captures options by reference, so the options object must outlive the returned
  // throttle; name is captured by value.
  return TProgressThrottle(options.progress_step > 0 ? options.progress_step : 100,
                           [&options, name](int32_t percent_done) {
                             if (options.progress) options.progress(name, percent_done);
                           },
                           TPercentRounding::kNearest);
}

[[noreturn]] void RaiseCopyError(uint16_t code, const std::string& name) {
  RaiseTableError(code, name);
}

// Fills out with the compressed form of n bytes. A compress hook in options takes precedence;
// without one, zlib's compress2 runs at options.compression. Any failure raises VARNEX_COMPRESS
// with the file name.
void Compress(const TCopyOptions& options, const uint8_t* in, size_t n, std::vector<uint8_t>& out,
              const std::string& name) {
  if (options.compress) {
    out.clear();
    if (!options.compress(options.compression, std::span<const uint8_t>(in, n), out)) {
      RaiseCopyError(VARNEX_COMPRESS, name);
    }
    return;
  }
  // compressBound gives the worst-case output size for n input bytes, so one resize is enough; out
  // is then shrunk to the length compress2 reports in out_len.
  uLongf out_len = compressBound(static_cast<uLong>(n));
  out.resize(out_len);
  if (compress2(out.data(), &out_len, in, static_cast<uLong>(n), options.compression) != Z_OK) {
    RaiseCopyError(VARNEX_COMPRESS, name);
  }
  out.resize(out_len);
}

// The output is capped at kCopyChunkSize, since a writer never compresses more than one chunk at a
// time. A hook that fails or returns more than that is rejected. zlib's uncompress also fails when
// the result would not fit in the kCopyChunkSize buffer.
void Decompress(const TCopyOptions& options, const uint8_t* in, size_t n, std::vector<uint8_t>& out,
                const std::string& name) {
  if (options.decompress) {
    out.clear();
    if (!options.decompress(std::span<const uint8_t>(in, n), kCopyChunkSize, out) ||
        out.size() > static_cast<size_t>(kCopyChunkSize)) {
      RaiseCopyError(VARNEX_UNCOMPRESS, name);
    }
    return;
  }
  out.resize(kCopyChunkSize);
  uLongf out_len = static_cast<uLongf>(kCopyChunkSize);
  if (uncompress(out.data(), &out_len, in, static_cast<uLong>(n)) != Z_OK) {
    RaiseCopyError(VARNEX_UNCOMPRESS, name);
  }
  out.resize(out_len);
}

// The largest compressed chunk a writer can produce (plus slack for hooks).
int64_t MaxCompressedChunk() { return static_cast<int64_t>(compressBound(kCopyChunkSize)) + 4096; }

// Writes the whole of `source` (from offset 0) into `dest` at its position.
void WriteCopy(TEngineFile& source, TEngineFile& dest, const TCopyOptions& options) {
  // The guards keep both files locked until the function returns, including when a copy error is
  // raised and unwinds the stack.
  TFileLockGuard source_guard(source);
  TFileLockGuard dest_guard(dest);
  const std::string& name = source.FileName();
  const int64_t size = source.GetFileSize();
  TProgressThrottle progress = CopyProgress(options, name);
  progress.Start();
  // Only the source is rewound, so the whole source is copied. dest is not rewound, so the copy
  // lands at dest's current position; this lets CopyToOpenFile place a copy inside a file that
  // already holds other data.
  source.Seek(TSeekOrigin::kBegin, 0);
  // A level of 0 or less writes a plain copy: the raw bytes with no header. ReadCopyMark
  // recognises such a copy by the absence of the mark.
  const bool compressed = options.compression > 0;
  if (compressed) {
    // The header is the mark followed by the level byte at kCopyLevelOffset. The reader skips the
    // level byte without using it.
    uint8_t header[kCopyHeaderSize];
    std::memcpy(header, CompressedCopyMark().data(), kCopyMarkSize);
    header[kCopyLevelOffset] = static_cast<uint8_t>(options.compression);
    dest.WriteBuffer(header, kCopyHeaderSize);
  }
  std::vector<uint8_t> chunk(kCopyChunkSize);
  std::vector<uint8_t> packed;
  int64_t done = 0;
  // Each compressed chunk is written as a length field followed by its payload. No terminator is
  // written, so a reader stops at the end of the source or after the expected uncompressed size.
  // For example, a source of two and a half chunks yields two full chunks and one half chunk.
  while (done < size) {
    const int64_t n = std::min(kCopyChunkSize, size - done);
    source.ReadBuffer(chunk.data(), n);
    if (compressed) {
      Compress(options, chunk.data(), static_cast<size_t>(n), packed, name);
      uint8_t length[kCopyChunkLengthSize];
      // The length goes through EncodeInt32 so that DecodeInt32 in ReadCompressedChunk reads it
      // back in the same byte order.
      EncodeInt32(length, static_cast<int32_t>(packed.size()));
      dest.WriteBuffer(length, kCopyChunkLengthSize);
      dest.WriteBuffer(packed.data(), static_cast<int64_t>(packed.size()));
    } else {
      dest.WriteBuffer(chunk.data(), n);
    }
    done += n;
    progress.Advance(done, size);
  }
  progress.Finish();
}

// Reads the copy mark at the source's position. True (position after the
// level byte) for a compressed copy; false (position unchanged) otherwise.
bool ReadCopyMark(TEngineFile& source, const std::string& name) {
  // Seek(kCurrent, 0) reports the position without moving it, so a plain source can be put back
  // exactly where it was.
  const int64_t start = source.Seek(TSeekOrigin::kCurrent, 0);
  uint8_t mark[kCopyMarkSize];
  // With allow_short, a source shorter than the mark, including an empty one, is read as a plain
  // copy instead of raising an error.
  const int64_t n = source.ReadBuffer(mark, kCopyMarkSize, /*allow_short=*/true);
  if (n == kCopyMarkSize && std::memcmp(mark, CompressedCopyMark().data(), kCopyMarkSize) == 0) {
    uint8_t level = 0;
    // A mark without its level byte is a truncated header, so it raises an error rather than
    // falling back to a plain copy.
    if (source.ReadBuffer(&level, 1, /*allow_short=*/true) != 1) {
      RaiseCopyError(VARNEX_UNCOMPRESS, name);
    }
    return true;
  }
  source.Seek(TSeekOrigin::kBegin, start);
  return false;
}

// Reads one compressed chunk; false at the end of the copy (zero length or
// end of the source). `consumed` grows by the bytes read.
bool ReadCompressedChunk(TEngineFile& source, std::vector<uint8_t>& packed, int64_t& consumed,
                         const std::string& name) {
  uint8_t length[kCopyChunkLengthSize];
  const int64_t got = source.ReadBuffer(length, kCopyChunkLengthSize, /*allow_short=*/true);
  // Zero bytes at a length boundary is a clean end of the copy; a partly read length field is
  // treated as corruption.
  if (got == 0) return false;
  if (got != kCopyChunkLengthSize) RaiseCopyError(VARNEX_UNCOMPRESS, name);
  const int32_t n = DecodeInt32(length);
  consumed += kCopyChunkLengthSize;
  if (n == 0) return false;
  // Negative lengths, and lengths larger than any writer could produce, are rejected before the
  // resize, so a corrupt field cannot force a huge allocation.
  if (n < 0 || n > MaxCompressedChunk()) RaiseCopyError(VARNEX_UNCOMPRESS, name);
  packed.resize(static_cast<size_t>(n));
  if (source.ReadBuffer(packed.data(), n, /*allow_short=*/true) != n) {
    RaiseCopyError(VARNEX_UNCOMPRESS, name);
  }
  consumed += n;
  return true;
}

// Replaces the contents of `dest` by the copy read from `source` at its
// position: `size` uncompressed bytes when size >= 0, else everything to the
// end of the source.
void ReadCopy(TEngineFile& source, TEngineFile& dest, int64_t size, const TCopyOptions& options) {
  TFileLockGuard source_guard(source);
  TFileLockGuard dest_guard(dest);
  const std::string& name = dest.FileName();
  const bool size_known = size >= 0;
  const int64_t start = source.Seek(TSeekOrigin::kCurrent, 0);
  // available is measured from the starting position, so for a compressed copy it includes the
  // header. That is why an unknown-size compressed copy reports progress by consumed source bytes
  // (starting at kCopyHeaderSize) rather than by decoded bytes.
  const int64_t available = source.GetFileSize() - start;
  const int64_t total = size_known ? size : available;
  TProgressThrottle progress = CopyProgress(options, name);
  progress.Start();
  const bool compressed = ReadCopyMark(source, source.FileName());
  // dest is rewritten from offset 0, and the closing zero-length write ends it after the copied
  // bytes, so older contents beyond that point are dropped.
  dest.Seek(TSeekOrigin::kBegin, 0);
  std::vector<uint8_t> chunk(kCopyChunkSize);
  int64_t done = 0;
  if (!compressed) {
    while (done < total) {
      const int64_t n = std::min(kCopyChunkSize, total - done);
      source.ReadBuffer(chunk.data(), n);
      dest.WriteBuffer(chunk.data(), n);
      done += n;
      progress.Advance(done, total);
    }
  } else {
    std::vector<uint8_t> packed;
    int64_t consumed = kCopyHeaderSize;
    // With a known size, the loop stops once size bytes have been decoded; otherwise it runs until
    // ReadCompressedChunk reports the end.
    while (!size_known || done < size) {
      if (!ReadCompressedChunk(source, packed, consumed, source.FileName())) break;
      Decompress(options, packed.data(), packed.size(), chunk, source.FileName());
      // A chunk that would overshoot size raises an error instead of being truncated. A stream
      // that runs out too early is caught after the loop, so the copy must decode to exactly size
      // bytes.
      if (size_known && done + static_cast<int64_t>(chunk.size()) > size) {
        RaiseCopyError(VARNEX_UNCOMPRESS, source.FileName());
      }
      dest.WriteBuffer(chunk.data(), static_cast<int64_t>(chunk.size()));
      done += static_cast<int64_t>(chunk.size());
      progress.Advance(size_known ? done : consumed, total);
    }
    if (size_known && done != size) RaiseCopyError(VARNEX_UNCOMPRESS, source.FileName());
  }
  dest.WriteBuffer(nullptr, 0);  // the copy ends the file
  progress.Finish();
}

}  // namespace

// The destination is created in the same registry and with the same in-memory mode as this file,
// so creating it gives it fresh, empty contents before the copy.
void TEngineFile::CopyToFile(const std::string& name, const TCopyOptions& options) {
  TEngineFile dest(Registry());
  dest.SetInMemory(InMemory());
  dest.SetFileName(name);
  dest.CreateFile();
  WriteCopy(*this, dest, options);
  dest.Close();
}

// The source is opened read-only and read from its start with size -1, so everything in it is
// decoded into this file and replaces this file's contents.
void TEngineFile::CopyFromFile(const std::string& name, const TCopyOptions& options) {
  TEngineFile source(Registry());
  source.SetInMemory(InMemory());
  source.SetFileName(name);
  source.SetReadOnly(true);
  source.Open();
  source.Seek(TSeekOrigin::kBegin, 0);
  ReadCopy(source, *this, -1, options);
  source.Close();
}

// The copy is written at file's current position and leaves file positioned after it, so several
// copies can follow one another in one open file.
void TEngineFile::CopyToOpenFile(TEngineFile& file, const TCopyOptions& options) {
  WriteCopy(*this, file, options);
}

void TEngineFile::CopyFromOpenFile(TEngineFile& file, int64_t size, const TCopyOptions& options) {
  // A negative size is treated as 0. This file then ends up empty, and from file only a mark is
  // consumed, if one is present.
  ReadCopy(file, *this, std::max<int64_t>(size, 0), options);
}

// Compressed chunks must still be decompressed here, because the stream records only compressed
// lengths while size counts uncompressed bytes. A default-constructed TCopyOptions selects
// whatever decompression those defaults give. Plain copies are skipped by reading exactly size
// bytes.
void TEngineFile::SkipCopy(TEngineFile& file, int64_t size) {
  TFileLockGuard guard(file);
  const std::string& name = file.FileName();
  std::vector<uint8_t> chunk;
  int64_t done = 0;
  if (ReadCopyMark(file, name)) {
    std::vector<uint8_t> packed;
    int64_t consumed = 0;
    const TCopyOptions plain;
    while (done < size) {
      if (!ReadCompressedChunk(file, packed, consumed, name)) break;
      Decompress(plain, packed.data(), packed.size(), chunk, name);
      done += static_cast<int64_t>(chunk.size());
    }
    return;
  }
  chunk.resize(kCopyChunkSize);
  while (done < size) {
    const int64_t n = std::min(kCopyChunkSize, size - done);
    file.ReadBuffer(chunk.data(), n);
    done += n;
  }
}

}  // namespace varnex
