// The batch runner of TForm1: one operation over every selected table.
//
// Per table, in order: name the table on the component; for Optimize ask
// for the index (Cancel ends the batch); then, under a TTableRun guard,
// hourglass + disabled window + hooked events, then the shared batch step
// (varnex/table_batch.h: the version check and the operation). The
// guard's clean-up runs on every exit path; an exception then leaves the
// batch and is shown in the standard error box.
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <exception>

#include "error_box.h"
#include "main_form.h"
#include "messages_form.h"
#include "password_dialog.h"
#include "select_optimize_index_dlg.h"
#include "varnex/table_batch.h"
#include "varnex/varnex_table.h"

namespace varnex::app {
namespace {

// Yields the table's name only when the sender is a TVARNEXTable; any other component gives an
// empty string, so the progress text then reads with a blank table name.
QString SenderTableName(TVARNEXComponent& sender) {
  if (auto* table = dynamic_cast<TVARNEXTable*>(&sender)) {
    return QString::fromStdString(table->TableName());
  }
  return {};
}

}  // namespace

// Busy state of one table: set up in the constructor, undone in the
// destructor, also when the operation raised.
class TForm1::TTableRun {
 public:
  // busy_ is set first, so a click handled by the processEvents calls below reaches RunBatch's
  // busy_ check and is ignored. The hourglass is set before any event processing so it is already
  // visible; for Optimize the first processEvents is skipped.
  TTableRun(TForm1& form, TOperation operation) : form_(form), operation_(operation) {
    form_.busy_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cursor_set_ = true;
    if (operation_ != TOperation::kOptimize) QCoreApplication::processEvents();
    form_.SetControlsEnabled(false);
    form_.progress_gauge_->SetProgress(0);
    // Lets the disabled controls and the zeroed gauge repaint before the table operation occupies
    // the event loop.
    QCoreApplication::processEvents();
    // Hooking last means no progress or log callback reaches the window before it is fully in the
    // busy state.
    form_.HookEvents(operation_);
  }

  // Runs after a normal return and during unwinding alike. The callbacks are unhooked before
  // anything else, so none can arrive once the window is usable again. Optimize restores the
  // cursor before clearing the status line; the other operations clear first.
  ~TTableRun() {
    form_.UnhookEvents(operation_);
    form_.SetControlsEnabled(true);
    if (operation_ == TOperation::kOptimize) {
      RestoreCursor();
      form_.status_panel_->clear();
    } else {
      form_.status_panel_->clear();
      RestoreCursor();
    }
    // Counts each table attempted, including one that raised. For example, with 3 selected tables
    // the gauge maximum is 3, and each guard adds 1.
    form_.table_gauge_->AddProgress(1);
    form_.busy_ = false;
  }

  TTableRun(const TTableRun&) = delete;
  TTableRun& operator=(const TTableRun&) = delete;

 private:
  // cursor_set_ makes restoreOverrideCursor run at most once for the single setOverrideCursor,
  // keeping Qt's override-cursor stack balanced.
  void RestoreCursor() {
    if (cursor_set_) QApplication::restoreOverrideCursor();
    cursor_set_ = false;
  }

