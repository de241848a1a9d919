// A fixture that starts the utility's four windows in a fresh database
// directory, the way the program does, and finds controls by name.
#pragma once

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/gauge.h"
#include "app/main_form.h"
#include "app/maintenance_windows.h"
#include "app/messages_form.h"
#include "app/path_form.h"
#include "app/select_optimize_index_dlg.h"
#include "app/status_panel.h"
#include "app_test_support.h"

namespace varnex::testing {

// Test helper that owns a temporary database directory and the program's windows, and tears them
// down in a fixed order.
class TWindowFixture {
 public:
  // The root is the canonical path of the temporary directory, so it matches paths the program
  // shows after resolving links.
  TWindowFixture() : root_(QDir(QString::fromStdString(dir_.path())).canonicalPath()) {}
  ~TWindowFixture() {
    // The main window is closed only if Start ran and it is still shown, and before the windows
    // object is destroyed.
    if (windows_ != nullptr && Form().isVisible()) Form().close();
    windows_.reset();
  }

  const QString& Root() const { return root_; }
  std::string File(const std::string& name) const { return root_.toStdString() + "/" + name; }
  void MakeTable(const std::string& name) { CreateTestTable(root_.toStdString(), name); }

  // Creates the windows in the database root (the start directory) and
  // shows the main window.
  void Start(const QStringList& arguments = {}) {
    // The windows take the current directory as the database root, so it is set before they are
    // built. keep_directory_ puts the old directory back afterwards.
    QDir::setCurrent(root_);
    windows_ = std::make_unique<app::TMaintenanceWindows>(arguments);
    Form().show();
  }

  // Valid only after Start; before that, windows_ is null.
  app::TForm1& Form() const { return windows_->Form1(); }
  app::TMessagesForm& Messages() const { return windows_->MessagesForm(); }
  app::TPathForm& Path() const { return windows_->PathForm(); }
  app::TSelectOptimizeIndexDlg& OptimizeDialog() const {
    return windows_->SelectOptimizeIndexDlg();
  }
  template <typename T>
  T* Control(const char* name) const {
    // Searches the main window's children by object name. A missing control aborts the whole run
    // through qFatal, so a renamed control fails loudly.
    T* control = Form().findChild<T*>(QLatin1String(name));
    if (control == nullptr) qFatal("no control %s", name);
    return control;
  }
  QListWidget* Tables() const { return Control<QListWidget>("AvailableTablesListBox"); }
  app::TGauge* TableGauge() const { return Control<app::TGauge>("TableGauge"); }
  QString Status() const { return Control<app::TStatusPanel>("StatusPanel")->text(); }
  QStringList MessageLines() const {
    QStringList lines;
    QListWidget* list = Messages().findChild<QListWidget*>("RepairLogListBox");
    for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text());
    return lines;
  }
  // Selects the rows with these texts.
  void Select(const QStringList& names) const {
    for (int i = 0; i < Tables()->count(); ++i) {
      // Every row is set, so rows not named become deselected.
      Tables()->item(i)->setSelected(names.contains(Tables()->item(i)->text()));
    }
  }
  void Click(const char* button) const { Control<QPushButton>(button)->click(); }

 private:
  TCurrentDirectoryGuard keep_directory_;
  TTempDir dir_;
  QString root_;
  // Declared last, so it is destroyed first: the windows go before the temporary directory is
  // removed and the old current directory is restored.
  std::unique_ptr<app::TMaintenanceWindows> windows_;
};

}  // namespace varnex::testing
