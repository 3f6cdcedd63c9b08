/*
 * Reads what the inspector shows out of a selection context, a string-keyed map, and out of the
 * engine objects reachable from it. Most lookups start at contextDocument or contextLibrary. From
 * there a handle leads to an asset, the asset's object to a timeline or graph, and the graph to
 * effect nodes and pins. A "library" entry in the context wins over the document's library, so
 * code that needs current data must refresh that entry first. A broken link in the chain ends in
 * null, an invalid variant, -1 or zero values, which callers have to test for.
 */
#include "inspector/VQMediatorReaders.h"

#include "document/VQDocument.h"
#include "kit/VQDefaults.h"
#include "library/VQAsset.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "library/VQValueConversion.h"
#include "nodes/VQNodeWrapper.h"
#include "nodes/VQPin.h"
#include "story/VQStory.h"
#include "viewer/VQOSCGraph.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_host.h"
#include "vqbase/vq_transform.h"
#include "vqtimeline/vq_track.h"

#include <QtDebug>

#include <cmath>
#include <cstdarg>

const QString VQStoryPathSeparator = QStringLiteral(" \u2022 ");

// Hands the argument list on unformatted, so the arguments must match the format exactly as for
// printf.
void mediatorError(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vq_report_error(format, args);
  va_end(args);
}

// The dynamic_cast turns an object of another class into null, so callers have one pointer to
// test.
VQDocument *contextDocument(const QVariantMap &context) { return dynamic_cast<VQDocument *>(VQContextDocument(context)); }

namespace {
vq_sptr<zi_library> documentLibrary(VQDocument *document) {
  VQStory *story = document ? document->story() : nullptr;
  const auto library = story ? story->library() : nullptr;
  return library ? library->base() : nullptr;
}

} // namespace

vq_sptr<zi_library> contextLibrary(const QVariantMap &context) {
  // A given object decides alone: when it does not answer zi_library the result is null, and the
  // document is not asked.
  if (const auto given = VQObjectFromVariant(context.value(QStringLiteral("library"))))
    return vq_query<zi_library>(given->base());
  return documentLibrary(contextDocument(context));
}

QVariantMap contextWithCurrentLibrary(const QVariantMap &context) {
  // Edits a copy, so the caller's map keeps its old library. When the document has no library, the
  // copy equals the input.
  QVariantMap copy = context;
  takeCurrentLibrary(copy);
  return copy;
}

void takeCurrentLibrary(QVariantMap &context) {
  const vq_sptr<zi_library> library = documentLibrary(contextDocument(context));
  // Without a current library an older "library" entry stays in place rather than being removed.
  if (!library)
    return;
  const QString key = QStringLiteral("library");
  const auto given = VQObjectFromVariant(context.value(key));
  // Compares the engine libraries, not their wrappers, so a second wrapper of the same library is
  // no change. Skipping the insert also spares a shared map from being detached.
  if (!given || vq_query<zi_library>(given->base()) != library)
    context.insert(key, VQVariantFromObject(VQObject::newWithObject(library)));
}

vq_sptr<zi_timeline> timelineFromContext(const QVariantMap &context) {
  // A document is required even when the context brings its own library.
  if (!contextDocument(context))
    return nullptr;
  const auto handleObject = VQObjectFromVariant(context.value(QStringLiteral("timelineHandle")));
  const vq_sptr<zi_handle> handle = vq_query<zi_handle>(handleObject ? handleObject->base() : nullptr);
  const vq_sptr<zi_library> library = contextLibrary(context);
  if (!handle || !library)
    return nullptr;
  // The handle is resolved in the context's library, so the answer is the timeline as that library
  // holds it. An asset with another kind of object gives null.
  const vq_sptr<zi_asset> asset = library->_asset(handle);
  return vq_query<zi_timeline>(asset ? asset->_object() : nullptr);
}

vq_sptr<zi_context> graphContextFromContext(const QVariantMap &context) {
  // Missing entries read as 0, so either one may be absent: "time" 12.5 with "clipOffset" -2
  // evaluates at 10.5.
  const double t = context.value(QStringLiteral("time")).toDouble() + context.value(QStringLiteral("clipOffset")).toDouble();
  return zi_context::create(contextLibrary(context), t, nullptr);
}

QString timescaleString(const QVariantMap &dict) {
  // Six significant digits without trailing zeros: 24 gives "24" and 29.97002997 gives "29.97".
  return QString::asprintf("%g", dict.value(QStringLiteral("timescale")).toDouble());
}

