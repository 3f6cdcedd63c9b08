/*
 * Turns the gestures of an on-screen text editor into new engine graphs. updateGraph takes an
 * object, finds the text and transform nodes in its graph and fills the editor from them. The
 * editor's reports arrive in boxChanged, textChanged and selectionChanged, which build a graph
 * through updatePin and hand it to postUpdate to become the output and the current graph. textBox_
 * carries the box from one drag step to the next, and textReplaced_ ties a text change to the
 * selection report that follows it.
 */
#include "viewer/VQViewerTextOSC.h"

#include "viewer/VQOSCGraph.h"
#include "viewer/VQViewerBase.h"

#include "kit/VQNotificationCenter.h"
#include "library/VQObject.h"
#include "nodes/VQNodeInputs.h"
#include "nodes/VQTextNode.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_text.h"
#include "vqbase/vq_text_render.h"

#include <QThread>
#include <QtDebug>

#include <cmath>
#include <utility>

namespace {
using G = zi_text_generator;

vq_sptr<zi_object> objectOf(const std::shared_ptr<VQObject> &o) { return o ? o->base() : nullptr; }

// The graph of a graph, a timeline (its own graph) or a pin (made into one).
vq_sptr<zi_graph> graphOf(const vq_sptr<zi_object> &object, vq_sptr<zi_timeline> *owner = nullptr) {
  // Owner is written only when the graph came from a timeline; for a graph or a pin the caller's
  // value stays as it was.
  if (const vq_sptr<zi_graph> graph = vq_query<zi_graph>(object)) return graph;
  if (const vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(object)) {
    if (owner) *owner = timeline;
    return timeline->_graph();
  }
  if (const vq_sptr<zi_pin> pin = vq_query<zi_pin>(object)) {
    const vq_sptr<zi_mgraph> made = zi_mgraph::create(pin);
    return made ? made->_graph() : nullptr;
  }
  return nullptr;
}

void readDoubles(const vq_sptr<zi_dict> &params, const vq_sptr<zi_string> &key, double *out, unsigned long count) {
  // Zeros go in first, so a missing dictionary, a missing key or an entry that is no value reads
  // as 0.
  std::fill(out, out + count, 0.0);
  const vq_sptr<zi_value> value = params ? vq_query<zi_value>(params->_value_for_key(key)) : nullptr;
  if (value) zi_value::copy_values(value.get(), vq_type_float64, 0, out, count);
}

QRectF qrect(const vq_rectd &r) { return {r.x, r.y, r.width, r.height}; }

QRectF boxOf(const QRectF &r) {
  vq_rectd made;
  vq_rectd_make(&made, r.x(), r.y(), r.width(), r.height()); // negative sizes become 0
  return qrect(made);
}
} // namespace

VQViewerTextOSC::VQViewerTextOSC(QObject *parent) : VQOSC(parent) {}

// The QPointer turns null if the editor is destroyed elsewhere, so it is not deleted twice.
VQViewerTextOSC::~VQViewerTextOSC() { delete textEditOSC_.data(); }

VQTextEditOSC *VQViewerTextOSC::textEditOSC(const QRect &frame) {
  // The frame counts only when an editor is made; later calls return the existing one whatever
  // frame they pass.
  if (!textEditOSC_) {
    textEditOSC_ = new VQTextEditOSC(frame);
    textEditOSC_->setParentOSC(this);
    textEditOSC_->setBorderDash({4, 4});
  }
  return textEditOSC_;
}

void VQViewerTextOSC::setViewer(VQViewerBase *viewer) {
  VQOSC::setViewer(viewer);
  if (viewer) textEditOSC(viewer->rect())->addToView(viewer);
}

void VQViewerTextOSC::show() {
  VQOSC::show();
  if (textNode_ && textEditOSC_) textEditOSC_->show();
  // An emptied box makes the next drag start from the node's own rectangle, through the fallback
  // in boxChanged.
  textBox_ = {};
}

void VQViewerTextOSC::hide() {
  VQOSC::hide();
  if (textEditOSC_) textEditOSC_->hide();
}

