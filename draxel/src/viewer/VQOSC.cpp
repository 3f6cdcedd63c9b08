/*
 * Implements the on-screen control over the viewer: hit testing, the edit life cycle, hover and
 * drawing. graphRect_ is in the graph's own coordinates, and transform_ takes it to the viewport
 * coordinates in which mouse events are tested. A press picks an element and begins an edit,
 * publishOutput puts a result in the output pin, and the release ends the edit and may select a
 * clip instead. selectedElement_ is shared by editing, hover and drawing, so it decides both what
 * is dragged and what is highlighted.
 */
#include "viewer/VQOSC.h"

#include "viewer/VQOSCGraph.h"
#include "viewer/VQOSCRenderer.h"
#include "viewer/VQViewerBase.h"

#include "kit/VQNotificationCenter.h"
#include "library/VQObject.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQImage.h"

#include "vqtimeline/vq_clip.h"

#include <QOpenGLContext>
#include <QtDebug>

#include <array>
#include <cmath>

namespace {
const QString kType = QStringLiteral("type");
const QString kPosition = QStringLiteral("position");
const QString kHandle = QStringLiteral("handle");
const QString kCenter = QStringLiteral("center");
const QString kInside = QStringLiteral("inside");
// Handle numbers start at 1, which leaves 0 free to mean no handle.
constexpr std::array<int, 8> kHandlePositions{1, 2, 3, 4, 5, 6, 7, 8};

// Cursor pictures, loaded once; a missing picture leaves its cursor out.
struct CursorImages {
  QPixmap resizeHorizontal, resizeVertical, resizeTopRight, resizeTopLeft, rotateTopRight, rotateTopLeft,
      rotateBottomLeft, rotateBottomRight, translate;
};
QPixmap cursorPixmap(const char *name) { return VQOSC::cursorPixmapNamed(name); }
const CursorImages &cursorImages() {
  static const CursorImages images{cursorPixmap("Cursor-OSC-ResizeHorizontal"), cursorPixmap("Cursor-OSC-ResizeVertical"),
                                   cursorPixmap("Cursor-OSC-ResizeDiagonalTopRight"),
                                   cursorPixmap("Cursor-OSC-ResizeDiagonalTopLeft"),
                                   cursorPixmap("Cursor-OSC-RotateTopRight"), cursorPixmap("Cursor-OSC-RotateTopLeft"),
                                   cursorPixmap("Cursor-OSC-RotateBottomLeft"),
                                   cursorPixmap("Cursor-OSC-RotateBottomRight"), cursorPixmap("Cursor-OSC-Pan")};
  return images;
}

// Platform rectangle containment: origin edges in, far edges out.
bool rectContains(const QRectF &r, const QPointF &p) {
  // QRectF::contains would accept the far edges too. Here a rectangle with zero or negative width
  // or height contains nothing.
  return p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y() && p.y() < r.y() + r.height();
}
} // namespace

QPixmap VQOSC::cursorPixmapNamed(const char *name) {
  const VQImage image = VQImage::imageNamed(QString::fromLatin1(name));
  return image.isNull() ? QPixmap() : QPixmap::fromImage(image.toImage(QSize(24, 24)));
}

VQOSC::VQOSC(QObject *parent) : QObject(parent), renderer_(std::make_unique<VQOSCRenderer>()) {}

// GL names go with the viewer's context, which must be current (or gone).
VQOSC::~VQOSC() {
  if (viewer_ && viewer_->context() && viewer_->isValid()) {
    viewer_->makeCurrent();
    renderer_->release();
    viewer_->doneCurrent();
  } else {
    renderer_->abandon();
  }
}

// Elements are small maps with a type and, for some, a position. They travel as the userInfo of
// tracking areas and come back through mouseEntered; an empty map means nothing was hit.
QVariantMap VQOSC::handleElement(int position) { return {{kType, kHandle}, {kPosition, position}}; }
QVariantMap VQOSC::centerElement(std::optional<int> position) {
  QVariantMap e{{kType, kCenter}};
  if (position) e.insert(kPosition, *position);
  return e;
}
QVariantMap VQOSC::insideElement() { return {{kType, kInside}}; }
// Gives 0 for the centre, the inside and an empty element, so the result can go straight to
// drawHandlesWithSelected.
int VQOSC::handlePositionOfElement(const QVariantMap &element) {
  return element.value(kType).toString() == kHandle ? element.value(kPosition).toInt() : 0;
}
QString VQOSC::elementType(const QVariantMap &element) { return element.value(kType).toString(); }