double contextFrameRate(const QVariantMap &context) {
  const double rate = context.value(QStringLiteral("timescale")).toDouble();
  // A missing entry reads as 0 and falls through to the project's rate, as do negative, infinite
  // and NaN rates. With no document either, the answer is 0, so callers must not divide by it
  // unchecked.
  if (std::isfinite(rate) && rate > 0)
    return rate;
  VQDocument *document = contextDocument(context);
  return document ? document->projectFrameRate() : 0;
}

QVariant editableForLocks(const QVariantMap &metadata, const QVariantMap &context) {
  // Each lock can only clear the flag, so one lock is enough and their order does not matter.
  // Absent entries count as unlocked.
  bool editable = !metadata.value(QStringLiteral("locked")).toBool();
  if (context.value(QStringLiteral("clipLocked")).toBool())
    editable = false;
  if (context.value(QStringLiteral("libAssetsLocked")).toBool())
    editable = false;
  return editable;
}

QVariant timeDisplayUnit() {
  const QString unit = VQDefaults::standard().stringForKey(QStringLiteral("timeDisplayUnit"));
  // A preference stored as an empty string counts as unset too.
  return unit.isEmpty() ? QVariant() : QVariant(unit);
}

namespace {
// Shared by the tab and arc groups, which differ only in the type string.
VQParamPtr hiddenButtonsGroup(const QString &name, const QString &type, const QString &parentName) {
  VQParamPtr group = groupParam(name, type, QStringLiteral("vertical"));
  group->set(VQParamKey::groupInfo, QVariantMap{{VQParamKey::hideActive, true}, {VQParamKey::hideReset, true}});
  group->setParentName(parentName);
  return group;
}
} // namespace

VQParamPtr tabGroupParam(const QString &name, const QString &parentName) {
  return hiddenButtonsGroup(name, QStringLiteral("group"), parentName);
}

VQParamPtr arcGroupParam(const QString &name, const QString &parentName) {
  return hiddenButtonsGroup(name, QStringLiteral("arc.group"), parentName);
}

std::shared_ptr<VQAsset> assetForHandle(const vq_sptr<zi_handle> &handle, VQStory *story, const QVariantMap &context) {
  if (!story || !story->library() || !handle)
    return nullptr;
  // The story must have a library, but the asset is looked up in the context's one, which can be a
  // different library. Callers that want the present state pass contextWithCurrentLibrary.
  const vq_sptr<zi_library> library = contextLibrary(context);
  const vq_sptr<zi_asset> engine = library ? library->_asset(handle) : nullptr;
  auto asset = VQAsset::assetWithAsset(engine);
  if (asset && engine)
    asset->updateMetadataWithStory(story);
  return asset;
}

// A graph object is its own answer and a timeline lends the graph it carries; an asset holding
// anything else has none.
vq_sptr<zi_graph> graphForAsset(const vq_sptr<zi_asset> &asset) {
  const vq_sptr<zi_object> object = asset ? asset->_object() : nullptr;
  if (const auto graph = vq_query<zi_graph>(object))
    return graph;
  if (const auto timeline = vq_query<zi_timeline>(object))
    return timeline->_graph();
  return nullptr;
}

VQStoryNodePtr childNodeForAsset(const std::shared_ptr<VQAsset> &asset, const QVariantMap &context) {
  const auto parent = context.value(QStringLiteral("parentNode")).value<VQStoryNodePtr>();
  if (!parent)
    return nullptr;
  const vq_sptr<zi_handle> h = asset ? asset->handle() : nullptr;
  for (const VQStoryNodePtr &child : parent->children()) {
    const auto childAsset = child->asset();
    const vq_sptr<zi_handle> other = childAsset ? childAsset->handle() : nullptr;
    // Compares handles, not wrappers, so two VQAsset objects for the same engine asset match. When
    // several children share the handle, the first one wins.
    if (zi_handle::compare(h.get(), other.get()) == 0)
      return child;
  }
  return nullptr;
}

