/*
 * Holds a session's passwords in two lists. Active ones are used by Find, Count and
 * ActivePasswords; retired ones are set aside by RemovePassword and RemoveAllPasswords instead of
 * being dropped. AddPassword brings a retired entry back instead of building a new context, so the
 * same TDataPasswordRef object returns. Every list access happens under one lock, and the request
 * handler is copied under it and called outside it.
 */
#include "engine/crypto/password_list.h"

#include <algorithm>
#include <utility>

namespace varnex {
namespace {

auto FindText(std::vector<TDataPasswordRef>& list, std::string_view text) {
  return std::find_if(list.begin(), list.end(),
                      [text](const TDataPasswordRef& p) { return p->SamePassword(text); });
}

}  // namespace

TPasswordList::TPasswordList(const TCryptoHooks* hooks) : hooks_(hooks) {}

void TPasswordList::AddPassword(std::string_view text) {
  // An empty text is ignored, so it never becomes a password.
  if (text.empty()) return;
  platform::TCriticalSectionGuard guard(lock_);
  if (FindText(active_, text) != active_.end()) return;
  if (auto retired = FindText(retired_, text); retired != retired_.end()) {
    active_.push_back(std::move(*retired));
    retired_.erase(retired);
    return;
  }
  // The hooks are passed on only when a pointer was given at construction. CryptoInit then uses
  // them only when all four are assigned.
  auto password = std::make_shared<TDataPassword>();
  if (hooks_ != nullptr) {
    password->SetPassword(text, *hooks_);
  } else {
    password->SetPassword(text);
  }
  active_.push_back(std::move(password));
}

void TPasswordList::RemovePassword(std::string_view text) {
  platform::TCriticalSectionGuard guard(lock_);
  if (auto found = FindText(active_, text); found != active_.end()) {
    retired_.push_back(std::move(*found));
    active_.erase(found);
  }
}

void TPasswordList::RemoveAllPasswords() {
  platform::TCriticalSectionGuard guard(lock_);
  for (auto& password : active_) retired_.push_back(std::move(password));
  active_.clear();
}

void TPasswordList::SetOnPassword(TPasswordRequest handler) {
  platform::TCriticalSectionGuard guard(lock_);
  on_password_ = std::move(handler);
}

bool TPasswordList::RequestPassword() {
  TPasswordRequest handler;
  {
    platform::TCriticalSectionGuard guard(lock_);
    // Taking a copy means a concurrent SetOnPassword cannot change the handler while it runs.
    handler = on_password_;
  }
  return handler ? handler() : false;  // called unlocked (rule 5)
}

TDataPasswordRef TPasswordList::Find(std::string_view text) const {
  platform::TCriticalSectionGuard guard(lock_);
  for (const auto& password : active_) {
    if (password->SamePassword(text)) return password;
  }
  return nullptr;
}

std::vector<TDataPasswordRef> TPasswordList::ActivePasswords() const {
  platform::TCriticalSectionGuard guard(lock_);
  return active_;
}

std::vector<TDataPasswordRef> TPasswordList::RetiredPasswords() const {
  platform::TCriticalSectionGuard guard(lock_);
  return retired_;
}

size_t TPasswordList::Count() const {
  platform::TCriticalSectionGuard guard(lock_);
  return active_.size();
}

}  // namespace varnex
