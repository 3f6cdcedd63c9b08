// Transition edits of the inspector. A change of kind between a one-sided
// fade and a two-sided transition also moves the transition's span on its
// track, so the fade starts or ends where the cut was and a two-sided
// transition covers the cut again.
#include "inspector/VQMediatorSelection.h"

#include "inspector/VQMediatorReaders.h"

#include "nodes/VQEventValues.h"
#include "nodes/VQNameTables.h"
#include "nodes/VQNode.h"

#include "vqbase/vq_dict.h"
#include "vqtimeline/vq_mtrack.h"
#include "vqtimeline/vq_track.h"

namespace {
bool isFade(int32_t type) { return type == zi_transition::kFadeIn || type == zi_transition::kFadeOut; }
bool isTwoSided(int32_t type) { return type == zi_transition::kCrossDissolve || type == zi_transition::kDipToColor; }

template <class T>
T inputValue(const vq_sptr<zi_dict> &values, const vq_sptr<zi_string> &key) {
  const vq_sptr<zi_value> value = values ? values->value_as<zi_value>(key) : nullptr;
  return value && value->_count() > 0 ? value->element_as<T>(0) : T(0);
}

// Moves the span of clip from kind `from` to kind `to`: a fade keeps the cut
// at its open side, a two-sided transition grows over the cut by its length.
void moveSpan(zi_mtrack &track, const vq_sptr<zi_clip> &clip, int32_t from, int32_t to, double cut) {
  const vq_sptr<zi_segment> segment = track._segment_for_clip(clip);
  const double b = segment ? segment->_begin() : 0;
  const double e = segment ? segment->_end() : 0;
  const double at = b + std::max(0.0, cut);
  const double t = at >= b && at <= e ? at : b + (e - b) * 0.5;
  if (from == zi_transition::kFadeIn && to == zi_transition::kFadeOut) {
    track._set_begin(clip, -1);
    track._set_end(clip, b);
  } else if (from == zi_transition::kFadeOut && to == zi_transition::kFadeIn) {
    track._set_end(clip, -1);
    track._set_begin(clip, e);
  } else if (from == zi_transition::kFadeIn && isTwoSided(to)) {
    track._set_begin(clip, -1);
  } else if (from == zi_transition::kFadeOut && isTwoSided(to)) {
    track._set_end(clip, -1);
  } else if (isTwoSided(from) && to == zi_transition::kFadeIn) {
    track._set_begin(clip, t);
  } else if (isTwoSided(from) && to == zi_transition::kFadeOut) {
    track._set_end(clip, t);
  }
}
} // namespace

std::optional<QVariantMap> VQParamMediator::updatedTransitionAssetsForGraph(const vq_sptr<zi_graph> &graph,
                                                                          const vq_sptr<zi_transition> &transition,
                                                                          const Selection &record,
                                                                          const QVariantMap &event) const {
  const QVariant value = event.value(QStringLiteral("value"));
  if (!graph || !transition || event.value(QStringLiteral("name")).toString() != QLatin1String("transition-type") ||
      value.typeId() != QMetaType::QString)
    return updatedAssetsForGraph(graph, record);

  // The inputs as they were before the edit.
  const vq_sptr<zi_context> context = record.context ? record.context->_with_evaluator(record.graph) : nullptr;
  const vq_sptr<zi_dict> values = transition->params(context);
  const int32_t old = inputValue<int32_t>(values, zi_transition::kTransitionTypeKey());
  const double cut = inputValue<double>(values, zi_transition::kCutPointKey());
  const qsizetype found = VQTransitionTypeNames().indexOf(value.toString());
  // A kind outside the list is no edit (the wrapper would store the first kind).
  if (found < 0)
    return std::nullopt;
  const auto kind = int32_t(found);
  if (kind == old)
    return std::nullopt;

  const vq_sptr<zi_timeline> timeline = timelineFromContext(record.editContext);
  const vq_sptr<zi_track> track = timeline && record.clip ? timeline->_track_for_clip(record.clip) : nullptr;
  if (!track)
    return updatedAssetsForGraph(graph, record);

  vq_sptr<zi_graph> edited = graph;
  if (isFade(old) && isTwoSided(kind)) {
    // The cut lands on the fade's open side once the span has grown.
    const vq_sptr<zi_segment> segment = track->_segment_for_clip(record.clip);
    const double length = segment ? segment->_end() - segment->_begin() : 0;
    if (const vq_sptr<zi_graph> withCut =
            VQNode::updateGraph(edited, transition, zi_transition::kCutPointKey(), VQDouble(length), context))
      edited = withCut;
  }
  return writeClipBack(edited, record, [&](zi_mtrack &mtrack, const vq_sptr<zi_clip> &stored) {
    moveSpan(mtrack, stored, old, kind, cut);
  });
}
