// TGauge: a horizontal bar gauge that draws its own text, the position as a
// whole-number percentage of its range followed by "%".
//
// Invariants:
//  1. 0 <= Progress() is kept; the percentage is Progress * 100 / MaxValue
//     (0 when MaxValue is 0), so the text never divides by zero.
//  2. Every change repaints.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace varnex::app {

class TGauge : public QWidget {
  Q_OBJECT

 public:
  explicit TGauge(QWidget* parent = nullptr);

  int MaxValue() const { return max_value_; }
  void SetMaxValue(int value);
  int Progress() const { return progress_; }
  void SetProgress(int value);
  void AddProgress(int delta) { SetProgress(progress_ + delta); }
  int PercentDone() const;
  QString Text() const;
  void SetForeColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int max_value_ = 100;
  int progress_ = 0;
  QColor fore_color_{Qt::blue};
};

}  // namespace varnex::app
