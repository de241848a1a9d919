/*
 * Keeps one process-wide password prompt in a function-local static that is created on first use.
 * SetPasswordPrompt replaces it, and PasswordPrompt returns a reference to it.
 */
#include "varnex/password_prompt.h"

#include <utility>

namespace varnex {

namespace {

TPasswordPrompt& PromptSlot() {
  static TPasswordPrompt prompt;
  return prompt;
}

}  // namespace

void SetPasswordPrompt(TPasswordPrompt prompt) { PromptSlot() = std::move(prompt); }

const TPasswordPrompt& PasswordPrompt() { return PromptSlot(); }

}  // namespace varnex
