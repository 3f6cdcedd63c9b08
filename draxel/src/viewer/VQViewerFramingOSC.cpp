/*
 * Turns drags and double clicks on the crop window into a new crop and writes it into the graph's
 * framing node. updateGraph finds that node and reads its crop; storeInitialState then freezes the
 * transform, crop and aspect ratio a drag is measured from. Each mouseDragged maps the pointer
 * back to graph space, turns the move into fractions of the source and applies them to the frozen
 * crop, not the last one, so rounding does not build up. setCrop is the common way out: it
 * publishes the graph and posts a notification.
 */
#include "viewer/VQViewerFramingOSC.h"

#include "viewer/VQOSCGraph.h"
#include "viewer/VQViewerBase.h"

#include "kit/VQNotificationCenter.h"
#include "kit/VQVector.h"

#include <cmath>

namespace {
bool allFinite(const VQCrop &c) {
  return std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v); });
}
} // namespace

VQViewerFramingOSC::VQViewerFramingOSC(QObject *parent) : VQOSC(parent) {
  handlePolySides = 4;
  centerMaxRadius = 10;
  displayCenter = false;
  displayTranslationPath = false;
  setTimelineSelected(false);
}

// 16:9 without a viewer, and 1 for a format of no height, so callers never divide by zero.
double VQViewerFramingOSC::formatAspect() const {
  const QSizeF format = viewer() ? viewer()->format() : QSizeF(16, 9);
  return format.height() > 0 ? format.width() / format.height() : 1.0;
}

void VQViewerFramingOSC::resetToDefaultTransformState() {
  crop_ = {};
  updateViewerTrackingAreas();
}

// A graph without a framing node is wrapped in the default chain and searched again. If that finds
// none either, node_ stays null, and drags and updateOutput then change nothing.
void VQViewerFramingOSC::updateGraph(const std::shared_ptr<VQObject> &object) {
  takeGraph(object);
  if (!graph()) {
    resetToDefaultTransformState();
    return;
  }
  node_ = findFramingNode(graph(), 0);
  if (!node_) {
    if (const vq_sptr<zi_graph> wrapped = wrappedInDefaultChain(graph())) setGraph(wrapped);
    node_ = findFramingNode(graph(), 0);
    if (!node_) return;
  }
  readNodeInput(graph(), node_->_crop_pin(), engineContext(), crop_.data(), 4);
  updateTransform();
  setGraphRect(rect());
}

void VQViewerFramingOSC::storeInitialState() {
  const QTransform t = objectTransform() * viewportTransform();
  setTransform(t);
  inverse_ = t.inverted();
  startCrop_ = crop_;
  ratio_ = calcRatio();
}

// Links the crop into an editable graph created from the current one, then publishes that.
void VQViewerFramingOSC::updateOutput() {
  if (!node_ || !graph()) return;
  const vq_sptr<zi_mgraph> editing = zi_mgraph::create(graph());
  linkInputValue(editing, node_->_crop_pin(), zi_framing_node::kCropKey(), crop_.data(), 4, engineContext());
  publishOutput(editing);
}

// A crop with a value that is not finite is never written.
void VQViewerFramingOSC::setCrop(const VQCrop &crop) {
  if (crop == crop_ || !allFinite(crop)) return;
  crop_ = crop;
  updateOutput();
  // While a drag is on, the tracking areas are left alone; mouseUp refreshes them at its end.
  if (!isEditing()) updateViewerTrackingAreas();
  VQNotification note;
  note.name = VQNFramingOSCDidChangeNotification;
  note.object = this;
  note.payload = VQVector('d', {crop_[0], crop_[1], crop_[2], crop_[3]}).toVariant();
  VQNotificationCenter::defaultCenter().post(note);
}

vq_rectd VQViewerFramingOSC::sourceRect(const vq_sptr<zi_context> &context) const {
  vq_rectd r{0, 0, 0, 0};
  if (graph()) r = graph()->_source_rect(context);
  // An empty source is replaced by the format's picture, 2 high and centred on the origin: at
  // 16:9, x runs from about -1.78 to 1.78.
  if (r.width == 0 && r.height == 0) {
    const double a = formatAspect();
    vq_rectd_make(&r, -a, -1, 2 * a, 2);
  }
  return r;
}

QPointF VQViewerFramingOSC::normalizeDelta(double dx, double dy) const {
  double w = 0, h = 0;
  if (graph() && engineContext()) {
    const vq_rectd r = graph()->_source_rect(engineContext()->_with_evaluator(graph()));
    w = r.width;
    h = r.height;
  }
  // Either side at zero would divide by zero, so both then come from the format. At 16:9 a move of
  // 0.2 up gives 0.2 / 2 = 0.1.
  if (w == 0 || h == 0) {
    w = 2 * formatAspect();
    h = 2;
  }
  return {dx / w, dy / h};
}