// clipIndex counts among the children that share the handle, not among all children. It matters
// only when there are several, so a unique handle is found even with -1.
VQStoryNodePtr nodeForHandle(const vq_sptr<zi_handle> &handle, const QVariantMap &context, int clipIndex) {
  const auto parent = context.value(QStringLiteral("parentNode")).value<VQStoryNodePtr>();
  if (!parent || !handle) {
    qWarning("%s error: no node for handle %s", "nodeForHandle", qPrintable(QStringList(context.keys()).join(',')));
    return nullptr;
  }
  const QList<VQStoryNodePtr> nodes = parent->childrenWithHandle(handle);
  if (nodes.isEmpty()) {
    qWarning("%s: no node for handle", "nodeForHandle");
    return nullptr;
  }
  if (nodes.size() == 1)
    return nodes.first();
  // clipIndexFromContext answers -1 when it finds no clip, so an ambiguous handle is refused here
  // instead of guessed at.
  if (clipIndex == -1) {
    qWarning("%s: bad clip index (%d)", "nodeForHandle", -1);
    return nullptr;
  }
  qWarning("%s warning: %zu nodes with same handle, choosing %d", "nodeForHandle", size_t(nodes.size()), clipIndex);
  // With two nodes, index 1 takes the second, while 2 is out of range and falls back to the first.
  return clipIndex >= 0 && clipIndex < nodes.size() ? nodes.at(clipIndex) : nodes.first();
}


vq_sptr<zi_transition> findTransitionNode(const vq_sptr<zi_graph> &graph, int32_t index) {
  return findGraphNode<zi_transition>(graph, index);
}
vq_sptr<zi_audio_gain_node> findAudioGainNode(const vq_sptr<zi_graph> &graph, int32_t index) {
  return findGraphNode<zi_audio_gain_node>(graph, index);
}
vq_sptr<zi_color_node> findColorNode(const vq_sptr<zi_graph> &graph, int32_t index) {
  return findGraphNode<zi_color_node>(graph, index);
}
vq_sptr<zi_orientation_node> findOrientationNode(const vq_sptr<zi_graph> &graph, int32_t index) {
  return findGraphNode<zi_orientation_node>(graph, index);
}

// Answers the pin that feeds the first gain node, not the node's own gain pin, so a gain pin
// without a source gives null. The context is only tested for being empty.
VQPinPtr audioGainPin(const vq_sptr<zi_graph> &graph, const QVariantMap &context) {
  if (context.isEmpty() || !graph)
    return nullptr;
  const vq_sptr<zi_audio_gain_node> node = findAudioGainNode(graph, 0);
  if (!node)
    return nullptr;
  const vq_sptr<zi_pin> gain = node->_gain_pin();
  const vq_sptr<zi_pin> source = gain ? graph->_source_of(gain) : nullptr;
  return source ? VQPin::newWithPin(source) : nullptr;
}

VQPinPtr audioGainPinFromClip(const vq_sptr<zi_clip> &clip, const QVariantMap &context) {
  if (context.isEmpty() || !clip)
    return nullptr;
  // The clip's own graph takes precedence; the graph of the asset behind its handle is used only
  // when the clip has none.
  vq_sptr<zi_graph> graph = clip->_graph();
  if (!graph) {
    VQDocument *document = contextDocument(context);
    const auto asset = assetForHandle(clip->_handle(), document ? document->story() : nullptr, context);
    graph = graphForAsset(asset ? asset->asset() : nullptr);
  }
  return audioGainPin(graph, context);
}

VQPinPtr assetAudioGainPin(const vq_sptr<zi_asset> &asset, const QVariantMap &context) {
  if (context.isEmpty() || !asset)
    return nullptr;
  const vq_sptr<zi_graph> graph = graphForAsset(asset);
  return graph ? audioGainPin(graph, context) : nullptr;
}

// The index is the position among the timeline's clips with the same handle, not among all its
// clips. Only a clip missing from an existing timeline is reported; a missing timeline or clip
// gives -1 silently.
int32_t clipIndexFromContext(const vq_sptr<zi_clip> &clip, const QVariantMap &context) {
  const vq_sptr<zi_timeline> timeline = timelineFromContext(context);
  if (!timeline || !clip)
    return -1;
  const vq_sptr<zi_array> clips = timeline->_clips_for_handle(clip->_handle());
  const vq_sptr<zi_string> uid = clip->_uid();
  for (uint64_t i = 0, n = clips ? clips->_count() : 0; i < n; ++i) {
    const vq_sptr<zi_clip> c = vq_query<zi_clip>(clips->_element(i));
    // A skipped element still advances i, so the result remains a position in the engine's array.
    if (!c)
      continue;
    if (c->_compare(clip) == 0)
      return int32_t(i);
    // The uid still identifies a clip that no longer compares equal to the stored one.
    const vq_sptr<zi_string> other = c->_uid();
    if (uid && other && zi_string::compare(other.get(), uid.get()) == 0)
      return int32_t(i);
  }
  mediatorError("clipIndexFromContext: clip not found in timeline\n");
  return -1;
}

