// Timelines in the project window's tabs: a tab per node, new empty
// timelines in the "Timelines" group, a node opened in the current or a new
// tab with its last view state, and empty timelines removed when their tab
// goes.

#include "document/VQDocument.h"
#include "document/VQDocumentWindows.h"
#include "kit/VQOperationQueue.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "theme/VQColorAdditions.h"
#include "document/VQTimelineTab.h"
#include "kit/VQViewController.h"
#include "timeline_model/VQTimelineModel.h"
#include "ui/VQTabView.h"
#include "ui/VQTabViewItem.h"

#include "vqbase/vq_storynode.h"

#include <cmath>

namespace {
// Opens, reuses, cleans up and closes the timeline tabs of the project window. A tab's node is
// found through its model and the story, and node ids key timelineUIStates_, where a timeline's
// view state is kept while another takes its tab. New timelines are created as nodes in the
// library and reported through updateAssets before their tab opens. Putting another timeline in
// the current tab first removes the old one if it was left empty.
vq_sptr<zi_storynode> engineNodeOf(const std::shared_ptr<VQObject> &object) {
  return vq_query<zi_storynode>(object ? object->base() : nullptr);
}

// A null node gives a null string, so looking up its view state finds nothing rather than failing.
QString nodeIdOf(const vq_sptr<zi_storynode> &node) { return node ? VQQString(node->_node_id()) : QString(); }

// The group is recognised by its flag and not by its name; the first child that carries it is
// taken.
VQStoryNodePtr timelinesGroup(const VQStoryNodePtr &root) {
  if (root)
    for (const VQStoryNodePtr &child : root->children())
      if (child->isTimelineTabsRoot()) return child;
  return nullptr;
}

// The story node at index 1 of what createNodeWithName answered.
VQStoryNodePtr createdNode(VQStory *story, const VQObjectList &created, const vq_sptr<zi_library> &library) {
  // value(1) gives null when the list is shorter, so a failed creation ends as a null node.
  const auto node = engineNodeOf(created.value(1));
  return node ? story->nodeWithNode(node, library) : nullptr;
}
} // namespace

// One count serves the whole process, not one per document. It is returned by reference so that
// the caller can seed and raise it.
qint64 &VQDocument::emptyTimelineCounter() {
  static qint64 counter = 0;
  return counter;
}

VQStoryNodePtr VQDocument::storyNodeOfTab(const VQTimelineTab *controller) const {
  const VQTimelineModelPtr model = controller ? controller->representedObject() : nullptr;
  const auto library = story_->library();
  if (!model || !model->node() || !library) return nullptr;
  return story_->nodeWithNode(model->node(), library->library());
}

void VQDocument::openEmptyTimelineTab(QObject *) {
  const auto library = story_->library();
  if (!library || !library->rootNode()) return;
  VQStoryNodePtr group = timelinesGroup(library->rootNode());
  if (!group) {
    const VQObjectList created =
        library->createNodeWithName(QStringLiteral("Timelines"), QStringLiteral("Group"), library->rootNode(), -1);
    QVariantList list;
    for (const auto &object : created) list << VQVariantFromObject(object);
    updateAssets({{QStringLiteral("AssetList"), list}, {QStringLiteral("undo"), false}});
    group = createdNode(story_.get(), created, library->library());
  }
  if (!group) return;
  qint64 &counter = emptyTimelineCounter();
  // The count is seeded from the group only while it is 0. With three timelines present it becomes
  // 3 and then 4, giving "Timeline 4"; the next is "Timeline 5" even if one was removed in
  // between.
  if (counter == 0) counter = group->children().size();
  ++counter;
  const VQObjectList created = library->createNodeWithName(QStringLiteral("Timeline %1").arg(counter),
                                                           QStringLiteral("Group"), group, -1);
  QVariantList list;
  for (const auto &object : created) list << VQVariantFromObject(object);
  updateAssets({{QStringLiteral("AssetList"), list}, {QStringLiteral("undo"), false}});
  if (const auto node = engineNodeOf(created.value(1))) openTimelineTabWithNode(VQObject::newWithObject(node));
}

