/*
 * Draws a rectangle with nine handles over the viewer and turns presses and drags on them into
 * edits sent to the parent control. rect_ and transform_ give the shape in viewer coordinates,
 * with y up; updateGeom fits the widget around it and then places the handle squares, which
 * painting and hit testing both read. Hovering sets handleId_, and a press acts on the handle it
 * names, so the pointer has to be tracked before a press.
 */
#include "viewer/VQRectOSC.h"

#include "viewer/VQOSC.h"
#include "viewer/VQOSCGraph.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QThread>

namespace {
// Half a handle, 4.5, reaches past the outline at the corners and sides; the margin leaves room
// for it so the widget does not clip it.
constexpr double kMargin = 9;
constexpr double kHandleSide = 9;

// Hover cursors: horizontal, vertical, diagonal top-left, diagonal top-right, pan.
const std::array<std::optional<QCursor>, 5> &cursors() {
  // Made on first use, when the application object exists, which a QPixmap needs; a
  // namespace-level constant would be built too early.
  static const std::array<std::optional<QCursor>, 5> made = [] {
    std::array<std::optional<QCursor>, 5> list;
    const char *names[] = {"Cursor-OSC-ResizeHorizontal", "Cursor-OSC-ResizeVertical",
                           "Cursor-OSC-ResizeDiagonalTopLeft", "Cursor-OSC-ResizeDiagonalTopRight", "Cursor-OSC-Pan"};
    for (size_t i = 0; i < list.size(); ++i) {
      const QPixmap picture = VQOSC::cursorPixmapNamed(names[i]);
      if (!picture.isNull()) list[i] = QCursor(picture, 6, 6);
    }
    return list;
  }();
  return made;
}

// The handle table: each id's point of the rectangle (x, y, w, h), y up.
QPointF handlePoint(int id, const QRectF &r) {
  // For x 10, y 20, w 100, h 50, TL is (10, 70) and R is (110, 45). The move handle takes the
  // default, the centre.
  const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
  switch (id) {
  case VQRectOSC::BL: return {x, y};
  case VQRectOSC::TL: return {x, y + h};
  case VQRectOSC::TR: return {x + w, y + h};
  case VQRectOSC::BR: return {x + w, y};
  case VQRectOSC::L: return {x, y + h / 2};
  case VQRectOSC::T: return {x + w / 2, y + h};
  case VQRectOSC::R: return {x + w, y + h / 2};
  case VQRectOSC::B: return {x + w / 2, y};
  default: return {x + w / 2, y + h / 2};
  }
}
} // namespace

VQRectOSC::VQRectOSC(const QRect &frame, QWidget *parent) : QWidget(parent) {
  setGeometry(frame);
  setMouseTracking(true);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
}

VQRectOSC::~VQRectOSC() = default;

void VQRectOSC::setParentOSC(VQOSC *parent) { parentOSC_ = parent; }
VQOSC *VQRectOSC::parentOSC() const { return parentOSC_; }

void VQRectOSC::setBorderColor(const QColor &color) {
  if (color == borderColor_) return;
  borderColor_ = color;
  update();
}

void VQRectOSC::addToView(QWidget *view) {
  if (!view || parentWidget() == view) return;
  setParent(view);
}

QWidget *VQRectOSC::viewerWidget() const { return parentWidget(); }

void VQRectOSC::requestRedraw() {
  updateGeom();
  update();
}

void VQRectOSC::requestUpdateTrackingAreas() { updateTrackingAreas(); }

QPointF VQRectOSC::widgetPointFromViewer(const QPointF &p) const {
  const QWidget *viewer = viewerWidget();
  const double height = viewer ? viewer->height() : 0;
  // Flips y about the viewer's height, then takes off the widget's position. With height 600 and
  // the widget at (80, 430), viewer point (100, 150) becomes (100, 450) and then (20, 20).
  // viewerPointFromWidget undoes the steps in reverse.
  return QPointF(p.x(), height - p.y()) - QPointF(pos());
}

QPointF VQRectOSC::viewerPointFromWidget(const QPointF &p) const {
  const QWidget *viewer = viewerWidget();
  const double height = viewer ? viewer->height() : 0;
  const QPointF inViewer = p + QPointF(pos());
  return {inViewer.x(), height - inViewer.y()};
}

// Geometry ----------------------------------------------------------------------

