// Keyframe edits of the inspector: the keyframe widget's kind at the playhead
// (none, linear, smooth, or no animation at all) replaces the pin feeding one
// node input; its arrows move the document to the previous or next keyframe.
#include "inspector/VQMediatorKeyframes.h"

#include "inspector/VQMediatorReaders.h"
#include "inspector/VQMediatorSelection.h"

#include "document/VQDocument.h"
#include "document/VQFrameRequests.h"
#include "library/VQAsset.h"
#include "library/VQEngineBridge.h"
#include "library/VQObject.h"
#include "story/VQStory.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_time.h"
#include "vqtimeline/vq_track.h"

#include <QWidget>

namespace {
constexpr double kKeyTolerance = 0.0001;
constexpr int kNoAnimation = -99;

struct KeyedInput {
  vq_sptr<zi_vpin> input;
  vq_sptr<zi_pin> source;       // what feeds the input (the input itself when unlinked)
  vq_sptr<zi_animpin> animated; // the source when it is animated
};

// The input the event's lower-cased "name" names, and what feeds it.
std::optional<KeyedInput> keyedInput(const QVariantMap &event, const vq_sptr<zi_graph> &graph,
                                     const vq_sptr<zi_node> &node) {
  const QString name = event.value(QStringLiteral("name")).toString().toLower();
  KeyedInput keyed;
  keyed.input = node->_input_named(VQEngineString(name));
  if (!keyed.input)
    return std::nullopt;
  keyed.source = graph->_source_of(keyed.input);
  if (!keyed.source)
    keyed.source = keyed.input;
  keyed.animated = vq_query<zi_animpin>(keyed.source);
  return keyed;
}

// A constant copy of the input holding what the animation shows at the context.
vq_sptr<zi_pin> constantAtContext(const KeyedInput &keyed, const vq_sptr<zi_context> &context) {
  const vq_sptr<zi_vpin> copy = valuePinAtIndex(keyed.input, 0);
  return copy ? copy->_set_value(nullptr, keyed.source->_value(context)) : nullptr;
}

// The pin that is to feed the input for keyframe mode k; null when the mode
// changes nothing (no animation to drop or no keyframe to remove).
vq_sptr<zi_pin> pinForMode(const KeyedInput &keyed, int k, const vq_sptr<zi_context> &context) {
  if (keyed.animated) {
    if (k == kNoAnimation)
      return constantAtContext(keyed, context);
    if (k == 0) {
      const vq_sptr<zi_array> keys = keyed.animated->_keyframes();
      if (keys && keys->_count() == 1)
        return constantAtContext(keyed, context);
      return keyed.animated->_remove_keyframe(context);
    }
    return keyed.animated->_set_interpolation(k, context);
  }
  if (k <= 0)
    return nullptr;
  const vq_sptr<zi_animpin> animated = zi_animpin::create(keyed.source, context);
  return animated ? animated->_set_interpolation(k, context) : nullptr;
}

uint64_t keyCount(const vq_sptr<zi_pin> &pin) {
  const vq_sptr<zi_animpin> animated = vq_query<zi_animpin>(pin);
  return animated ? animated->_key_entry_count() : 0;
}

// The undo title of a keyframe edit, from what it did to the input's keys.
QString keyframeEditTitle(const KeyedInput &keyed, const vq_sptr<zi_pin> &fed) {
  if (!vq_query<zi_animpin>(fed))
    return QStringLiteral("Remove Animation");
  const uint64_t before = keyCount(keyed.source), after = keyCount(fed);
  if (after > before)
    return QStringLiteral("Add Keyframe");
  if (after < before)
    return QStringLiteral("Remove Keyframe");
  return QStringLiteral("Change Keyframe");
}

// The nearest keyframe time before (or after) t, t itself when none is.
double neighbourKeyTime(const vq_sptr<zi_animpin> &animated, double t, bool forward) {
  const vq_sptr<zi_array> keys = animated ? animated->_keyframes() : nullptr;
  const uint64_t count = keys ? keys->_count() : 0;
  double target = t;
  for (uint64_t n = 0; n < count; ++n) {
    const vq_sptr<zi_keyframe> key = vq_query<zi_keyframe>(keys->_element(forward ? count - 1 - n : n));
    if (!key)
      continue;
    const double k = key->_time();
    if (forward ? !vq_time_greater_than(k, t, kKeyTolerance) : !vq_time_less_than(k, t, kKeyTolerance))
      break;
    target = k;
  }
  return target;
}
} // namespace

