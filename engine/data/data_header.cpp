/*
 * Converts the 512-byte table header between its byte image and TDataHeader, one field at a time
 * at the data_format.h offsets, and gives the current local time as a date-time. Decode and Encode
 * touch the same offsets in the same order, so a change to one needs the same change in the other.
 * Encode alone writes the header-changed flag, which Decode never reads back, so that flag is
 * never part of TDataHeader.
 */
#include "engine/data/data_header.h"

#include <cstring>
#include <ctime>

#include "engine/base/coding.h"
#include "engine/data/calendar.h"

namespace varnex::data {

// p must point at a full 512-byte image; only fixed offsets inside it are read, and the reserved
// bytes and the changed flag at 197 are skipped.
TDataHeader DecodeDataHeader(const uint8_t* p) {
  TDataHeader h;
  h.change_count = DecodeInt32(p + kHdrChangeCount);
  h.version = p[kHdrVersion];
  std::memcpy(h.signature.data(), p + kHdrSignature, kSignatureSize);
  h.free_head = DecodeFixed32(p + kHdrFreeHead);
  h.next_record_no = DecodeInt32(p + kHdrNextRecordNo);
  h.last_record_id = DecodeInt32(p + kHdrLastRecordId);
  h.last_auto_inc = DecodeInt32(p + kHdrLastAutoInc);
  h.record_count = DecodeInt32(p + kHdrRecordCount);
  h.record_size = DecodeFixed16(p + kHdrRecordSize);
  h.field_count = DecodeFixed16(p + kHdrFieldCount);
  h.blob_field_count = DecodeInt16(p + kHdrBlobFieldCount);
  h.blob_block_size = DecodeInt32(p + kHdrBlobBlockSize);
  h.last_blob_id = DecodeInt32(p + kHdrLastBlobId);
  h.index_page_size = DecodeInt32(p + kHdrIndexPageSize);
  h.last_update = DecodeDouble(p + kHdrLastUpdate);
  h.description = DecodeText(p + kHdrDescription, kDescriptionMax);
  // Any nonzero byte counts as encrypted, so a stored 2 decodes to true and is written back as 1.
  h.encrypted = p[kHdrEncrypted] != 0;
  std::memcpy(h.password_check.data(), p + kHdrPasswordCheck, kPasswordCheckSize);
  h.locale = DecodeInt32(p + kHdrLocale);
  h.user_major = DecodeFixed16(p + kHdrUserMajor);
  h.user_minor = DecodeFixed16(p + kHdrUserMinor);
  return h;
}

void EncodeDataHeader(const TDataHeader& h, bool changed_flag, uint8_t* p) {
  // Zeroing all 512 bytes first is what keeps the reserved bytes at 4 and from 198 zero, since no
  // field write below touches them.
  std::memset(p, 0, kDataHeaderSize);
  EncodeInt32(p + kHdrChangeCount, h.change_count);
  p[kHdrVersion] = h.version;
  std::memcpy(p + kHdrSignature, h.signature.data(), kSignatureSize);
  EncodeFixed32(p + kHdrFreeHead, h.free_head);
  EncodeInt32(p + kHdrNextRecordNo, h.next_record_no);
  EncodeInt32(p + kHdrLastRecordId, h.last_record_id);
  EncodeInt32(p + kHdrLastAutoInc, h.last_auto_inc);
  EncodeInt32(p + kHdrRecordCount, h.record_count);
  EncodeFixed16(p + kHdrRecordSize, h.record_size);
  EncodeFixed16(p + kHdrFieldCount, h.field_count);
  EncodeInt16(p + kHdrBlobFieldCount, h.blob_field_count);
  EncodeInt32(p + kHdrBlobBlockSize, h.blob_block_size);
  EncodeInt32(p + kHdrLastBlobId, h.last_blob_id);
  EncodeInt32(p + kHdrIndexPageSize, h.index_page_size);
  EncodeDouble(p + kHdrLastUpdate, h.last_update);
  EncodeText(p + kHdrDescription, kDescriptionMax, h.description);
  p[kHdrEncrypted] = h.encrypted ? 1 : 0;
  std::memcpy(p + kHdrPasswordCheck, h.password_check.data(), kPasswordCheckSize);
  EncodeInt32(p + kHdrLocale, h.locale);
  EncodeFixed16(p + kHdrUserMajor, h.user_major);
  EncodeFixed16(p + kHdrUserMinor, h.user_minor);
  // The flag comes from the caller, not from the header, so equal headers can be written with
  // either flag value.
  p[kHdrChangedFlag] = changed_flag ? 1 : 0;
}

// Uses local time, not UTC, to whole seconds only. tm_year counts from 1900 and tm_mon from 0, so
// tm_mon 0 becomes month 1. The result is the unbiased date-time; StoredLastUpdate subtracts the
// bias before it goes into the header.
double NowAsDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DateTimeOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                    local.tm_min, local.tm_sec);
}

}  // namespace varnex::data
