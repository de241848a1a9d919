// TMaintenanceWindows: the utility's four windows, created in this order and
// linked: the main window, the optimize index dialog, the messages window
// and the directory selector. Only the main window is shown at start.
#pragma once

#include <QStringList>
#include <memory>

namespace varnex::app {

class TForm1;
class TMessagesForm;
class TPathForm;
class TSelectOptimizeIndexDlg;

inline constexpr char kApplicationTitle[] = "Tavik VARNEX Maintenance 4";

class TMaintenanceWindows {
 public:
  // `arguments` are the command-line arguments 1..N.
  explicit TMaintenanceWindows(const QStringList& arguments);
  ~TMaintenanceWindows();
  TMaintenanceWindows(const TMaintenanceWindows&) = delete;
  TMaintenanceWindows& operator=(const TMaintenanceWindows&) = delete;

  TForm1& Form1() const { return *form1_; }
  TSelectOptimizeIndexDlg& SelectOptimizeIndexDlg() const { return *select_optimize_index_dlg_; }
  TMessagesForm& MessagesForm() const { return *messages_form_; }
  TPathForm& PathForm() const { return *path_form_; }

 private:
  // Destroyed in reverse order: the secondary windows before the main one.
  std::unique_ptr<TForm1> form1_;
  std::unique_ptr<TSelectOptimizeIndexDlg> select_optimize_index_dlg_;
  std::unique_ptr<TMessagesForm> messages_form_;
  std::unique_ptr<TPathForm> path_form_;
};

// Sets the application title and icon and installs the password dialog.
void SetUpApplication();

// The program's entry: sets the title, installs the password dialog, creates
// the windows, shows the main one and runs the message loop.
int RunMaintenanceApplication(int argc, char** argv);

}  // namespace varnex::app