void VQOSC::setViewer(VQViewerBase *viewer) { viewer_ = viewer; }
VQViewerBase *VQOSC::viewer() const { return viewer_; }

// The viewer's context must be current here; setupOpenGL sees to that for callers outside of
// drawing.
void VQOSC::prepareOpenGL() { renderer_->prepare(); }

void VQOSC::setupOpenGL() {
  if (!viewer_ || !viewer_->context()) return;
  QOpenGLContext *previous = QOpenGLContext::currentContext();
  // When the viewer's context is already current it must stay so for the caller, hence no
  // doneCurrent() on this path.
  if (previous == viewer_->context()) {
    prepareOpenGL();
    return;
  }
  // Noted before the switch, because the previous context can only be restored together with the
  // surface it was drawing to.
  QSurface *previousSurface = previous ? previous->surface() : nullptr;
  viewer_->makeCurrent();
  prepareOpenGL();
  viewer_->doneCurrent();
  if (previous && previousSurface) previous->makeCurrent(previousSurface);
}

void VQOSC::setViewerROI(const QRectF &rect) {
  // An unchanged rectangle stops here, so listeners do not rebuild their tracking areas for
  // nothing.
  if (rect == viewerROI_) return;
  viewerROI_ = rect;
  updateViewerTrackingAreas();
}

void VQOSC::setViewport(const QSizeF &size) {
  if (size != viewport_) viewport_ = size;
}

void VQOSC::setOutputPin(const std::shared_ptr<VQObject> &output) {
  setValue(QStringLiteral("outputPin"), outputPin_, output);
}

// Does nothing without a graph to publish. With a graph owner the edited graph is wrapped in a new
// timeline made from both, otherwise the graph itself goes into the pin. The pin is set before the
// notification is posted, so a receiver that reads it finds the new output.
void VQOSC::publishOutput(const vq_sptr<zi_mgraph> &editing) {
  const vq_sptr<zi_graph> edited = editing ? editing->_graph() : nullptr;
  if (!edited) return;
  vq_sptr<zi_object> output = edited;
  if (graphOwner_) output = zi_timeline::create(graphOwner_, edited);
  setOutputPin(VQObject::newWithObject(output));
  VQNotificationCenter::defaultCenter().post(VQOnScreenControlDidChangeNotification, this);
}

QVariant VQOSC::valueForKey(const QString &key) const {
  if (key == QLatin1String("outputPin")) return outputPin_ ? QVariant::fromValue(outputPin_) : QVariant();
  return VQObservable::valueForKey(key);
}

void VQOSC::updateViewerTrackingAreas() { emit trackingAreasChanged(); }

void VQOSC::setViewerCursor(const std::optional<QCursor> &cursor) {
  if (!viewer_) return;
  if (cursor) viewer_->setCursor(*cursor);
  else viewer_->unsetCursor();
}

void VQOSC::redisplayViewer() {
  if (viewer_) viewer_->update();
}

// Edit life cycle ---------------------------------------------------------

bool VQOSC::mouseDown(const VQOSCMouseEvent &event) {
  const QVariantMap element = elementAtPoint(event.location);
  if (element.isEmpty()) {
    selectedElement_.clear();
    redisplayViewer();
    return false;
  }
  selectedElement_ = element;
  // Must be set before beginEditing(), which copies it as the start point of the edit.
  lastEditPoint_ = event.location;
  beginEditing();
  // False when the control is not visible: beginEditing() then returns before it turns the edit
  // on.
  return isEditing_;
}

bool VQOSC::mouseDragged(const VQOSCMouseEvent &) { return isEditing_; }

bool VQOSC::mouseUp(const VQOSCMouseEvent &event) {
  if (event.clickCount != 1) return isEditing_;
  // Remembered because endEditing() resets the flag, while the return value has to tell whether
  // this release belonged to an edit.
  const bool wasEditing = isEditing_;
  if (isEditing_) {
    endEditing();
    setViewerCursor(std::nullopt);
    updateViewerTrackingAreas();
  }
  // objectAtPoint() answers null without a delegate, so delegate_ can be used inside this branch
  // unchecked.
  if (const std::shared_ptr<VQObject> clip = objectAtPoint(event.location)) {
    delegate_->oscSelectionChanged({{QStringLiteral("updateType"), QStringLiteral("viewerSelectionChanged")},
                                    {QStringLiteral("selection"), QVariant::fromValue(clip)}});
    return true;
  }
  return wasEditing;
}

