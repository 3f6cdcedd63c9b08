#pragma once
// A round dial over a number: dragging right or down turns it up, left or up
// turns it down, by a tenth of the range per dial height at the coarsest
// sensitivity. The marker sits at the top at the minimum and goes round once
// counter-clockwise over the range.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>

class VQColourDial : public QWidget {
  Q_OBJECT
public:
  explicit VQColourDial(QWidget *parent = nullptr);

  double doubleValue() const { return value_; }
  void setDoubleValue(double value); // clamped to the range
  QString stringValue() const;
  double minValue() const { return min_; }
  double maxValue() const { return max_; }
  void setMinValue(double value);
  void setMaxValue(double value);
  // Sensitivity 0 (finest) to 2 (coarsest).
  int step() const { return step_; }
  void setStep(int step) { step_ = step; }
  void setOuterImage(const QImage &image);
  QRectF dotRect() const;

  // The gesture in view coordinates: every drag step runs dragHandler, the
  // release runs action.
  void mouseDownAt(const QPointF &position);
  void mouseDraggedTo(const QPointF &position);
  void mouseUpAt();

  std::function<void()> dragHandler;
  std::function<void(VQColourDial *)> action;

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  double value_ = 0;
  double min_ = 0;
  double max_ = 1;
  int step_ = 2;
  QImage outerImage_;
  QPointF prevMousePos_;
  bool pressed_ = false;
};
