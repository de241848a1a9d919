// Renders the utility's windows on the demo database into PNG files: main
// window and messages window after a Repair of the damaged demo table (the
// messages window wide enough for its longest line), directory selector,
// optimize index dialog and password prompt. Used by scripts/screenshots.
//
// On a real window system (xcb) each window is taken from the screen with
// the frame its window manager drew; elsewhere the window is rendered alone.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFont>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>

#include "app/main_form.h"
#include "app/maintenance_windows.h"
#include "app/messages_form.h"
#include "app/password_dialog.h"
#include "app/path_form.h"
#include "app/select_optimize_index_dlg.h"
#include "app_test_support.h"
#include "varnex/varnex_table.h"
#include "demo/demo_database.h"

namespace {

constexpr int kSettleMilliseconds = 400;

void Settle() {
  QEventLoop loop;
  QTimer::singleShot(kSettleMilliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

bool Shoot(QWidget& window, const QString& file) {
  window.show();
  window.raise();
  window.activateWindow();
  Settle();
  QPixmap picture;
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    const QRect frame = window.frameGeometry();
    picture = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                          frame.height());
  } else {
    picture = window.grab();
  }
  return picture.save(file);
}

// Widens the messages window until its longest line is in view.
void FitLongestLine(varnex::app::TMessagesForm& messages) {
  QListWidget* list = messages.RepairLogListBox();
  const int needed = list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                     list->verticalScrollBar()->sizeHint().width() + 8;
  const int available = messages.screen()->availableGeometry().width() - 40;
  messages.resize(std::min(available, std::max(messages.width(), needed)), messages.height());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  varnex::app::SetUpApplication();
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: varnex_app_screenshots OUTPUT_DIRECTORY [POINT_SIZE]\n");
    return 2;
  }
  if (argc == 3) {
    QFont font = QApplication::font();
    font.setPointSize(QString::fromLocal8Bit(argv[2]).toInt());
    QApplication::setFont(font);
  }
  const QString output = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  QDir().mkpath(output);
  varnex::testing::TCurrentDirectoryGuard keep;
  varnex::testing::TTempDir dir;
  // A readable directory name in the pictures.
  const QString database = QString::fromStdString(dir.path()) + "/demo";
  QDir().mkpath(database);
  varnex::CreateDemoDatabase(database.toStdString());
  QDir::setCurrent(database);
  varnex::app::TMaintenanceWindows windows({});
  auto& form = windows.Form1();
  form.show();
  Settle();
  auto* tables = form.AvailableTablesListBox();
  for (int i = 0; i < tables->count(); ++i) {
    tables->item(i)->setSelected(tables->item(i)->text() == "damaged.dat");
  }
  form.RepairClick();
  auto& messages = windows.MessagesForm();
  FitLongestLine(messages);
  // Whole on the screen: a picture is taken from the screen.
  messages.move(16, 16);

  int failures = 0;
  if (!Shoot(form, output + "/main-window.png")) ++failures;
  if (!Shoot(messages, output + "/messages.png")) ++failures;
  messages.hide();
  if (!Shoot(windows.PathForm(), output + "/directory-selector.png")) ++failures;
  windows.PathForm().hide();

  auto& dialog = windows.SelectOptimizeIndexDlg();
  form.UtilitiesTable().SetTableName("customers.dat");
  dialog.PrepareIndexList(form.UtilitiesTable());
  dialog.setWindowTitle("Select Index for customers.dat");
  if (!Shoot(dialog, output + "/optimize-dialog.png")) ++failures;
  dialog.hide();

  varnex::app::TPasswordDialog password("payroll.dat", false, &form);
  if (!Shoot(password, output + "/password-prompt.png")) ++failures;
  password.hide();
  form.close();
  return failures == 0 ? 0 : 1;
}
