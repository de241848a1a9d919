// TMessagesForm: the messages window. Its list, RepairLogListBox, keeps every
// line added for as long as the program runs, unless the user clears it.
//
// Invariants:
//  1. Lines are only appended by the program; only the user's Clear removes
//     them.
//  2. Every row is as wide as its text: nothing is elided, and the
//     horizontal scroll range always reaches the end of the longest line.
//  3. Copy, Copy All and Save Log all produce LogText: every line followed by
//     "\n", nothing else; Save Log writes it as UTF-8.
//  4. Closing the window with its close box only hides it and emits Closed.
#pragma once

#include <QAction>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace varnex::app {

// The text of these log lines: each followed by a line feed.
QString LogText(const QStringList& lines);

class TMessagesForm : public QWidget {
  Q_OBJECT

 public:
  explicit TMessagesForm(QWidget* parent = nullptr);

  QListWidget* RepairLogListBox() const { return repair_log_list_box_; }
  void AddLine(const QString& line);
  QStringList Lines() const;
  QStringList SelectedLines() const;

  // Shows the window, restored when it was minimised, and raises it;
  // `activate` also gives it the input focus.
  void ShowRestored(bool activate);

  void CopySelected();
  void CopyAll();
  void Clear();
  // Asks for a file name, then saves; errors are shown in the error box.
  void SaveLogAs();
  // Writes LogText of all lines to the file; false with `error` set when
  // the file cannot be written.
  bool SaveLog(const QString& file_name, QString* error) const;

 signals:
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* AddAction(const char* name, const QString& caption, const QKeySequence& keys,
                     void (TMessagesForm::*slot)());

  QListWidget* repair_log_list_box_;  // owned by the window
};

}  // namespace varnex::app
