// The Info tab of text clips, transition clips and external assets.

#include "inspector/VQInfoBuilders.h"
#include "inspector/VQMediatorReaders.h"

#include "document/VQDocument.h"
#include "library/VQAsset.h"
#include "library/VQEngineBridge.h"
#include "nodes/VQTextNode.h"
#include "nodes/VQTransitionNode.h"
#include "viewer/VQOSCGraph.h"

#include "vqtimeline/vq_mtrack.h"
#include "vqtimeline/vq_track.h"

#include <QFileInfo>
#include <QUrl>

namespace {
// What the text and transition builders share about a clip. The graph can still be null once
// clipState has filled this in.
struct ClipState {
  vq_sptr<zi_graph> graph;
  bool disabled = false;
  bool segLocked = false;
};

ClipState clipState(const vq_sptr<zi_clip> &clip, const QVariantMap &context) {
  ClipState state;
  state.graph = clip ? clip->_graph() : nullptr;
  // A clip without a graph of its own borrows the one of the asset behind its handle.
  if (!state.graph && clip) {
    VQDocument *document = contextDocument(context);
    const auto asset = assetForHandle(clip->_handle(), document ? document->story() : nullptr, context);
    state.graph = graphForAsset(asset ? asset->asset() : nullptr);
  }
  const vq_sptr<zi_segment> segment = segmentOfClip(timelineFromContext(context), clip);
  state.disabled = segmentFlag(segment, zi_segment::kDisabledKey());
  state.segLocked = segmentFlag(segment, zi_segment::kLockedKey());
  return state;
}

// The General group of text and transition clips: name, time, enabled/locked.
VQParamList clipGeneralGroup(const VQStoryNodePtr &node, const vq_sptr<zi_clip> &clip, const QVariantMap &context,
                             const ClipState &state) {
  const auto asset = node->asset();
  const QString parent = asset ? asset->name : QString();
  const QVariantMap m = asset ? asset->metadata() : QVariantMap();
  const bool editable = !state.segLocked;
  QVariant name = m.contains(QStringLiteral("name")) ? m.value(QStringLiteral("name")) : QVariant(QString(QLatin1String("")));
  // With a clip at hand its title replaces the metadata name, even when the clip has no title: the
  // row is then empty and does not fall back to the asset's name.
  if (clip) {
    const vq_sptr<zi_string> title = clip->_title();
    name = title ? VQQString(title) : QString(QLatin1String(""));
  }
  VQParamPtr nameRow = stringParam(QStringLiteral("name"), name, editable, QStringLiteral("name"));
  if (clip)
    nameRow->set(VQParamKey::type, QStringLiteral("clip-name"));
  // One record for two boxes, unlike media clips, which have a separate Locked row. Values, labels
  // and the pair name and name2 share one order, enabled before locked: an enabled clip in a
  // locked segment gives true, true. The first value is the segment's disabled flag turned round.
  VQParamPtr enabled = VQParam::paramWithName(QStringLiteral("enabled"), QVariantList{!state.disabled, state.segLocked});
  enabled->set(VQParamKey::type, QStringLiteral("checkbox"));
  enabled->set(VQParamKey::uiName, QString(QLatin1String("")));
  enabled->set(VQParamKey::labels, QVariantList{QStringLiteral("Enabled"), QStringLiteral("Locked")});
  enabled->set(VQParamKey::vectorSize, 2);
  enabled->set(VQParamKey::name2, QStringLiteral("locked"));
  // The rate becomes text through %g, which keeps six significant digits and drops trailing zeros:
  // 24.0 gives "24" and 23.976023 gives "23.976".
  VQParamList list{tabGroupParam(QStringLiteral("General"), parent), nameRow,
                   timecodeParam(QStringLiteral("Time"), timingValues(clip, node, context),
                                 QStringList{QStringLiteral("In"), QStringLiteral("Out"), QStringLiteral("Duration")},
                                 timeDisplayUnit(), QString::asprintf("%g", contextFrameRate(context)), 3, editable),
                   enabled};
  for (const VQParamPtr &param : list)
    param->setParentName(parent);
  return list;
}

// Lets callers skip the null checks: without a node or an asset the map is empty and lookups in it
// give invalid variants.
QVariantMap metadataOf(const VQStoryNodePtr &node) {
  const auto asset = node ? node->asset() : nullptr;
  return asset ? asset->metadata() : QVariantMap();
}
} // namespace

// Puts the text generator's rows after the General group. When the clip's graph has no generator,
// the General group alone is the result.
VQParamList textClipInfoParams(const VQStoryNodePtr &node, const vq_sptr<zi_clip> &clip, const QVariantMap &context) {
  const ClipState state = clipState(clip, context);
  VQParamList list = clipGeneralGroup(node, clip, context, state);
  const vq_sptr<zi_text_generator> generator = findTextGenerator(state.graph, 0);
  if (!generator)
    return list;
  const auto text = VQTextNode::newWithNode(generator, state.graph, context);
  VQDocument *document = contextDocument(context);
  // The selection is handed over only when the document supplies exactly two numbers, and before
  // paramData runs, so that the rows are built with it in place.
  const QVariantList range = document ? document->selectedRange().toList() : QVariantList();
  if (range.size() == 2)
    text->setSelectedRange({range[0].toULongLong(), range[1].toULongLong()});
  list.append(text->paramData(metadataOf(node)));
  return list;
}

