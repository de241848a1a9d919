// Collects, sorts and bulk-loads the keys of each index of a table.
#include "engine/maintenance/index_bulk_rebuild.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/collation/key_builder.h"
#include "engine/core/data_session.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/key_layouts.h"
#include "engine/index/collation_key_comparator.h"
#include "engine/index/index_bulk_builder.h"
#include "engine/index/key_run_sorter.h"

namespace varnex {

namespace {

// One index being rebuilt: its key layout and order, and the sorter that
// collects its pairs. Held by pointer: the comparators refer to the layout.
struct TIndexBuild {
  TIndexBuild(TDataCursor& cursor, TIndexFile& index, int slot_no)
      : slot(slot_no),
        layout(KeyLayoutFor(
            slot, index.Descriptor(slot), [&cursor](int32_t no) { return cursor.FieldDef(no); },
            static_cast<int32_t>(index.PageSize()), cursor.TableName())),
        comparator(layout, cursor.Collation()),
        tree_comparator(comparator),
        key_length(index.Descriptor(slot).key_length),
        key(layout.Length()) {}

  int slot;
  TKeyLayout layout;
  TKeyComparator comparator;
  TCollationKeyComparator tree_comparator;
  size_t key_length;
  std::vector<uint8_t> key;  // the key of the record at hand
  std::unique_ptr<TKeyRunSorter> sorter;
};

// Bulk-loads one index from its sorted pairs; raises 9729 naming the index
// when a unique index repeats a key.
void LoadIndex(TDataCursor& cursor, TIndexFile& index, TIndexBuild& build) {
  // A unique index is checked where equal keys meet, before the builder
  // sees the second of them.
  // The violation names the cursor's active index.
  cursor.SetActiveIndex(static_cast<uint8_t>(build.slot));
  const bool unique = index.Descriptor(build.slot).unique;
  const size_t key_length = build.key_length;
  std::vector<uint8_t> previous;
  TIndexBulkBuilder builder(index, build.slot, build.tree_comparator);
  build.sorter->Drain([&](const uint8_t* key, uint32_t record) {
    if (unique) {
      if (!previous.empty() && build.tree_comparator.Compare(previous.data(), key, key_length) == 0) {
        cursor.RaiseKeyViolation();
      }
      previous.assign(key, key + key_length);
    }
    builder.Add(key, record);
  });
  builder.Finish();
  build.sorter.reset();
}

}  // namespace

void BuildIndexesBottomUp(TDataCursor& cursor) {
  TIndexFile& index = cursor.Table()->IndexFile();
  const TEngineSettings& settings = cursor.Table()->EngineSettings();
  std::vector<int> slots;
  for (int slot = 0; slot <= cursor.SecondaryIndexCount(); ++slot) slots.push_back(slot);
  // A repeated unique key is found before any other index is built.
  std::stable_partition(slots.begin(), slots.end(),
                        [&cursor](int slot) { return cursor.IsUniqueIndex(slot); });
  if (slots.empty()) return;

  std::vector<std::unique_ptr<TIndexBuild>> builds;
  uint64_t pair_bytes = 0;
  for (const int slot : slots) {
    cursor.SetActiveIndex(static_cast<uint8_t>(slot));
    builds.push_back(std::make_unique<TIndexBuild>(cursor, index, slot));
    pair_bytes += builds.back()->key_length + TKeyRunSorter::kPerPairOverhead;
  }
  // One read of the records feeds every index; each sorter takes the share
  // of the memory budget its pairs take of a record's pairs.
  const int32_t count = cursor.PhysicalRecordCount();
  for (auto& build : builds) {
    const uint64_t share = settings.index_sort_memory *
                           (build->key_length + TKeyRunSorter::kPerPairOverhead) / pair_bytes;
    build->sorter = std::make_unique<TKeyRunSorter>(
        build->key_length, build->tree_comparator, std::max<uint64_t>(share, 1),
        cursor.Session().PrivateDir(), cursor.TableName(), settings.index_sort_threads);
    build->sorter->ExpectPairs(static_cast<uint64_t>(std::max(count, 0)));
  }
  for (int32_t record_no = 1; record_no <= count; ++record_no) {
    TPinnedRecord record = cursor.ReadPhysicalRecord(record_no);
    if (!TDataCursor::IsDeleted(*record)) {
      for (auto& build : builds) {
        BuildKey(build->layout, cursor.Collation(), record.Bytes(), build->key.data());
        if (build->key.size() < build->key_length) {
          RaiseTableError(VARNEX_INDEXCORRUPT, cursor.TableName());
        }
        build->sorter->Add(build->key.data(), static_cast<uint32_t>(record_no));
      }
    }
    cursor.ReleaseRecord(record);
  }
  for (auto& build : builds) LoadIndex(cursor, index, *build);
}

bool RebuildIndexesBottomUp(TDataCursor& cursor) {
  try {
    BuildIndexesBottomUp(cursor);
  } catch (const std::exception& e) {
    // A failing write ends the rebuild; anything else is left to the
    // record-by-record rebuild.
    if (IsOperatingSystemFailure(e)) throw;
    return false;
  }
  return true;
}

}  // namespace varnex
