/*
 * Edits the rotation, scale and translation of a transform node by dragging on the picture.
 * updateGraph reads the node's values into fields, storeInitialState records where a gesture
 * starts, and mouseDragged chooses a rotate, scale or move step by the selected element. The steps
 * end in setters that drop unchanged or non-finite values, write the fields into a new graph and
 * post a notification. Rotating and moving work from the recorded start, whereas scaling
 * multiplies the current scale, so the two kinds must not be mixed up.
 */
#include "viewer/VQViewerTransformOSC.h"

#include "viewer/VQOSCGraph.h"
#include "viewer/VQViewerBase.h"

#include "kit/VQNotificationCenter.h"
#include "kit/VQVector.h"
#include "library/VQObject.h"


#include <cmath>

namespace {
constexpr double kTwoPi = 2 * M_PI;

// Handle positions run from 1 at the top left down the left side and around: 2 left, 3 bottom
// left, 4 bottom, 5 bottom right, 6 right, 7 top right, 8 top. A horizontal edge is thus one that
// changes the width.
bool isLeftSide(int p) { return p == 1 || p == 2 || p == 3; }
bool isTopSide(int p) { return p == 1 || p == 7 || p == 8; }
bool isCorner(int p) { return p == 1 || p == 3 || p == 5 || p == 7; }
bool isHorizontalEdge(int p) { return p == 2 || p == 6; }
bool isVerticalEdge(int p) { return p == 4 || p == 8; }
bool isFinite(const QPointF &p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

} // namespace

VQViewerTransformOSC::VQViewerTransformOSC(QObject *parent) : VQOSC(parent) { setTransform(QTransform()); }

// Qt applies the last call to a point first: to the pivot's origin, scale, rotate, translate, and
// back. With pivot (10, 0), scale 2 and nothing else, (15, 0) goes to 5, then 10, then 20.
QTransform VQViewerTransformOSC::currentTransform() const {
  QTransform t;
  t.translate(pivot_.x(), pivot_.y());
  t.translate(translation_.x(), translation_.y());
  t.rotateRadians(rotation_);
  t.scale(scale_.x(), scale_.y());
  t.translate(-pivot_.x(), -pivot_.y());
  return t;
}

QPointF VQViewerTransformOSC::centrePt() const { return transform().map(pivot_); }

QTransform VQViewerTransformOSC::xformTransform(const vq_sptr<zi_xform_node> &node,
                                                const vq_sptr<zi_graph> &graph) const {
  // The node being edited answers from the live fields, which may be ahead of the values in the
  // graph; other nodes and graphs go to the base class.
  if (node && node == node_ && graph && graph == this->graph()) return currentTransform();
  return VQOSC::xformTransform(node, graph);
}

void VQViewerTransformOSC::resetToDefaultTransformState() {
  rotation_ = 0;
  scale_ = {1, 1};
  translation_ = {};
  updateViewerTrackingAreas();
}

void VQViewerTransformOSC::updateGraph(const std::shared_ptr<VQObject> &object) {
  takeGraph(object);
  if (!graph()) {
    resetToDefaultTransformState();
    return;
  }
  node_ = findXformNode(graph(), 0);
  if (!node_) {
    // A graph without a transform node is wrapped in a default chain that should bring one, and
    // searched again. If there is still none, the fields keep their values.
    if (const vq_sptr<zi_graph> wrapped = wrappedInDefaultChain(graph())) setGraph(wrapped);
    node_ = findXformNode(graph(), 0);
    if (!node_) return;
  }
  const vq_sptr<zi_context> context = engineContext();
  // Slots: 0 and 1 pivot, 2 rotation, 3 and 4 scale, 5 and 6 translation.
  double values[7];
  readNodeInput(graph(), node_->_pivot_pin(), context, values, 2);
  readNodeInput(graph(), node_->_rotation_pin(), context, values + 2, 1);
  readNodeInput(graph(), node_->_scale_pin(), context, values + 3, 2);
  readNodeInput(graph(), node_->_translation_pin(), context, values + 5, 2);
  pivot_ = {values[0], values[1]};
  rotation_ = values[2];
  scale_ = {values[3], values[4]};
  translation_ = {values[5], values[6]};
  updateTransform();
  setGraphRect(rect());
}

void VQViewerTransformOSC::storeInitialState() {
  const QTransform t = objectTransform() * viewportTransform();
  setTransform(t);
  // scaleDrag maps the start point through this transform, so it must date from the start of the
  // gesture.
  startState_ = {rotation_, scale_, translation_, t};
}

void VQViewerTransformOSC::updateOutput() {
  if (!node_ || !graph()) return;
  const vq_sptr<zi_context> context = engineContext();
  const vq_sptr<zi_mgraph> editing = zi_mgraph::create(graph());
  if (!editing) return;
  const double rotation[1] = {rotation_};
  const double scale[2] = {scale_.x(), scale_.y()};
  const double translation[2] = {translation_.x(), translation_.y()};
  // All three values go into one graph that is published once. The pivot is left out because no
  // gesture here changes it.
  linkInputValue(editing, node_->_rotation_pin(), zi_xform_node::kRotationKey(), rotation, 1, context);
  linkInputValue(editing, node_->_scale_pin(), zi_xform_node::kScaleKey(), scale, 2, context);
  linkInputValue(editing, node_->_translation_pin(), zi_xform_node::kTranslationKey(), translation, 2, context);
  publishOutput(editing);
}

void VQViewerTransformOSC::postValue(const QString &name, double a, double b) {
  VQNotification note;
  note.name = name;
  note.object = this;
  note.payload = VQVector('d', {a, b, 0}).toVariant();
  VQNotificationCenter::defaultCenter().post(note);
}

void VQViewerTransformOSC::changed() {
  updateOutput();
  // Tracking areas wait while a drag is on; mouseUp refreshes them once editing has ended.
  if (!isEditing()) updateViewerTrackingAreas();
}

// A value that is not finite is never written: the drag step does nothing.
void VQViewerTransformOSC::setRotation(double rotation) {
  if (rotation == rotation_ || !std::isfinite(rotation)) return;
  rotation_ = rotation;
  changed();
  postValue(VQNTransformOSCRotationDidChangeNotification, rotation_, 0);
}

void VQViewerTransformOSC::setScale(const QPointF &scale) {
  if (scale == scale_ || !isFinite(scale)) return;
  scale_ = scale;
  changed();
  postValue(VQNTransformOSCScaleDidChangeNotification, scale_.x(), scale_.y());
}

void VQViewerTransformOSC::setTranslation(const QPointF &translation) {
  if (translation == translation_ || !isFinite(translation)) return;
  translation_ = translation;
  changed();
  postValue(VQNTransformOSCTranslationDidChangeNotification, translation_.x(), translation_.y());
}

bool VQViewerTransformOSC::mouseDragged(const VQOSCMouseEvent &event) {
  if (!isEditing()) return VQOSC::mouseDragged(event);
  // Without a node there is nothing to link a value into.
  if (!node_) return true;
  const QPointF centre = centrePt();
  setLastEditPoint(event.location);
  const QVariantMap element = selectedElement();
  const QString type = elementType(element);
  if (type == QLatin1String("center")) rotateDrag(centre);
  else if (type == QLatin1String("handle")) scaleDrag(handlePositionOfElement(element), event.modifiers);
  else if (type == QLatin1String("inside")) moveDrag();
  return true;
}

void VQViewerTransformOSC::rotateDrag(const QPointF &c) {
  const QPointF l = lastEditPoint(), s = startEditPoint();
  double a1 = std::atan2(l.y() - c.y(), l.x() - c.x()), a0 = std::atan2(s.y() - c.y(), s.x() - c.x());
  if (a1 < 0) a1 += kTwoPi;
  if (a0 < 0) a0 += kTwoPi;
  // From 350 to 10 degrees the plain difference is -340 degrees, about -5.93 radians. With the
  // rotation still at its start value that is below -3, so a full turn is added and the step is 20
  // degrees.
  double d = a1 - a0;
  // Within 3 radians of the current value, so the angle runs on past a half turn.
  const double t = startState_.rotation + d - rotation_;
  if (t < -3.0) d += kTwoPi;
  else if (t > 3.0) d -= kTwoPi;
  setRotation(startState_.rotation + d);
}

void VQViewerTransformOSC::scaleDrag(int p, VQModifierFlags modifiers) {
  bool startInvertible = false, nowInvertible = false;
  const QTransform startInverse = startState_.transform.inverted(&startInvertible);
  const QTransform nowInverse = (objectTransform() * viewportTransform()).inverted(&nowInvertible);
  // A transform without an inverse, such as one with a scale of 0, cannot map the pointer, so the
  // step is dropped.
  if (!startInvertible || !nowInvertible) return;
  const QPointF s = startInverse.map(startEditPoint()), l = nowInverse.map(lastEditPoint());
  const double dx = l.x() - s.x(), dy = l.y() - s.y();
  const QRectF r = graphRect();
  const double w = r.width(), h = r.height();
  // A pull outwards enlarges on either side: at width 200, dx = 20 on the right gives 220 / 200 =
  // 1.1, and so does dx = -20 on the left.
  const double fx = isLeftSide(p) ? (w - dx) / w : (w + dx) / w;
  const double fy = isTopSide(p) ? (h + dy) / h : (h - dy) / h;
  QPointF factor(1, 1);
  if (modifiers & VQModifierOption) {
    factor = isHorizontalEdge(p) ? QPointF(fx, 1) : isVerticalEdge(p) ? QPointF(1, fy) : QPointF(fx, fy);
    if (!isFinite(factor)) return;
    // The anchor is the corner opposite the dragged side, in a space where y grows upwards.
    const QPointF anchor(isLeftSide(p) ? r.x() + w : r.x(), isTopSide(p) ? r.y() : r.y() + h);
    const QPointF before = currentTransform().map(anchor);
    const QPointF oldScale = scale_;
    // The scale is set without its setter so that the anchor can be mapped under both scales; the
    // translation then takes back the shift. With the pivot at 0 and the anchor at -100, a factor
    // of 1.1 moves the anchor to -110, so the translation grows by 10.
    scale_ = {factor.x() * scale_.x(), factor.y() * scale_.y()};
    const QPointF after = currentTransform().map(anchor);
    const QPointF moved = translation_ - (after - before);
    if (!isFinite(moved)) {
      // Puts the old scale back, so a rejected step leaves no trace for the next one to multiply.
      scale_ = oldScale;
      return;
    }
    setTranslation(moved);
    return;
  }
  // Shift swaps the defaults: an edge then scales both axes alike and a corner scales each on its
  // own. Without it a corner uses the larger factor for both, so 1.2 and 1.1 give 1.2 twice.
  if (modifiers & VQModifierShift) {
    factor = isHorizontalEdge(p) ? QPointF(fx, fx) : isVerticalEdge(p) ? QPointF(fy, fy) : QPointF(fx, fy);
  } else if (isCorner(p)) {
    const double m = std::fmax(fx, fy);
    factor = {m, m};
  } else {
    factor = isHorizontalEdge(p) ? QPointF(fx, 1) : QPointF(1, fy);
  }
  setScale({factor.x() * scale_.x(), factor.y() * scale_.y()});
}

void VQViewerTransformOSC::moveDrag() {
  const QRectF roi = viewerROI();
  const QPointF l = lastEditPoint(), s = startEditPoint();
  // Both axes divide by the height, so they share one unit: with a height of 500, a drag of 50
  // gives 0.2. A height of 0 makes the result non-finite, and the test below drops it.
  const QPointF delta(2 * (l.x() - s.x()) / roi.height(), 2 * (l.y() - s.y()) / roi.height());
  bool invertible = false;
  const QTransform inverse = parentTransform().inverted(&invertible);
  if (!invertible || !isFinite(delta)) return;
  const QPointF mapped(inverse.m11() * delta.x() + inverse.m21() * delta.y(),
                       inverse.m12() * delta.x() + inverse.m22() * delta.y());
  setTranslation(startState_.translation + mapped);
}

bool VQViewerTransformOSC::mouseUp(const VQOSCMouseEvent &event) {
  // A double click resets what it hits: rotation at the centre, translation inside, one axis of
  // the scale on an edge and both on a corner. The edit is then closed as after a drag.
  if (event.clickCount > 1) {
    const QVariantMap element = selectedElement();
    const QString type = elementType(element);
    const int p = handlePositionOfElement(element);
    if (type == QLatin1String("center")) setRotation(0);
    else if (type == QLatin1String("inside")) setTranslation({0, 0});
    else if (isVerticalEdge(p)) setScale({scale_.x(), 1});
    else if (isHorizontalEdge(p)) setScale({1, scale_.y()});
    else if (isCorner(p)) setScale({1, 1});
  }
  if (!isEditing()) return VQOSC::mouseUp(event);
  endEditing();
  setViewerCursor(std::nullopt);
  updateViewerTrackingAreas();
  return true;
}
