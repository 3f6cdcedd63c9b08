// Tag edits: which assets change when tags are applied, renewed or removed
// (returned, never installed), and detaching tags from the tag tree.

#include "library/VQLibrary.h"

#include "library/VQTagNode.h"
#include "story/VQStory.h"
#include "story/VQStoryNode.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"

#include <QSet>

#include <vector>

namespace {
// Created on the first call and then shared, so readers and writers of the tag list use the same
// key.
const vq_sptr<zi_string> &tagsKey() {
  static const vq_sptr<zi_string> key = zi_string::create("tags");
  return key;
}

// Null when there is no asset, no metadata or no tag array. elements() turns that into an empty
// list, so callers need no test of their own.
vq_sptr<zi_array> tagsOf(const vq_sptr<zi_asset> &asset) {
  const vq_sptr<zi_dict> meta = asset ? asset->_meta() : nullptr;
  return meta ? vq_query<zi_array>(meta->_value_for_key(tagsKey())) : nullptr;
}

std::vector<vq_sptr<zi_object>> elements(const vq_sptr<zi_array> &array) {
  std::vector<vq_sptr<zi_object>> all;
  for (uint64_t i = 0; array && i < array->_count(); ++i) all.push_back(array->_element(i));
  return all;
}

// Writes the whole tag list, not a change to it, into a copy of the asset with the same handle and
// object. The merge carries the other metadata over. `asset` must not be null, and an empty list
// is still written under the key.
std::shared_ptr<VQAsset> withTags(const vq_sptr<zi_asset> &asset, const std::vector<vq_sptr<zi_object>> &tags) {
  const vq_sptr<zi_dict> entry = vq_dict_of({{tagsKey(), vq_array_from(tags)}});
  const vq_sptr<zi_dict> meta = asset->_meta() ? asset->_meta()->_merge(entry) : entry;
  return VQAsset::assetWithAsset(zi_asset::create(asset->_handle(), meta, asset->_object()));
}

QString idOf(const vq_sptr<zi_tag> &tag) { return VQQString(tag->_tag_id()); }

// Either a shared id or a shared name counts, so a tag with a new id but a name already in the
// list is not added again.
bool isPresent(const vq_sptr<zi_tag> &tag, const std::vector<vq_sptr<zi_tag>> &present) {
  for (const auto &p : present)
    if (idOf(p) == idOf(tag)) return true;
  const QString name = VQQString(tag->_name());
  for (const auto &p : present)
    if (VQQString(p->_name()) == name) return true;
  return false;
}

vq_sptr<zi_asset> taggedEngineAsset(const VQStoryNodePtr &node) {
  return node && node->asset() ? node->asset()->asset() : nullptr;
}

QList<VQStoryNodePtr> descendantsOf(const VQStoryNodePtr &root) { return root ? root->descendants() : QList<VQStoryNodePtr>(); }
} // namespace

// `base` is the list that will be written and `match` is what counts as already there. With A
// stored, B automatic and A, B, C, C applied, the result holds A and C. An asset comes back even
// when no tag was added; null means there was no engine asset.
std::shared_ptr<VQAsset> VQLibrary::applyTags(const QList<VQTagNodePtr> &tags, const std::shared_ptr<VQAsset> &asset,
                                              bool clearOldTags) {
  const vq_sptr<zi_asset> engine = asset ? asset->asset() : nullptr;
  if (!engine) return nullptr;
  std::vector<vq_sptr<zi_object>> base = clearOldTags ? std::vector<vq_sptr<zi_object>>() : elements(tagsOf(engine));
  std::vector<vq_sptr<zi_tag>> match;
  for (const auto &element : base)
    if (auto tag = vq_query<zi_tag>(element)) match.push_back(tag);
  // Automatic tags go into `match` only: they keep the same tag from being applied by hand but are
  // not written to the list. This holds with `clearOldTags` too.
  for (const QVariant &automatic : asset->metadata().value(QStringLiteral("auto-tags")).toList())
    if (auto node = automatic.value<VQTagNodePtr>(); node && node->base()) match.push_back(node->base());
  for (const VQTagNodePtr &node : tags) {
    const vq_sptr<zi_tag> tag = node ? node->base() : nullptr;
    if (!tag || isPresent(tag, match)) continue;
    // Adding to both lists makes a second copy of the tag within `tags` count as present.
    base.push_back(tag);
    match.push_back(tag);
  }
  return withTags(engine, base);
}

