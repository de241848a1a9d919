// The desktop password prompt: an "Enter password" dialog that names the
// table being opened and, when asked again for the same table, says that the
// previous password was wrong. Its answer is added to the asking session.
// Installed as the component layer's prompt.
//
// Invariant: the first prompt after SetPasswordTable never reports a wrong
// password; every further prompt before the next SetPasswordTable does (the
// engine asks again only when no password it holds opens the table).
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

namespace varnex {
class TVARNEXSession;
}

namespace varnex::app {

class TPasswordDialog : public QDialog {
  Q_OBJECT

 public:
  TPasswordDialog(const QString& table_name, bool previous_was_wrong, QWidget* parent = nullptr);

  QString Password() const;
  QLabel* PromptLabel() const { return prompt_label_; }
  QLabel* WrongPasswordLabel() const { return wrong_password_label_; }
  QLineEdit* PasswordEdit() const { return password_edit_; }

 private:
  QLabel* prompt_label_;
  QLabel* wrong_password_label_;
  QLineEdit* password_edit_;
};

// Names the table the next prompts are for and forgets earlier answers.
void SetPasswordTable(const QString& table_name);

// Shows the dialog; true when a password was entered and added.
bool AskForPassword(TVARNEXSession& session);
void InstallPasswordDialog();

}  // namespace varnex::app