void VQOSC::beginEditing() {
  startEditPoint_ = lastEditPoint_;
  // Emptied at the start so that endEditing() can tell whether this edit produced anything.
  setOutputPin(nullptr);
  storeInitialState();
  if (!isVisible_) return;
  isEditing_ = true;
  if (delegate_) delegate_->oscDidBeginEdit(this);
}

void VQOSC::endEditing() {
  // The delegate hears of the end only if an output was published since the edit began. It is
  // called before the reset, while the selected element and edit points still hold their values.
  if (delegate_ && outputPin_) delegate_->oscDidEndEdit(this);
  resetEditOperation();
}

void VQOSC::resetEditOperation() {
  selectedElement_.clear();
  isEditing_ = false;
  lastEditPoint_ = startEditPoint_ = QPointF();
}

void VQOSC::updateViewer(const std::shared_ptr<VQObject> &object) {
  if (delegate_) delegate_->updateViewerWithOSCOutput(object);
}

// Hover: the element of the area entered; an edit freezes highlight and cursor.
void VQOSC::mouseEntered(const VQTrackingArea *area) {
  if (!area) {
    selectedElement_.clear();
    return;
  }
  if (isEditing_) return;
  // The user info is the element map that trackingAreas() stored with the area.
  selectedElement_ = area->userInfo.toMap();
  redisplayViewer();
  // An element without a cursor of its own leaves the present cursor alone.
  if (const auto cursor = cursorForElement(selectedElement_)) setViewerCursor(cursor);
}

void VQOSC::mouseExited(const VQTrackingArea *area) {
  if (!area || isEditing_) return;
  selectedElement_.clear();
  redisplayViewer();
  setViewerCursor(std::nullopt);
}

// Geometry and hit testing ------------------------------------------------

QPointF VQOSC::handleAtPosition(int position) const {
  const QRectF &r = graphRect_;
  switch (position) {
  case 1: return {r.x(), r.y() + r.height()};
  case 2: return {r.x(), r.y() + r.height() / 2};
  case 3: return {r.x(), r.y()};
  case 4: return {r.x() + r.width() / 2, r.y()};
  case 5: return {r.x() + r.width(), r.y()};
  case 6: return {r.x() + r.width(), r.y() + r.height() / 2};
  case 7: return {r.x() + r.width(), r.y() + r.height()};
  case 8: return {r.x() + r.width() / 2, r.y() + r.height()};
  default: return {};
  }
}

QRectF VQOSC::handleRectAtPosition(int position) const {
  // Only the middle point is transformed. The square around it has a fixed size in the viewport,
  // so a handle stays as easy to hit at any zoom.
  const QPointF c = transform_.map(handleAtPosition(position));
  return QRectF(c.x() - handleMaxRadius, c.y() - handleMaxRadius, 2 * handleMaxRadius, 2 * handleMaxRadius);
}

QRectF VQOSC::borderRect() const {
  const QTransform &t = transform_;
  const double w = graphRect_.width(), h = graphRect_.height();
  // The size is the rectangle's diagonal taken through the linear part of the transform, not a
  // bounding box, so it can be negative. A 100 by 50 rectangle scaled by 2 gives 200 by 100;
  // turned by 90 degrees it gives -50 by 100.
  return QRectF(t.map(graphRect_.topLeft()), QSizeF(t.m11() * w + t.m21() * h, t.m12() * w + t.m22() * h));
}

QPointF VQOSC::centrePt() const { return transform_.map(graphRect_.center()); }

QRectF VQOSC::centerRect() const {
  const double m = std::min(viewerROI_.width(), viewerROI_.height());
  // The radius follows the shorter side of the viewer's region up to a cap. With a scale of 1 and
  // a region of 400 by 300 it is 75, or centerMaxRadius if that is smaller. The graph's own zoom
  // does not enter.
  const double r = std::min(std::abs(centerScale * 0.25 * m), centerMaxRadius);
  const QPointF c = centrePt();
  return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r);
}

QRectF VQOSC::rect() const {
  return outputRectOfGraph(graph_, context_, delegate_ ? delegate_->viewerAspectRatio() : 1.0);
}

