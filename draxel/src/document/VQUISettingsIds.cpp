/*
 * Swaps the object references in a settings map for id strings before saving, and the ids for live
 * objects after loading. Both directions copy the map and overwrite only the reference entries,
 * running the same per-object converters over single selections and, through one list helper, over
 * the collapsed lists. Going back needs the story, since nodes are found in its engine library and
 * tags through the story itself.
 */
#include "document/VQUISettingsIds.h"

#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "library/VQTagNode.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"

#include "vqtimeline/vq_clip.h"

namespace VQUISettingsIds {
namespace {
const QString kSelectedNode = QStringLiteral("selected.storyNode");
const QString kSelectedAsset = QStringLiteral("selected.asset");
const QString kSelectedTag = QStringLiteral("selected.tag");
const QString kSelectedClip = QStringLiteral("selected.clip");
const QString kCollapsedNodes = QStringLiteral("collapsed.storyNodes");
const QString kCollapsedAssets = QStringLiteral("collapsed.assets");
const QString kCollapsedTags = QStringLiteral("collapsed.tags");

// Gives one output element per input element, even where the converter finds nothing, so positions
// survive: three ids of which the second is unknown become node, null marker, node.
template <class Map>
QVariantList mapList(const QVariant &list, Map map) {
  QVariantList out;
  for (const QVariant &element : list.toList()) out.append(map(element));
  return out;
}
} // namespace

QVariant nullMarker() { return QVariant::fromValue(nullptr); }

bool isNullMarker(const QVariant &value) { return value.typeId() == QMetaType::Nullptr; }

// A variant holding anything but a node pointer, the null marker included, yields a null pointer
// here and so "". That lets a restored but unresolved selection be saved again.
QString uidForNode(const QVariant &node) {
  const VQStoryNodePtr story = node.value<VQStoryNodePtr>();
  return story ? story->nodeId() : QString("");
}

QString uidForTag(const QVariant &tag) {
  const VQTagNodePtr node = tag.value<VQTagNodePtr>();
  return node ? node->tagId : QString("");
}

QString uidForClip(const QVariant &clip) {
  const std::shared_ptr<VQObject> object = VQObjectFromVariant(clip);
  // The id belongs to the engine clip, so the wrapper's base is queried for the clip interface; a
  // wrapper around another kind of object gives "".
  const vq_sptr<zi_clip> engine = object ? vq_query<zi_clip>(object->base()) : vq_sptr<zi_clip>();
  return engine ? VQQString(engine->_uid()) : QString("");
}

QVariant nodeForUID(VQStory &story, const QString &uid) {
  // An empty id means nothing was selected, so it is answered without asking the engine library.
  if (uid.isEmpty() || !story.library()) return nullMarker();
  const vq_sptr<zi_library> library = story.library()->library();
  const vq_sptr<zi_storynode> node = library ? library->_node(VQEngineStringFrom(uid)) : vq_sptr<zi_storynode>();
  if (!node) return nullMarker();
  // The engine's node is not returned directly: the story supplies the wrapper that the rest of
  // the program works with.
  const VQStoryNodePtr wrapped = story.nodeWithNode(node, library);
  return wrapped ? QVariant::fromValue(wrapped) : nullMarker();
}

QVariant tagForUID(VQStory &story, const QString &uid) {
  const VQTagNodePtr tag = story.tagWithID(uid);
  return tag ? QVariant::fromValue(tag) : nullMarker();
}

// The id is ignored: a selected clip is written as its id but comes back as the null marker.
QVariant clipForUID(const QString &) { return nullMarker(); }

QVariantMap replaceNodesWithUIDs(const QVariantMap &settings) {
  QVariantMap out = settings;
  // The four selections are written even when the settings lack them, so the result has an entry
  // for each, "" if there was no object. The collapsed lists below are converted only when
  // present, which keeps an absent list distinct from an empty one.
  out.insert(kSelectedNode, uidForNode(settings.value(kSelectedNode)));
  out.insert(kSelectedAsset, uidForNode(settings.value(kSelectedAsset)));
  out.insert(kSelectedTag, uidForTag(settings.value(kSelectedTag)));
  out.insert(kSelectedClip, uidForClip(settings.value(kSelectedClip)));
  if (settings.contains(kCollapsedNodes)) out.insert(kCollapsedNodes, mapList(settings.value(kCollapsedNodes), uidForNode));
  if (settings.contains(kCollapsedAssets))
    out.insert(kCollapsedAssets, mapList(settings.value(kCollapsedAssets), uidForNode));
  if (settings.contains(kCollapsedTags)) out.insert(kCollapsedTags, mapList(settings.value(kCollapsedTags), uidForTag));
  return out;
}

QVariantMap replaceUIDsWithNodes(VQStory &story, const QVariantMap &settings) {
  QVariantMap out = settings;
  // These adapters bind the story and turn a stored variant into text, so the same lookup serves
  // both the single entries and mapList.
  const auto node = [&story](const QVariant &id) { return nodeForUID(story, id.toString()); };
  const auto tag = [&story](const QVariant &id) { return tagForUID(story, id.toString()); };
  out.insert(kSelectedNode, node(settings.value(kSelectedNode)));
  out.insert(kSelectedAsset, node(settings.value(kSelectedAsset)));
  out.insert(kSelectedTag, tag(settings.value(kSelectedTag)));
  out.insert(kSelectedClip, clipForUID(settings.value(kSelectedClip).toString()));
  if (settings.contains(kCollapsedNodes)) out.insert(kCollapsedNodes, mapList(settings.value(kCollapsedNodes), node));
  if (settings.contains(kCollapsedAssets)) out.insert(kCollapsedAssets, mapList(settings.value(kCollapsedAssets), node));
  if (settings.contains(kCollapsedTags)) out.insert(kCollapsedTags, mapList(settings.value(kCollapsedTags), tag));
  return out;
}
} // namespace VQUISettingsIds
