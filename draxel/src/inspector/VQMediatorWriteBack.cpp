// Effect edits of the inspector: find the edited node in the selection's
// graph, let its wrapper edit it, and write the new graph back into the clip
// and its timeline or into the asset. Clip fields (timing, flags, title)
// change the clip's segment. Every edit works on mutable copies made from the
// values current at the call; the old values stay as the undo snapshot.
#include "inspector/VQMediatorSelection.h"

#include "inspector/VQMediatorReaders.h"

#include "document/VQDocument.h"
#include "library/VQAsset.h"
#include "library/VQAssetGraphs.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "library/VQTagNode.h"
#include "nodes/VQColorNode.h"
#include "nodes/VQFramingNode.h"
#include "nodes/VQNode.h"
#include "nodes/VQOrientationNode.h"
#include "nodes/VQParamKeys.h"
#include "nodes/VQTextNode.h"
#include "nodes/VQTransitionNode.h"
#include "nodes/VQXformNode.h"
#include "story/VQStory.h"
#include "viewer/VQOSCGraph.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_library.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_mclip.h"
#include "vqtimeline/vq_mtimeline.h"
#include "vqtimeline/vq_mtrack.h"
#include "vqtimeline/vq_track.h"

#include <QtDebug>

#include <cmath>

// Each link of the chain from document to story to library may be missing, and the result is then
// null. Callers have to test it before use, as writeClipBack does.
vq_sptr<zi_library> currentLibrary(VQDocument *document) {
  VQStory *story = document ? document->story() : nullptr;
  const std::shared_ptr<VQLibrary> library = story ? story->library() : nullptr;
  return library ? library->base() : nullptr;
}

namespace {
// A context without the entry, or with an object of another kind there, gives null. writeClipBack
// refuses such a context before it builds anything.
vq_sptr<zi_handle> timelineHandle(const QVariantMap &context) {
  const auto object = VQObjectFromVariant(context.value(QStringLiteral("timelineHandle")));
  return vq_query<zi_handle>(object ? object->base() : nullptr);
}

} // namespace

// The new asset takes the handle of the timeline in the context, so it stands for the same library
// entry with new content. The metadata comes from the asset the library holds now; when there is
// no handle, no library or no such asset, the metadata is null. The handle itself is not checked
// here, so the caller must have done that.
vq_sptr<zi_asset> timelineAsset(const QVariantMap &context, const vq_sptr<zi_library> &library,
                                const vq_sptr<zi_timeline> &timeline) {
  const vq_sptr<zi_handle> handle = timelineHandle(context);
  const vq_sptr<zi_asset> old = handle && library ? library->_asset(handle) : nullptr;
  return zi_asset::create(handle, old ? old->_meta() : nullptr, timeline);
}

namespace {
// Merging one entry into the clip's dictionary keeps the other keys, such as timing or title, as
// they were. A clip without a dictionary gets one that holds nothing but the graph.
vq_sptr<zi_clip> clipWithGraph(const vq_sptr<zi_clip> &clip, const vq_sptr<zi_graph> &graph) {
  const vq_sptr<zi_dict> graphEntry = vq_dict_of({{zi_clip::kGraphKey(), graph}});
  const vq_sptr<zi_dict> old = clip->_dict();
  return zi_clip::create(old ? old->_merge(graphEntry) : graphEntry);
}

// Casts the node to the class the wrapper needs and lets the wrapper build the edited graph. A
// node of another class gives a null graph, which updatedAssetsForGraph turns into "no update".
template <class Wrapper, class Node>
vq_sptr<zi_graph> editWith(const vq_sptr<zi_node> &node, const vq_sptr<zi_graph> &graph, const QVariantMap &context,
                           const QVariantMap &event) {
  const vq_sptr<Node> typed = vq_query<Node>(node);
  if (!typed)
    return nullptr;
  return Wrapper::newWithNode(typed, graph, context)->updatedGraph(event);
}

// The document's text selection as the text wrapper reads it.
std::optional<VQTextNode::Range> textRange(const QVariant &selected) {
  // Two forms are accepted: a list [location, length], so [3, 5] is five characters from position
  // 3, or a map with those names. A list of another size converts to an empty map, and the result
  // is no range.
  const QVariantList pair = selected.toList();
  if (pair.size() == 2)
    return VQTextNode::Range{pair[0].toULongLong(), pair[1].toULongLong()};
  const QVariantMap map = selected.toMap();
  if (map.contains(QStringLiteral("location")))
    return VQTextNode::Range{map.value(QStringLiteral("location")).toULongLong(),
                             map.value(QStringLiteral("length")).toULongLong()};
  return std::nullopt;
}
} // namespace

