// Tree invariant checker (see tree_checker.h).
#include "tree_checker.h"

#include <cstring>
#include <sstream>

#include "engine/index/index_format.h"

namespace varnex::testing {

namespace {

// Walks one index tree depth-first from its root and collects errors, the pages reached and the
// leaf entries into a shared TTreeReport.
class TChecker {
 public:
  TChecker(TIndexPageStore& store, int slot, const TIndexKeyComparator& comparator, TTreeReport& report)
      : store_(store), slot_(slot), comparator_(comparator), report_(report),
        descriptor_(store.Descriptor(slot)) {}

  // A root of 0 is an empty tree; the report then keeps its default depth and no entries. The
  // level-link checks run only after Visit has filled levels_.
  void Run() {
    const uint32_t root = store_.RootPage(slot_);
    if (root == 0) return;
    leaf_depth_ = -1;
    Visit(root, 0, true, nullptr, 0);
    for (size_t level = 0; level < levels_.size(); ++level) CheckLevel(level);
    report_.depth = leaf_depth_ + 1;
  }

 private:
  void Error(const std::string& text) { report_.errors.push_back(text); }

  // Visits the subtree of `number`; returns its total key count.
  uint64_t Visit(uint32_t number, int depth, bool is_root, const uint8_t* parent_key, int parent_pos) {
    // Depth limit, so that a cycle of child pointers cannot recurse without end.
    if (depth > index::kMaxTreeDepth) {
      Error("tree deeper than 64 levels");
      return 0;
    }
    if (number == 0 || number > store_.LastPageNumber()) {
      Error("page reference " + std::to_string(number) + " out of range");
      return 0;
    }
    // The report's page set doubles as the visited set: a page reached a second time is reported
    // and not entered again.
    if (!report_.pages.insert(number).second) {
      Error("page " + std::to_string(number) + " reached twice");
      return 0;
    }
    TPinnedPage page(store_, slot_, number);
    const std::string at = "page " + std::to_string(number) + ": ";
    // Children are visited left to right, so each level's list ends up in key order. CheckLevel
    // relies on this order for the expected prev/next links.
    if (levels_.size() <= static_cast<size_t>(depth)) levels_.resize(depth + 1);
    levels_[depth].push_back(number);
    const uint32_t n = page->Count();
    if (n == 0) {
      Error(at + "empty");
      return 0;
    }
    const bool leaf = page->IsLeaf();
    const TPageKind expected = is_root ? (leaf ? TPageKind::kRootLeaf : TPageKind::kRootInterior)
                                       : (leaf ? TPageKind::kLeaf : TPageKind::kInterior);
    if (page->Kind() != expected) Error(at + "kind " + std::to_string(static_cast<int>(page->Kind())));
    if (page->Overfull()) Error(at + "overfull");
    const uint32_t used = page->UsedBytes();
    // Recomputes used bytes on a copy, so a stale cached value is caught without changing the
    // stored page.
    TPageContent copy = *page;
    copy.RecomputeUsedBytes();
    if (copy.UsedBytes() != used) Error(at + "used bytes out of date");
    CheckRoundTrip(*page, at);
    const size_t l = descriptor_.key_length;
    // An interior entry's key must equal the first key of the child it points to.
    if (parent_key != nullptr && std::memcmp(parent_key, page->Key(1), l) != 0) {
      Error(at + "first key differs from parent entry " + std::to_string(parent_pos));
    }
    for (uint32_t i = 2; i <= n; ++i) {
      const int c = comparator_.Compare(page->Key(i - 1), page->Key(i), l);
      // Equal neighbours are allowed only in non-unique indexes.
      if (c > 0 || (c == 0 && descriptor_.unique)) Error(at + "keys out of order at " + std::to_string(i));
    }
    if (leaf) {
      // The first leaf reached fixes the depth every other leaf must share.
      if (leaf_depth_ < 0) leaf_depth_ = depth;
      if (leaf_depth_ != depth) Error(at + "leaf at another depth");
      for (uint32_t i = 1; i <= n; ++i) {
        report_.entries.emplace_back(std::vector<uint8_t>(page->Key(i), page->Key(i) + l), page->Pointer(i));
      }
      return n;
    }
    // Copy what is needed before the children are visited.
    std::vector<std::vector<uint8_t>> keys;
    std::vector<uint32_t> children, counts;
    for (uint32_t i = 1; i <= n; ++i) {
      keys.emplace_back(page->Key(i), page->Key(i) + l);
      children.push_back(page->Pointer(i));
      counts.push_back(page->EntryCount(i));
    }
    uint64_t total = 0;
    for (uint32_t i = 0; i < n; ++i) {
      // The 1-based entry position is passed only for the error text.
      const uint64_t sub = Visit(children[i], depth + 1, false, keys[i].data(), static_cast<int>(i + 1));
      // Subtree counts are checked only when the format keeps them; the returned sum is what the
      // parent entry's count is compared against.
      if (!descriptor_.no_counts && sub != counts[i]) {
        Error(at + "entry " + std::to_string(i + 1) + " count " + std::to_string(counts[i]) +
              " but subtree holds " + std::to_string(sub));
      }
      total += sub;
    }
    return total;
  }

