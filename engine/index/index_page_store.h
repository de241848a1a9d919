// TIndexPageStore: what the tree code needs from the file that holds the
// pages. TIndexFile implements it over its buffer cache; tests and
// benchmarks may implement it in memory.
//
// Contract:
//  1. FetchPage(n) returns existing page n (1..LastPageNumber()) pinned
//     until the matching ReleasePage; page 0 or a page past the last raises
//     8965, so reading a damaged link never grows the file. AppendPage
//     appends page NextPageNumber(), cleared, advances the next page number
//     and returns the new page pinned.
//  2. A fetched page is decoded with the key parameters of `slot`; a page
//     that was last decoded for another slot is decoded again.
//  3. ReleasePage turns the page's Modified() flag into the cache's dirty
//     flag and clears it.
//  4. The header accessors change the in-memory header only; setting a value
//     marks the header changed.
#pragma once

#include <cstdint>
#include <string>

#include "engine/index/index_descriptor.h"
#include "engine/index/page_content.h"

namespace varnex {

class TIndexPageStore {
 public:
  virtual ~TIndexPageStore() = default;

  virtual std::string TableName() const = 0;
  virtual uint32_t PageSize() const = 0;
  virtual const TIndexDescriptor& Descriptor(int slot) const = 0;

  virtual TPageContent& FetchPage(int slot, uint32_t page_number) = 0;
  virtual TPageContent& AppendPage(int slot) = 0;
  // Never throws.
  virtual void ReleasePage(TPageContent& page) noexcept = 0;

  virtual uint32_t RootPage(int slot) const = 0;
  virtual void SetRootPage(int slot, uint32_t page) = 0;
  virtual uint32_t FirstParamPage(int slot) const = 0;
  virtual void SetFirstParamPage(int slot, uint32_t page) = 0;
  virtual uint32_t FirstFreePage() const = 0;
  virtual void SetFirstFreePage(uint32_t page) = 0;
  // Next page number: pages ever allocated + 1.
  virtual uint32_t NextPageNumber() const = 0;
  virtual void SetNextPageNumber(uint32_t page) = 0;

  uint32_t LastPageNumber() const { return NextPageNumber() - 1; }
};

// Pins a page for the lifetime of the object.
class TPinnedPage {
 public:
  TPinnedPage(TIndexPageStore& store, int slot, uint32_t page_number)
      : store_(&store), page_(&store.FetchPage(slot, page_number)), number_(page_number) {}
  // Appends a page (AppendPage) and pins it.
  struct TAppend {};
  TPinnedPage(TIndexPageStore& store, int slot, TAppend)
      : store_(&store), page_(&store.AppendPage(slot)), number_(store.LastPageNumber()) {}
  ~TPinnedPage() {
    if (page_ != nullptr) store_->ReleasePage(*page_);
  }
  TPinnedPage(TPinnedPage&& other) noexcept
      : store_(other.store_), page_(other.page_), number_(other.number_) {
    other.page_ = nullptr;
  }
  TPinnedPage(const TPinnedPage&) = delete;
  TPinnedPage& operator=(const TPinnedPage&) = delete;
  TPinnedPage& operator=(TPinnedPage&&) = delete;

  TPageContent& operator*() const { return *page_; }
  TPageContent* operator->() const { return page_; }
  uint32_t Number() const { return number_; }

 private:
  TIndexPageStore* store_;
  TPageContent* page_;
  uint32_t number_;
};

}  // namespace varnex
