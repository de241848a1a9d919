// TPasswordList: a session's passwords.
//
// Rules:
//  1. Active passwords are tried in the order they were added.
//  2. No two active passwords have the same text; an empty text is never
//     added.
//  3. Removed passwords are retired, not freed: tables opened with them
//     still use their context. Adding a retired text again takes the same
//     object back (its context is not rebuilt).
//  4. Objects are shared (std::shared_ptr); a caller's reference keeps a
//     password alive even after the list is gone.
//  5. RequestPassword calls the application without holding the list's
//     lock, so the handler may call AddPassword.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/crypto/crypto_hooks.h"
#include "engine/crypto/data_password.h"
#include "engine/platform/critical_section.h"

namespace varnex {

using TDataPasswordRef = std::shared_ptr<const TDataPassword>;

class TPasswordList {
 public:
  // Returns true to make the engine try the list again (the handler is
  // expected to have added a password), false to give up.
  using TPasswordRequest = std::function<bool()>;

  // `hooks` (the engine's crypto events) must outlive the list; null means
  // the built-in cipher only.
  explicit TPasswordList(const TCryptoHooks* hooks = nullptr);

  void AddPassword(std::string_view text);
  void RemovePassword(std::string_view text);
  void RemoveAllPasswords();

  void SetOnPassword(TPasswordRequest handler);
  // Asks the application; false when no handler is assigned.
  bool RequestPassword();

  // The active password with this text (case-sensitive), or null.
  TDataPasswordRef Find(std::string_view text) const;
  // Copies, safe to walk while the list changes.
  std::vector<TDataPasswordRef> ActivePasswords() const;
  std::vector<TDataPasswordRef> RetiredPasswords() const;
  size_t Count() const;

 private:
  const TCryptoHooks* hooks_;
  mutable platform::TCriticalSection lock_;
  std::vector<TDataPasswordRef> active_;
  std::vector<TDataPasswordRef> retired_;
  TPasswordRequest on_password_;
};

}  // namespace varnex
