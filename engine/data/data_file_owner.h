// What a data file needs from its table beyond the buffered-file owner: the
// table's password (found when an encrypted table opens) and the engine's
// locale list (checked by VerifyHeader).
//
// Contract:
//  1. FindPassword(check) tries the session's passwords in list order and,
//     while none matches, asks the session's password request; on a match
//     the owner keeps that password for EncryptBuffer/DecryptBuffer and
//     answers true. False when the request was declined: the data file then
//     raises 10498 and stays closed.
//  2. ValidLocale(id) is true for 0 and for every locale the engine offers.
#pragma once

#include <cstdint>
#include <span>

#include "engine/file/buffered_file_owner.h"

namespace varnex::data {

class TDataFileOwner : public TBufferedFileOwner {
 public:
  virtual bool FindPassword(std::span<const uint8_t, 16> check_value) = 0;
  virtual bool ValidLocale(int32_t locale) const = 0;
};

}  // namespace varnex::data