double VQViewerFramingOSC::calcRatio() const {
  const vq_sptr<zi_context> context = engineContext() ? engineContext()->_with_evaluator(graph()) : nullptr;
  const vq_rectd s = sourceRect(context);
  const vq_rectd c = graph() && context ? graph()->_output_rect(s, context) : s;
  const QSizeF format = viewer() ? viewer()->format() : QSizeF(1920, 1080);
  const double sw = s.width > 0 ? s.width : format.width(), sh = s.height > 0 ? s.height : format.height();
  const double cw = c.width > 0 ? c.width : format.width(), ch = c.height > 0 ? c.height : format.height();
  return (cw / ch) / (sw / sh);
}

// Positions run from 1 at the top left, down the left side, along the bottom and up the right to 8
// at the top. The result holds edge displacements, positive to the right and up, not crop amounts.
// Without Option one axis leads at a corner and the other follows through ratio_: at 7 with r =
// 0.5, a move of (0.1, 0.05) gives right 0.1 and top 0.2.
VQCrop VQViewerFramingOSC::cropForHandlePosition(int p, double dx, double dy, bool option) const {
  const double r = ratio_;
  VQCrop d{}; // left, bottom, right, top
  double &l = d[0], &b = d[1], &rt = d[2], &t = d[3];
  switch (p) {
  case 1:
    if (option) l = dx, t = dy;
    else if (dy <= -dx) l = dx, t = -dx / r;
    else l = -r * dy, t = dy;
    break;
  case 2: l = dx; break;
  case 3:
    if (option) l = dx, b = dy;
    else if (dy <= dx) l = dx, b = dx / r;
    else l = r * dy, b = dy;
    break;
  case 4: b = dy; break;
  case 5:
    if (option) rt = dx, b = dy;
    else if (dy <= -dx) rt = dx, b = -dx / r;
    else rt = -r * dy, b = dy;
    break;
  case 6: rt = dx; break;
  case 7:
    if (option) rt = dx, t = dy;
    else if (dy <= dx) rt = dx, t = dx / r;
    else rt = r * dy, t = dy;
    break;
  case 8: t = dy; break;
  default: break;
  }
  return d;
}

bool VQViewerFramingOSC::mouseDragged(const VQOSCMouseEvent &event) {
  // Editing begins with the first drag on a selected element; with nothing selected the drag goes
  // to the base class.
  if (!isEditing() && !selectedElement().isEmpty()) beginEditing();
  if (!isEditing()) return VQOSC::mouseDragged(event);
  if (!node_) return true; // nothing to link a crop into
  setLastEditPoint(event.location);
  // Both points go through the inverse stored at the start, so they stay comparable through the
  // whole drag.
  const QPointF s = inverse_.map(startEditPoint()), l = inverse_.map(lastEditPoint());
  const QPointF n = normalizeDelta(l.x() - s.x(), l.y() - s.y());
  const VQCrop &start = startCrop_;
  const QVariantMap element = selectedElement();
  const QString type = elementType(element);
  if (type == QLatin1String("handle")) {
    const VQCrop d = cropForHandlePosition(handlePositionOfElement(element), n.x(), n.y(),
                                           event.modifiers & VQModifierOption);
    // Right and top are measured inward from their edges, hence the minus: moving the right edge
    // by 0.1 takes its crop from 0.3 to 0.2.
    setCrop({start[0] + d[0], start[1] + d[1], start[2] - d[2], start[3] - d[3]});
  } else if (type == QLatin1String("inside") || type == QLatin1String("center")) {
    // What one side gains the opposite side loses, so the window keeps its size: left 0.1 and
    // right 0.3 moved by 0.05 become 0.15 and 0.25.
    setCrop({start[0] + n.x(), start[1] + n.y(), start[2] - n.x(), start[3] - n.y()});
  }
  return true;
}

bool VQViewerFramingOSC::mouseUp(const VQOSCMouseEvent &event) {
  if (event.clickCount > 1) {
    const QVariantMap element = selectedElement();
    const QString type = elementType(element);
    VQCrop c = crop_;
    if (type == QLatin1String("handle")) {
      const int p = handlePositionOfElement(element);
      // A corner belongs to two of these tests and so resets both of its edges.
      if (p == 1 || p == 2 || p == 3) c[0] = 0;
      if (p == 3 || p == 4 || p == 5) c[1] = 0;
      if (p == 5 || p == 6 || p == 7) c[2] = 0;
      if (p == 1 || p == 7 || p == 8) c[3] = 0;
      setCrop(c);
    } else if (type == QLatin1String("inside") || type == QLatin1String("center")) {
      // Sharing the sum equally centres the window at the same size: 0.1 and 0.3 become 0.2 each.
      c[0] = c[2] = (c[0] + c[2]) / 2;
      c[1] = c[3] = (c[1] + c[3]) / 2;
      setCrop(c);
    }
  }
  if (!isEditing()) return VQOSC::mouseUp(event);
  updateOutput();
  endEditing();
  setViewerCursor(std::nullopt);
  updateViewerTrackingAreas();
  return true;
}
