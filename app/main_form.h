// TForm1: the main window. It reads the command line, points the table list
// and its one table component at the database directory, runs Verify,
// Repair and Optimize over the selected tables and reports their progress.
//
// Invariants:
//  1. While a table is processed the window's controls are disabled (the
//     status line and the gauges stay readable), the hourglass is shown and
//     the table's events are hooked to this window; all three are undone
//     before the next table and on every exit path (TTableRun).
//  2. The messages list is only appended to.
//  3. MessagesHidden / SelectorHidden are true exactly while the messages
//     window / directory selector are hidden by the user or never shown.
//  4. Closing removes the session passwords, closes the table, restores the
//     start directory and then starts the restart command, if any. A close
//     asked for during a run, once confirmed, stops the batch after the
//     current table and then closes.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>

#include "elided_label.h"
#include "file_list_box.h"
#include "gauge.h"
#include "status_panel.h"

namespace varnex {
class TVARNEXComponent;
class TVARNEXTable;
}  // namespace varnex

namespace varnex::app {

class TMessagesForm;
class TPathForm;
class TSelectOptimizeIndexDlg;

enum class TOperation { kVerify, kRepair, kOptimize };

// The status line after a batch.
inline constexpr char kVerifiedText[] = "The selected tables were successfully verified";
inline constexpr char kRepairedText[] = "The selected tables were successfully repaired";
inline constexpr char kOptimizedText[] = "The selected tables were successfully optimized";

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // `arguments` are the command-line arguments 1..N.
  explicit TForm1(QStringList arguments, QWidget* parent = nullptr);
  ~TForm1() override;

  // Links the other windows (all live as long as this one).
  void SetWindows(TSelectOptimizeIndexDlg* optimize_dialog, TMessagesForm* messages_form,
                  TPathForm* path_form);

  TVARNEXTable& UtilitiesTable() { return *utilities_table_; }
  TVARNEXFileListBox* AvailableTablesListBox() const { return available_tables_list_box_; }
  TGauge* ProgressGauge() const { return progress_gauge_; }
  TGauge* TableGauge() const { return table_gauge_; }
  TStatusPanel* StatusPanel() const { return status_panel_; }
  QCheckBox* ExclusiveCheckBox() const { return exclusive_check_box_; }
  QCheckBox* KeepBackupCheckBox() const { return keep_backup_check_box_; }
  TElidedLabel* DirectoryLabel() const { return directory_label_; }
  QMenu* PopupMenu() const { return popup_menu_; }

  const QString& StartDirectory() const { return start_directory_; }
  const QString& DatabaseSubPath() const { return database_sub_path_; }
  const QString& RestartCommand() const { return restart_command_; }
  const QString& RequiredTableVersion() const { return required_table_version_; }
  bool MessagesHidden() const { return messages_hidden_; }
  bool SelectorHidden() const { return selector_hidden_; }
  bool Busy() const { return busy_; }
  bool StopRequested() const { return stop_requested_; }

  // ---- handlers ----
  void FormShow();
  void VerifyClick();
  void RepairClick();
  void OptimizeClick();
  void StatusPanelClick();
  void MessageFormClick() { StatusPanelClick(); }
  void DirectorySelectorClick();
  void VersionError();
  // Re-reads the table list (F5), keeping the selected rows that remain.
  void RefreshTables();

  void VerifyProgress(TVARNEXComponent& sender, const std::string& step, uint16_t percent_done);
  void RepairProgress(TVARNEXComponent& sender, const std::string& step, uint16_t percent_done);
  void OptimizeProgress(TVARNEXComponent& sender, uint16_t percent_done);
  void VerifyLog(TVARNEXComponent& sender, const std::string& log_message);
  void RepairLog(TVARNEXComponent& sender, const std::string& log_message);

 signals:
  // The window has closed and cleaned up.
  void Closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  class TTableRun;
  friend class TTableRun;

  void FormCreate();
  void FormClose();
  void BuildControls();
  void RunBatch(TOperation operation);
  void RunSelectedTables(TOperation operation);
  void RunOneTable(TOperation operation, const QString& optimize_index);
  void HookEvents(TOperation operation);
  void UnhookEvents(TOperation operation);
  void DirectoryListChange(const QString& directory);
  void EnterDatabaseDirectory(const QString& directory);
  void AddMessage(const QString& line);
  void SetControlsEnabled(bool enabled);
  void ShowMessages(bool activate);

  QStringList arguments_;
  QString required_table_version_;
  QString start_directory_;
  QString passwords_[5];
  QString database_sub_path_;
  QString restart_command_;
  bool messages_hidden_ = true;
  bool selector_hidden_ = true;
  bool busy_ = false;
  bool stop_requested_ = false;
  bool close_after_run_ = false;
  bool shown_once_ = false;

  std::unique_ptr<TVARNEXTable> utilities_table_;
  QPointer<TSelectOptimizeIndexDlg> optimize_dialog_;
  QPointer<TMessagesForm> messages_form_;
  QPointer<TPathForm> path_form_;

  // Controls, owned by the window.
  QPushButton* verify_;
  QPushButton* optimize_;
  QPushButton* repair_;
  QCheckBox* exclusive_check_box_;
  QCheckBox* keep_backup_check_box_;
  TElidedLabel* directory_label_;
  QLabel* image1_;
  TVARNEXFileListBox* available_tables_list_box_;
  QWidget* panel1_;
  TGauge* progress_gauge_;
  TGauge* table_gauge_;
  TStatusPanel* status_panel_;
  QPlainTextEdit* my_args_;
  QMenu* popup_menu_;
  QAction* message_form_;
  QAction* directory_selector_;
};

}  // namespace varnex::app