void VQViewerTextOSC::setViewTransform(const QTransform &transform) {
  VQOSC::setViewTransform(transform);
  // Set ahead of draw, so the redraw it requests already finds the new zoom.
  if (textEditOSC_ && viewer()) textEditOSC_->fontScale = double(viewer()->zoom());
  draw();
}

void VQViewerTextOSC::updateTransform() {
  VQOSC::updateTransform();
  if (textEditOSC_) textEditOSC_->setTransform(transform());
}

void VQViewerTextOSC::draw() {
  updateTransform();
  updateRect(textRect());
  redrawOSCs();
}

QRectF VQViewerTextOSC::borderRect() const { return textEditOSC_ ? textEditOSC_->rectangle() : QRectF(); }

void VQViewerTextOSC::updateRect(const QRectF &rect) {
  if (textEditOSC_) textEditOSC_->setRectangle(rect);
}

void VQViewerTextOSC::redrawOSCs() {
  if (!textEditOSC_) return;
  // The editor is touched directly only on its own thread; calls from another thread are queued to
  // it.
  if (QThread::currentThread() == textEditOSC_->thread()) {
    textEditOSC_->requestRedraw();
    textEditOSC_->updateTrackingAreas();
  } else {
    // The queued call may run after the editor is gone, so it captures a guarded pointer and tests
    // it again.
    QPointer<VQTextEditOSC> editor = textEditOSC_;
    QMetaObject::invokeMethod(editor, [editor] {
      if (!editor) return;
      editor->requestRedraw();
      editor->requestUpdateTrackingAreas();
    }, Qt::QueuedConnection);
  }
}

vq_sptr<zi_context> VQViewerTextOSC::evaluationContext() const {
  const vq_sptr<zi_context> context = engineContext();
  // The evaluator is tied to the current graph, so a context must be fetched anew after setGraph
  // rather than kept.
  return context && graph() ? context->_with_evaluator(graph()) : nullptr;
}

QRectF VQViewerTextOSC::textRect() const {
  const vq_sptr<zi_context> context = evaluationContext();
  if (!textNode_ || !context) return {};
  return qrect(textNode_->text_rect(context.get()));
}

// The graph and the editor --------------------------------------------------------------

void VQViewerTextOSC::updateGraph(const std::shared_ptr<VQObject> &object) {
  // A graph arriving in the middle of a drag is ignored, so it cannot replace the nodes and box
  // the drag is working on.
  if (textEditOSC_ && textEditOSC_->mouseIsDown()) return;
  vq_sptr<zi_timeline> owner;
  vq_sptr<zi_graph> g = graphOf(objectOf(object), &owner);
  // With no usable graph a fresh text graph is made in the viewer's format, or 1920 by 1080
  // without a viewer. It belongs to no timeline, so the owner is cleared.
  if (!g) {
    const QSizeF format = viewer() ? viewer()->format() : QSizeF(1920, 1080);
    g = G::create_text_graph(vq_dict_of({{G::kProjectSizeKey(), vq_value_of<double>({format.width(), format.height()})}}));
    owner = nullptr;
  }
  setGraph(g);
  setGraphOwner(owner);
  if (!g) return;
  textNode_ = findTextGenerator(g, 0);
  xformNode_ = findXformNode(g, 0);
  synchroniseEditor();
}

// Copies the graph's state into the editor: rectangle, colour, sizes and string. It needs the text
// node and an evaluation context, so updateGraph sets the graph and finds the nodes first; without
// them the editor keeps what it had.
void VQViewerTextOSC::synchroniseEditor() {
  const vq_sptr<zi_context> context = evaluationContext();
  if (!textNode_ || !context) return;
  const vq_sptr<zi_dict> params = textNode_->params(context);
  const vq_attributed_string text = stringFromParams(params);
  double size = 0, fill[4];
  readDoubles(params, G::kFontSizeKey(), &size, 1);
  readDoubles(params, G::kFillColorKey(), fill, 4);
  updateTransform();
  updateRect(textRect());
  textBox_ = boxOf(textRect());
  if (VQTextEditOSC *editor = textEditOSC_) {
    editor->textFg = QColor::fromRgbF(float(fill[0]), float(fill[1]), float(fill[2]), float(fill[3]));
    editor->fontSize = size;
    editor->pixelScale = pixelScaleFromParams(params);
    editor->fontScale = viewer() ? double(viewer()->zoom()) : 1.0;
    editor->setAttrString(text);
    editor->updateText();
  }
  redrawOSCs();
}