bool segmentFlag(const vq_sptr<zi_segment> &segment, const vq_sptr<zi_string> &key) {
  const vq_sptr<zi_dict> dict = segment ? segment->_dict() : nullptr;
  return dict && VQMetaInt(VQQString(key), dict) != 0;
}

vq_sptr<zi_segment> segmentOfClip(const vq_sptr<zi_timeline> &timeline, const vq_sptr<zi_clip> &clip) {
  return timeline && clip ? timeline->_segment_for_clip(clip) : nullptr;
}

QVariantMap contextWithClipLocked(const vq_sptr<zi_clip> &clip, const QVariantMap &context) {
  QVariantMap copy = context;
  const vq_sptr<zi_segment> segment = segmentOfClip(timelineFromContext(context), clip);
  // Overwrites "clipLocked" both ways, so a stale lock is cleared as well, and editableForLocks
  // then reads it. Without a segment the entry stays as it came.
  if (segment)
    copy.insert(QStringLiteral("clipLocked"), segmentFlag(segment, zi_segment::kLockedKey()));
  return copy;
}

vq_sptr<zi_clip> clipForHandle(const vq_sptr<zi_handle> &handle, const vq_sptr<zi_timeline> &timeline) {
  if (!handle || !timeline)
    return nullptr;
  const vq_sptr<zi_array> clips = timeline->_clips_for_handle(handle);
  const uint64_t count = clips ? clips->_count() : 0;
  if (count >= 2)
    qWarning("handle used by multiple clips, choosing 1st clip");
  return count ? vq_query<zi_clip>(clips->_element(0)) : nullptr;
}

QVariantList assetTimingValues(const std::shared_ptr<VQAsset> &asset) {
  const QVariantMap m = asset ? asset->metadata() : QVariantMap();
  const QVariant start = m.value(QStringLiteral("start")), end = m.value(QStringLiteral("end"));
  // With start 2 and end 5.5 the duration is "3.500000"; with no start, or start 0, the end value
  // itself is passed on unformatted. A null asset gives three invalid variants.
  const QVariant duration =
      start.toDouble() > 0 ? QVariant(QString::asprintf("%lf", end.toDouble() - start.toDouble())) : end;
  return {start, end, duration};
}

QVariantList timingValuesForClip(const vq_sptr<zi_clip> &clip, const vq_sptr<zi_timeline> &timeline) {
  // Failures still give three entries, so callers can index In, Out and Duration without checking
  // the size.
  const QVariantList zeros{QStringLiteral("0.000000"), QStringLiteral("0.000000"), QStringLiteral("0.000000")};
  const vq_sptr<zi_track> track = timeline && clip ? timeline->_track_for_clip(clip) : nullptr;
  if (!track) {
    qWarning("timingValuesForClip error: clip not found in timeline");
    return zeros;
  }
  const vq_sptr<zi_segment> segment = track->_segment_for_clip(clip);
  if (!segment)
    return zeros;
  // These times are the clip's place on its track, not the asset's metadata: a segment from 1.5 to
  // 4 gives "1.500000", "4.000000" and "2.500000".
  const double begin = segment->_begin(), end = segment->_end();
  return {QString::asprintf("%lf", begin), QString::asprintf("%lf", end), QString::asprintf("%lf", end - begin)};
}

// Works only for a node whose parent's asset holds a timeline. The invalid answer otherwise lets
// timingValues tell "not on a timeline" from real zeros. If several clips use the node's handle,
// clipForHandle takes the first.
QVariant nodeTimingValues(const VQStoryNodePtr &node) {
  const VQStoryNodePtr parent = node ? node->parent() : nullptr;
  const auto parentAsset = parent ? parent->asset() : nullptr;
  const vq_sptr<zi_asset> engine = parentAsset ? parentAsset->asset() : nullptr;
  const vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(engine ? engine->_object() : nullptr);
  if (!timeline)
    return {};
  const auto asset = node->asset();
  const vq_sptr<zi_clip> clip = clipForHandle(asset ? asset->handle() : nullptr, timeline);
  if (!clip)
    return {};
  return timingValuesForClip(clip, timeline);
}

QVariantList timingValues(const vq_sptr<zi_clip> &clip, const VQStoryNodePtr &node, const QVariantMap &context) {
  // A given clip settles the answer, even when its lookup fails and yields zeros. The node's place
  // on its parent's timeline comes next, and the asset's metadata last.
  if (clip)
    return timingValuesForClip(clip, timelineFromContext(context));
  const QVariant values = nodeTimingValues(node);
  if (values.isValid())
    return values.toList();
  return assetTimingValues(node ? node->asset() : nullptr);
}