void VQDocument::openTimelineInCurrentTab(const std::shared_ptr<VQObject> &sender) {
  VQTimelineTab *current = currentTimelineTab();
  // Has to run while the tab still shows the old timeline, because the check reads the tab's
  // model. It runs even if the sender turns out to hold no node.
  cleanUpEmptyTab(current);
  const vq_sptr<zi_storynode> node = engineNodeOf(sender);
  if (!node) return;
  if (current) {
    // The old timeline's view is saved under its own id before the model is replaced; afterwards
    // encodeUIState would describe the new one.
    if (const VQTimelineModelPtr model = current->representedObject(); model && model->node())
      timelineUIStates_.insert(nodeIdOf(model->node()), current->encodeUIState());
    current->setTimelineModelWithNode(VQObject::newWithObject(node));
    // A timeline without a saved view gets an empty map.
    current->restoreUIState(timelineUIStates_.value(nodeIdOf(node)).toMap());
  }
  // The viewer is updated from a queued operation, by which time the document may be gone; hence
  // the weak pointer and the fresh look at the library.
  QPointer<VQDocument> self(this);
  VQOperationQueue::mainQueue().addOperation([self, node] {
    if (!self) return;
    const auto library = self->story_->library();
    const vq_sptr<zi_library> engine = library ? library->library() : nullptr;
    const vq_sptr<zi_asset> asset = engine ? engine->_asset(node->_handle()) : nullptr;
    const VQStoryNodePtr storyNode = engine ? self->story_->nodeWithNode(node, engine) : nullptr;
    // A node that cannot be played leaves the viewer's asset alone, though the source icon is
    // still set below.
    if (asset && storyNode && storyNode->isPlayable()) self->updateViewerWithAsset(asset, self->currentTime_);
    if (self->windows())
      self->windows()->setViewerSourceIcon(
          QStringLiteral("Icon-Panel-Library-Template"), VQAdditionsQuestionable::VQLibrarySelectionColor());
  });
}

void VQDocument::openTimelineInNewTab(const std::shared_ptr<VQObject> &sender) {
  const vq_sptr<zi_storynode> node = engineNodeOf(sender);
  if (!node || !windows()) return;
  VQTimelineTab *controller = openTimelineTabWithNode(VQObject::newWithObject(node));
  controller->restoreUIState(timelineUIStates_.value(nodeIdOf(node)).toMap());
}

// Removes the tab's timeline from the library only if it has zero duration, no children and a
// parent that is the timeline tabs group. Timelines kept elsewhere in the tree are never removed
// here, however empty.
void VQDocument::cleanUpEmptyTab(VQTimelineTab *controller) {
  const VQTimelineModelPtr model = controller ? controller->representedObject() : nullptr;
  // A duration that is not a number counts as content.
  if (!model || model->duration() != 0) return;
  const VQStoryNodePtr node = storyNodeOfTab(controller);
  if (!node) return;
  const VQStoryNodePtr parent = node->parent();
  if (!node->children().isEmpty() || !parent || !parent->isTimelineTabsRoot()) return;
  // The library needs no test, since storyNodeOfTab gives no node without one.
  const VQObjectList removed = story_->library()->removeNode(node);
  QVariantList list;
  for (const auto &object : removed) list << VQVariantFromObject(object);
  updateAssets({{QStringLiteral("AssetList"), list},
                {QStringLiteral("title"), QStringLiteral("Delete Empty Timeline")},
                {QStringLiteral("sender"), QVariant::fromValue(static_cast<QObject *>(controller->view()))}});
}

// Returns a node for each tab closed, so a node shown in two tabs appears twice.
QList<VQStoryNodePtr> VQDocument::closeTabsForNodes(const QList<VQStoryNodePtr> &nodes) {
  QList<VQStoryNodePtr> closed;
  if (!windows()) return closed;
  VQTabView *tabs = windows()->timelineTabView();
  // The loop runs over its own copy of the list, because removing a tab changes the tab view's
  // items.
  const QList<VQTabViewItemRef> items = tabs->tabViewItems();
  for (const VQTabViewItemRef &item : items) {
    auto *controller = item ? dynamic_cast<VQTimelineTab *>(item->viewController()) : nullptr;
    if (!controller) continue;
    const VQStoryNodePtr node = storyNodeOfTab(controller);
    if (node && nodes.contains(node)) {
      tabs->removeTabViewItem(item);
      closed << node;
    }
  }
  return closed;
}
