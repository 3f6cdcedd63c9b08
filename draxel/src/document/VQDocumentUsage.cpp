// Which timelines use an asset: asked afresh of every node's timeline.

#include "document/VQDocument.h"
#include "document/VQDocumentWindows.h"
#include "library/VQLibrary.h"
#include "library/VQMediaAssets.h"
#include "story/VQStory.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_timeline.h"

namespace {
// A missing timeline, handle list or handle counts as "not contained", so callers can pass the
// result of a failed query straight in. A compare result of 0 means equal.
bool handlesContain(const vq_sptr<zi_timeline> &timeline, const vq_sptr<zi_handle> &handle) {
  const vq_sptr<zi_array> handles = timeline ? timeline->_handles() : nullptr;
  if (!handles || !handle) return false;
  for (uint64_t i = 0; i < handles->_count(); ++i)
    if (zi_handle::compare(vq_query<zi_handle>(handles->_element(i)).get(), handle.get()) == 0) return true;
  return false;
}
} // namespace

vq_sptr<zi_array> assetsWithCreationDate(const vq_sptr<zi_array> &assets) {
  std::vector<vq_sptr<zi_object>> dated;
  // Made once before the loop, so all assets of one call carry the same date text.
  const QVariantMap stamp{{QStringLiteral("date-created"), VQCurrentDateString()}};
  // Elements that are not assets are left out, so the result can be shorter than the input: three
  // elements with one non-asset give two. A null array gives an empty list to build from.
  for (uint64_t i = 0; assets && i < assets->_count(); ++i)
    if (const auto asset = vq_query<zi_asset>(assets->_element(i))) dated.push_back(VQAssetWithStringMeta(asset, &stamp));
  return vq_array_from(dated);
}

bool nodeTimelineContainsAsset(const VQStoryNodePtr &node, const std::shared_ptr<VQAsset> &asset) {
  const std::shared_ptr<VQAsset> own = node ? node->asset() : nullptr;
  const vq_sptr<zi_asset> engine = own ? own->asset() : nullptr;
  if (!engine || !asset) return false;
  // The node's engine object may be something other than a timeline; the query then yields null
  // and the answer is false. The asset was checked above, before its handle is asked for.
  return handlesContain(vq_query<zi_timeline>(engine->_object()), asset->handle());
}

// Searches depth first and stops at the first match, whereas _timelines walks the whole tree.
bool VQDocument::_doesTimeline(const VQStoryNodePtr &node, const std::shared_ptr<VQAsset> &asset) const {
  if (!node) return false;
  if (nodeTimelineContainsAsset(node, asset)) return true;
  for (const VQStoryNodePtr &child : node->children())
    if (_doesTimeline(child, asset)) return true;
  return false;
}

// A node comes before the matches among its descendants, and children keep their order. A matching
// node does not end the search below it.
QList<VQStoryNodePtr> VQDocument::_timelines(const VQStoryNodePtr &node, const std::shared_ptr<VQAsset> &asset) const {
  QList<VQStoryNodePtr> found;
  if (!node) return found;
  if (nodeTimelineContainsAsset(node, asset)) found.append(node);
  for (const VQStoryNodePtr &child : node->children()) found.append(_timelines(child, asset));
  return found;
}

bool VQDocument::timelineUsesAsset(const std::shared_ptr<VQAsset> &asset) const {
  // The timeline in the selected tab is asked first, which can spare the walk through the library
  // tree. Without windows the tree alone decides.
  if (const VQDocumentWindows *shown = windows()) {
    const std::shared_ptr<VQObject> object = shown->shownTimelineObject();
    if (asset && handlesContain(vq_query<zi_timeline>(object ? object->base() : nullptr), asset->handle())) return true;
  }
  const auto library = story_->library();
  return library && _doesTimeline(library->rootNode(), asset);
}

// Looks only at nodes of the library tree, so it can be empty although timelineUsesAsset says true
// because of the shown timeline.
QList<VQStoryNodePtr> VQDocument::timelinesUsingAsset(const std::shared_ptr<VQAsset> &asset) const {
  const auto library = story_->library();
  return library ? _timelines(library->rootNode(), asset) : QList<VQStoryNodePtr>();
}
