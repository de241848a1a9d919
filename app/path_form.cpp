// The directory selector: volume selector above the directory list.
#include "path_form.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "window_metrics.h"
#include "window_sizes.h"

namespace varnex::app {

// Qt::Window makes the form a top-level window even when it is given a parent.
TPathForm::TPathForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("PathForm"));
  setWindowTitle(QStringLiteral("Select Database Manually"));
  drive_combo_box_ = new TVARNEXDriveComboBox(this);
  drive_combo_box_->setObjectName(QStringLiteral("DriveComboBox"));
  directory_list_ = new TVARNEXDirectoryListBox(this);
  directory_list_->setObjectName(QStringLiteral("DirectoryList"));
  drive_combo_box_->SetDirList(directory_list_);
  auto* layout = new QVBoxLayout(this);
  // Zero margins and spacing let the two widgets fill the window. The list's stretch of 1 gives it
  // all the extra height.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(drive_combo_box_);
  layout->addWidget(directory_list_, 1);
  connect(directory_list_, &TVARNEXDirectoryListBox::DirectoryChanged, this,
          &TPathForm::DirectoryListChange);
  ApplyDesignSize(*this, kPathFormWidth, kPathFormHeight);
}

// The volume selector is updated before the signal goes out, so receivers of DirectoryChanged find
// both widgets showing the same directory.
void TPathForm::DirectoryListChange(const QString& directory) {
  drive_combo_box_->ShowVolumeOf(directory);
  emit DirectoryChanged(directory);
}

// Accepting lets the window close; Closed tells the owner that it happened.
void TPathForm::closeEvent(QCloseEvent* event) {
  event->accept();
  emit Closed();
}

}  // namespace varnex::app
