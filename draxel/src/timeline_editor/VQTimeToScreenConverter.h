#pragma once
// Time (seconds) to and from horizontal position (points) in a timeline
// tab's canvas. x in the reference view = (t + timeOffset) x scale; a
// position read back is clamped to the canvas origin and snapped to a frame.

#include "timeline/VQTimelineEditorProtocols.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

// What the ruler, rows, clip boxes and handles place things with. A null
// view stands for window coordinates.
class VQTimelineConversionProtocol : public VQTimelineConversion {
public:
  virtual double pointToTime(const QPointF &point, const QWidget *view) = 0;
  virtual double xPointToTime(double x, const QWidget *view) { return pointToTime(QPointF(x, 0), view); }
  virtual double timeToXPoint(double seconds, const QWidget *view) = 0;
  virtual double durationToLength(double seconds) = 0;
  virtual double timescale() = 0;
};

class VQTimeToScreenConverter : public QObject, public VQTimelineConversionProtocol {
  Q_OBJECT
public:
  explicit VQTimeToScreenConverter(QObject *parent = nullptr) : QObject(parent) {}
  static VQTimeToScreenConverter *newWithScale(double scale, double timeOffset, double timescale, QWidget *view,
                                               QObject *parent = nullptr);

  double scale() const { return scale_; }
  // A changed value (NaN never equals) is stored and announced at once.
  void setScale(double scale);
  double timeOffset() const { return timeOffset_; }
  void setTimeOffset(double offset);
  double timescale() override { return timescale_; }
  void setTimescale(double rate) { timescale_ = rate; }
  QWidget *view() const { return view_; }
  void setView(QWidget *view) { view_ = view; }

  using VQTimelineConversionProtocol::xPointToTime;
  double pointToTime(const QPointF &point, const QWidget *view) override;
  double timeToXPoint(double seconds, const QWidget *view) override;
  double lengthToDuration(double points) override { return points / scale_; }
  double durationToLength(double seconds) override { return seconds * scale_; }
  // With the reference view as the view.
  double pointToTime(const QPointF &point) { return pointToTime(point, view_); }
  double xPointToTime(double x) { return xPointToTime(x, view_); }
  double timeToXPoint(double seconds) { return timeToXPoint(seconds, view_); }

signals:
  // The zoom or the origin moved.
  void converterDidChange();

private:
  QPointF toReference(const QPointF &point, const QWidget *view) const;
  QPointF fromReference(const QPointF &point, const QWidget *view) const;

  double scale_ = 0;
  double timeOffset_ = 0;
  double timescale_ = 0;
  QPointer<QWidget> view_;
};