void VQRectOSC::updateGeom() {
  if (!(rect_.width() > 0 && rect_.height() > 0) || !viewerWidget()) return;
  const QRectF bounds = transformedBoundsOfRect(transform_, rect_).adjusted(-kMargin, -kMargin, kMargin, kMargin);
  // A degenerate transform can give infinite or huge bounds, which make no usable widget frame;
  // the widget then keeps its last one.
  if (!std::isfinite(bounds.x()) || !std::isfinite(bounds.y()) || !std::isfinite(bounds.width()) ||
      !std::isfinite(bounds.height()) || bounds.width() > 1e6 || bounds.height() > 1e6)
    return;
  // Viewer rectangle (y up) to widget geometry (y down).
  const QRect frame = QRectF(bounds.x(), viewerWidget()->height() - bounds.y() - bounds.height(), bounds.width(),
                             bounds.height())
                          .toAlignedRect();
  if (frame != geometry()) setGeometry(frame);
  // Comes after setGeometry, because handle squares are measured from the widget's position.
  updateHandles();
}

QRectF VQRectOSC::handleRect(const QPointF &point) const {
  if (!viewerWidget()) return {};
  // The transform moves the centre alone, so handles stay 9 by 9 whatever the scale or rotation.
  const QPointF centre = widgetPointFromViewer(transform_.map(point));
  return {centre.x() - kHandleSide / 2, centre.y() - kHandleSide / 2, kHandleSide, kHandleSide};
}

QRectF VQRectOSC::handleSquare(int handle) const {
  // The array starts at 0 with BL, hence the - 1. Ids outside BL to POS give an empty rectangle,
  // which contains no point.
  return handle >= BL && handle <= POS ? handles_[size_t(handle - 1)] : QRectF();
}

void VQRectOSC::updateHandles() {
  for (int id = BL; id <= POS; ++id) handles_[size_t(id - 1)] = handleRect(handlePoint(id, rect_));
  update();
}

QPainterPath VQRectOSC::borderPath() const {
  QPainterPath path;
  path.moveTo(handleSquare(BL).center());
  for (int id : {TL, TR, BR}) path.lineTo(handleSquare(id).center());
  path.closeSubpath();
  return path;
}

int VQRectOSC::handleAt(const QPointF &widgetPoint) const {
  // The move handle first: in a small box it overlaps the others.
  for (int id : {POS, BL, TL, TR, BR, L, T, R, B})
    if (handleSquare(id).contains(widgetPoint)) return id;
  return None;
}

void VQRectOSC::updateTrackingAreas() {
  // During a drag the grabbed handle is kept. Otherwise the pointer's present position decides,
  // which also covers a box that moved under a still pointer, when no move event comes.
  if (mouseIsDown_) return;
  const QPoint global = QCursor::pos();
  const bool under = isVisible() && QRect(mapToGlobal(QPoint(0, 0)), size()).contains(global);
  setHandleId(under ? handleAt(mapFromGlobal(QPointF(global))) : None);
}

void VQRectOSC::setHandleId(int id) {
  if (id == handleId_) return;
  handleId_ = id;
  if (const std::optional<QCursor> cursor = cursorForHandle()) setCursor(*cursor);
  else unsetCursor();
  update();
}

std::optional<QCursor> VQRectOSC::cursorForHandle() const {
  switch (handleId_) {
  case L: case R: return cursors()[0];
  case T: case B: return cursors()[1];
  case TL: case BR: return cursors()[2];
  case TR: case BL: return cursors()[3];
  case POS: return cursors()[4];
  default: return std::nullopt;
  }
}

// Even-odd crossing test on the transformed corners.
bool VQRectOSC::pointInsideRect(const QPointF &p) const {
  const QRectF &r = rect_;
  const QPointF corners[4] = {transform_.map(r.topLeft()), transform_.map(QPointF(r.x(), r.y() + r.height())),
                              transform_.map(QPointF(r.x() + r.width(), r.y() + r.height())),
                              transform_.map(QPointF(r.x() + r.width(), r.y()))};
  const QRectF box = transformedBoundsOfRect(transform_, r);
  if (p.x() < box.left() || p.x() > box.right() || p.y() < box.top() || p.y() > box.bottom()) return false;
  bool inside = false;
  for (int i = 0, j = 3; i < 4; j = i++) {
    const QPointF &a = corners[i], &b = corners[j];
    // An edge counts when its ends lie on different sides of p's height, which also rules out a
    // zero divisor, and it crosses to the right of p. For (5, 5) in a square from 0 to 10 the edge
    // at x = 10 alone counts: one crossing, so inside.
    if ((a.y() > p.y()) != (b.y() > p.y()) && p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
      inside = !inside;
  }
  return inside;
}

// Drawing ----------------------------------------------------------------------

void VQRectOSC::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (rect_.width() > 0 && rect_.height() > 0) {
    // A dark halo under the outline keeps it visible on light pictures.
    QPen halo(QColor(0, 0, 0, 150), 3.5);
    painter.strokePath(borderPath(), halo);
    QPen pen(borderColor_, 1.5);
    if (!borderDash_.isEmpty()) pen.setDashPattern(borderDash_);
    painter.strokePath(borderPath(), pen);
    painter.setPen(QPen(Qt::black, 1.0));
    for (int id = BL; id <= POS; ++id) {
      painter.setBrush(id == handleId_ ? QColor(Qt::white) : borderColor_);
      painter.drawRoundedRect(handleSquare(id), 4, 4);
    }
  }
  paintOverlay(painter);
}

