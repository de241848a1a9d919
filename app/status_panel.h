// TStatusPanel: the one-line status label of the main window; a left click
// emits Clicked. Its text is elided only when the window is narrower than
// the text (the tooltip then carries the whole text).
#pragma once

#include "elided_label.h"

namespace varnex::app {

class TStatusPanel : public TElidedLabel {
  Q_OBJECT

 public:
  explicit TStatusPanel(QWidget* parent = nullptr);

 signals:
  void Clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace varnex::app
