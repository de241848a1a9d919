// Creation order and links of the four windows, and the program entry.
#include "maintenance_windows.h"

#include <QApplication>
#include <QIcon>

#include "glyphs.h"
#include "main_form.h"
#include "messages_form.h"
#include "password_dialog.h"
#include "path_form.h"
#include "select_optimize_index_dlg.h"

namespace varnex::app {

TMaintenanceWindows::TMaintenanceWindows(const QStringList& arguments) {
  form1_ = std::make_unique<TForm1>(arguments);
  select_optimize_index_dlg_ = std::make_unique<TSelectOptimizeIndexDlg>();
  messages_form_ = std::make_unique<TMessagesForm>();
  path_form_ = std::make_unique<TPathForm>();
  form1_->SetWindows(select_optimize_index_dlg_.get(), messages_form_.get(), path_form_.get());
}

TMaintenanceWindows::~TMaintenanceWindows() = default;

void SetUpApplication() {
  // The title is the application's name only: a display name would be
  // appended to every window's caption by the window system.
  QApplication::setApplicationName(QLatin1String(kApplicationTitle));
  QApplication::setWindowIcon(QIcon(LoadGlyph(kWindowPicture)));
  InstallPasswordDialog();
}

int RunMaintenanceApplication(int argc, char** argv) {
  QApplication application(argc, argv);
  SetUpApplication();
  TMaintenanceWindows windows(QApplication::arguments().mid(1));
  // The message loop ends when the main window closes, even while the
  // messages window or the directory selector is still open.
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(&windows.Form1(), &TForm1::Closed, &application, &QApplication::quit);
  windows.Form1().show();
  return application.exec();
}

}  // namespace varnex::app
