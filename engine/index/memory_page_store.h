// TMemoryPageStore: index pages and header fields held in memory, for
// temporary trees, tests and benchmarks.
//
// Invariants:
//  1. Pages 1..NextPageNumber() - 1 exist; AppendPage adds one cleared
//     page.
//  2. Pin counts never go below 0; PinnedPages() is 0 whenever no caller
//     holds a page.
//  3. With round-tripping on, every released page that was modified is
//     encoded into its page image and decoded back, so the page codec is
//     exercised on every change.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/index/index_page_store.h"

namespace varnex {

class TMemoryPageStore final : public TIndexPageStore {
 public:
  TMemoryPageStore(uint32_t page_size, std::string table_name = "memory");

  void SetDescriptor(int slot, const TIndexDescriptor& descriptor) { descriptors_[slot] = descriptor; }
  void SetRoundTrip(bool on) { round_trip_ = on; }
  int PinnedPages() const;

  std::string TableName() const override { return table_name_; }
  uint32_t PageSize() const override { return page_size_; }
  const TIndexDescriptor& Descriptor(int slot) const override { return descriptors_[slot]; }
  TPageContent& FetchPage(int slot, uint32_t page_number) override;
  TPageContent& AppendPage(int slot) override;
  void ReleasePage(TPageContent& page) noexcept override;
  uint32_t RootPage(int slot) const override { return roots_[slot]; }
  void SetRootPage(int slot, uint32_t page) override { roots_[slot] = page; }
  uint32_t FirstParamPage(int slot) const override { return params_[slot]; }
  void SetFirstParamPage(int slot, uint32_t page) override { params_[slot] = page; }
  uint32_t FirstFreePage() const override { return first_free_; }
  void SetFirstFreePage(uint32_t page) override { first_free_ = page; }
  uint32_t NextPageNumber() const override { return next_page_; }
  void SetNextPageNumber(uint32_t page) override { next_page_ = page; }

 private:
  struct TSlotPage : TPageContent {
    int pins = 0;
  };

  uint32_t page_size_;
  std::string table_name_;
  std::array<TIndexDescriptor, index::kSlotCount> descriptors_{};
  std::array<uint32_t, index::kSlotCount> roots_{};
  std::array<uint32_t, index::kSlotCount> params_{};
  uint32_t first_free_ = 0;
  uint32_t next_page_ = 1;
  bool round_trip_ = false;
  std::vector<std::unique_ptr<TSlotPage>> pages_;  // page n at n - 1
  std::vector<uint8_t> image_;
};

}  // namespace varnex
