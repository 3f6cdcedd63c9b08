// Tag tree and library pane settings undo: whole snapshots, as for the library.

#include "document/VQDocument.h"
#include "document/VQDocumentWindows.h"
#include "document/VQUISettingsIds.h"
#include "kit/VQNotificationNames.h"
#include "story/VQStory.h"

namespace {
const QString kUISettings = QStringLiteral("UI Settings");

// Reads the story's current tags out as nodes and puts them under one new tag, so a single pointer
// stands for the tag tree and _updateTags can read it back from that tag's base().
VQTagNodePtr snapshotOf(VQStory &story) { return VQTagNode::tagWithTag(story.readTagNodes(story.tags())); }

// Differing metatypes end the comparison first, so a story node never matches a tag node, and the
// int 1 does not match the double 1.0, which a plain QVariant comparison would treat as equal.
// Nodes are compared through their pointers; other values use QVariant's own equality.
bool sameItem(const QVariant &a, const QVariant &b) {
  if (a.metaType() != b.metaType()) return false;
  if (a.metaType() == QMetaType::fromType<VQStoryNodePtr>()) return a.value<VQStoryNodePtr>() == b.value<VQStoryNodePtr>();
  if (a.metaType() == QMetaType::fromType<VQTagNodePtr>()) return a.value<VQTagNodePtr>() == b.value<VQTagNodePtr>();
  return a == b;
}
} // namespace

// Has to run before the tags are edited, since it saves the tags as the story holds them at that
// moment.
void VQDocument::tagsWillChange(const VQNotification &note) {
  const VQTagNodePtr snapshot = snapshotOf(*story_);
  const QVariant undo = note.userInfo.value(QStringLiteral("undo"));
  // A note without an "undo" entry still registers undo; only an entry that converts to false
  // skips it.
  if (undo.isValid() && !undo.toBool()) return;
  undoManager()->registerUndo(this, [this, snapshot] { _updateTags(snapshot); });
  const QString name = note.userInfo.value(QStringLiteral("title")).toString();
  if (!name.isEmpty()) undoManager()->setActionName(name);
}

// Each run registers its own inverse, so one method serves both directions. If an edit turned tags
// A into B, the first entry holds A; running it saves B and then sets A, and running the new entry
// saves A and sets B again.
void VQDocument::_updateTags(const VQTagNodePtr &snapshot) {
  // Must be read before setTags below, otherwise the inverse would hold the restored tags and lead
  // nowhere.
  const VQTagNodePtr current = snapshotOf(*story_);
  undoManager()->registerUndo(this, [this, current] { _updateTags(current); });
  story_->setTags(story_->readTags(snapshot->base()));
  noteUnsavedChange();
  VQNotificationCenter::defaultCenter().post(VQTagsDidChangeNotification, this,
                                             {{QStringLiteral("tags"), QVariant::fromValue(story_->tags())}});
}

// Sends the story's tags through nodes and back, then stores the result. It registers no undo,
// because by now the old tags are gone; tagsWillChange saves them beforehand.
void VQDocument::tagsChanged() {
  story_->setTags(story_->readTags(story_->readTagNodes(story_->tags())));
  noteUnsavedChange();
}

void VQDocument::selectTags(const QList<VQTagNodePtr> &tags) {
  if (VQDocumentWindows *shown = windows()) shown->selectLibraryTags(tags);
  // Only the first of several tags is remembered. An empty selection needs an explicit marker,
  // because updateUISettings merges and a left-out key would keep the previous tag.
  const QVariant first = tags.isEmpty() ? VQUISettingsIds::nullMarker() : QVariant::fromValue(tags.first());
  updateUISettings({{kUISettings, QVariantMap{{QStringLiteral("selected.tag"), first}}},
                    {QStringLiteral("title"), QStringLiteral("Select Tag")}},
                   false);
}

void VQDocument::collapseItem(const QVariant &item, const QString &key) {
  const QVariantMap settings = story_->uiSettings();
  QVariantList list;
  // The list under the key holds the collapsed items. It is handed back whole, since the merge
  // replaces a key's value rather than adding to it, and an item already in it is not added twice.
  if (!settings.contains(key)) {
    list = {item};
  } else {
    list = settings.value(key).toList();
    if (std::none_of(list.begin(), list.end(), [&](const QVariant &entry) { return sameItem(entry, item); }))
      list.append(item);
  }
  updateUISettings({{kUISettings, QVariantMap{{key, list}}}, {QStringLiteral("title"), QStringLiteral("Collapse Item")}},
                   false);
}

void VQDocument::expandItem(const QVariant &item, const QString &key) {
  QVariantList list;
  // Rebuilds the list without the item, dropping duplicates of it too. An unknown key reads as an
  // empty list, and an empty list is then stored under it.
  for (const QVariant &entry : story_->uiSettings().value(key).toList())
    if (!sameItem(entry, item)) list.append(entry);
  updateUISettings({{kUISettings, QVariantMap{{key, list}}}, {QStringLiteral("title"), QStringLiteral("Expand Item")}},
                   false);
}

void VQDocument::collapseItem(const std::shared_ptr<VQTagNode> &item, const QString &key) {
  collapseItem(QVariant::fromValue(item), key);
}
void VQDocument::expandItem(const std::shared_ptr<VQTagNode> &item, const QString &key) {
  expandItem(QVariant::fromValue(item), key);
}

void VQDocument::collapseStoryItem(const VQStoryNodePtr &item, const QString &key) {
  collapseItem(QVariant::fromValue(item), key);
}
void VQDocument::expandStoryItem(const VQStoryNodePtr &item, const QString &key) {
  expandItem(QVariant::fromValue(item), key);
}

void VQDocument::updateUISettings(const QVariantMap &update, bool undo) {
  QVariantMap settings = story_->uiSettings();
  const QVariantMap entries = update.value(kUISettings).toMap();
  // The merge is one level deep: keys not named in the update stay, while a named key has its
  // value replaced entirely, lists and maps included.
  for (auto it = entries.begin(); it != entries.end(); ++it) settings.insert(it.key(), it.value());
  if (undo) {
    _registerUISettings(settings);
    const QString name = update.value(QStringLiteral("title")).toString();
    if (!name.isEmpty()) undoManager()->setActionName(name);
  } else {
    story_->setUiSettings(settings);
  }
  noteUnsavedChange();
}

// The entry keeps the whole settings map, not just the changed keys, so undoing also puts back
// keys that were changed without undo in the meantime.
void VQDocument::_registerUISettings(const QVariantMap &settings) {
  const QVariantMap current = story_->uiSettings();
  undoManager()->registerUndo(this, [this, current] { _undoUISettings(current); });
  story_->setUiSettings(settings);
}

void VQDocument::_undoUISettings(const QVariantMap &settings) {
  auto &center = VQNotificationCenter::defaultCenter();
  // Posted before the current settings are read, so whatever a listener writes into them in
  // response is still part of the state saved for the way back.
  center.post(VQUISettingsWillChangeNotification, this);
  const QVariantMap current = story_->uiSettings();
  undoManager()->registerUndo(this, [this, current] { _undoUISettings(current); });
  story_->setUiSettings(settings);
  noteUnsavedChange();
  center.post(VQUISettingsDidChangeNotification, this, {{kUISettings, story_->uiSettings()}});
}