bool VQViewerTextOSC::canHandle(const std::shared_ptr<VQObject> &object) const {
  // The object is queried as a graph directly, without the unwrapping of timelines and pins that
  // updateGraph does.
  return findTextGenerator(vq_query<zi_graph>(objectOf(object)), 0) != nullptr;
}

std::shared_ptr<VQObject> VQViewerTextOSC::previewPinForGraph(const std::shared_ptr<VQObject> &object) const {
  const vq_sptr<zi_graph> g = graphOf(objectOf(object));
  // Three outcomes: no graph gives a wrapper around null, a graph without a text generator comes
  // back as the object passed in, and otherwise the result is a graph whose preview pin is fed the
  // value 1.
  if (!g) return VQObject::newWithObject(nullptr);
  const vq_sptr<zi_text_generator> node = findTextGenerator(g, 0);
  if (!node) return object;
  const vq_sptr<zi_mgraph> editing = zi_mgraph::create(g);
  if (!editing) return object;
  editing->_connect(zi_vpin::create(G::kPreviewKey(), vq_value_of<int32_t>({1})), node->preview_pin());
  return VQObject::newWithObject(editing->_graph());
}

// Building and publishing graphs ----------------------------------------------------------

vq_sptr<zi_graph> VQViewerTextOSC::updatePin(const vq_sptr<zi_vpin> &input, const vq_sptr<zi_value> &value,
                                             const vq_sptr<zi_graph> &g) const {
  // A missing input or value hands the graph back as it is, so chained calls still carry the
  // earlier edits.
  if (!g || !input || !value) return g;
  const vq_sptr<zi_context> base = engineContext();
  const vq_sptr<zi_context> context = base ? base->_with_evaluator(g) : nullptr;
  const vq_sptr<zi_mgraph> editing = zi_mgraph::create(g);
  if (!editing) return nullptr;
  const vq_sptr<zi_pin> source = editing->_source_of(input);
  // An input that already has a source is edited through that source, and the pin it returns is
  // connected in its place. Without a source or a context, or when no pin comes back, a constant
  // pin named after the input feeds it instead.
  vq_sptr<zi_pin> fed = source && context ? source->_set_value(context, value) : nullptr;
  if (!fed) fed = zi_vpin::create(input->_name(), value);
  editing->_connect(fed, input);
  return editing->_graph();
}

vq_sptr<zi_graph> VQViewerTextOSC::graphWithUpdatedBox(const QRectF &box, const QPointF &move) const {
  vq_sptr<zi_graph> result = graph();
  if (!textNode_ || !xformNode_ || !context()) return result;
  double t[2];
  // The move is added to the translation in the current graph, which postUpdate replaces after
  // each step. Drag steps therefore add up: from 10, moves of 2 and then 3 give 12 and then 15.
  readNodeInput(graph(), xformNode_->_translation_pin(), engineContext(), t, 2);
  result = updatePin(textNode_->text_box_pin(), vq_value_of<double>({box.width(), box.height()}), result);
  return updatePin(xformNode_->_translation_pin(), vq_value_of<double>({t[0] + move.x(), t[1] + move.y()}), result);
}

// With graphOnly the graph is merely stored, which leaves the editor alone during live gestures.
// Otherwise updateGraph runs, finds the nodes again and refills the editor. A null graph publishes
// nothing.
void VQViewerTextOSC::postUpdate(const vq_sptr<zi_graph> &g, bool graphOnly) {
  if (!g) return;
  vq_sptr<zi_object> output = g;
  if (graphOwner()) output = zi_timeline::create(graphOwner(), g);
  setOutputPin(VQObject::newWithObject(output));
  if (graphOnly) setGraph(g);
  else updateGraph(VQObject::newWithObject(g));
  VQNotificationCenter::defaultCenter().post(VQOnScreenControlDidChangeNotification, this);
}

