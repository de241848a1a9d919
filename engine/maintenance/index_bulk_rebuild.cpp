// Collects, sorts and bulk-loads the keys of each index of a table.
#include "engine/maintenance/index_bulk_rebuild.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <vector>

#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/key_layouts.h"
#include "engine/index/collation_key_comparator.h"
#include "engine/index/index_bulk_builder.h"

namespace varnex {

namespace {

// Per key: the key bytes, its record number and its place in the sort.
constexpr uint64_t kPerKeyOverhead = sizeof(uint32_t) * 2;

// Builds one index; raises 9729 naming the index when a unique index
// repeats a key.
void BuildIndex(TDataCursor& cursor, TIndexFile& index, int slot) {
  const TKeyLayout layout = KeyLayoutFor(
      slot, index.Descriptor(slot), [&cursor](int32_t no) { return cursor.FieldDef(no); },
      static_cast<int32_t>(index.PageSize()), cursor.TableName());
  const TKeyComparator comparator(layout, cursor.Collation());
  const TCollationKeyComparator tree_comparator(comparator);
  const size_t key_length = index.Descriptor(slot).key_length;

  cursor.SetActiveIndex(static_cast<uint8_t>(slot));
  std::vector<uint8_t> keys;
  std::vector<uint32_t> records;
  const int32_t count = cursor.PhysicalRecordCount();
  keys.reserve(static_cast<size_t>(std::max(count, 0)) * key_length);
  records.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int32_t record_no = 1; record_no <= count; ++record_no) {
    TPinnedRecord record = cursor.ReadPhysicalRecord(record_no);
    if (!TDataCursor::IsDeleted(*record)) {
      const std::vector<uint8_t> key = cursor.BuildKey(record.Bytes());
      if (key.size() < key_length) RaiseTableError(VARNEX_INDEXCORRUPT, cursor.TableName());
      keys.insert(keys.end(), key.begin(), key.begin() + static_cast<std::ptrdiff_t>(key_length));
      records.push_back(static_cast<uint32_t>(record_no));
    }
    cursor.ReleaseRecord(record);
  }

  std::vector<uint32_t> order(records.size());
  std::iota(order.begin(), order.end(), 0u);
  const uint8_t* base = keys.data();
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const int c = tree_comparator.Compare(base + a * key_length, base + b * key_length, key_length);
    return c != 0 ? c < 0 : a < b;
  });
  if (index.Descriptor(slot).unique) {
    for (size_t i = 1; i < order.size(); ++i) {
      if (tree_comparator.Compare(base + order[i - 1] * key_length, base + order[i] * key_length,
                                  key_length) == 0) {
        cursor.RaiseKeyViolation();
      }
    }
  }
  TIndexBulkBuilder builder(index, slot, tree_comparator);
  for (const uint32_t i : order) builder.Add(base + i * key_length, records[i]);
  builder.Finish();
}

}  // namespace

bool BulkRebuildFits(TDataCursor& cursor, uint64_t record_count, uint64_t memory_budget) {
  const TIndexFile& index = cursor.Table()->IndexFile();
  for (int slot = 0; slot <= cursor.SecondaryIndexCount(); ++slot) {
    if (record_count * (index.Descriptor(slot).key_length + kPerKeyOverhead) > memory_budget) return false;
  }
  return true;
}

void BuildIndexesBottomUp(TDataCursor& cursor) {
  TIndexFile& index = cursor.Table()->IndexFile();
  std::vector<int> slots;
  for (int slot = 0; slot <= cursor.SecondaryIndexCount(); ++slot) slots.push_back(slot);
  // A repeated unique key is found before any other index is built.
  std::stable_partition(slots.begin(), slots.end(),
                        [&cursor](int slot) { return cursor.IsUniqueIndex(slot); });
  for (const int slot : slots) BuildIndex(cursor, index, slot);
}

bool RebuildIndexesBottomUp(TDataCursor& cursor, uint64_t memory_budget) {
  const auto records = static_cast<uint64_t>(std::max(cursor.PhysicalRecordCount(), 0));
  if (!BulkRebuildFits(cursor, records, memory_budget)) return false;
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
