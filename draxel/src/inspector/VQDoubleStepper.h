#pragma once
// A small up/down stepper over a double: clicks on its upper half add the
// increment, on its lower half subtract it, clamped to [minimum, maximum].

#include <QWidget>

class VQDoubleStepper : public QWidget {
  Q_OBJECT
public:
  explicit VQDoubleStepper(QWidget *parent = nullptr);

  double value() const { return value_; }
  void setValue(double value) { value_ = value; }
  double minValue() const { return min_; }
  double maxValue() const { return max_; }
  double increment() const { return increment_; }
  void setMinValue(double value) { min_ = value; }
  void setMaxValue(double value) { max_ = value; }
  void setIncrement(double value) { increment_ = value; }
  // As a click on one half: the value moves by one increment and the
  // stepper reports it.
  void stepBy(int steps);

signals:
  void valueChanged(double value);

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  double value_ = 0;
  double min_ = 0;
  double max_ = 100;
  double increment_ = 1;
};
