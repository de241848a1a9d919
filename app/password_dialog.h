// The desktop password prompt: an "Enter password" dialog whose answer is
// added to the asking session. Installed as the component layer's prompt.
#pragma once

namespace varnex {
class TVARNEXSession;
}

namespace varnex::app {

// Shows the dialog; true when a password was entered and added.
bool AskForPassword(TVARNEXSession& session);
void InstallPasswordDialog();

}  // namespace varnex::app
