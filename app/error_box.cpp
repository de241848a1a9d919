// The standard error box.
#include "error_box.h"

#include <QApplication>
#include <QMessageBox>

namespace varnex::app {

void ShowErrorBox(QWidget* parent, const QString& message) {
  // The application name is the title, and the box blocks until it is dismissed.
  QMessageBox::critical(parent, QApplication::applicationName(), message);
}

void ShowExceptionBox(QWidget* parent, const std::exception& error) {
  // what() is read as local 8-bit text.
  ShowErrorBox(parent, QString::fromLocal8Bit(error.what()));
}

}  // namespace varnex::app
