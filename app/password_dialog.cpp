// The "Enter password" dialog used as the component layer's prompt.
#include "password_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "window_metrics.h"
#include "varnex/password_prompt.h"
#include "varnex/varnex_session.h"

namespace varnex::app {
namespace {

// Design size in pixels, passed to ApplyDesignSize at the end of the constructor.
constexpr int kDialogWidth = 260;
constexpr int kDialogHeight = 110;

// SetPasswordTable and AskForPassword share this state. It holds the table name shown in the
// dialog and how many dialogs have been shown for that table since the last SetPasswordTable.
struct TPromptState {
  QString table_name;
  int prompts = 0;
};

// As a function-local static, the state is built on first use and lasts for the whole program, so
// every prompt reads and updates the same instance.
TPromptState& PromptState() {
  static TPromptState state;
  return state;
}

}  // namespace

TPasswordDialog::TPasswordDialog(const QString& table_name, bool previous_was_wrong,
                                 QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("PasswordDialog"));
  setWindowTitle(QStringLiteral("Enter password"));
  setModal(true);
  // An empty table name gives the bare "Password:" caption. The plain-text format set below keeps
  // a name that contains markup from being rendered as markup.
  prompt_label_ = new QLabel(table_name.isEmpty()
                                 ? QStringLiteral("Password:")
                                 : QStringLiteral("Password for table %1:").arg(table_name),
                             this);
  prompt_label_->setObjectName(QStringLiteral("PromptLabel"));
  prompt_label_->setTextFormat(Qt::PlainText);
  wrong_password_label_ = new QLabel(
      QStringLiteral("The password entered does not open this table. Try again."), this);
  wrong_password_label_->setObjectName(QStringLiteral("WrongPasswordLabel"));
  wrong_password_label_->setWordWrap(true);
  // Hidden on the first prompt for a table. Shown whenever AskForPassword passes prompts > 0.
  wrong_password_label_->setVisible(previous_was_wrong);
  password_edit_ = new QLineEdit(this);
  password_edit_->setObjectName(QStringLiteral("PasswordEdit"));
  password_edit_->setEchoMode(QLineEdit::Password);
  // The buddy lets the label's mnemonic move focus to the password field.
  prompt_label_->setBuddy(password_edit_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(wrong_password_label_);
  layout->addWidget(prompt_label_);
  layout->addWidget(password_edit_);
  layout->addStretch(1);
  layout->addWidget(buttons);
  ApplyDesignSize(*this, kDialogWidth, kDialogHeight);
}

QString TPasswordDialog::Password() const { return password_edit_->text(); }

// Resetting prompts to zero means the next dialog opens without the wrong-password line.
void SetPasswordTable(const QString& table_name) {
  PromptState().table_name = table_name;
  PromptState().prompts = 0;
}

bool AskForPassword(TVARNEXSession& session) {
  TPromptState& state = PromptState();
  // prompts is read before the increment below. The first call passes false; the second, with
  // prompts == 1, passes true and shows the warning.
  TPasswordDialog dialog(state.table_name, state.prompts > 0, QApplication::activeWindow());
  ++state.prompts;
  // The batch runner shows the hourglass; the dialog needs the arrow.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  const bool ok = dialog.exec() == QDialog::Accepted;
  QApplication::restoreOverrideCursor();
  const QString password = dialog.Password();
  // Cancel and an empty OK both return false without adding anything to the session.
  if (!ok || password.isEmpty()) return false;
  session.AddPassword(password.toStdString());
  return true;
}

// Hands AskForPassword to SetPasswordPrompt, so later prompts from the component layer open this
// dialog.
void InstallPasswordDialog() { SetPasswordPrompt(&AskForPassword); }

}  // namespace varnex::app