// Returns a bit mask of the sides on which a neighbour touches this clip without a gap: 1 for the
// previous clip, 2 for the next. For a segment from 100 to 120, a neighbour ending at 100 and
// another starting at 125 give 1; if the second started at 120 the result would be 3. A result of
// 0 also covers a clip whose segment or track is not found.
int clipEdgesOfTransition(const vq_sptr<zi_clip> &clip, const QVariantMap &context) {
  const vq_sptr<zi_timeline> timeline = timelineFromContext(context);
  const vq_sptr<zi_segment> segment = segmentOfClip(timeline, clip);
  const vq_sptr<zi_track> track = timeline && clip ? timeline->_track_for_clip(clip) : nullptr;
  if (!segment || !track)
    return 0;
  // The neighbours are found through this zi_mtrack, but their segments are asked of the track
  // itself.
  const vq_sptr<zi_mtrack> reading = zi_mtrack::create(track);
  const vq_sptr<zi_clip> prev = reading ? reading->_previous_clip(clip) : nullptr;
  const vq_sptr<zi_clip> next = reading ? reading->_next_clip(clip) : nullptr;
  const vq_sptr<zi_segment> prevSeg = prev ? track->_segment_for_clip(prev) : nullptr;
  const vq_sptr<zi_segment> nextSeg = next ? track->_segment_for_clip(next) : nullptr;
  int edges = 0;
  if (prevSeg && vq_time_compare(prevSeg->_end(), segment->_begin()) == 0)
    edges |= 1;
  if (nextSeg && vq_time_compare(segment->_end(), nextSeg->_begin()) == 0)
    edges |= 2;
  return edges;
}

VQParamList transitionClipInfoParams(const VQStoryNodePtr &node, const vq_sptr<zi_clip> &clip,
                                     const QVariantMap &context) {
  const ClipState state = clipState(clip, context);
  VQParamList list = clipGeneralGroup(node, clip, context, state);
  const vq_sptr<zi_transition> transition = findTransitionNode(state.graph, 0);
  if (!transition)
    return list;
  // The caller's context is const, so the edge mask goes into a copy that is passed to the wrapper
  // alone.
  QVariantMap withEdges = context;
  withEdges.insert(QStringLiteral("clipEdges"), clipEdgesOfTransition(clip, context));
  const auto wrapper = VQTransitionNode::newWithNode(transition, state.graph, withEdges);
  list.append(wrapper->paramData(metadataOf(node)));
  return list;
}

// Works from the asset's metadata, so the lock that blocks editing is the asset's and not the
// segment's; the clip serves only for the timing values. The node must not be null, but it may
// lack an asset.
VQParamList externalAssetInfoParams(const VQStoryNodePtr &node, const vq_sptr<zi_clip> &clip,
                                    const QVariantMap &context) {
  const auto asset = node->asset();
  const QString parent = asset ? asset->name : QString();
  const QVariantMap m = metadataOf(node);
  const bool editable = !m.value(QStringLiteral("locked")).toBool();
  // Turns a missing key into an empty string, so that the rows built from it do not carry an
  // invalid variant.
  auto value = [&](const char *key) {
    const QVariant v = m.value(QLatin1String(key));
    return v.isValid() ? v : QVariant(QString(QLatin1String("")));
  };
  const QUrl url(m.value(QStringLiteral("url")).toString());
  // Whether the asset is local is read from its stored url, but the suffix comes from the node's
  // path: a local clip.mov shows MOV, and anything not local, including an asset with no url,
  // shows URL.
  const QString kind =
      url.isLocalFile() ? QFileInfo(node->path()).suffix().toUpper() : QStringLiteral("URL");
  VQParamPtr location = VQParam::paramWithName(QStringLiteral("url"), value("url"));
  location->set(VQParamKey::uiName, QStringLiteral("Location"));
  location->set(VQParamKey::editable, editable);
  // The asset's own timescale wins here if it is present and not zero; otherwise the Time row uses
  // the context's.
  const QVariant ownRate = m.value(QStringLiteral("timescale"));
  VQParamList list{tabGroupParam(QStringLiteral("General"), parent),
                   stringParam(QStringLiteral("name"), value("name"), editable, QStringLiteral("name")),
                   readOnlyStringParam(QStringLiteral("Kind"), kind, QStringLiteral("Kind")),
                   location,
                   timecodeParam(QStringLiteral("Time"), timingValues(clip, node, context),
                                 QStringList{QStringLiteral("In"), QStringLiteral("Out"), QStringLiteral("Duration")},
                                 timeDisplayUnit(),
                                 ownRate.isValid() && ownRate.toDouble() != 0 ? ownRate : QVariant(timescaleString(context)),
                                 3, editable),
                   readOnlyStringParam(QStringLiteral("file-created"), value("file-created"), QStringLiteral("Created")),
                   stringParam(QStringLiteral("notes"), value("notes"), editable, QStringLiteral("notes"))};
  for (const VQParamPtr &param : list)
    param->setParentName(parent);
  return list;
}
