// The messages window: one list filling the client area.
#include "app/messages_form.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "app/window_sizes.h"

namespace varnex::app {

TMessagesForm::TMessagesForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("MessagesForm"));
  setWindowTitle(QStringLiteral("Messages"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kMessagesFormWidth, kMessagesFormHeight);
  repair_log_list_box_ = new QListWidget(this);
  repair_log_list_box_->setObjectName(QStringLiteral("RepairLogListBox"));
  repair_log_list_box_->setUniformItemSizes(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(repair_log_list_box_);
}

void TMessagesForm::AddLine(const QString& line) {
  repair_log_list_box_->addItem(line);
  repair_log_list_box_->scrollToBottom();
}

void TMessagesForm::closeEvent(QCloseEvent* event) {
  event->accept();
  emit Closed();
}

}  // namespace varnex::app