void VQViewerTextOSC::updateBox(const QRectF &box, const QPointF &translation) {
  if (!textNode_ || !xformNode_ || !context()) {
    qWarning("updateBox: OSC has become disconnected from text node");
    return;
  }
  postUpdate(graphWithUpdatedBox(box, translation), true);
}

void VQViewerTextOSC::postChangedBox(const QRectF &box) {
  if (!textNode_) {
    qWarning("postChangedBox: OSC has become disconnected from text node");
    return;
  }
  postUpdate(graphWithUpdatedBox(box, {}), false);
}

bool VQViewerTextOSC::stylesApplyToWholeString(const vq_attributed_string &text, const vq_sptr<zi_array> &styles) {
  const uint64_t count = styles ? styles->_count() : 0;
  for (uint64_t i = 0; i < count; ++i) {
    const vq_sptr<zi_dict> style = vq_query<zi_dict>(styles->_element(i));
    if (!style) continue;
    const vq_sptr<zi_value> range = vq_query<zi_value>(style->_value_for_key(G::kStyleRangeKey()));
    uint32_t r[2] = {0, 0};
    if (range) zi_value::copy_values(range.get(), vq_type_uint32, 0, r, 2);
    // Only the length is compared. For a text of length 5, a range of {0, 5} passes and {0, 3}
    // fails; a style without a range reads as length 0 and fails for any text that is not empty.
    if (r[1] != text.length()) return false;
  }
  return true;
}

void VQViewerTextOSC::postChangedText(const vq_attributed_string &text) {
  const vq_sptr<zi_string> utf8 = zi_string::create(text.utf8().c_str());
  const vq_sptr<zi_value> textValue = zi_value::create(vq_type_strings, &utf8, 1);
  vq_sptr<zi_array> styles = stylesForAttributedString(text);
  if (!textNode_) {
    qWarning("postChangedText: OSC has become disconnected from text node");
    return;
  }
  if (stylesApplyToWholeString(text, styles)) styles = zi_array::create();
  // The styles go into the graph that already holds the new text, and only the result is posted,
  // so no published graph pairs the new text with the old styles.
  vq_sptr<zi_graph> g = updatePin(textNode_->text_pin(), textValue, graph());
  g = updatePin(textNode_->styles_pin(), vq_object_value(styles), g);
  postUpdate(g, false);
}

void VQViewerTextOSC::postTextSelectionRange(const VQTextRange &range) {
  if (!textNode_) return;
  const vq_sptr<zi_value> value = vq_value_of<uint32_t>({uint32_t(range.location), uint32_t(range.length)});
  // Stored as graph only: a full update would set the editor's string again while the user is
  // still selecting.
  postUpdate(updatePin(textNode_->selected_range_pin(), value, graph()), true);
}

// Reports of the editor -------------------------------------------------------------------

bool VQViewerTextOSC::isFromEditor(const QVariantMap &info) const {
  // Reports of other senders are dropped. A true result also means the editor exists, which
  // selectionChanged relies on when it asks for the selected range.
  return textEditOSC_ && info.value(QStringLiteral("sender")).value<QObject *>() == textEditOSC_.data();
}

