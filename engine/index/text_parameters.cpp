// Text-indexing parameter chain: reading and writing the item stream.
#include "engine/index/text_parameters.h"

#include <cstring>
#include <set>

#include "engine/base/coding.h"
#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/index/free_chain.h"

namespace varnex {

using namespace index;

namespace {

// Stores the text-index parameters as a stream of items across a linked chain of parameter pages,
// starting at the text slot's first parameter page. The stream holds a stop-word count, each word
// as a length and its bytes, and then two character sets, each preceded by its size. An item never
// spans two pages: reader and writer both move to the next page when an item does not fit in the
// rest of the current one. Reading therefore depends on the same item sizes in the same order as
// writing.
constexpr int kSlot = kTextIndexSlot;
constexpr size_t kIntSize = 4;

class TChainReader {
 public:
  // The first chain page is loaded at once. Page 0 is rejected as corrupt, so callers check that a
  // chain exists.
  explicit TChainReader(TIndexPageStore& store)
      : store_(store), area_(store.PageSize() - kPageHeaderSize), page_number_(store.FirstParamPage(kSlot)) {
    Load(page_number_);
  }

  int32_t ReadInt() {
    uint8_t bytes[kIntSize];
    ReadItem(bytes, kIntSize);
    return DecodeInt32(bytes);
  }

  void ReadItem(uint8_t* out, size_t size) {
    if (size > area_) Corrupt();
    // An item that does not fit in the rest of the page is read from the start of the next page,
    // matching the writer; the leftover bytes are skipped.
    if (offset_ + size > area_) {
      if (next_ == 0) Corrupt();
      Load(next_);
    }
    std::memcpy(out, bytes_.data() + offset_, size);
    offset_ += size;
  }

  [[noreturn]] void Corrupt() const { RaiseTableError(VARNEX_INDEXCORRUPT, store_.TableName()); }

 private:
  void Load(uint32_t number) {
    // visited_ rejects any page number already read, so a chain that loops back raises instead of
    // reading forever. Numbers past the last page are rejected too.
    if (number == 0 || number > store_.LastPageNumber() || !visited_.insert(number).second) Corrupt();
    TPinnedPage page(store_, kSlot, number);
    if (page->Kind() != TPageKind::kParameter) Corrupt();
    // The bytes are copied out, so later reads do not depend on the page after this scope ends.
    bytes_.assign(page->ParameterBytes(), page->ParameterBytes() + area_);
    next_ = page->Next();
    offset_ = 0;
    page_number_ = number;
  }

  TIndexPageStore& store_;
  size_t area_;
  uint32_t page_number_;
  uint32_t next_ = 0;
  size_t offset_ = 0;
  std::vector<uint8_t> bytes_;
  std::set<uint32_t> visited_;
};

class TChainWriter {
 public:
  explicit TChainWriter(TIndexPageStore& store) : store_(store), area_(store.PageSize() - kPageHeaderSize) {
    uint32_t first = store.FirstParamPage(kSlot);
    // Without a chain, a newly allocated parameter page becomes the first page and is recorded for
    // the slot.
    if (first == 0) {
      first = AllocatePage(store, kSlot, /*parameter=*/true);
      store.SetFirstParamPage(kSlot, first);
    }
    Start(first);
  }

  void WriteInt(int32_t value) {
    uint8_t bytes[kIntSize];
    EncodeInt32(bytes, value);
    WriteItem(bytes, kIntSize);
  }

  void WriteItem(const uint8_t* data, size_t size) {
    if (size > area_) RaiseTableError(VARNEX_INDEXCORRUPT, store_.TableName());
    // An existing next page is reused only when it is a parameter page. Otherwise a new page is
    // allocated and linked from the current one.
    if (offset_ + size > area_) {
      uint32_t next;
      {
        TPinnedPage page(store_, kSlot, page_number_);
        next = page->Next();
      }
      // A chain page that is not a parameter page is not ours to overwrite.
      if (next != 0) {
        TPinnedPage page(store_, kSlot, next);
        if (page->Kind() != TPageKind::kParameter) next = 0;
      }
      if (next == 0) {
        next = AllocatePage(store_, kSlot, /*parameter=*/true);
        TPinnedPage page(store_, kSlot, page_number_);
        page->SetNext(next);
      }
      Start(next);
    }
    // Each write pins the current page again and marks it modified so the bytes are written back
    // on release.
    TPinnedPage page(store_, kSlot, page_number_);
    std::memcpy(page->ParameterBytes() + offset_, data, size);
    page->SetModified(true);
    offset_ += size;
  }

 private:
  void Start(uint32_t number) {
    if (number > store_.LastPageNumber()) RaiseTableError(VARNEX_INDEXCORRUPT, store_.TableName());
    TPinnedPage page(store_, kSlot, number);
    if (page->Kind() != TPageKind::kParameter) {
      // A broken header reference: start a fresh page instead of
      // overwriting a page of an index.
      RaiseTableError(VARNEX_INDEXCORRUPT, store_.TableName());
    }
    // Each page is zero-filled when writing starts on it, so bytes after the last item read as 0.
    std::memset(page->ParameterBytes(), 0, area_);
    page->SetModified(true);
    page_number_ = number;
    offset_ = 0;
  }

  TIndexPageStore& store_;
  size_t area_;
  uint32_t page_number_ = 0;
  size_t offset_ = 0;
};

}  // namespace

// Returns nothing when the slot has no parameter chain. An inconsistent count, length, set size or
// chain link raises a corruption error naming the table.
std::optional<TStoredTextParameters> ReadTextParameters(TIndexPageStore& store) {
  if (store.FirstParamPage(kSlot) == 0) return std::nullopt;
  TChainReader reader(store);
  TStoredTextParameters p;
  const int32_t count = reader.ReadInt();
  if (count < 0) reader.Corrupt();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t length = reader.ReadInt();
    // A word longer than one page area can never be a single item, so it is rejected before
    // allocating.
    if (length < 0 || static_cast<uint32_t>(length) > store.PageSize() - kPageHeaderSize) reader.Corrupt();
    std::string word(static_cast<size_t>(length), '\0');
    reader.ReadItem(reinterpret_cast<uint8_t*>(word.data()), word.size());
    p.stop_words.push_back(std::move(word));
  }
  for (auto* set : {&p.space_chars, &p.include_chars}) {
    // Each set's stored size must equal kCharSetSize before its bytes are read.
    if (reader.ReadInt() != static_cast<int32_t>(kCharSetSize)) reader.Corrupt();
    reader.ReadItem(set->data(), set->size());
  }
  return p;
}

void WriteTextParameters(TIndexPageStore& store, const TStoredTextParameters& p) {
  // Oversized words are rejected before the writer touches any page, so this failure leaves the
  // chain unchanged.
  for (const std::string& word : p.stop_words) {
    if (word.size() > store.PageSize() - kPageHeaderSize) RaiseTableError(VARNEX_INDEXCORRUPT, store.TableName());
  }
  TChainWriter writer(store);
  writer.WriteInt(static_cast<int32_t>(p.stop_words.size()));
  for (const std::string& word : p.stop_words) {
    writer.WriteInt(static_cast<int32_t>(word.size()));
    writer.WriteItem(reinterpret_cast<const uint8_t*>(word.data()), word.size());
  }
  for (const auto* set : {&p.space_chars, &p.include_chars}) {
    writer.WriteInt(static_cast<int32_t>(kCharSetSize));
    writer.WriteItem(set->data(), set->size());
  }
}

}  // namespace varnex
