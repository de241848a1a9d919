/*
 * Finds the password a table uses by alternating between the session's password list and the
 * application's password request. The loop ends when a password fits, or raises
 * VARNEX_NOTSUFFTABLERIGHTS naming the table once the request returns false.
 */
#include "engine/crypto/table_password.h"

#include "engine/base/errors.h"

namespace varnex {

TDataPassword PasswordForNewTable(TPasswordList& passwords, std::string_view text,
                                  const std::string& table_name) {
  for (;;) {
    if (const TDataPasswordRef found = passwords.Find(text)) return *found;
    if (!passwords.RequestPassword()) RaiseTableError(VARNEX_NOTSUFFTABLERIGHTS, table_name);
  }
}

TDataPassword PasswordForTable(TPasswordList& passwords,
                               std::span<const uint8_t, kCheckValueSize> check_value,
                               const std::string& table_name) {
  for (;;) {
    // ActivePasswords gives a fresh copy on each pass, so a password the handler added is tried on
    // the next round.
    for (const TDataPasswordRef& password : passwords.ActivePasswords()) {
      if (password->CheckValueMatches(check_value)) return *password;
    }
    if (!passwords.RequestPassword()) RaiseTableError(VARNEX_NOTSUFFTABLERIGHTS, table_name);
  }
}

}  // namespace varnex
