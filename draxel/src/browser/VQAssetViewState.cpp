/*
 * Resolves which node a view looks at, keeps its filtered and sorted children until the cache is
 * cleared, and passes changed assets to the document in one update.
 */
#include "browser/VQAssetViewState.h"

#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "story/VQStory.h"

#include <algorithm>

VQStoryNodePtr VQAssetViewState::viewRoot() const {
  // The fallback is looked up on each call, so it follows the story's library for as long as the
  // story lives.
  if (viewRoot_) return viewRoot_;
  const auto s = story();
  const auto library = s ? s->library() : nullptr;
  return library ? library->rootNode() : nullptr;
}

const QList<VQStoryNodePtr> &VQAssetViewState::nodes() {
  if (cached_) return *cached_;
  QList<VQStoryNodePtr> list;
  const VQStoryNodePtr root = viewRoot();
  const auto s = story();
  if (root) {
    // With tag filtering off an empty tag list is passed, even if the story has active tags.
    const QList<VQTagNodePtr> tags = tagFiltering_ && s ? s->activeTags() : QList<VQTagNodePtr>();
    list = root->filteredChildrenWithTags(tags, searchFilter_, typeFilter_, flattened_);
  }
  // Names in the order a person reads them; ties keep the story's order.
  std::stable_sort(list.begin(), list.end(), [](const VQStoryNodePtr &a, const VQStoryNodePtr &b) {
    return QString::localeAwareCompare(a->name(), b->name()) < 0;
  });
  cached_ = std::move(list);
  return *cached_;
}

void VQSubmitAssetChanges(VQDocumentProtocol *doc, const QList<std::shared_ptr<VQObject>> &changed,
                          const QString &title, QObject *sender) {
  if (!doc || changed.isEmpty()) return;
  QVariantList list;
  // All objects travel in one list, so five changed assets make one updateAssets call, not five.
  for (const auto &object : changed) list << VQVariantFromObject(object);
  doc->updateAssets({{QStringLiteral("AssetList"), list},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("sender"), QVariant::fromValue(sender)},
                     {QStringLiteral("updateType"), QStringLiteral("clickEvent")},
                     {QStringLiteral("updateMedia"), true}});
}
