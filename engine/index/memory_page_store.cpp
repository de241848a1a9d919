// In-memory page store.
#include "engine/index/memory_page_store.h"

#include "varnex/error_codes.h"
#include "engine/base/errors.h"

namespace varnex {

TMemoryPageStore::TMemoryPageStore(uint32_t page_size, std::string table_name)
    : page_size_(page_size), table_name_(std::move(table_name)), image_(page_size, 0) {}

int TMemoryPageStore::PinnedPages() const {
  int pinned = 0;
  for (const auto& p : pages_) pinned += p->pins > 0 ? 1 : 0;
  return pinned;
}

TPageContent& TMemoryPageStore::FetchPage(int /*slot*/, uint32_t page_number) {
  if (page_number == 0 || page_number >= next_page_) RaiseTableError(VARNEX_INDEXCORRUPT, table_name_);
  TSlotPage& p = *pages_[page_number - 1];
  ++p.pins;
  return p;
}

TPageContent& TMemoryPageStore::AppendPage(int slot) {
  auto page = std::make_unique<TSlotPage>();
  page->Init(TPageFormat::ForIndex(page_size_, descriptors_[slot]));
  pages_.push_back(std::move(page));
  ++next_page_;
  return FetchPage(slot, next_page_ - 1);
}

void TMemoryPageStore::ReleasePage(TPageContent& page) noexcept {
  // Every page of this store is a TSlotPage.
  auto* p = static_cast<TSlotPage*>(&page);
  if (p->pins > 0) --p->pins;
  if (p->pins > 0 || !page.Modified()) return;
  page.SetModified(false);
  if (round_trip_) {
    page.Encode(image_.data());
    try {
      page.Decode(image_.data(), table_name_);
    } catch (...) {
      // A page the codec cannot read back stays as it was in memory; the
      // tests' tree checker decodes every page again and reports it.
    }
  }
}

}  // namespace varnex
