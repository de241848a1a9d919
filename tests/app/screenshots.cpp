// Renders the utility's windows on the demo database into PNG files (main
// window and messages window after a Repair of the damaged demo table,
// directory selector, optimize index dialog). Used by scripts/screenshots.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <cstdio>

#include "app/main_form.h"
#include "app/maintenance_windows.h"
#include "app/messages_form.h"
#include "app/path_form.h"
#include "app/select_optimize_index_dlg.h"
#include "app_test_support.h"
#include "components/varnex_table.h"
#include "engine/demo/demo_database.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QLatin1String(varnex::app::kApplicationTitle));
  if (argc != 2) {
    std::fprintf(stderr, "usage: varnex_app_screenshots OUTPUT_DIRECTORY\n");
    return 2;
  }
  const QString output = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  QDir().mkpath(output);
  varnex::testing::TCurrentDirectoryGuard keep;
  varnex::testing::TTempDir dir;
  varnex::CreateDemoDatabase(dir.path());
  QDir::setCurrent(QString::fromStdString(dir.path()));
  varnex::app::TMaintenanceWindows windows({});
  auto& form = windows.Form1();
  form.show();
  auto* tables = form.AvailableTablesListBox();
  for (int i = 0; i < tables->count(); ++i) {
    tables->item(i)->setSelected(tables->item(i)->text() == "damaged.dat");
  }
  form.RepairClick();
  windows.PathForm().show();
  auto& dialog = windows.SelectOptimizeIndexDlg();
  form.UtilitiesTable().SetTableName("customers.dat");
  dialog.PrepareIndexList(form.UtilitiesTable());
  dialog.setWindowTitle("Select Index for customers.dat");
  dialog.show();
  QApplication::processEvents();
  const std::pair<QWidget*, const char*> shots[] = {
      {&form, "main-window.png"},
      {&windows.MessagesForm(), "messages.png"},
      {&windows.PathForm(), "directory-selector.png"},
      {&dialog, "optimize-dialog.png"}};
  int failures = 0;
  for (const auto& [widget, file] : shots) {
    if (!widget->grab().save(output + "/" + file)) ++failures;
  }
  dialog.hide();
  form.close();
  return failures == 0 ? 0 : 1;
}
