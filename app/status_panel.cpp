// The clickable status line.
#include "status_panel.h"

#include <QMouseEvent>

namespace varnex::app {
namespace {

constexpr int kTextIndent = 2;  // pixels between the frame and the text

}  // namespace

TStatusPanel::TStatusPanel(QWidget* parent) : TElidedLabel(Qt::ElideRight, parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setIndent(kTextIndent);
}

void TStatusPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit Clicked();
  }
  QLabel::mouseReleaseEvent(event);
}

}  // namespace varnex::app