// The class names here must match the branches of modifyEffect: a new effect class needs an entry
// in both places, since a node that is not found here ends the edit early.
vq_sptr<zi_node> nodeForClassName(const QString &className, const vq_sptr<zi_graph> &graph) {
  vq_sptr<zi_node> found;
  if (graph) {
    if (className == QLatin1String("zi_color_node"))
      found = findColorNode(graph, 0);
    else if (className == QLatin1String("zi_xform_node"))
      found = findXformNode(graph, 0);
    else if (className == QLatin1String("zi_framing_node"))
      found = findFramingNode(graph, 0);
    else if (className == QLatin1String("zi_orientation_node"))
      found = findOrientationNode(graph, 0);
    else if (className == QLatin1String("zi_audio_gain_node"))
      found = findAudioGainNode(graph, 0);
    else if (className == QLatin1String("zi_text_generator"))
      found = findTextGenerator(graph, 0);
    else if (className == QLatin1String("zi_transition"))
      found = findTransitionNode(graph, 0);
  }
  // The warning covers three cases: no graph at all, a class name not listed above, and a graph
  // without such a node.
  if (!found)
    qWarning().noquote() << QStringLiteral("error: %1 not found in graph").arg(className);
  return found;
}

// Collects what one edit needs, in order: the context, the clip with its graph, then the asset,
// and last the node. Fields that could not be found stay null, and modifyEffect and the write-back
// methods decide from those nulls what can be done.
VQParamMediator::Selection VQParamMediator::selectionData(const QVariantMap &event) const {
  Selection record;
  // Comes first because the document, the clip and the asset below are looked up through this
  // context.
  record.editContext = contextWithCurrentLibrary(context());
  VQDocument *document = contextDocument(record.editContext);
  VQStory *story = document ? document->story() : nullptr;
  record.context = graphContextFromContext(record.editContext);
  if (clipHandle()) {
    record.clip = clipInContext(record.editContext);
    if (record.clip)
      record.graph = record.clip->_graph();
  }
  // The asset is consulted when a node is selected, even if a clip already gave a graph, or when
  // the clip had none. If the asset then has no graph either, the clip's graph stays in the
  // record.
  if (node() || !record.graph) {
    const std::shared_ptr<VQAsset> wrapped =
        node() ? node()->asset() : assetForHandle(clipHandle(), story, record.editContext);
    record.asset = wrapped ? wrapped->asset() : nullptr;
    const vq_sptr<zi_object> object = record.asset ? record.asset->_object() : nullptr;
    // An asset holds either a graph directly or a timeline that has a graph. Remembering the
    // timeline lets updatedAssetsForGraph wrap the edited graph in the same kind of object again.
    if (const vq_sptr<zi_graph> graph = vq_query<zi_graph>(object)) {
      record.graph = graph;
    } else if (const vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(object)) {
      record.timeline = timeline;
      record.graph = timeline->_graph();
    }
    // With a clip selected, a graph that came from the asset or the clip is passed through
    // VQEditableGraph before the node is searched, so the node found below belongs to the
    // resulting graph.
    if (clipHandle() && record.graph)
      record.graph = VQEditableGraph(record.graph);
    // An asset whose object is an image loader has no graph yet, so the loader makes one for the
    // edit. For other objects the graph stays null and the node search below fails.
    if (!record.graph && record.asset) {
      if (const vq_sptr<zi_asset_loader> loader = vq_query<zi_asset_loader>(object)) {
        fputs("create_fx_graph: adding graph\n", stderr);
        record.graph = loader->create_graph();
      } else {
        mediatorError("create_fx_graph: asset has no image loader\n");
      }
    }
  }
  // Has to be the last step: the graph may have been replaced several times above, and the wrapper
  // needs a node out of the very graph it edits.
  record.node = nodeForClassName(event.value(QStringLiteral("parentName")).toString(), record.graph);
  return record;
}

// Picks the wrapper by the event's parentName, lets it produce a new graph, and hands that graph
// to the write-back. Without a matching node there is no update.
std::optional<QVariantMap> VQParamMediator::modifyEffect(const QVariantMap &event) const {
  const Selection record = selectionData(event);
  if (!record.node)
    return std::nullopt;
  const QString kind = event.value(QStringLiteral("parentName")).toString();
  const QVariantMap &context = record.editContext;
  vq_sptr<zi_graph> edited;
  if (kind == QLatin1String("zi_color_node"))
    edited = editWith<VQColorNode, zi_color_node>(record.node, record.graph, context, event);
  else if (kind == QLatin1String("zi_xform_node"))
    edited = editWith<VQXformNode, zi_xform_node>(record.node, record.graph, context, event);
  else if (kind == QLatin1String("zi_framing_node"))
    edited = editWith<VQFramingNode, zi_framing_node>(record.node, record.graph, context, event);
  else if (kind == QLatin1String("zi_orientation_node"))
    edited = editWith<VQOrientationNode, zi_orientation_node>(record.node, record.graph, context, event);
  else if (kind == QLatin1String("zi_audio_gain_node"))
    edited = editWith<VQNode, zi_imgfx_node>(record.node, record.graph, context, event);
  else if (kind == QLatin1String("zi_transition")) {
    // Transitions leave through their own write-back, which also gets the node as it was before
    // the edit and the event.
    edited = editWith<VQTransitionNode, zi_transition>(record.node, record.graph, context, event);
    return updatedTransitionAssetsForGraph(edited, vq_query<zi_transition>(record.node), record, event);
  }
  else if (kind == QLatin1String("zi_text_generator")) {
    if (const vq_sptr<zi_text_generator> text = vq_query<zi_text_generator>(record.node)) {
      const auto wrapper = VQTextNode::newWithNode(text, record.graph, context);
      VQDocument *document = contextDocument(context);
      // The range must be set before updatedGraph, because the wrapper applies the event with the
      // range it has at that moment. Without a usable selection the wrapper keeps its own default.
      if (const auto range = textRange(document ? document->selectedRange() : QVariant()))
        wrapper->setSelectedRange(*range);
      edited = wrapper->updatedGraph(event);
      // The update is made first, so the document's range moves only when the edit could be
      // written. For a new text "Hello" the range becomes {0, 5}; the length counts UTF-16 units,
      // as QString does.
      const std::optional<QVariantMap> update = updatedAssetsForGraph(edited, record);
      // The characters the old selection named went with the old text: style
      // edits now go to the whole new text.
      if (update && document && event.value(VQParamKey::name).toString().toLower() == QLatin1String("text"))
        document->setSelectedRange(QVariantList{0ull, qulonglong(event.value(VQParamKey::value).toString().size())});
      return update;
    }
  }
  return updatedAssetsForGraph(edited, record);
}

