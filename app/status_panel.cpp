// The clickable status line.
#include "app/status_panel.h"

#include <QMouseEvent>

namespace varnex::app {

TStatusPanel::TStatusPanel(QWidget* parent) : TElidedLabel(Qt::ElideRight, parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

void TStatusPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit Clicked();
  }
  QLabel::mouseReleaseEvent(event);
}

}  // namespace varnex::app
