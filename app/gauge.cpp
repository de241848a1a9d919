// Bar gauge painting: the done part in the fore colour, the percentage text
// centred over both parts.
#include "gauge.h"

#include <QPainter>
#include <algorithm>

namespace varnex::app {

TGauge::TGauge(QWidget* parent) : QWidget(parent) {}

void TGauge::SetMaxValue(int value) {
  max_value_ = std::max(0, value);
  update();
}

void TGauge::SetProgress(int value) {
  progress_ = std::max(0, value);
  update();
}

int TGauge::PercentDone() const {
  if (max_value_ <= 0) return 0;
  return static_cast<int>(static_cast<int64_t>(std::min(progress_, max_value_)) * 100 /
                          max_value_);
}

QString TGauge::Text() const { return QStringLiteral("%1%").arg(PercentDone()); }

void TGauge::SetForeColor(const QColor& color) {
  fore_color_ = color;
  update();
}

void TGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect whole = rect().adjusted(0, 0, -1, -1);
  painter.fillRect(whole, palette().base());
  QRect done = whole;
  done.setWidth(whole.width() * PercentDone() / 100);
  painter.fillRect(done, fore_color_);
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(whole);
  // The text is drawn twice, clipped, so it stays readable on both parts.
  painter.setPen(palette().color(QPalette::Text));
  painter.setClipRect(whole.adjusted(done.width(), 0, 0, 0));
  painter.drawText(whole, Qt::AlignCenter, Text());
  painter.setPen(Qt::white);
  painter.setClipRect(done);
  painter.drawText(whole, Qt::AlignCenter, Text());
}

}  // namespace varnex::app
