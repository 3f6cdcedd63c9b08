/*
 * Creates a story with its settings and keeps its tag tree, converting between engine tags and tag
 * nodes. Tags made or read here go through tagWithTag, which holds one node per tag id in a cache;
 * the tree only links such nodes, so a node can be cached without being in the tree. Lookups by
 * name therefore search the tree before the cache. Reading builds a tree from the engine's tags
 * and returns its root without installing it, and writing rebuilds engine tags from the nodes
 * upwards from the leaves.
 */
#include "story/VQStory.h"

#include "library/VQLibrary.h"

#include <QtDebug>

#include <algorithm>
#include <vector>

VQStory::VQStory(const QVariantMap &settings) {
  structure_ = VQStoryStructure::structureWithString(settings.value(QStringLiteral("project.structure")).toString());
  // The root has to exist before addDefaultTags(), which hangs the groups under it.
  tags_ = newTagWithName(QStringLiteral("Untitled"));
  addDefaultTags();
  uiSettings_ = defaultUiSettings(QVariant::fromValue(nullptr));
}

std::shared_ptr<VQStory> VQStory::storyWithSettings(const QVariantMap &settings) {
  auto story = std::make_shared<VQStory>(settings);
  // The library is given a shared pointer to the story, which does not exist while the constructor
  // runs; hence this second step after make_shared.
  story->setLibrary(VQLibrary::libraryWithStructure(*story->structure_, settings, story));
  VQStoryNodePtr root = story->library()->rootNode();
  // Replaces the constructor's settings, which had no root node to select, now that the library
  // can supply one.
  story->uiSettings_ = defaultUiSettings(root ? QVariant::fromValue(root) : QVariant::fromValue(nullptr));
  return story;
}

QVariantMap VQStory::defaultUiSettings(const QVariant &rootNode) {
  // A null value rather than an invalid one marks "nothing selected", and the keys are present
  // from the start.
  const QVariant none = QVariant::fromValue(nullptr);
  return {{QStringLiteral("flatView"), false},
          {QStringLiteral("iconView"), true},
          {QStringLiteral("tagFiltering"), true},
          {QStringLiteral("showStoryAssets"), false},
          {QStringLiteral("selected.storyNode"), rootNode},
          {QStringLiteral("selected.asset"), none},
          {QStringLiteral("selected.tag"), none},
          {QStringLiteral("collapsed.storyNodes"), QVariantList()},
          {QStringLiteral("collapsed.assets"), QVariantList()},
          {QStringLiteral("collapsed.tags"), QVariantList()},
          {QStringLiteral("typeFilter"), QVariantList{QStringLiteral("all")}}};
}

// Appends without looking for an equal name, so adding the same list twice keeps both.
void VQStory::addSmartList(const QString &name, const QVariant &node, const QList<VQTagNodePtr> &tags) {
  smartLists_.append(QVariantMap{{QStringLiteral("name"), name},
                                 {QStringLiteral("node"), node},
                                 {QStringLiteral("tags"), QVariant::fromValue(tags)}});
}

void VQStory::addDefaultTags() {
  // Creation order and tree order differ on purpose of the two lists: tagOrder_ gets Camera first,
  // while the tree shows Characters first. Name scans of the cache follow the former.
  QHash<QString, VQTagNodePtr> made;
  for (const char *name : {"Camera", "Characters", "Locations", "LookBook", "Props"})
    made.insert(QLatin1String(name), newTagWithName(QLatin1String(name)));
  for (const char *name : {"Characters", "Locations", "LookBook", "Camera", "Props"})
    tags_->addChild(made.value(QLatin1String(name)));
}

VQTagNodePtr VQStory::tagWithTag(const vq_sptr<zi_tag> &tag) {
  if (!tag) return nullptr;
  const QString id = VQQString(tag->_tag_id());
  // A known id yields the same node, refreshed from the engine tag, so pointers held elsewhere
  // stay good and see the new values.
  if (auto cached = tagCache_.value(id)) {
    cached->updateFromTag(tag);
    return cached;
  }
  auto node = VQTagNode::tagWithTag(tag);
  tagCache_.insert(id, node);
  tagOrder_.append(id);
  return node;
}

VQTagNodePtr VQStory::cachedTagWithName(const QString &name) const {
  // The tree comes first: the cache also holds nodes of trees since replaced
  // (the defaults a story starts with, before an opened project's tags), and
  // handing out one of those would hang the tree's children under it.
  if (tags_)
    for (const VQTagNodePtr &node : tags_->descendants())
      if (node->name == name) return node;
  // Scans in order of creation, since a QHash has no fixed order; of several cached tags with one
  // name the oldest is found.
  for (const QString &id : tagOrder_) {
    const VQTagNodePtr &node = tagCache_[id];
    if (node->name == name) return node;
  }
  return nullptr;
}

VQTagNodePtr VQStory::tagWithName(const QString &name) {
  if (auto cached = cachedTagWithName(name)) return cached;
  return newTagWithName(name);
}

