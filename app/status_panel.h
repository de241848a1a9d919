// TStatusPanel: the one-line status label of the main window; a left click
// emits Clicked.
#pragma once

#include <QLabel>

namespace varnex::app {

class TStatusPanel : public QLabel {
  Q_OBJECT

 public:
  explicit TStatusPanel(QWidget* parent = nullptr);

 signals:
  void Clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace varnex::app
