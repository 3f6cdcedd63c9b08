// The outline's edits that go through the library's node and tag edits.

#include "story_view/VQStoryController.h"

#include "kit/VQDragInfo.h"
#include "library/VQDragDropStash.h"
#include "library/VQLibrary.h"
#include "library/VQTagNode.h"
#include "story/VQStory.h"

namespace {
QVariantList variantsOf(const QList<std::shared_ptr<VQAsset>> &assets) {
  QVariantList list;
  for (const auto &asset : assets) list.append(VQVariantFromObject(asset));
  return list;
}
} // namespace

// An expired story, a missing library or a null tag root gives an empty list. The assets are
// appended one by one because a list of assets does not convert to a list of their base type.
QList<std::shared_ptr<VQObject>> VQStoryController::retaggedAssets(const std::shared_ptr<VQTagNode> &tagRoot) {
  auto s = story_.lock();
  auto library = s ? s->library() : nullptr;
  if (!library || !tagRoot) return {};
  QList<std::shared_ptr<VQObject>> changed;
  for (const auto &asset : library->replaceTags({tagRoot}, library->rootNode())) changed.append(asset);
  return changed;
}

// The target may be null: the library then gets an empty node list and the title an empty name.
bool VQStoryController::acceptTagDrop(const VQDragInfo &info, const VQStoryNodePtr &target) {
  auto s = story_.lock();
  auto library = s ? s->library() : nullptr;
  if (!library) return false;
  QList<VQTagNodePtr> tags;
  for (const QVariant &entry : VQDragDropStash::stash().entries(info, VQTagRefType))
    if (auto tag = entry.value<VQTagNodePtr>()) tags.append(tag);
  const auto assets = library->applyTags(tags, target ? QList<VQStoryNodePtr>{target} : QList<VQStoryNodePtr>{}, false);
  // No changed assets counts as a refused drop, so the document hears nothing.
  if (assets.isEmpty()) return false;
  QString title = QStringLiteral("Apply Tags to %1:").arg(target ? target->name() : QString());
  for (const auto &tag : tags) title += QLatin1Char(' ') + tag->name;
  updateAssets(variantsOf(assets), title, view_, true);
  return true;
}

bool VQStoryController::acceptNodeDrop(const VQDragInfo &info, const VQStoryNodePtr &target, qint64 index) {
  auto s = story_.lock();
  auto library = s ? s->library() : nullptr;
  if (!library || !target) return false;
  const VQStoryNodePtr targetParent = target->parent();
  QList<VQStoryNodePtr> nodes;
  for (const QVariant &entry : VQDragDropStash::stash().entries(info, VQAssetRefType)) {
    const auto node = entry.toMap().value(QStringLiteral("VQStoryNode")).value<VQStoryNodePtr>();
    // Skips entries without a node, the target itself, nodes without a parent such as the story's
    // root, and the target's own parent.
    if (!node || node == target || !node->parent() || node == targetParent) continue;
    nodes.append(node);
  }
  if (nodes.isEmpty()) return false;
  const bool altDown = info.modifiers & VQModifierOption;
  // Dropping A and B on Scene gives "Move 2 Assets to Scene: A B". The target's name is filled in
  // last, so a "%1" inside it stays as typed.
  QString title = QStringLiteral("%1 %2 Assets to %3:")
                      .arg(altDown ? QStringLiteral("Copy") : QStringLiteral("Move"))
                      .arg(nodes.size())
                      .arg(target->name());
  for (const auto &node : nodes) title += QLatin1Char(' ') + node->name();
  const auto changed = library->dragNodes(nodes, target, index, altDown);
  // A null result means the library refused the drop. A list that is present but empty still goes
  // to the document as a change.
  if (!changed) return false;
  QVariantList assets;
  for (const auto &object : *changed) assets.append(VQVariantFromObject(object));
  updateAssets(assets, title, view_, true);
  return true;
}
