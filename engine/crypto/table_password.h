// Finding the password of a table. The table object keeps the
// returned copy (text, digest, shared context) for as long as it is open.
//
// New encrypted table:
//  1. Look the text up among the session's active passwords; while it is
//     missing, RequestPassword; false => 10498 VARNEX_NOTSUFFTABLERIGHTS
//     naming the table.
//  2. The table's password is a copy of the found object; its CheckValue()
//     goes into the data header with encrypted flag 1.
//
// Opening an encrypted table:
//  1. Try every active password in list order with CheckValueMatches against
//     the header's check value; the first match wins.
//  2. None: RequestPassword; true => step 1 again, false => 10498 naming the
//     table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/crypto/data_password.h"
#include "engine/crypto/password_list.h"

namespace varnex {

TDataPassword PasswordForNewTable(TPasswordList& passwords, std::string_view text,
                                  const std::string& table_name);

TDataPassword PasswordForTable(TPasswordList& passwords,
                               std::span<const uint8_t, kCheckValueSize> check_value,
                               const std::string& table_name);

}  // namespace varnex
