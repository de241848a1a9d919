// Index keys, searches and the ordered index walk of TDataCursor.
#include "engine/base/errors.h"
#include "engine/collation/key_builder.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/index_search.h"
#include "engine/cursor/key_layouts.h"
#include "engine/index/text_parameters.h"

namespace varnex {

// The key layout and comparator for a slot are built on first use and cached in keys_ until
// AttachTable or CloseCursor clears it. Each entry is held through unique_ptr, so the returned
// reference stays valid when later slots are added.
TDataCursor::TIndexKeys& TDataCursor::KeysOf(int slot) {
  auto found = keys_.find(slot);
  if (found != keys_.end()) return *found->second;
  TIndexFile& index = Index();
  TKeyLayout layout = KeyLayoutFor(
      slot, index.Descriptor(slot), [this](int32_t no) { return FieldDef(no); },
      static_cast<int32_t>(index.PageSize()), table_name_);
  auto keys = std::make_unique<TIndexKeys>(std::move(layout), *collation_);
  TIndexKeys& result = *keys;
  keys_.emplace(slot, std::move(keys));
  return result;
}

TDataCursor::TIndexKeys& TDataCursor::ActiveKeys() {
  // Physical order has no index: name its slot, as SetActiveIndex names a
  // slot that does not exist.
  if (active_index_ == kPhysicalOrder) {
    RaiseEngineError(VARNEX_INVALIDINDEXNAME,
                     TErrorContext{.table = table_name_, .index = std::to_string(active_index_)});
  }
  return KeysOf(active_index_);
}

// A new tree view on each call, sharing the comparator cached by KeysOf.
TIndexTree TDataCursor::TreeOf(int slot) {
  return TIndexTree(Index(), slot, KeysOf(slot).tree_comparator);
}

// Accepts slots 0..SecondaryIndexCount(), the text slot and kPhysicalOrder. For example, with 3
// secondary indexes slot 4 raises VARNEX_INVALIDINDEXNAME, while 31 and 255 pass. A change resets
// the walk, so NextInIndex returns 0 until FirstInIndex runs.
void TDataCursor::SetActiveIndex(uint8_t slot) {
  if (slot == active_index_) return;
  if (slot != kPhysicalOrder) {
    if (slot != kTextIndexSlotNo && slot > SecondaryIndexCount()) {
      RaiseEngineError(VARNEX_INVALIDINDEXNAME,
                       TErrorContext{.table = table_name_, .index = std::to_string(slot)});
    }
    // Caching the keys here is what lets KeyLength read keys_ with at() later.
    KeysOf(slot);
  }
  active_index_ = slot;
  walk_position_ = {};
}

// Depends on SetActiveIndex having cached the active slot; otherwise at() throws
// std::out_of_range.
size_t TDataCursor::KeyLength() const {
  if (active_index_ == kPhysicalOrder) return 0;
  return keys_.at(active_index_)->layout.Length();
}

// The key is zero-filled to the layout length before BuildKey writes into it.
std::vector<uint8_t> TDataCursor::KeyFor(int slot, std::span<const uint8_t> record) {
  TIndexKeys& keys = KeysOf(slot);
  std::vector<uint8_t> key(keys.layout.Length(), 0);
  varnex::BuildKey(keys.layout, *collation_, record, key.data());
  return key;
}

std::vector<uint8_t> TDataCursor::BuildKey(std::span<const uint8_t> record) {
  // Called first so that physical order raises the index-name error instead of building keys for
  // slot 255.
  ActiveKeys();
  return KeyFor(active_index_, record);
}

void TDataCursor::BuildKey(std::span<const uint8_t> record, std::vector<uint8_t>& key) {
  const TIndexKeys& keys = ActiveKeys();
  // Reuses the caller's buffer, so repeated calls can keep its capacity.
  key.resize(keys.layout.Length());
  varnex::BuildKey(keys.layout, *collation_, record, key.data());
}

bool TDataCursor::IsUniqueIndex(int slot) const {
  // The text index is never reported as unique, so the uniqueness checks on insert skip it.
  if (slot == kTextIndexSlotNo) return false;
  return Index().Descriptor(slot).unique;
}

bool TDataCursor::FindKey(const uint8_t* key) {
  ActiveKeys();
  return TreeOf(active_index_).Find(key).Valid();
}

bool TDataCursor::FindKeyForRecord(const uint8_t* key, int32_t record_no) {
  TIndexKeys& keys = ActiveKeys();
  return varnex::FindKeyForRecord(Index(), active_index_, keys.tree_comparator, key,
                                  static_cast<uint32_t>(record_no));
}

void TDataCursor::AddKey(const uint8_t* key, int32_t record_no) {
  ActiveKeys();
  TreeOf(active_index_).Insert(key, static_cast<uint32_t>(record_no));
}

void TDataCursor::RaiseKeyViolation() const {
  // In physical order the violation is reported against the primary index.
  const int slot = active_index_ == kPhysicalOrder ? kPrimaryIndexSlot : active_index_;
  RaiseEngineError(VARNEX_KEYVIOL,
                   TErrorContext{.table = table_name_,
                                 .index = IndexDisplayName(slot, Index().Descriptor(slot))});
}

// Empties the index file for every slot, not just the active one, and drops the walk position.
void TDataCursor::ClearIndexes() {
  Index().EmptyFile();
  walk_position_ = {};
}

int32_t TDataCursor::FirstInIndex() {
  ActiveKeys();
  TIndexTree tree = TreeOf(active_index_);
  walk_position_ = tree.First();
  // Record numbers start at 1, so 0 means the tree is empty.
  current_record_ = walk_position_.Valid() ? static_cast<int32_t>(tree.RecordAt(walk_position_)) : 0;
  return current_record_;
}

int32_t TDataCursor::NextInIndex() {
  // With no walk started since the last index change, returns 0 and leaves current_record_
  // untouched.
  if (!walk_position_.Valid()) return 0;
  TIndexTree tree = TreeOf(active_index_);
  walk_position_ = tree.Next(walk_position_);
  // Becomes 0 once the walk passes the last key, and later calls then return 0 at once.
  current_record_ = walk_position_.Valid() ? static_cast<int32_t>(tree.RecordAt(walk_position_)) : 0;
  return current_record_;
}

uint64_t TDataCursor::IndexKeyCount() {
  ActiveKeys();
  return TreeOf(active_index_).KeyCount();
}

// ---- text index ----

void TDataCursor::LoadTextParameters() {
  const std::optional<TStoredTextParameters> stored = ReadTextParameters(Index());
  // A table with no stored text parameters gets the defaults built on its collation.
  if (!stored) {
    SetDefaultTextParameters();
    return;
  }
  auto params = std::make_unique<TTextIndexParams>(TTextIndexParams{
      TStopWordList(*collation_), TCharSet(stored->space_chars), TCharSet(stored->include_chars)});
  for (const std::string& word : stored->stop_words) params->stop_words.Add(word);
  text_params_ = std::move(params);
}

void TDataCursor::SetDefaultTextParameters() {
  text_params_ = std::make_unique<TTextIndexParams>(TTextIndexParams::Defaults(*collation_));
}

// Loaded lazily on first use, then cached until AttachTable or CloseCursor resets text_params_.
const TTextIndexParams& TDataCursor::TextParameters() {
  if (!text_params_) LoadTextParameters();
  return *text_params_;
}

std::vector<int32_t> TDataCursor::TextIndexFields() const {
  std::vector<int32_t> result;
  const TIndexDescriptor& text = Index().Descriptor(kTextIndexSlotNo);
  // Only the first KeyFieldListLength entries of field_numbers count as text index fields.
  const int count = KeyFieldListLength(text);
  for (int i = 0; i < count; ++i) result.push_back(text.field_numbers[i]);
  return result;
}

std::vector<TTextKey> TDataCursor::TextKeysOf(int32_t field_no, std::span<const uint8_t> record) {
  const std::string text = FieldText(field_no, record, nullptr);
  // A field with no text contributes no text keys.
  if (text.empty()) return {};
  return BuildTextKeys(static_cast<uint16_t>(field_no), text, data::RecordIdOf(record.data()),
                       TextParameters());
}

// Blob text is taken from pending first, so an insert can index blobs that are not written yet.
// String fields are read into a buffer one byte longer than the field, which ends the text with a
// zero. Other types, unknown fields and null values give an empty string.
std::string TDataCursor::FieldText(int32_t field_no, std::span<const uint8_t> record,
                                   const std::map<int32_t, std::vector<uint8_t>>* pending) {
  const data::TFieldDef* def = FieldDef(field_no);
  if (def == nullptr) return {};
  if (def->Type() == TFieldType::kBlob) {
    if (pending != nullptr) {
      auto found = pending->find(field_no);
      if (found != pending->end()) return std::string(found->second.begin(), found->second.end());
    }
    const std::vector<uint8_t> value = ReadBlobValue(field_no, record);
    return std::string(value.begin(), value.end());
  }
  if (def->Type() != TFieldType::kString) return {};
  std::vector<uint8_t> value(def->physical_size + 1u, 0);
  if (!data::LoadFieldValue(record, *def, value.data())) return {};
  return std::string(reinterpret_cast<const char*>(value.data()));
}

}  // namespace varnex
