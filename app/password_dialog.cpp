// The "Enter password" dialog used as the component layer's prompt.
#include "app/password_dialog.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>

#include "components/password_prompt.h"
#include "components/varnex_session.h"

namespace varnex::app {

bool AskForPassword(TVARNEXSession& session) {
  // The batch runner shows the hourglass; the dialog needs the arrow.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  bool ok = false;
  const QString password =
      QInputDialog::getText(QApplication::activeWindow(), QStringLiteral("Enter password"),
                            QStringLiteral("Password:"), QLineEdit::Password, QString(), &ok);
  QApplication::restoreOverrideCursor();
  if (!ok || password.isEmpty()) return false;
  session.AddPassword(password.toStdString());
  return true;
}

void InstallPasswordDialog() { SetPasswordPrompt(&AskForPassword); }

}  // namespace varnex::app
