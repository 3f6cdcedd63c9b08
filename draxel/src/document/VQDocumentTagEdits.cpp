// Tag edits that reach the assets: a toggled tag rewritten on every asset that
// carries it, tags unlinked from the tree, tags deleted with their names taken
// off the assets.

#include "document/VQDocument.h"

#include <algorithm>

#include "kit/VQNotificationNames.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"

namespace {
QVariantList assetList(const QList<std::shared_ptr<VQAsset>> &assets) {
  QVariantList list;
  for (const auto &asset : assets) list.append(QVariant::fromValue(asset));
  return list;
}

QStringList namesOf(const QList<VQTagNodePtr> &tags) {
  QStringList names;
  for (const VQTagNodePtr &tag : tags)
    if (tag) names.append(tag->name);
  return names;
}

// Whether any of the names is a tag of the story: without one a deletion is
// no edit and must leave no undo step (it would join and rename the
// gesture's own step).
bool namesAnyTag(const VQStory &story, const QStringList &names) {
  return std::any_of(names.begin(), names.end(), [&](const QString &name) { return story.cachedTagWithName(name) != nullptr; });
}
} // namespace

void VQDocument::replaceTag(const VQNotification &note) {
  const auto library = story_->library();
  const QList<VQTagNodePtr> tags = note.payload.value<QList<VQTagNodePtr>>();
  if (!library || tags.isEmpty()) return;
  const QList<std::shared_ptr<VQAsset>> changed = library->replaceTags(tags, library->rootNode());
  if (changed.isEmpty()) return;
  updateAssets({{QStringLiteral("AssetList"), assetList(changed)}, {QStringLiteral("title"), QStringLiteral("Edit Tag")}});
}

QList<VQTagNodePtr> VQDocument::unLinkTags(const QList<VQTagNodePtr> &tags) {
  if (!namesAnyTag(*story_, namesOf(tags))) return {};
  auto &center = VQNotificationCenter::defaultCenter();
  center.post(VQTagsWillChangeNotification, this, {{QStringLiteral("title"), QStringLiteral("Delete Tags")}});
  const auto library = story_->library();
  const QList<VQTagNodePtr> removed = library ? library->unLinkTags(namesOf(tags)) : QList<VQTagNodePtr>();
  if (!removed.isEmpty()) tagsChanged();
  center.post(VQTagsDidChangeNotification, this, {{QStringLiteral("tags"), QVariant::fromValue(story_->tags())}});
  return removed;
}

QList<VQTagNodePtr> VQDocument::removeNamedTags(const QStringList &names) {
  if (!namesAnyTag(*story_, names)) return {};
  VQNotificationCenter::defaultCenter().post(VQTagsWillChangeNotification, this,
                                             {{QStringLiteral("title"), QStringLiteral("Delete Tags")}});
  const auto library = story_->library();
  const QList<VQTagNodePtr> removed = library ? library->removeNamedTags(names) : QList<VQTagNodePtr>();
  tagsChanged();
  if (library && !removed.isEmpty()) {
    const QList<std::shared_ptr<VQAsset>> changed = library->removeTags(removed, library->rootNode());
    // One gesture: the library snapshot joins the tag snapshot in one undo
    // step, so undoing a deletion brings the assets' tag names back too.
    if (!changed.isEmpty())
      updateAssets({{QStringLiteral("AssetList"), assetList(changed)},
                    {QStringLiteral("title"), QStringLiteral("Delete Tags")},
                    {QStringLiteral("updateType"), QStringLiteral("clickEvent")}});
  }
  return removed;
}
