#pragma once
// A segmented control drawn as a breadcrumb: labels or icons separated by
// small arrows, the last segment standing out and the selected one on a
// darker background. Clicks select the segment under the pointer by the
// widths drawn. Drawing is worked out with the origin at the bottom left.

#include "theme/VQImage.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

class VQSegmentedControl : public QWidget {
  Q_OBJECT
public:
  explicit VQSegmentedControl(QWidget *parent = nullptr);

  int segmentCount() const { return int(segments_.size()); }
  void setSegmentCount(int count);
  QString labelForSegment(int segment) const;
  void setLabel(const QString &label, int segment);
  VQImage imageForSegment(int segment) const;
  void setImage(const VQImage &image, int segment);
  int selectedSegment() const { return selected_; }
  void setSelectedSegment(int segment);

  bool contrastLastItem() const { return contrastLastItem_; }
  void setContrastLastItem(bool contrast);

  // Where each segment was drawn last (x and width, in the control's
  // coordinates), -1 x for a segment that takes no width.
  struct Span {
    double x = -1, width = 0;
  };
  std::vector<Span> segmentSpans() const;
  // The title colour of a segment as drawn now.
  QColor titleColor(int segment) const;
  // The segment under a point, or -1 (half-open spans).
  int segmentAt(const QPointF &point) const;

  QSize sizeHint() const override;

signals:
  void segmentClicked(int segment);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  struct Segment {
    QString label;
    VQImage image;
  };
  double segmentWidth(const Segment &segment) const;

  std::vector<Segment> segments_;
  int selected_ = -1;
  bool contrastLastItem_ = false;
};