// Mouse --------------------------------------------------------------------------

VQOSCMouseEvent VQRectOSC::eventFrom(const QMouseEvent *event, int clickCount) const {
  // Viewer coordinates do not depend on the widget's position, so points stay comparable while a
  // drag moves the widget.
  return {viewerPointFromWidget(event->position()), clickCount, vqModifierFlagsFromQt(event->modifiers())};
}

bool VQRectOSC::mouseDownAt(const VQOSCMouseEvent &event) {
  lastPos_ = event.location;
  // The handle comes from earlier hovering, not from the event. Returning false lets
  // mousePressEvent pass the press on to the parent widget.
  if (handleId_ == None) return false;
  mouseIsDown_ = true;
  mouseDragged_ = false;
  if (parentOSC_) parentOSC_->beginEditing();
  return true;
}

bool VQRectOSC::mouseDraggedAt(const VQOSCMouseEvent &event) {
  if (mouseIsDown_) {
    const QTransform inverse = transform_.inverted();
    // Both points are mapped back into the rectangle's own space, so the step is unscaled and
    // unrotated: at scale 2 a move from (100, 100) to (120, 110) gives (10, 5).
    const QPointF move = inverse.map(event.location) - inverse.map(lastPos_);
    if (parentOSC_)
      parentOSC_->boxChanged({{QStringLiteral("dx"), move.x()},
                              {QStringLiteral("dy"), move.y()},
                              {QStringLiteral("type"), QStringLiteral("dragEvent")},
                              {QStringLiteral("handle"), handleId_},
                              {QStringLiteral("shiftDown"), bool(event.modifiers & VQModifierShift)},
                              {QStringLiteral("sender"), QVariant::fromValue(static_cast<QObject *>(this))}});
    // Makes the next event send the step since this one, not the whole drag.
    lastPos_ = event.location;
    mouseDragged_ = true;
  }
  return handleId_ != None;
}

bool VQRectOSC::mouseUpAt(const VQOSCMouseEvent &event) {
  mouseIsDown_ = false;
  if (handleId_ != None && parentOSC_) {
    if (event.clickCount > 1)
      parentOSC_->boxChanged({{QStringLiteral("dx"), 0.0},
                              {QStringLiteral("dy"), 0.0},
                              {QStringLiteral("sx"), 0},
                              {QStringLiteral("sy"), 0},
                              {QStringLiteral("type"), QStringLiteral("reset")},
                              {QStringLiteral("handle"), handleId_},
                              {QStringLiteral("shiftDown"), false},
                              {QStringLiteral("sender"), QVariant::fromValue(static_cast<QObject *>(this))}});
    if (mouseDragged_ || event.clickCount > 1) parentOSC_->endEditing();
  }
  mouseDragged_ = false;
  setHandleId(None); // until the pointer enters a handle again
  update();
  passMouseUpOn(event);
  return true;
}

void VQRectOSC::passMouseUpOn(const VQOSCMouseEvent &event) {
  if (parentOSC_) parentOSC_->mouseUp(event);
}

void VQRectOSC::mousePressEvent(QMouseEvent *event) {
  // Counted before the button test, so the counter sees the presses of other buttons as well.
  const int count = clicks_.press(event->button(), event->globalPosition(), event->timestamp());
  if (event->button() != Qt::LeftButton || !mouseDownAt(eventFrom(event, count))) event->ignore();
}

// Qt sends a double-click event in place of the second press, so it is handled as a press and the
// counter gives it its number.
void VQRectOSC::mouseDoubleClickEvent(QMouseEvent *event) { mousePressEvent(event); }

void VQRectOSC::mouseMoveEvent(QMouseEvent *event) {
  if (!(event->buttons() & Qt::LeftButton)) {
    if (!mouseIsDown_) setHandleId(handleAt(event->position()));
    event->ignore(); // hovering goes on to the viewer's own tracking
    return;
  }
  if (!mouseDraggedAt(eventFrom(event, clicks_.clickCount()))) event->ignore();
}

void VQRectOSC::mouseReleaseEvent(QMouseEvent *event) {
  const int count = clicks_.release(event->button(), event->globalPosition(), event->timestamp());
  if (event->button() != Qt::LeftButton) return event->ignore();
  mouseUpAt(eventFrom(event, count));
}

void VQRectOSC::leaveEvent(QEvent *) {
  if (mouseIsDown_) return; // leaving during a drag keeps the handle
  // Without this the last handle would stay lit after the pointer has left, and handleId_ would
  // still name it.
  setHandleId(None);
}