QColor VQOSC::oscColor() const {
  return timelineSelected_ ? VQAdditionsQuestionable::VQTimelineSelectionColor()
                           : VQAdditionsQuestionable::VQLibrarySelectionColor();
}

// The order is the priority where areas overlap: handles, lowest number first, then the centre,
// then the inside. The centre comes without a position here, unlike the quarters made by
// trackingAreas().
QVariantMap VQOSC::elementAtPoint(const QPointF &p) const {
  for (int n : kHandlePositions)
    if (rectContains(handleRectAtPosition(n), p)) return handleElement(n);
  if (rectContains(centerRect(), p)) return centerElement();
  if (pointInsideBorder(p)) return insideElement();
  return {};
}

bool VQOSC::pointInsideBorder(const QPointF &p) const {
  const QRectF &r = graphRect_;
  // The corners are listed in order around the outline, as the edge walk below needs; the
  // transform may have turned or skewed them.
  const std::array<QPointF, 4> q{transform_.map(QPointF(r.x(), r.y())),
                                 transform_.map(QPointF(r.x(), r.y() + r.height())),
                                 transform_.map(QPointF(r.x() + r.width(), r.y() + r.height())),
                                 transform_.map(QPointF(r.x() + r.width(), r.y()))};
  double x0 = q[0].x(), x1 = x0, y0 = q[0].y(), y1 = y0;
  for (const QPointF &c : q) {
    x0 = std::min(x0, c.x());
    x1 = std::max(x1, c.x());
    y0 = std::min(y0, c.y());
    y1 = std::max(y1, c.y());
  }
  // A cheap test against the bounding box first; most of the work below is only needed for points
  // near the shape.
  if (p.x() < x0 || p.x() > x1 || p.y() < y0 || p.y() > y1) return false;
  bool inside = false;
  // Counts the edges crossed by a ray going towards larger x; an odd count means inside. Starting
  // j at 3 makes the first edge the one that closes the outline. For a square from (0, 0) to (10,
  // 10) and the point (5, 5), only the side at x = 10 is crossed, so the point is inside.
  for (size_t i = 0, j = 3; i < 4; j = i++) {
    const QPointF &a = q[i], &b = q[j];
    // The first condition skips horizontal edges, whose ends have equal y, so the division never
    // has a zero divisor.
    if ((a.y() > p.y()) != (b.y() > p.y()) && p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
      inside = !inside;
  }
  return inside;
}

// Clips are tried in the order the delegate lists them at its current time, and the first hit
// wins. Clips without a graph, or whose graph this control cannot handle, are passed over. Nothing
// is found unless the timeline is selected.
std::shared_ptr<VQObject> VQOSC::objectAtPoint(const QPointF &p) const {
  if (!delegate_ || !timelineSelected_) return nullptr;
  const double aspect = delegate_->viewerAspectRatio();
  for (const QVariant &entry : delegate_->clipsAtTime(delegate_->time())) {
    const std::shared_ptr<VQObject> object = VQObjectFromVariant(entry);
    const vq_sptr<zi_clip> clip = object ? vq_query<zi_clip>(object->base()) : nullptr;
    const vq_sptr<zi_graph> clipGraph = clip ? clip->_graph() : nullptr;
    if (!clipGraph || !canHandle(VQObject::newWithObject(clipGraph))) continue;
    bool invertible = false;
    // Qt applies the left factor first: clip to its placement, then to the viewport. The inverse
    // brings the point back into the clip's space, where its output rectangle is upright. A clip
    // scaled to nothing has no inverse and is skipped.
    const QTransform inverse = (clipTransform(clip) * viewportTransform_).inverted(&invertible);
    if (!invertible) continue;
    if (rectContains(outputRectOfGraph(clipGraph, context_, aspect), inverse.map(p))) return object;
  }
  return nullptr;
}

std::vector<VQTrackingArea> VQOSC::trackingAreas() const {
  std::vector<VQTrackingArea> areas;
  for (int n : kHandlePositions) areas.push_back({0, handleRectAtPosition(n), handleElement(n)});
  const QRectF c = centerRect();
  const double w = c.width() / 2, h = c.height() / 2;
  // The centre is split into quarters numbered like the nearest corner handle, so each can show
  // its own rotation cursor. With a centre rectangle at (100, 100) and 40 wide and high, quarter 3
  // starts at (100, 100) and quarter 7 at (120, 120).
  areas.push_back({0, QRectF(c.x(), c.y(), w, h), centerElement(3)});
  areas.push_back({0, QRectF(c.x() + w, c.y(), w, h), centerElement(5)});
  areas.push_back({0, QRectF(c.x() + w, c.y() + h, w, h), centerElement(7)});
  areas.push_back({0, QRectF(c.x(), c.y() + h, w, h), centerElement(1)});
  return areas;
}

// Opposite handles share a picture, since 1 and 5, for example, lie on the same diagonal. The
// centre has a cursor only when a quarter is given and the control can rotate. Nothing is returned
// for an unknown element or a picture that failed to load.
std::optional<QCursor> VQOSC::cursorForElement(const QVariantMap &e) const {
  const QString type = elementType(e);
  if (type.isEmpty()) return std::nullopt;
  const CursorImages &images = cursorImages();
  const QPixmap *picture = nullptr;
  const bool hasPosition = e.contains(kPosition);
  const int position = e.value(kPosition).toInt();
  if (type == kHandle && hasPosition) {
    switch (position) {
    case 2: case 6: picture = &images.resizeHorizontal; break;
    case 4: case 8: picture = &images.resizeVertical; break;
    case 1: case 5: picture = &images.resizeTopLeft; break;
    case 3: case 7: picture = &images.resizeTopRight; break;
    default: break;
    }
  } else if (type == kCenter && hasPosition && canRotate()) {
    switch (position) {
    case 3: picture = &images.rotateBottomLeft; break;
    case 5: picture = &images.rotateBottomRight; break;
    case 7: picture = &images.rotateTopRight; break;
    case 1: picture = &images.rotateTopLeft; break;
    default: break;
    }
  } else if (type == kInside && !hasPosition) {
    picture = &images.translate;
  }
  if (!picture || picture->isNull()) return std::nullopt;
  return QCursor(*picture, 6, 6);
}

// Drawing -----------------------------------------------------------------

void VQOSC::draw() {
  renderer_->setViewport(viewport_);
  // Comes before the parts, which place themselves through transform_. They are painted in this
  // order, so later ones lie over earlier ones.
  updateTransform();
  if (displayBorder) drawBorder();
  if (displayHandles) drawHandlesWithSelected(handlePositionOfElement(selectedElement_));
  if (displayCenter) drawCenter();
  if (displayCrosshair) drawCrosshair();
  if (displayTranslationPath) drawTranslationPath();
}

void VQOSC::drawBorder() {
  const QRectF &r = graphRect_;
  // Corners go out in graph coordinates along with the transform, as the handles do. The centre,
  // crosshair and path pass points that are already in the viewport, so they take no transform.
  renderer_->drawBorder({QPointF(r.x(), r.y()), QPointF(r.x(), r.y() + r.height()),
                         QPointF(r.x() + r.width(), r.y() + r.height()), QPointF(r.x() + r.width(), r.y())},
                        transform_, oscColor());
}

void VQOSC::drawHandlesWithSelected(int position) {
  std::array<QPointF, 8> points;
  // The renderer gets an index into the points, not a handle number: handle 5 is index 4, and -1
  // stands for none.
  int selected = -1;
  for (size_t i = 0; i < kHandlePositions.size(); ++i) {
    points[i] = handleAtPosition(kHandlePositions[i]);
    if (kHandlePositions[i] == position) selected = int(i);
  }
  renderer_->drawHandles(points, transform_, oscColor(), handlePolySides, selected);
}

void VQOSC::drawCenter() {
  // Only the type is compared, so hovering over any quarter turns the whole centre white.
  const QColor color = elementType(selectedElement_) == kCenter ? QColor(Qt::white) : oscColor();
  renderer_->drawCenter(centerRect().center(), color);
}

void VQOSC::drawCrosshair() {
  // Half the centre's width is its radius, so the crosshair does not reach beyond the centre mark
  // even when crosshairRadius is larger.
  const double l = std::min(std::abs(centerRect().width() / 2), crosshairRadius);
  renderer_->drawCrosshair(centrePt(), crosshairWidth / 2, l);
}

// Joins the transformed middle of the graph's rectangle to the middle of the viewer's region,
// showing how far the picture has been moved from there.
void VQOSC::drawTranslationPath() { renderer_->drawTranslationPath(centrePt(), viewerROI_.center(), oscColor()); }