vq_sptr<zi_vpin> valuePinAtIndex(const vq_sptr<zi_object> &object, uint64_t index) {
  if (const vq_sptr<zi_array> array = vq_query<zi_array>(object))
    return index < array->_count() ? vq_query<zi_vpin>(array->_element(index)) : nullptr;
  const vq_sptr<zi_instance> instance = vq_query<zi_instance>(object);
  return instance ? vq_query<zi_vpin>(instance->_copy()) : nullptr;
}

void setDocumentTime(VQDocument *document, const vq_sptr<zi_graph> &graph, const vq_sptr<zi_timeline> &timeline,
                     const QVariant &timelineHandle, double time) {
  if (!document)
    return;
  QVariantMap info{{VQInfoTimestamp, time}};
  if (timeline && timelineHandle.isValid()) {
    info.insert(VQInfoPin, VQVariantFromObject(VQObject::newWithObject(timeline)));
    info.insert(VQInfoHandle, timelineHandle);
  } else if (graph) {
    info.insert(VQInfoPin, VQVariantFromObject(VQObject::newWithObject(graph)));
  }
  document->timeChanged(info);
}

void VQParamMediator::animationChanged(const QVariantMap &event, QWidget *sender) {
  const Selection record = selectionData(event);
  if (!record.context || !record.graph || !record.node)
    return;
  const QString action = event.value(QStringLiteral("action")).toString();
  if (action == QLatin1String("changeKeyFrame"))
    sendKeyframeChange(event, sender, record);
  else if (action == QLatin1String("gotoPrevKeyFrame"))
    jumpToKeyframe(event, record, false);
  else if (action == QLatin1String("gotoNextKeyFrame"))
    jumpToKeyframe(event, record, true);
}

void VQParamMediator::sendKeyframeChange(const QVariantMap &event, QWidget *sender, const Selection &record) {
  VQDocument *document = contextDocument(record.editContext);
  const std::optional<KeyedInput> keyed = keyedInput(event, record.graph, record.node);
  // An input the node does not have, or a mode that changes nothing: no edit,
  // no empty undo step.
  const vq_sptr<zi_pin> fed = keyed ? pinForMode(*keyed, event.value(QStringLiteral("value")).toInt(), record.context)
                                    : nullptr;
  const vq_sptr<zi_mgraph> editing = fed ? zi_mgraph::create(record.graph) : nullptr;
  if (!document || !editing)
    return;
  editing->_connect(fed, keyed->input);
  const std::optional<QVariantMap> result = updatedAssetsForGraph(editing->_graph(), record);
  if (!result)
    return;
  const QVariantList assets = result->value(QStringLiteral("assets")).toList();
  if (!assets.isEmpty()) {
    document->updateAssets({{QStringLiteral("AssetList"), assets},
                            {QStringLiteral("title"), keyframeEditTitle(*keyed, fed)},
                            {QStringLiteral("sender"), QVariant::fromValue(static_cast<QObject *>(sender))},
                            {QStringLiteral("changeType"), QStringLiteral("pinChanged")},
                            {QStringLiteral("updateType"), QStringLiteral("clickEvent")}});
  }
  updateViewer();
}

void VQParamMediator::jumpToKeyframe(const QVariantMap &event, const Selection &record, bool forward) {
  const QVariantMap &context = record.editContext;
  const double t = context.value(QStringLiteral("time")).toDouble() + context.value(QStringLiteral("clipOffset")).toDouble();
  const std::optional<KeyedInput> keyed = keyedInput(event, record.graph, record.node);
  const double target = neighbourKeyTime(keyed ? keyed->animated : nullptr, t, forward);
  setDocumentTime(contextDocument(context), record.graph, timelineFromContext(context),
                  context.value(QStringLiteral("timelineHandle")), timelineTimeFromSegmentTime(target));
}

double VQParamMediator::timelineTimeFromSegmentTime(double t) const {
  const QVariantMap context = contextWithCurrentLibrary(this->context());
  const vq_sptr<zi_timeline> timeline = currentLibrary(contextDocument(context)) ? timelineFromContext(context) : nullptr;
  const vq_sptr<zi_clip> clip = timeline ? clipInContext(context) : nullptr;
  const vq_sptr<zi_track> track = clip ? timeline->_track_for_clip(clip) : nullptr;
  const vq_sptr<zi_segment> segment = track ? track->_segment_for_clip(clip) : nullptr;
  if (!segment)
    return t;
  return zi_segment::from_graph_time(segment, t) + segment->_begin();
}
