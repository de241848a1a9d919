// TMessagesForm: the messages window. Its one list, RepairLogListBox, keeps
// every line added for as long as the program runs.
//
// Invariants:
//  1. Lines are only ever appended, never removed.
//  2. Closing the window with its close box only hides it and emits Closed.
#pragma once

#include <QListWidget>
#include <QWidget>

namespace varnex::app {

class TMessagesForm : public QWidget {
  Q_OBJECT

 public:
  explicit TMessagesForm(QWidget* parent = nullptr);

  QListWidget* RepairLogListBox() const { return repair_log_list_box_; }
  void AddLine(const QString& line);

 signals:
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QListWidget* repair_log_list_box_;  // owned by the window
};

}  // namespace varnex::app