// A clip in the record wins over the asset: the graph then goes into the clip and its timeline,
// and the asset stays as it is. Otherwise a new asset is built around the graph. A null graph,
// from a failed cast or edit, ends here without an update.
std::optional<QVariantMap> VQParamMediator::updatedAssetsForGraph(const vq_sptr<zi_graph> &graph,
                                                                  const Selection &record) const {
  VQDocument *document = contextDocument(record.editContext);
  if (!document || !graph)
    return std::nullopt;
  if (record.clip)
    return writeClipBack(graph, record, {});
  // A handle-less asset would be a new, unknown library entry.
  if (!record.asset)
    return std::nullopt;
  const vq_sptr<zi_instance> object =
      record.timeline ? vq_sptr<zi_instance>(zi_timeline::create(record.timeline, graph)) : vq_sptr<zi_instance>(graph);
  // Reusing the handle and the metadata makes this a new value of the same library entry, not a
  // second entry.
  const vq_sptr<zi_asset> asset = zi_asset::create(record.asset->_handle(), record.asset->_meta(), object);
  return QVariantMap{{QStringLiteral("assets"), QVariantList{VQVariantFromObject(VQAsset::assetWithAsset(asset))}},
                     {QStringLiteral("graph"), VQVariantFromObject(VQObject::newWithObject(graph))}};
}

// Rebuilds from the inside out: clip, track, timeline, then the asset that holds the timeline. The
// result carries the timeline too, besides the assets and the graph that updatedAssetsForGraph
// returns for a plain asset.
std::optional<QVariantMap> VQParamMediator::writeClipBack(
    const vq_sptr<zi_graph> &graph, const Selection &record,
    const std::function<void(zi_mtrack &, const vq_sptr<zi_clip> &)> &adjust) const {
  VQDocument *document = contextDocument(record.editContext);
  const vq_sptr<zi_library> library = currentLibrary(document);
  const vq_sptr<zi_timeline> timeline = timelineFromContext(record.editContext);
  // The track is found through the clip object, so the record's clip must be the one that sits in
  // the context's timeline.
  const vq_sptr<zi_track> track = timeline && record.clip ? timeline->_track_for_clip(record.clip) : nullptr;
  if (!graph || !timelineHandle(record.editContext) || !library || !track)
    return std::nullopt;
  // The clip object, not its handle, is replaced: another clip of the same
  // asset keeps its graph.
  const vq_sptr<zi_mtrack> mtrack = zi_mtrack::create(track);
  const vq_sptr<zi_mtimeline> mtimeline = zi_mtimeline::create(timeline);
  const vq_sptr<zi_clip> stored = mtrack->_replace_clip_dict(record.clip, clipWithGraph(record.clip, graph));
  // Runs after the new clip is in the track and before the track goes into the timeline, so its
  // changes are part of what _track() returns below. It gets the stored clip, because the record's
  // clip is no longer in this track. An empty function is skipped, since calling one would throw.
  if (adjust && stored)
    adjust(*mtrack, stored);
  mtimeline->_replace_track(track, mtrack->_track());
  const vq_sptr<zi_asset> asset = timelineAsset(record.editContext, library, mtimeline->_timeline());
  return QVariantMap{{QStringLiteral("assets"), QVariantList{VQVariantFromObject(VQAsset::assetWithAsset(asset))}},
                     {QStringLiteral("graph"), VQVariantFromObject(VQObject::newWithObject(graph))},
                     {QStringLiteral("timeline"), VQVariantFromObject(VQObject::newWithObject(mtimeline->_timeline()))}};
}
