// Painting and sizing of the one-line elided label.
#include "elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

namespace varnex::app {
namespace {

// With an average character width of 7 pixels, the minimum text area is 42 pixels plus frame,
// indent and margin.
constexpr int kMinimumCharacters = 6;

}  // namespace

TElidedLabel::TElidedLabel(Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent), mode_(mode) {
  // Plain text keeps the measured string identical to the painted one.
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
}

void TElidedLabel::SetReservedTexts(const QStringList& texts) {
  reserved_texts_ = texts;
  // Makes the layout ask for sizeHint again, since reserved texts widen it.
  updateGeometry();
}

int TElidedLabel::TextWidth(const QString& text) const {
  return fontMetrics().horizontalAdvance(text);
}

QRect TElidedLabel::TextArea() const {
  // A negative indent (QLabel's automatic value) counts as none; indent and margin inset both
  // sides.
  const int inset = std::max(0, indent()) + margin();
  return contentsRect().adjusted(inset, 0, -inset, 0);
}

bool TElidedLabel::Elided() const { return TextWidth(text()) > TextArea().width(); }

QSize TElidedLabel::sizeHint() const {
  QSize size = QLabel::sizeHint();
  // frame is what QLabel's hint adds around the text. A hint of 120 for a 100-pixel text gives
  // frame 20, so a 150-pixel reserved text asks for 170.
  const int frame = size.width() - TextWidth(text());
  for (const QString& reserved : reserved_texts_) {
    size.setWidth(std::max(size.width(), TextWidth(reserved) + frame));
  }
  return size;
}

QSize TElidedLabel::minimumSizeHint() const {
  QSize size = QLabel::minimumSizeHint();
  // Frame, indent and margin count on both sides.
  const int frame = 2 * frameWidth() + 2 * std::max(0, indent()) + 2 * margin();
  size.setWidth(fontMetrics().averageCharWidth() * kMinimumCharacters + frame);
  return size;
}

bool TElidedLabel::event(QEvent* event) {
  // Only an elided label replaces the tooltip; otherwise QLabel shows its own hint.
  if (event->type() == QEvent::ToolTip && Elided()) {
    auto* help = static_cast<QHelpEvent*>(event);
    QString tip = text();
    if (!toolTip().isEmpty()) tip += QLatin1Char('\n') + toolTip();
    QToolTip::showText(help->globalPos(), tip, this);
    return true;
  }
  return QLabel::event(event);
}

void TElidedLabel::paintEvent(QPaintEvent* event) {
  // Only QFrame's painting runs, drawing the frame; QLabel::paintEvent is skipped so the unelided
  // text is not drawn as well.
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect area = TextArea();
  // Elided against the same inset width that Elided() compares with, so the full-text tooltip
  // appears exactly when the painting is cut.
  const QString shown = fontMetrics().elidedText(text(), mode_, area.width());
  style()->drawItemText(&painter, area, static_cast<int>(alignment() | Qt::TextSingleLine),
                        palette(), isEnabled(), shown, foregroundRole());
}

}  // namespace varnex::app
