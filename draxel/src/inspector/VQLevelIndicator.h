#pragma once
// Rating marks: a row of stars, the first `value` of them lit. A click on a
// mark sets the rating to that mark (a click on the only lit mark clears it)
// and reports the change.

#include <QWidget>

class VQLevelIndicator : public QWidget {
  Q_OBJECT
public:
  explicit VQLevelIndicator(QWidget *parent = nullptr);

  int value() const { return value_; }
  void setValue(int value);
  QString stringValue() const { return QString::number(value_); }
  int maxValue() const { return max_; }
  void setMaxValue(int max);
  // Unlit marks show as outlines when set.
  void setPlaceholdersVisible(bool visible);
  // The mark under a point, 1 for the first; 0 left of all marks.
  int markAt(double x) const;
  void clickMark(int mark);

signals:
  void ratingChanged();

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  int value_ = 0;
  int max_ = 5;
  bool placeholders_ = true;
};
