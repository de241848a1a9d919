// Design sizes scaled by the font's metrics.
#include "window_metrics.h"

#include <QFont>
#include <QFontMetrics>
#include <QLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace varnex::app {
namespace {

constexpr double kDesignCharWidth = 6.0;
constexpr double kDesignLineHeight = 13.0;
// Icon, three buttons and margins of a title bar, in lines of text, and the
// room left for a window manager whose title face is wider than ours.
constexpr int kTitleBarExtraLines = 6;
constexpr double kTitleFaceAllowance = 1.2;

}  // namespace

double FontScale(const QWidget& widget) {
  const QFontMetrics metrics = widget.fontMetrics();
  return std::max({1.0, metrics.averageCharWidth() / kDesignCharWidth,
                   metrics.height() / kDesignLineHeight});
}

int ScaledPixels(const QWidget& widget, int pixels) {
  return static_cast<int>(std::lround(pixels * FontScale(widget)));
}

QSize ScaledSize(const QWidget& widget, int width, int height) {
  return {ScaledPixels(widget, width), ScaledPixels(widget, height)};
}

void ApplyDesignSize(QWidget& window, int width, int height) {
  QSize minimum = ScaledSize(window, width, height);
  QSize preferred = minimum;
  if (QLayout* layout = window.layout()) {
    layout->activate();
    minimum = minimum.expandedTo(layout->totalMinimumSize());
    preferred = minimum.expandedTo(layout->totalSizeHint());
  }
  window.setMinimumSize(minimum);
  window.resize(preferred);
}

void FitCaption(QWidget& window) {
  QFont bold = window.font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  const int needed = static_cast<int>(kTitleFaceAllowance *
                                      metrics.horizontalAdvance(window.windowTitle())) +
                     kTitleBarExtraLines * metrics.height();
  if (window.width() < needed) window.resize(needed, window.height());
}

}  // namespace varnex::app