  TForm1& form_;
  TOperation operation_;
  bool cursor_set_ = false;
};

void TForm1::VerifyClick() { RunBatch(TOperation::kVerify); }
void TForm1::RepairClick() { RunBatch(TOperation::kRepair); }
void TForm1::OptimizeClick() { RunBatch(TOperation::kOptimize); }

// An exception from any table ends the whole batch, and the remaining selected tables are skipped.
// A close recorded in close_after_run_ during the run is carried out here, after the batch; the
// flag is cleared before close() is called.
void TForm1::RunBatch(TOperation operation) {
  if (busy_) return;
  stop_requested_ = false;
  try {
    RunSelectedTables(operation);
  } catch (const std::exception& error) {
    ShowExceptionBox(this, error);
  }
  if (close_after_run_) {
    close_after_run_ = false;
    close();
  }
}

void TForm1::RunSelectedTables(TOperation operation) {
  ShowMessages(false);

  // The names are taken before the first table: the directory selector
  // stays usable during a run and may refill the list.
  QStringList selected;
  for (int i = 0; i < available_tables_list_box_->count(); ++i) {
    const QListWidgetItem* row = available_tables_list_box_->item(i);
    if (row->isSelected()) selected.push_back(row->text());
  }
  progress_gauge_->SetProgress(0);
  // With no rows selected the maximum is 0, the loop never runs, and the status line is left
  // unchanged (see the isEmpty check below).
  table_gauge_->SetMaxValue(static_cast<int>(selected.size()));
  table_gauge_->SetProgress(0);

  for (const QString& table_name : selected) {
    // Every table starts from the same component state: no session, read-write, and the new table
    // name set before the password table is named.
    utilities_table_->SetSessionName("");
    utilities_table_->SetTableName(table_name.toStdString());
    utilities_table_->SetReadOnly(false);
    SetPasswordTable(table_name);
    QString optimize_index;
    if (operation == TOperation::kOptimize) {
      // The index dialog runs before the TTableRun guard, so the window is not busy while it is
      // open. Cancel returns from the whole batch. Earlier tables stay counted on the gauge, and
      // no final text is set.
      optimize_dialog_->PrepareIndexList(*utilities_table_);
      optimize_dialog_->setWindowTitle(QStringLiteral("Select Index for ") +
                                       QString::fromStdString(utilities_table_->TableName()));
      if (optimize_dialog_->exec() != QDialog::Accepted) return;
      optimize_index = optimize_dialog_->SelectedIndexName();
    }
    RunOneTable(operation, optimize_index);
    // A close confirmed during the run: no further tables, no final text.
    if (stop_requested_) return;
  }

  // Reached only when every selected table ran. The final text is set even when some table showed
  // the version error, because that outcome does not stop the loop.
  if (selected.isEmpty()) return;
  switch (operation) {
    case TOperation::kVerify:
      status_panel_->setText(QLatin1String(kVerifiedText));
      break;
    case TOperation::kRepair:
      status_panel_->setText(QLatin1String(kRepairedText));
      break;
    case TOperation::kOptimize:
      status_panel_->setText(QLatin1String(kOptimizedText));
      break;
  }
}

void TForm1::RunOneTable(TOperation operation, const QString& optimize_index) {
  // The guard is built first, so its destructor runs after RunTableStep whether it returns or
  // throws.
  TTableRun run(*this, operation);
  TTableStep step;
  switch (operation) {
    case TOperation::kVerify:
      step.operation = TTableOperation::kVerify;
      break;
    case TOperation::kRepair:
      step.operation = TTableOperation::kRepair;
      step.keep_backup = keep_backup_check_box_->isChecked();
      // The Exclusive check box feeds force_index_rebuild; Keep Backup feeds keep_backup.
      step.force_index_rebuild = exclusive_check_box_->isChecked();
      break;
    case TOperation::kOptimize:
      step.operation = TTableOperation::kOptimize;
      step.index_name = optimize_index.toStdString();
      break;
  }
  if (RunTableStep(*utilities_table_, step).outcome == TTableStepOutcome::kWrongVersion) {
    // The box appears while the guard is still alive, so the window stays disabled with the
    // hourglass until it is dismissed; the batch then moves on to the next table.
    VersionError();
  }
}

// Only the callbacks of the given operation are set. The lambdas capture this, so they must be
// cleared, as the TTableRun destructor does, before the window goes away.
void TForm1::HookEvents(TOperation operation) {
  TVARNEXTable& table = *utilities_table_;
  switch (operation) {
    case TOperation::kVerify:
      table.OnVerifyProgress = [this](TVARNEXComponent& sender, const std::string& step,
                                      uint16_t percent) { VerifyProgress(sender, step, percent); };
      table.OnVerifyLog = [this](TVARNEXComponent& sender, const std::string& line) {
        VerifyLog(sender, line);
      };
      break;
    case TOperation::kRepair:
      table.OnRepairProgress = [this](TVARNEXComponent& sender, const std::string& step,
                                      uint16_t percent) { RepairProgress(sender, step, percent); };
      table.OnRepairLog = [this](TVARNEXComponent& sender, const std::string& line) {
        RepairLog(sender, line);
      };
      break;
    case TOperation::kOptimize:
      table.OnOptimizeProgress = [this](TVARNEXComponent& sender, uint16_t percent) {
        OptimizeProgress(sender, percent);
      };
      break;
  }
}

// Clears exactly the callbacks HookEvents set for the same operation, leaving the other
// operations' callbacks untouched.
void TForm1::UnhookEvents(TOperation operation) {
  TVARNEXTable& table = *utilities_table_;
  switch (operation) {
    case TOperation::kVerify:
      table.OnVerifyProgress = nullptr;
      table.OnVerifyLog = nullptr;
      break;
    case TOperation::kRepair:
      table.OnRepairProgress = nullptr;
      table.OnRepairLog = nullptr;
      break;
    case TOperation::kOptimize:
      table.OnOptimizeProgress = nullptr;
      break;
  }
}

void TForm1::VersionError() {
  // The informative text names the component's current table, that is, the one whose step reported
  // the wrong version.
  QMessageBox box(QMessageBox::Information, windowTitle(),
                  QString::fromLatin1(kWrongTableVersionText), QMessageBox::Ok, this);
  box.setInformativeText(QStringLiteral("Table: ") +
                         QString::fromStdString(utilities_table_->TableName()));
  box.exec();
}

void TForm1::VerifyProgress(TVARNEXComponent& sender, const std::string& step,
                            uint16_t percent_done) {
  status_panel_->setText(QStringLiteral(" Verifying table ") + SenderTableName(sender) + " - " +
                         QString::fromStdString(step) + "...");
  progress_gauge_->SetProgress(percent_done);
  // The operation runs on the GUI thread, so without this the status line and gauge would not
  // repaint until the table finished.
  QCoreApplication::processEvents();
}

void TForm1::RepairProgress(TVARNEXComponent& sender, const std::string& step,
                            uint16_t percent_done) {
  status_panel_->setText(QStringLiteral(" Repairing table ") + SenderTableName(sender) + " - " +
                         QString::fromStdString(step) + "...");
  progress_gauge_->SetProgress(percent_done);
  QCoreApplication::processEvents();
}

void TForm1::OptimizeProgress(TVARNEXComponent& sender, uint16_t percent_done) {
  const QString table_name = SenderTableName(sender);
  status_panel_->setText(QStringLiteral(" Optimizing table ") + table_name + "...");
  progress_gauge_->SetProgress(percent_done);
  // Only the 100 percent report adds a line, so a run reporting 0 through 100 logs exactly one
  // "Optimized table ..." line.
  if (percent_done == 100) AddMessage(QStringLiteral("Optimized table ") + table_name + "...");
  QCoreApplication::processEvents();
}

void TForm1::VerifyLog(TVARNEXComponent&, const std::string& log_message) {
  // The sender is not needed: the log line already stands alone, and "..." is appended as on every
  // line this window adds.
  AddMessage(QString::fromStdString(log_message) + "...");
}

void TForm1::RepairLog(TVARNEXComponent&, const std::string& log_message) {
  AddMessage(QString::fromStdString(log_message) + "...");
}

}  // namespace varnex::app
