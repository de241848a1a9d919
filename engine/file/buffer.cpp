/*
 * Default TBuffer behaviour, which subclasses override: plain byte copies of UnitSize() bytes
 * between the buffer and caller or disk images, upkeep of the dirty flag, and memory growth
 * rounded to the file's granularity. TBufferStack keeps spare buffers up to the file's PoolSize()
 * and resets their pin count and dirty flag as they enter.
 */
#include "engine/file/buffer.h"

#include <algorithm>
#include <cstring>

#include "engine/file/buffered_file.h"

namespace varnex {

TBuffer::TBuffer(TBufferedFile& file) : file_(&file) {}

TBuffer::~TBuffer() = default;

void TBuffer::SetUnitNumber(int32_t unit_number) { unit_number_ = unit_number; }

void TBuffer::Assign(const TBuffer& other) {
  dirty_ = other.dirty_;
  unit_number_ = other.unit_number_;
  // This buffer's unit size is unchanged: with 100 bytes here and 200 in other, only 100 are
  // copied.
  const int32_t n = std::min(unit_size_, other.unit_size_);
  if (n > 0) std::memcpy(data_.data(), other.data_.data(), static_cast<size_t>(n));
}

void TBuffer::SetData(const uint8_t* source) {
  // The source must hold at least UnitSize() bytes.
  if (unit_size_ > 0) std::memcpy(data_.data(), source, static_cast<size_t>(unit_size_));
  dirty_ = 1;
}

void TBuffer::GetData(uint8_t* destination) const {
  if (unit_size_ > 0) std::memcpy(destination, data_.data(), static_cast<size_t>(unit_size_));
}

void TBuffer::Clear(int32_t /*index_number*/) {
  const int32_t unit_size = file_->UnitSize();
  // Resize only grows memory; a buffer of the right size keeps it as is.
  if (unit_size != unit_size_ || static_cast<size_t>(std::max(unit_size, 0)) > data_.size()) {
    Resize(unit_size);
  }
  // A buffer about to be filled by LoadFromDisk skips the zero fill, since every byte in use is
  // overwritten.
  if (unit_size_ > 0 && !load_follows_) {
    std::memset(data_.data(), 0, static_cast<size_t>(unit_size_));
  }
  dirty_ = 0;
}

void TBuffer::LoadFromDisk(const uint8_t* source) {
  if (unit_size_ > 0) std::memcpy(data_.data(), source, static_cast<size_t>(unit_size_));
  dirty_ = 0;
}

void TBuffer::SaveToDisk(uint8_t* destination) {
  if (unit_size_ > 0) std::memcpy(destination, data_.data(), static_cast<size_t>(unit_size_));
  dirty_ = 0;
}

bool TBuffer::SameAs(const TBuffer& other) const {
  // Sizes are compared first, so the memcmp length fits both buffers.
  return unit_size_ == other.unit_size_ &&
         std::memcmp(data_.data(), other.data_.data(), static_cast<size_t>(unit_size_)) == 0;
}

bool TBuffer::SameData(const uint8_t* data) const {
  // The data must hold at least UnitSize() bytes.
  return std::memcmp(data_.data(), data, static_cast<size_t>(unit_size_)) == 0;
}

void TBuffer::Resize(int32_t unit_size) {
  if (unit_size < 0) unit_size = 0;
  if (static_cast<size_t>(unit_size) > data_.size()) {
    const int64_t granularity = std::max(1, file_->AllocGranularity());
    // For example, unit size 1000 with granularity 512 gives (1000+511)/512*512 = 1024; max(1,
    // ...) keeps a granularity of 0 from dividing by zero.
    const int64_t allocated = (unit_size + granularity - 1) / granularity * granularity;
    data_.resize(static_cast<size_t>(allocated), 0);
  }
  // Shrinking keeps the memory and its bytes; a later grow within the allocation does not zero
  // them again.
  unit_size_ = unit_size;
}

TBufferStack::TBufferStack(TBufferedFile& file) : file_(&file) {}

TBufferStack::~TBufferStack() = default;

std::unique_ptr<TBuffer> TBufferStack::Pop() {
  if (spares_.empty()) return nullptr;
  std::unique_ptr<TBuffer> buffer = std::move(spares_.back());
  spares_.pop_back();
  return buffer;
}

void TBufferStack::Push(std::unique_ptr<TBuffer> buffer) {
  if (buffer == nullptr) return;
  // Capacity is read on each push, so a smaller PoolSize frees no spares already held; it only
  // refuses new ones.
  if (Count() < Capacity()) {
    // The full capacity is reserved on the first push, so later pushes never reallocate.
    if (spares_.capacity() == 0) spares_.reserve(static_cast<size_t>(Capacity()));
    // A popped spare starts unpinned and clean.
    buffer->SetPinCount(0);
    buffer->SetDirty(false);
    spares_.push_back(std::move(buffer));
  }
  // else: the unique_ptr frees it.
}

void TBufferStack::Clear() { spares_.clear(); }

int32_t TBufferStack::Capacity() const { return file_->PoolSize(); }

}  // namespace varnex
