// Collects, sorts and bulk-loads the keys of each index of a table.
#include "engine/maintenance/index_bulk_rebuild.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "varnex/error_codes.h"
#include "engine/base/errors.h"
#include "engine/core/data_session.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/key_layouts.h"
#include "engine/index/collation_key_comparator.h"
#include "engine/index/index_bulk_builder.h"
#include "engine/index/key_run_sorter.h"

namespace varnex {

namespace {

// Builds one index; raises 9729 naming the index when a unique index
// repeats a key.
void BuildIndex(TDataCursor& cursor, TIndexFile& index, int slot) {
  const TEngineSettings& settings = cursor.Table()->EngineSettings();
  const TKeyLayout layout = KeyLayoutFor(
      slot, index.Descriptor(slot), [&cursor](int32_t no) { return cursor.FieldDef(no); },
      static_cast<int32_t>(index.PageSize()), cursor.TableName());
  const TKeyComparator comparator(layout, cursor.Collation());
  const TCollationKeyComparator tree_comparator(comparator);
  const size_t key_length = index.Descriptor(slot).key_length;

  cursor.SetActiveIndex(static_cast<uint8_t>(slot));
  TKeyRunSorter sorter(key_length, tree_comparator, settings.index_sort_memory,
                       cursor.Session().PrivateDir(), cursor.TableName(),
                       settings.index_sort_threads);
  const int32_t count = cursor.PhysicalRecordCount();
  sorter.ExpectPairs(static_cast<uint64_t>(std::max(count, 0)));
  for (int32_t record_no = 1; record_no <= count; ++record_no) {
    TPinnedRecord record = cursor.ReadPhysicalRecord(record_no);
    if (!TDataCursor::IsDeleted(*record)) {
      const std::vector<uint8_t> key = cursor.BuildKey(record.Bytes());
      if (key.size() < key_length) RaiseTableError(VARNEX_INDEXCORRUPT, cursor.TableName());
      sorter.Add(key.data(), static_cast<uint32_t>(record_no));
    }
    cursor.ReleaseRecord(record);
  }

  // A unique index is checked where equal keys meet, before the builder
  // sees the second of them.
  const bool unique = index.Descriptor(slot).unique;
  std::vector<uint8_t> previous;
  TIndexBulkBuilder builder(index, slot, tree_comparator);
  sorter.Drain([&](const uint8_t* key, uint32_t record) {
    if (unique) {
      if (!previous.empty() && tree_comparator.Compare(previous.data(), key, key_length) == 0) {
        cursor.RaiseKeyViolation();
      }
      previous.assign(key, key + key_length);
    }
    builder.Add(key, record);
  });
  builder.Finish();
}

}  // namespace

void BuildIndexesBottomUp(TDataCursor& cursor) {
  TIndexFile& index = cursor.Table()->IndexFile();
  std::vector<int> slots;
  for (int slot = 0; slot <= cursor.SecondaryIndexCount(); ++slot) slots.push_back(slot);
  // A repeated unique key is found before any other index is built.
  std::stable_partition(slots.begin(), slots.end(),
                        [&cursor](int slot) { return cursor.IsUniqueIndex(slot); });
  for (const int slot : slots) BuildIndex(cursor, index, slot);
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
