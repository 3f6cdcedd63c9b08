#pragma once
// A rectangle with nine square handles (four corners, four edge midpoints,
// the centre) over the viewer. The rectangle lives in a space of its own and
// reaches the viewer through an affine transform, so it may show moved,
// scaled or rotated. Hovering a handle whitens it and sets its cursor; each
// drag of a handle is reported to the parent control as the move in the
// rectangle's own space. The drag has no meaning here: the parent gives it
// one. Presses outside the handles go on to the viewer behind.
//
// Viewer coordinates are the viewer's points, y up; this widget is a child of
// the viewer and converts between the two.

#include "kit/VQClickCounter.h"
#include "kit/VQModifiers.h"

#include <QColor>
#include <QCursor>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QTransform>
#include <QWidget>

#include <array>
#include <optional>

class VQOSC;
struct VQOSCMouseEvent;

class VQRectOSC : public QWidget {
  Q_OBJECT
public:
  // Handle ids, y up: "top" is y + h.
  enum Handle { None = -1, BL = 1, TL, TR, BR, L, T, R, B, POS };

  explicit VQRectOSC(const QRect &frame = {}, QWidget *parent = nullptr);
  ~VQRectOSC() override;

  void setParentOSC(VQOSC *parent);
  VQOSC *parentOSC() const;
  // From the rectangle's space to viewer coordinates.
  void setTransform(const QTransform &transform) { transform_ = transform; }
  QTransform transform() const { return transform_; }
  // The rectangle in its own space (QWidget's rect() is the widget's own).
  void setRectangle(const QRectF &rect) { rect_ = rect; }
  QRectF rectangle() const { return rect_; }
  void setBorderColor(const QColor &color);
  QColor borderColor() const { return borderColor_; }
  void setBorderDash(const QList<qreal> &dash) { borderDash_ = dash; }

  void addToView(QWidget *view);
  void requestRedraw();
  void requestUpdateTrackingAreas();
  // Fits the frame to the transformed rectangle plus a margin for the handles.
  void updateGeom();
  void updateHandles();
  // A handle's 9 x 9 square at a point of the rectangle's space, in this widget's coordinates.
  QRectF handleRect(const QPointF &point) const;
  QRectF handleSquare(int handle) const;
  QPainterPath borderPath() const;
  // Takes the handle under the pointer again, as after the geometry changed.
  void updateTrackingAreas();
  std::optional<QCursor> cursorForHandle() const;
  bool pointInsideRect(const QPointF &viewerPoint) const;

  int handleId() const { return handleId_; }
  void setHandleId(int id);
  bool mouseIsDown() const { return mouseIsDown_; }
  bool wasDragged() const { return mouseDragged_; }
  QPointF lastPos() const { return lastPos_; }

  // Coordinates between the parent control's viewer (y up) and this widget.
  QPointF viewerPointFromWidget(const QPointF &point) const;
  QPointF widgetPointFromViewer(const QPointF &point) const;

  // The handlers in viewer terms; true when the event was taken here.
  virtual bool mouseDownAt(const VQOSCMouseEvent &event);
  virtual bool mouseDraggedAt(const VQOSCMouseEvent &event);
  virtual bool mouseUpAt(const VQOSCMouseEvent &event);

protected:
  void setMouseIsDown(bool down) { mouseIsDown_ = down; }
  void setDragged(bool dragged) { mouseDragged_ = dragged; }
  void setLastPos(const QPointF &point) { lastPos_ = point; }
  // The release, passed on to the parent control (the chain after the viewer).
  void passMouseUpOn(const VQOSCMouseEvent &event);
  QWidget *viewerWidget() const;
  // What subclasses draw over the border and handles, in widget coordinates.
  virtual void paintOverlay(QPainter &) {}

  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  VQOSCMouseEvent eventFrom(const QMouseEvent *event, int clickCount) const;
  int handleAt(const QPointF &widgetPoint) const;

  QPointer<VQOSC> parentOSC_;
  QTransform transform_;
  QRectF rect_;
  QColor borderColor_{QColor::fromRgbF(0.27f, 0.75f, 1.0f, 1.0f)};
  QList<qreal> borderDash_;
  std::array<QRectF, 9> handles_{};
  QPointF lastPos_;
  int handleId_ = None;
  bool mouseIsDown_ = false;
  bool mouseDragged_ = false;
  VQClickCounter clicks_;
};

