// The messages window: the log list, with copy, save and clear through the
// list's context menu, shortcuts and a row of buttons under the list.
#include "messages_form.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>

#include "error_box.h"
#include "window_metrics.h"
#include "window_sizes.h"

namespace varnex::app {

// Every line, including the last, is followed by a line feed. For example, {"a","b"} gives
// "a\nb\n", and an empty list gives an empty string.
QString LogText(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + QLatin1Char('\n');
  return text;
}

TMessagesForm::TMessagesForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("MessagesForm"));
  setWindowTitle(QStringLiteral("Messages"));
  repair_log_list_box_ = new QListWidget(this);
  repair_log_list_box_->setObjectName(QStringLiteral("RepairLogListBox"));
  // Each row is sized from its own text, so the widest line sets the
  // scroll range and no row is cut.
  repair_log_list_box_->setUniformItemSizes(false);
  // With no eliding and no wrapping, each row shows its whole text on one line.
  repair_log_list_box_->setTextElideMode(Qt::ElideNone);
  repair_log_list_box_->setWordWrap(false);
  repair_log_list_box_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  repair_log_list_box_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The context menu is built from the list's actions in the order they were added, so the
  // separator falls between Save Log and Clear.
  repair_log_list_box_->setContextMenuPolicy(Qt::ActionsContextMenu);

  AddAction("CopyAction", QStringLiteral("&Copy"), QKeySequence::Copy,
                            &TMessagesForm::CopySelected);
  QAction* copy_all =
      AddAction("CopyAllAction", QStringLiteral("Copy &All"),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), &TMessagesForm::CopyAll);
  QAction* save = AddAction("SaveLogAction", QStringLiteral("&Save Log..."), QKeySequence::Save,
                            &TMessagesForm::SaveLogAs);
  // The separator is added only to the list, so it appears in the context menu but has no button.
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  repair_log_list_box_->addAction(separator);
  QAction* clear = AddAction("ClearAction", QStringLiteral("C&lear"), QKeySequence(),
                             &TMessagesForm::Clear);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(4, 4, 4, 4);
  // Each button shares its QAction, so caption, shortcut and trigger come from the action. Copy
  // has no button and is reachable only through the menu and its shortcut.
  for (QAction* action : {copy_all, save, clear}) {
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setObjectName(action->objectName() + QStringLiteral("Button"));
    buttons->addWidget(button);
  }
  buttons->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(repair_log_list_box_, 1);
  layout->addLayout(buttons);
  ApplyDesignSize(*this, kMessagesFormWidth, kMessagesFormHeight);
}

// The action is added to the list for the context menu and to the window itself. This lets its
// WindowShortcut fire anywhere in the window, even when the list lacks focus.
QAction* TMessagesForm::AddAction(const char* name, const QString& caption,
                                  const QKeySequence& keys, void (TMessagesForm::*slot)()) {
  auto* action = new QAction(caption, this);
  action->setObjectName(QLatin1String(name));
  action->setShortcut(keys);
  action->setShortcutContext(Qt::WindowShortcut);
  connect(action, &QAction::triggered, this, slot);
  repair_log_list_box_->addAction(action);
  addAction(action);
  return action;
}

void TMessagesForm::AddLine(const QString& line) {
  repair_log_list_box_->addItem(line);
  // Keeps the newest line in view after each append.
  repair_log_list_box_->scrollToBottom();
}

QStringList TMessagesForm::Lines() const {
  QStringList lines;
  for (int i = 0; i < repair_log_list_box_->count(); ++i) {
    lines.push_back(repair_log_list_box_->item(i)->text());
  }
  return lines;
}

QStringList TMessagesForm::SelectedLines() const {
  // In list order, whatever order the rows were selected in.
  QStringList lines;
  for (int i = 0; i < repair_log_list_box_->count(); ++i) {
    const QListWidgetItem* row = repair_log_list_box_->item(i);
    if (row->isSelected()) lines.push_back(row->text());
  }
  return lines;
}

void TMessagesForm::ShowRestored(bool activate) {
  // Clears only the minimised bit, so a maximised window comes back maximised.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  if (activate) activateWindow();
}

void TMessagesForm::CopySelected() {
  const QStringList lines = SelectedLines();
  // With nothing selected the clipboard is left as it was, while CopyAll on an empty list sets it
  // to an empty string.
  if (!lines.isEmpty()) QGuiApplication::clipboard()->setText(LogText(lines));
}

void TMessagesForm::CopyAll() { QGuiApplication::clipboard()->setText(LogText(Lines())); }

void TMessagesForm::Clear() { repair_log_list_box_->clear(); }

void TMessagesForm::SaveLogAs() {
  const QString file_name = QFileDialog::getSaveFileName(
      this, QStringLiteral("Save Log"), QStringLiteral("messages.txt"),
      QStringLiteral("Text files (*.txt);;All files (*)"));
  // An empty name means the save dialog was cancelled.
  if (file_name.isEmpty()) return;
  QString error;
  if (!SaveLog(file_name, &error)) ShowErrorBox(this, error);
}

bool TMessagesForm::SaveLog(const QString& file_name, QString* error) const {
  // QSaveFile replaces the target only on commit. A failed open, a short write or a failed commit
  // therefore leaves any existing file as it was.
  QSaveFile file(file_name);
  const QByteArray bytes = LogText(Lines()).toUtf8();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error != nullptr) {
      *error = QStringLiteral("Cannot save the log to %1: %2").arg(file_name, file.errorString());
    }
    return false;
  }
  return true;
}

void TMessagesForm::closeEvent(QCloseEvent* event) {
  // Accepting lets Qt hide the window; it is not deleted because WA_DeleteOnClose is not set, so
  // its lines survive until shown again.
  event->accept();
  emit Closed();
}

}  // namespace varnex::app
