/*
 * Does the groundwork shared by the node wrappers: it finds the document, frame size, library and
 * time in the inspector context and offers helpers for building records and reading events. A read
 * starts with beginReading, whose result then serves all of that call's records; an edit takes its
 * evaluation context from editingContext instead. The node and graph are fixed at construction,
 * while the context can be replaced and is therefore copied out under a lock.
 */
#include "nodes/VQNodeWrapper.h"

#include "library/VQDocumentProtocol.h"
#include "library/VQLibrary.h"
#include "library/VQTagNode.h"
#include "nodes/VQPin.h"
#include "story/VQStory.h"
#include "theme/VQStringAdditions.h"

#include <QtDebug>

#include <cmath>

namespace {
// Any missing link in the chain gives a null catalog. The local shared pointer holds the library
// until its base has been taken.
vq_sptr<zi_catalog> documentLibrary(VQDocumentProtocol *document) {
  VQStory *story = document ? document->story() : nullptr;
  const std::shared_ptr<VQLibrary> library = story ? story->library() : nullptr;
  return library ? library->base() : nullptr;
}

// A missing entry counts as 0, so a context without times is evaluated at 0.
double number(const QVariantMap &map, const char *key) { return map.value(QLatin1String(key)).toDouble(); }
} // namespace

QSizeF projectFrameSize(const VQDocumentProtocol *document) {
  const QString label = document ? document->projectVideoFormat() : QString();
  if (!label.isEmpty()) {
    const QSizeF size = VQAdditions::sizeWithVideoResolution(label);
    // Unknown or malformed labels give no size; positions would divide by it.
    if (std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0)
      return size;
  }
  qWarning("paramData: project has no format");
  return QSizeF(1920, 1080);
}

VQDocumentProtocol *VQContextDocument(const QVariantMap &context) {
  // The cast goes from QObject across to the protocol class and gives null for an absent entry or
  // an object of another class.
  return dynamic_cast<VQDocumentProtocol *>(context.value(QStringLiteral("document")).value<QObject *>());
}

VQNodeWrapper::VQNodeWrapper(const vq_sptr<zi_node> &node, const vq_sptr<zi_graph> &graph, const QVariantMap &context)
    : node_(node), graph_(graph), context_(context) {}

QString VQNodeWrapper::name() const {
  const vq_sptr<zi_string> name = nodeClassName(node_);
  return name ? VQQString(name) : QString();
}

// Answers a copy, so a caller keeps one consistent set of entries even if setContext runs
// meanwhile on another thread.
QVariantMap VQNodeWrapper::context() const {
  std::lock_guard guard(lock_);
  return context_;
}

void VQNodeWrapper::setContext(const QVariantMap &context) {
  std::lock_guard guard(lock_);
  context_ = context;
}

// The two times add up: "time" 12 with "clipOffset" 3 evaluates at 15.
vq_sptr<zi_context> VQNodeWrapper::evaluationContext(const vq_sptr<zi_catalog> &catalog, const QVariantMap &context,
                                                     bool graphEvaluates) const {
  vq_sptr<zi_context> made =
      zi_context::create(catalog, number(context, "time") + number(context, "clipOffset"), nullptr);
  return graphEvaluates && graph_ ? made->_with_evaluator(graph_) : made;
}

std::optional<VQNodeWrapper::Reading> VQNodeWrapper::beginReading(const QVariantMap &metadata,
                                                                  bool graphEvaluates) const {
  const QVariantMap context = this->context();
  Reading reading;
  reading.document = VQContextDocument(context);
  if (!reading.document)
    return std::nullopt;
  reading.frame = projectFrameSize(reading.document);
  reading.editable = selectionLockState(metadata, context);
  // The presence of the key decides, not its value.
  reading.animatable = context.contains(QStringLiteral("timelineHandle"));
  const std::shared_ptr<VQObject> given = VQObjectFromVariant(context.value(QStringLiteral("library")));
  // A given library wins outright: if its base is no catalog the result is null, with no return to
  // the document's library.
  const vq_sptr<zi_catalog> catalog = given ? vq_query<zi_catalog>(given->base()) : documentLibrary(reading.document);
  reading.evaluation = evaluationContext(catalog, context, graphEvaluates);
  return reading;
}

// Passes over the context's "library" entry, and unlike beginReading goes on without a document,
// with a null catalog.
vq_sptr<zi_context> VQNodeWrapper::editingContext(bool graphEvaluates) const {
  const QVariantMap context = this->context();
  return evaluationContext(documentLibrary(VQContextDocument(context)), context, graphEvaluates);
}

VQPinPtr VQNodeWrapper::feedingPin(const vq_sptr<zi_pin> &input) const {
  if (!input)
    return nullptr;
  const vq_sptr<zi_pin> source = graph_ ? graph_->_source_of(input) : input;
  return VQPin::sharedWithPin(source ? source : input);
}

VQParamPtr VQNodeWrapper::groupRecord(const QString &name, const QString &type) const {
  auto group = groupParam(name, type, VQParamKey::vertical);
  // The parameter hides the method of the same name, so this-> is needed to reach the class name.
  group->setParentName(this->name());
  return group;
}

void VQNodeWrapper::finish(VQParam &param, const Reading &reading, bool animatable) const {
  param.setParentName(name());
  // When not asked for, "animatable" is left untouched, not set to false.
  if (animatable)
    param.set(VQParamKey::animatable, reading.animatable);
  param.set(VQParamKey::editable, reading.editable);
}

vq_sptr<zi_string> VQNodeWrapper::inputKey(const QVariantMap &event) {
  const QVariant name = event.value(VQParamKey::name);
  // "Rotate" looks up the input "rotate"; input names must therefore be lower case to be found.
  return name.isValid() ? zi_string::create(name.toString().toLower().toUtf8().constData()) : nullptr;
}

bool VQNodeWrapper::isReset(const QVariantMap &event) {
  return event.value(VQParamKey::updateType).toString() == VQParamKey::resetEvent;
}