void VQViewerTextOSC::boxChanged(const QVariantMap &info) {
  if (!isFromEditor(info)) return;
  const double dx = info.value(QStringLiteral("dx")).toDouble(), dy = info.value(QStringLiteral("dy")).toDouble();
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  const int handle = info.value(QStringLiteral("handle")).toInt();
  QRectF box = textBox_;
  if (!(box.width() > 0) || !(box.height() > 0)) box = boxOf(textRect());
  double x = box.x(), y = box.y(), w = box.width(), h = box.height();
  QPointF move;
  // The box stays centred on its origin, so a resize shifts its corner by half the drag and the
  // translation makes up the other half. Take a box 200 wide at x = -100 and pull BR by dx = 20:
  // the width becomes 220, x becomes -110 and the move is 10. The left edge stays at -110 + 10 =
  // -100 and the right one goes from 100 to 120. POS moves by the full drag and leaves the size
  // alone.
  switch (handle) {
  case VQRectOSC::BL: w -= dx, h -= dy, x += dx / 2, y += dy / 2, move = {dx / 2, dy / 2}; break;
  case VQRectOSC::TL: w -= dx, h += dy, x += dx / 2, y -= dy / 2, move = {dx / 2, dy / 2}; break;
  case VQRectOSC::TR: w += dx, h += dy, x -= dx / 2, y -= dy / 2, move = {dx / 2, dy / 2}; break;
  case VQRectOSC::BR: w += dx, h -= dy, x -= dx / 2, y += dy / 2, move = {dx / 2, dy / 2}; break;
  case VQRectOSC::L: w -= dx, x += dx / 2, move = {dx / 2, 0}; break;
  case VQRectOSC::T: h += dy, y -= dy / 2, move = {0, dy / 2}; break;
  case VQRectOSC::R: w += dx, x -= dx / 2, move = {dx / 2, 0}; break;
  case VQRectOSC::B: h -= dy, y += dy / 2, move = {0, dy / 2}; break;
  case VQRectOSC::POS: move = {dx, dy}; break;
  default: break;
  }
  // The move in the transform node's units: the linear part of the object transform.
  const QTransform t = objectTransform();
  // The transform's offset is left out because a move is a difference of points: under a scale of
  // 2, (10, 0) becomes (20, 0).
  const QPointF mapped(t.m11() * move.x() + t.m21() * move.y(), t.m12() * move.x() + t.m22() * move.y());
  textBox_ = QRectF(x, y, w, h);
  updateBox(textBox_, mapped);
  updateTransform();
  updateRect(textBox_);
  if (textEditOSC_) textEditOSC_->updateText();
  redrawOSCs();
}

void VQViewerTextOSC::textChanged(const QVariantMap &info) {
  if (!isFromEditor(info)) return;
  postChangedText(info.value(QStringLiteral("string")).value<vq_attributed_string>());
  textReplaced_ = true;
  // Calling the base version skips this class's endEditing, which would post the box as one more
  // change.
  VQOSC::endEditing();
}

void VQViewerTextOSC::selectionChanged(const QVariantMap &info) {
  if (!isFromEditor(info)) return;
  // The graph takes the selection before the delegate hears of it. The exchange below clears the
  // flag, so only the first report after a text change is relabelled.
  postTextSelectionRange(textEditOSC_->selectedRange());
  QVariantMap reported = info;
  // A range selected before typing names characters that are gone: the
  // document takes the caret after the typed text instead.
  if (std::exchange(textReplaced_, false))
    reported.insert(QStringLiteral("updateType"), QStringLiteral("textSelectedRangeChanged"));
  if (delegate()) delegate()->oscSelectionChanged(reported);
}

// Edits ----------------------------------------------------------------------------------

void VQViewerTextOSC::beginEditing() {
  VQOSC::beginEditing();
  updateTransform();
}

void VQViewerTextOSC::endEditing() {
  // The drag steps have already moved the translation, so the box is posted with no further move,
  // this time as a full update that refills the editor.
  postChangedBox(textBox_);
  VQOSC::endEditing();
}

bool VQViewerTextOSC::mouseUp(const VQOSCMouseEvent &event) {
  if (event.clickCount != 2) return VQOSC::mouseUp(event);
  // A double click on an existing object is left unhandled and creates nothing. On empty picture
  // the point is mapped back through the viewport before it goes to the delegate.
  if (objectAtPoint(event.location)) return false;
  const QPointF location = viewportTransform().inverted().map(event.location);
  if (delegate()) delegate()->oscCreateText(QVariantMap{{QStringLiteral("location"), location}});
  return true;
}