VQTagNodePtr VQStory::tagWithID(const QString &tagId) const {
  if (auto cached = tagCache_.value(tagId)) return cached;
  // An empty id counts as "no tag" and returns null quietly; only an id that should have been
  // known is reported.
  if (!tagId.isEmpty()) qWarning("ERROR: %s no tag found with ID: %s", "tagWithID", qPrintable(tagId));
  return nullptr;
}

VQTagNodePtr VQStory::newTagWithName(const QString &name) {
  return tagWithTag(zi_tag::create(VQEngineStringFrom(name), zi_array::create(), 0));
}

void VQStory::addCustomTag(const VQTagNodePtr &tag) {
  // The name is looked up in the whole tree, so a tag already filed in another group is not added
  // again.
  if (!tag || tags_->allTagNames().contains(tag->name)) return;
  VQTagNodePtr custom;
  // Only direct children of the root are considered, so a "Custom" tag deeper down does not serve
  // as the group.
  for (const auto &child : tags_->children())
    if (child->name == QLatin1String("Custom")) custom = child;
  if (!custom) {
    custom = newTagWithName(QStringLiteral("Custom"));
    tags_->addChild(custom);
  }
  custom->addChild(tag);
}

VQTagNodePtr VQStory::copyTag(const VQTagNodePtr &tag, const QString &name) {
  // Always a new tag: reusing the tag of the same name would hang one node
  // under two parents.
  VQTagNodePtr copy = newTagWithName(name);
  copy->state = tag->state;
  // Children keep their own names; only the top of the copy may be renamed. The copy is cached at
  // once but has no parent until the caller adds it.
  for (const auto &child : tag->children()) copy->addChild(copyTag(child, child->name));
  return copy;
}

VQTagNodePtr VQStory::duplicateTag(const VQTagNodePtr &tag, bool newName) {
  if (!tag) return nullptr;
  auto parent = tag->parent();
  if (!parent) return nullptr;
  return copyTag(tag, newName ? parent->nameOfCopyOfChild(tag) : tag->name);
}

void VQStory::updateTags(const QList<VQTagNodePtr> &on, QWidget *view) {
  // Reset comes first, as it would otherwise switch off the tags just turned on. The list must
  // hold no null entries.
  tags_->reset(view);
  for (const auto &tag : on) tag->state = 1;
}

VQTagNodePtr VQStory::tagNodeFromTag(const vq_sptr<zi_tag> &tag) {
  // A fresh set for each read: a tag counts as a repeat only within the same tree, not because an
  // earlier read had it.
  std::unordered_set<const VQTagNode *> built;
  return tagNodeFromTag(tag, built);
}

VQTagNodePtr VQStory::tagNodeFromTag(const vq_sptr<zi_tag> &tag, std::unordered_set<const VQTagNode *> &built) {
  if (!tag) return nullptr;
  VQTagNodePtr node = tagWithTag(tag);
  built.insert(node.get());
  const vq_sptr<zi_array> children = tag->_children();
  const uint64_t n = children ? children->_count() : 0;
  for (uint64_t i = 0; i < n; ++i) {
    vq_sptr<zi_tag> child = vq_query<zi_tag>(children->_element(i));
    if (!child) {
      qWarning("warning: %s child tag %llu not valid (risk of corruption)", "tagNodeFromTag", (unsigned long long)i);
      continue;
    }
    // Nodes are shared by tag id: a damaged file naming a tag a second time
    // (inside its own subtree, a loop; or under another parent) would hang
    // one node in two places.
    if (built.count(tagWithTag(child).get())) {
      qWarning("warning: %s tag %s listed a second time left out (risk of corruption)", "tagNodeFromTag",
               qUtf8Printable(VQQString(child->_tag_id())));
      continue;
    }
    if (VQTagNodePtr converted = tagNodeFromTag(child, built))
      node->addChild(converted);
    else
      qWarning("warning: %s child tag conversion failed (risk of corruption)", "tagNodeFromTag");
  }
  return node;
}

vq_sptr<zi_tag> VQStory::tagFromTagNode(const VQTagNodePtr &node) {
  if (!node) return {};
  // Holds the references that the raw pointers in items borrow. The vector may move its smart
  // pointers as it grows, but the tags they point to stay where they are.
  std::vector<vq_sptr<zi_tag>> converted;
  std::vector<zi_object *> items;
  for (const auto &child : node->children()) {
    converted.push_back(tagFromTagNode(child));
    items.push_back(converted.back().get());
  }
  vq_sptr<zi_array> children = zi_array::create(items.data(), static_cast<unsigned long>(items.size()));
  // The node's id is passed along, so reading the result back finds the same cached node.
  return zi_tag::create(VQEngineStringFrom(node->name), children, static_cast<int32_t>(node->state),
                        VQEngineStringFrom(node->tagId));
}

VQTagNodePtr VQStory::readTags(const vq_sptr<zi_tag> &root) {
  // Nodes with known ids are reused for the new tree, so the present root is emptied before they
  // are linked again. This happens even when root is null and the result is null.
  if (tags_) tags_->removeChildren();
  return tagNodeFromTag(root);
}

vq_sptr<zi_tag> VQStory::readTagNodes(const VQTagNodePtr &root) const { return tagFromTagNode(root); }
