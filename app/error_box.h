// The application's standard error box: a critical message box with the
// exception's message and a single OK button.
#pragma once

#include <QString>
#include <exception>

class QWidget;

namespace varnex::app {

void ShowErrorBox(QWidget* parent, const QString& message);
void ShowExceptionBox(QWidget* parent, const std::exception& error);

}  // namespace varnex::app
