#pragma once
// The small views a timeline tab is built from: the header column, the
// canvas with its dashed ruler lines, the rubber band of a box selection,
// the playhead, marker lines and the razor line. Overlays never take the
// mouse, so presses reach the views beneath.

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <functional>

class VQTimelineContainerView : public QWidget {
  Q_OBJECT
public:
  explicit VQTimelineContainerView(QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;
};

class VQTimelineCanvasView : public QWidget {
  Q_OBJECT
public:
  explicit VQTimelineCanvasView(QWidget *parent = nullptr);
  QColor backgroundColor;
  QColor dashedLineColor;
  double lineWidth = 1;
  // The ruler marks within a rectangle of the canvas.
  std::function<QList<double>(const QRectF &)> markerPositions;
  // The band a marker line at x occupies.
  QRectF rectForLineAt(double x) const { return {x - lineWidth, 0, 2 * lineWidth, double(height())}; }

protected:
  void paintEvent(QPaintEvent *event) override;
};

class VQBoxSelectionView : public QWidget {
  Q_OBJECT
public:
  explicit VQBoxSelectionView(QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *) override;
};

class VQPlayheadView : public QWidget {
  Q_OBJECT
public:
  explicit VQPlayheadView(QWidget *parent = nullptr);
  static constexpr int kWidth = 7;
  QColor color;

protected:
  void paintEvent(QPaintEvent *) override;
};

class VQMarkerLineView : public QWidget {
  Q_OBJECT
public:
  explicit VQMarkerLineView(QWidget *parent = nullptr);
  QColor color;
  // 0: the edge line at the left, 1: at the right.
  quint64 edgeType = 0;

protected:
  void paintEvent(QPaintEvent *) override;
};

class VQRazorView : public QWidget {
  Q_OBJECT
public:
  explicit VQRazorView(QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *) override;
};