  // Encodes the page, decodes the image into a fresh page of the same format, and compares the
  // header and then each entry; it stops at the first difference.
  void CheckRoundTrip(const TPageContent& page, const std::string& at) {
    std::vector<uint8_t> image(page.PageSize());
    page.Encode(image.data());
    TPageContent back;
    back.Init(page.Format());
    try {
      back.Decode(image.data(), "check");
    } catch (...) {
      Error(at + "image does not decode");
      return;
    }
    if (back.Count() != page.Count() || back.Kind() != page.Kind() || back.Next() != page.Next() ||
        back.Previous() != page.Previous() || back.UsedBytes() != page.UsedBytes()) {
      Error(at + "header differs after round trip");
      return;
    }
    for (uint32_t i = 1; i <= page.Count(); ++i) {
      if (std::memcmp(back.Key(i), page.Key(i), page.KeyLength()) != 0 || back.Pointer(i) != page.Pointer(i) ||
          (!page.IsLeaf() && !page.Format().no_counts && back.EntryCount(i) != page.EntryCount(i))) {
        Error(at + "entry " + std::to_string(i) + " differs after round trip");
        return;
      }
    }
  }

  // Within a level, page i must link back to page i-1 and forward to page i+1, with 0 at both
  // ends.
  void CheckLevel(size_t level) {
    const auto& pages = levels_[level];
    for (size_t i = 0; i < pages.size(); ++i) {
      TPinnedPage page(store_, slot_, pages[i]);
      const uint32_t prev = i == 0 ? 0 : pages[i - 1];
      const uint32_t next = i + 1 == pages.size() ? 0 : pages[i + 1];
      if (page->Previous() != prev || page->Next() != next) {
        Error("level " + std::to_string(level) + " page " + std::to_string(pages[i]) + ": links " +
              std::to_string(page->Previous()) + "/" + std::to_string(page->Next()) + ", expected " +
              std::to_string(prev) + "/" + std::to_string(next));
      }
    }
    // Keys ascend across the pages of a leaf level.
    if (static_cast<int>(level) == leaf_depth_) {
      // report_.entries holds the leaf entries in visit order, so this checks order across page
      // boundaries too. Only the first break is reported.
      const auto& e = report_.entries;
      for (size_t i = 1; i < e.size(); ++i) {
        const int c = comparator_.Compare(e[i - 1].first.data(), e[i].first.data(), descriptor_.key_length);
        if (c > 0 || (c == 0 && descriptor_.unique)) {
          Error("leaf chain out of order at entry " + std::to_string(i + 1));
          break;
        }
      }
    }
  }

  TIndexPageStore& store_;
  int slot_;
  const TIndexKeyComparator& comparator_;
  TTreeReport& report_;
  TIndexDescriptor descriptor_;
  int leaf_depth_ = -1;
  std::vector<std::vector<uint32_t>> levels_;
};

}  // namespace

std::string TTreeReport::Text() const {
  std::ostringstream out;
  for (const auto& e : errors) out << e << "\n";
  return out.str();
}

// Starts from an empty report, so pages and errors reflect this tree alone.
TTreeReport CheckIndexTree(TIndexPageStore& store, int slot, const TIndexKeyComparator& comparator) {
  TTreeReport report;
  TChecker(store, slot, comparator, report).Run();
  return report;
}

// Follows Next links from the first free page. It stops at an out-of-range number or a repeat, and
// each free page must hold no entries.
TTreeReport CheckFreeChain(TIndexPageStore& store) {
  TTreeReport report;
  uint32_t number = store.FirstFreePage();
  while (number != 0) {
    if (number > store.LastPageNumber()) {
      report.errors.push_back("free page " + std::to_string(number) + " out of range");
      break;
    }
    if (!report.pages.insert(number).second) {
      report.errors.push_back("free chain cycles at " + std::to_string(number));
      break;
    }
    TPinnedPage page(store, 0, number);
    if (page->Count() != 0) report.errors.push_back("free page " + std::to_string(number) + " holds entries");
    number = page->Next();
  }
  return report;
}

// Walks the text-index parameter chain the same way; every page on it must be of parameter kind.
TTreeReport CheckParameterChain(TIndexPageStore& store) {
  TTreeReport report;
  uint32_t number = store.FirstParamPage(index::kTextIndexSlot);
  while (number != 0) {
    if (number > store.LastPageNumber() || !report.pages.insert(number).second) {
      report.errors.push_back("parameter chain broken at " + std::to_string(number));
      break;
    }
    TPinnedPage page(store, index::kTextIndexSlot, number);
    if (page->Kind() != TPageKind::kParameter) report.errors.push_back("parameter page of another kind");
    number = page->Next();
  }
  return report;
}

// Every page from 1 to the last must appear in exactly one of the given reports. Numbers past the
// last page are ignored here, since the chain and tree checks already report them.
std::vector<std::string> CheckPageCoverage(TIndexPageStore& store,
                                           const std::vector<const TTreeReport*>& parts) {
  std::vector<std::string> errors;
  std::vector<int> seen(store.LastPageNumber() + 1, 0);
  for (const TTreeReport* part : parts) {
    for (uint32_t p : part->pages) {
      if (p < seen.size()) ++seen[p];
    }
  }
  for (uint32_t p = 1; p < seen.size(); ++p) {
    if (seen[p] != 1) errors.push_back("page " + std::to_string(p) + " owned " + std::to_string(seen[p]) + " times");
  }
  return errors;
}

}  // namespace varnex::testing
