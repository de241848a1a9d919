// TElidedLabel: a one-line label that shows its whole text whenever it fits
// and elides it only when the label is narrower than the text; then the
// tooltip shows the whole text above the label's own hint.
//
// Invariants:
//  1. text() is always the whole text; only the painting is elided.
//  2. The minimum width is a few characters, so a long text never forces
//     its window wider; the preferred width fits the text and every text
//     given to SetReservedTexts.
#pragma once

#include <QLabel>
#include <QStringList>

namespace varnex::app {

class TElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

  // Texts the label's preferred width makes room for.
  void SetReservedTexts(const QStringList& texts);
  // True when the current text does not fit and is painted elided.
  bool Elided() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int TextWidth(const QString& text) const;
  QRect TextArea() const;

  Qt::TextElideMode mode_;
  QStringList reserved_texts_;
};

}  // namespace varnex::app
