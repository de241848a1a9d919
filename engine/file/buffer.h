// TBuffer: one cached unit (record, index page or BLOB block) of a
// TBufferedFile; TBufferStack: the file's pool of spare buffers.
//
// Invariants (kept by TBufferedFile, checked by TBufferedFile::CheckCache):
//  1. A buffer is in exactly one place: the cache of its file (then it is in
//     both the sorted cache list and the recency list), the pool, or freed.
//  2. Pinned (pin count > 0) buffers are in use by a caller: they are never
//     recycled, written back or refreshed from disk. ReleaseBuffer unpins;
//     the pin count never goes below 0.
//  3. Dirty buffers hold changes not yet on disk: they are never recycled or
//     refreshed; only write-back (FlushDirty) or DropAll clears them.
//     SetData sets dirty; Clear, LoadFromDisk and SaveToDisk clear it.
//  4. Data() holds AllocatedSize() bytes, a multiple of the file's
//     AllocGranularity, of which the first UnitSize() are in use. Memory
//     grows zero-filled and never shrinks while the buffer lives.
//  5. The cached copy is always plain: subclasses decrypt in LoadFromDisk and
//     encrypt the destination (not the cached copy) in SaveToDisk.
//
// Virtual slots, in their fixed order (the constructor sits second):
// SetUnitNumber, Assign, SetData, GetData, Clear, LoadFromDisk, SaveToDisk,
// SameAs, SameData. TRecord, TPage and TBlock override them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace varnex {

class TBufferedFile;

class TBuffer {
 public:
  explicit TBuffer(TBufferedFile& file);
  virtual ~TBuffer();
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;

  virtual void SetUnitNumber(int32_t unit_number);
  // Copies the dirty flag, the unit number and the smaller of the two unit
  // sizes of data from other.
  virtual void Assign(const TBuffer& other);
  // Copies UnitSize() bytes in; dirty := true.
  virtual void SetData(const uint8_t* source);
  // Copies UnitSize() bytes out.
  virtual void GetData(uint8_t* destination) const;
  // Sizes the buffer to the file's unit size and zero-fills it; dirty :=
  // false. index_number is only used by TPage (its key parameters).
  virtual void Clear(int32_t index_number);
  // Copies the disk image (UnitSize() bytes) in; dirty := false.
  virtual void LoadFromDisk(const uint8_t* source);
  // Copies the disk image (UnitSize() bytes) out; dirty := false.
  virtual void SaveToDisk(uint8_t* destination);
  // Byte comparison over the unit size.
  virtual bool SameAs(const TBuffer& other) const;
  virtual bool SameData(const uint8_t* data) const;

  TBufferedFile& File() const { return *file_; }
  int32_t UnitNumber() const { return unit_number_; }
  bool Dirty() const { return dirty_ != 0; }
  void SetDirty(bool dirty) { dirty_ = dirty ? 1 : 0; }
  uint16_t PinCount() const { return pin_count_; }
  bool Pinned() const { return pin_count_ > 0; }
  void Pin() { ++pin_count_; }
  // Pin count - 1, not below 0.
  void Unpin() {
    if (pin_count_ > 0) --pin_count_;
  }
  void SetPinCount(uint16_t count) { pin_count_ = count; }

  uint8_t* Data() { return data_.data(); }
  const uint8_t* Data() const { return data_.data(); }
  // Bytes in use.
  int32_t UnitSize() const { return unit_size_; }
  // Bytes allocated (a multiple of the allocation granularity).
  int32_t AllocatedSize() const { return static_cast<int32_t>(data_.size()); }
  // Sets the bytes in use, growing the memory (zero-filled) in multiples of
  // the file's allocation granularity when needed.
  void Resize(int32_t unit_size);

  // Recency list links (head = most recently used); managed by the file.
  TBuffer* NewerBuffer() const { return prev_; }
  TBuffer* OlderBuffer() const { return next_; }

 private:
  friend class TBufferedFile;

  TBufferedFile* file_;
  uint8_t dirty_ = 0;
  uint16_t pin_count_ = 0;
  int32_t unit_number_ = 0;
  int32_t unit_size_ = 0;
  std::vector<uint8_t> data_;
  TBuffer* next_ = nullptr;  // older (towards the tail)
  TBuffer* prev_ = nullptr;  // newer (towards the head)
  bool in_recency_ = false;
  bool pending_ = false;  // read from disk, not yet in the cache list
  // Set by the file around the Clear of a buffer that a disk image fills
  // right after (LoadFromDisk copies every byte in use): the zero fill of
  // the base Clear is skipped, nothing else changes.
  bool load_follows_ = false;
};

// The pool of spare buffers of one file; its capacity is the file's
// PoolSize(). A buffer pushed onto a full pool is freed.
class TBufferStack {
 public:
  explicit TBufferStack(TBufferedFile& file);
  ~TBufferStack();
  TBufferStack(const TBufferStack&) = delete;
  TBufferStack& operator=(const TBufferStack&) = delete;

  // A spare buffer, or nullptr when the pool is empty.
  std::unique_ptr<TBuffer> Pop();
  // Keeps the buffer as a spare, or frees it when the pool is full.
  void Push(std::unique_ptr<TBuffer> buffer);
  // Frees every spare.
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(spares_.size()); }
  int32_t Capacity() const;

 private:
  TBufferedFile* file_;
  std::vector<std::unique_ptr<TBuffer>> spares_;
};

}  // namespace varnex
