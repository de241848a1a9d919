// The application's password prompt: asked by a session whose OnPassword is
// not assigned when an encrypted table is opened that none of its passwords
// opens. A desktop front end installs a dialog here; without a prompt the
// answer is false.
//
//  1. The prompt returns true to have the engine try the session's passwords
//     again (it is expected to have called AddPassword first).
//  2. Installing an empty function removes the prompt.
#pragma once

#include <functional>

namespace varnex {

class TVARNEXSession;

using TPasswordPrompt = std::function<bool(TVARNEXSession& session)>;

void SetPasswordPrompt(TPasswordPrompt prompt);
const TPasswordPrompt& PasswordPrompt();

}  // namespace varnex
