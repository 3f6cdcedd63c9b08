#pragma once
// The time ruler above the tracks: base line, a tick and a timecode label
// per mark its delegate supplies, and the playhead marker. Its controller
// turns presses and drags on it into playhead moves.

#include <QColor>
#include <QFont>
#include <QList>
#include "timeline_editor/VQTimeToScreenConverter.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>

class VQTimeBarCtrl;
class VQTimelineViewController;

class VQTimeBarView : public QWidget {
  Q_OBJECT
public:
  explicit VQTimeBarView(QWidget *parent = nullptr);
  static constexpr int kHeight = 24;

  std::function<QList<double>(const QRectF &)> markerPositions;
  std::function<QStringList(const QList<double> &)> markerLabels;
  QColor backgroundColor = Qt::black;
  QColor timecodeColor = QColor(200, 200, 200);
  QFont timecodeFont;
  double timecodeHorizontalOffset = 3;
  double timecodeVerticalOffset = 2;
  double markerWidth = 7;
  QColor markerColor;
  QPointer<VQTimeBarCtrl> viewController;

  double markerPosition() const { return markerPosition_; }
  // Redraws the old and new marker bands.
  void setMarkerPosition(double x);
  QRectF markerFrameForPosition(double x) const;
  QRectF markerFrame() const { return markerFrameForPosition(markerPosition_); }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  double markerPosition_ = 0;
};

class VQTimeBarCtrl : public QObject {
  Q_OBJECT
public:
  explicit VQTimeBarCtrl(QObject *parent = nullptr) : QObject(parent) {}
  ~VQTimeBarCtrl() override;
  bool isDraggingPlayhead() const { return dragging_; }
  QPointer<VQTimeToScreenConverter> converter;
  QPointer<VQTimelineViewController> tlvc;

  void mouseDown(QMouseEvent *event);
  void mouseDragged(QMouseEvent *event);
  void mouseUp(QMouseEvent *event);

private:
  void movePlayhead(QMouseEvent *event);
  bool dragging_ = false;
};
