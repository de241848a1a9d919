// What an index file needs from its table beyond the buffered-file owner:
// the index page size (kept in the data file header) and the field
// definitions (for key sizes and the header check).
//
// Contract:
//  1. IndexPageSize() is fixed while the index file is open.
//  2. FieldDef(n) answers for 1..field count and for -1/-2 (the hidden
//     RecordID and RecordHash fields); nullptr for any other number.
#pragma once

#include <cstdint>

#include "engine/data/field_def.h"
#include "engine/file/buffered_file_owner.h"

namespace varnex {

class TIndexFileOwner : public TBufferedFileOwner {
 public:
  virtual int32_t IndexPageSize() const = 0;
  virtual const data::TFieldDef* FieldDef(int32_t field_no) const = 0;
};

}  // namespace varnex