QList<std::shared_ptr<VQAsset>> VQLibrary::applyTags(const QList<VQTagNodePtr> &tags, const QList<VQStoryNodePtr> &nodes,
                                                     bool clearOldTags) {
  QList<std::shared_ptr<VQAsset>> changed;
  for (const VQStoryNodePtr &node : nodes)
    if (node && node->asset())
      if (auto asset = applyTags(tags, node->asset(), clearOldTags)) changed.append(asset);
  return changed;
}

// Swaps stored tags for the given ones with the same id, keeping their place. If two new tags
// share the id of x, the list a, x, b becomes a, x1, x2, b. Assets that use none of the ids are
// left out of the result.
QList<std::shared_ptr<VQAsset>> VQLibrary::replaceTags(const QList<VQTagNodePtr> &tags, const VQStoryNodePtr &root) {
  QList<std::shared_ptr<VQAsset>> changed;
  QHash<QString, QList<vq_sptr<zi_tag>>> newer;
  for (const VQTagNodePtr &node : tags)
    if (const vq_sptr<zi_tag> tag = node ? node->base() : nullptr) newer[idOf(tag)].append(tag);
  if (newer.isEmpty()) return changed;
  for (const VQStoryNodePtr &node : descendantsOf(root)) {
    const vq_sptr<zi_asset> asset = taggedEngineAsset(node);
    if (!asset) continue;
    std::vector<vq_sptr<zi_object>> renewed;
    bool replaced = false;
    for (const auto &element : elements(tagsOf(asset))) {
      const auto tag = vq_query<zi_tag>(element);
      // Elements that are not tags fall out of the renewed list, but this alone does not make the
      // asset count as changed.
      if (!tag) continue;
      const auto found = newer.constFind(idOf(tag));
      if (found == newer.constEnd()) {
        renewed.push_back(element);
        continue;
      }
      for (const auto &t : *found) renewed.push_back(t);
      replaced = true;
    }
    if (replaced) changed.append(withTags(asset, renewed));
  }
  return changed;
}

// Matches by id only, unlike applyTags, which also compares names. An asset that loses its last
// tag is returned with an empty list.
QList<std::shared_ptr<VQAsset>> VQLibrary::removeTags(const QList<VQTagNodePtr> &tags, const VQStoryNodePtr &root) {
  QList<std::shared_ptr<VQAsset>> changed;
  QSet<QString> removed;
  for (const VQTagNodePtr &node : tags)
    if (const vq_sptr<zi_tag> tag = node ? node->base() : nullptr) removed.insert(idOf(tag));
  if (removed.isEmpty()) return changed;
  for (const VQStoryNodePtr &node : descendantsOf(root)) {
    const vq_sptr<zi_asset> asset = taggedEngineAsset(node);
    if (!asset) continue;
    const vq_sptr<zi_array> old = tagsOf(asset);
    std::vector<vq_sptr<zi_object>> kept;
    for (const auto &element : elements(old))
      if (auto tag = vq_query<zi_tag>(element); tag && !removed.contains(idOf(tag))) kept.push_back(element);
    // A shorter list is the sign of a change: removing x from a, x, b leaves 2 of 3. An asset
    // without a tag array compares 0 with 0 and is skipped.
    if (kept.size() != (old ? old->_count() : 0)) changed.append(withTags(asset, kept));
  }
  return changed;
}

// Detaches the tags whether or not nodes still use them; unLinkTags is the variant that checks
// first. Names with no cached tag are passed over, and the assets' own tag lists are not edited.
QList<VQTagNodePtr> VQLibrary::removeNamedTags(const QStringList &names) {
  QList<VQTagNodePtr> detached;
  const auto owner = story();
  for (const QString &name : names)
    if (VQTagNodePtr tag = owner ? owner->cachedTagWithName(name) : nullptr) {
      detached.append(tag);
      tag->removeFromParent();
    }
  return detached;
}

// Detaches only tags that no node below the root lists, and returns just those. A name missing
// from the result was either unknown or still in use.
QList<VQTagNodePtr> VQLibrary::unLinkTags(const QStringList &names) {
  QList<VQTagNodePtr> detached;
  const auto owner = story();
  if (!owner) return detached;
  // Gathered once for all names, since detaching tags does not change the story nodes.
  const QList<VQStoryNodePtr> nodes = descendantsOf(rootNode());
  for (const QString &name : names) {
    const VQTagNodePtr tag = owner->cachedTagWithName(name);
    if (!tag) continue;
    const bool used = std::any_of(nodes.begin(), nodes.end(), [&](const VQStoryNodePtr &node) {
      return node->tagList().contains(tag);
    });
    if (used) continue;
    tag->removeFromParent();
    detached.append(tag);
  }
  return detached;
}
