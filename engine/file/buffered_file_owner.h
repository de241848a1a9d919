// What a buffered file (TBufferedFile, buffered_file.h) needs from the table
// that owns it. The table object (TDataTable) implements this
// interface; tests and benchmarks use TBasicBufferedFileOwner below.
//
// Contract:
//  1. TableName() names the table in every error the cache raises
//     (corruption 8962/8965/8963, 9479 table full, 9217 on a short read).
//  2. CheckForChanges(cursor) is the change check made on a cache miss:
//     re-read the three file headers and compare their change
//     counters; when another process changed any of them the owner drops the
//     buffers of all its files itself (DropAll) and answers true. The cache
//     then returns false from GetBuffer and the caller re-positions.
//  3. MarkWritten() is called after every write run and after EmptyFile;
//     WrittenSinceOpen() reports whether it was called since the table opened
//     (the short-read rule of the disk read depends on it).
//  4. EncryptBuffer/DecryptBuffer work in place on whole encryption blocks;
//     they are used by the buffer subclasses (TRecord, TPage, TBlock) in
//     their SaveToDisk/LoadFromDisk overrides, never by the base cache.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/base/engine_settings.h"

namespace varnex {

// The cursor is opaque to the file layer; it is only handed back to the
// owner's change check and to ReadAheadCount.
class TDataCursor;

class TBufferedFileOwner {
 public:
  virtual ~TBufferedFileOwner() = default;

  // The table name used in error messages.
  virtual std::string TableName() const = 0;
  // The engine settings (buffer limits, large-file support).
  virtual const TEngineSettings& EngineSettings() const = 0;
  // True while the table is inside a transaction: dirty buffers then hold
  // uncommitted data and are never written by recycling.
  virtual bool InTransaction() const = 0;
  virtual void MarkWritten() = 0;
  virtual bool WrittenSinceOpen() const = 0;
  // Session settings.
  virtual bool ForceBufferFlush() const = 0;
  virtual bool StrictChangeDetection() const = 0;
  // True if another process changed the table's headers (buffers dropped).
  virtual bool CheckForChanges(TDataCursor* cursor) = 0;
  // Table encryption.
  virtual bool Encrypted() const = 0;
  virtual void EncryptBuffer(std::span<uint8_t> data) = 0;
  virtual void DecryptBuffer(std::span<uint8_t> data) = 0;
};

// A plain owner whose answers are public fields: for tests, benchmarks and
// tools that use a buffered file without a table. No encryption; the change
// check counts its calls and answers `changed`.
class TBasicBufferedFileOwner : public TBufferedFileOwner {
 public:
  std::string table_name = "table";
  TEngineSettings settings;
  bool in_transaction = false;
  bool written = false;
  bool force_buffer_flush = false;
  bool strict_change_detection = false;
  bool changed = false;
  int change_checks = 0;

  std::string TableName() const override { return table_name; }
  const TEngineSettings& EngineSettings() const override { return settings; }
  bool InTransaction() const override { return in_transaction; }
  void MarkWritten() override { written = true; }
  bool WrittenSinceOpen() const override { return written; }
  bool ForceBufferFlush() const override { return force_buffer_flush; }
  bool StrictChangeDetection() const override { return strict_change_detection; }
  bool CheckForChanges(TDataCursor* /*cursor*/) override {
    ++change_checks;
    return changed;
  }
  bool Encrypted() const override { return false; }
  void EncryptBuffer(std::span<uint8_t> /*data*/) override {}
  void DecryptBuffer(std::span<uint8_t> /*data*/) override {}
};

}  // namespace varnex
