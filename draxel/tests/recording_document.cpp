/*
 * Installs asset and story node updates into a library and logs them for tests. Direct updates and
 * observed notifications both go through install, which replaces the assets, records the change,
 * may register an undo step and announces the new library. Undo runs restore, which installs the
 * earlier value and registers its own reverse. Outline state lives apart from this, in the story's
 * UI settings, as one list of collapsed nodes per key.
 */
#include "recording_document.h"

#include "document/VQUpdateEntries.h"

#include "kit/VQDragInfo.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQAsset.h"
#include "story/VQStory.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_storynode.h"

#include <QSet>

#include <vector>

namespace {
// Elements that do not answer to T are skipped, and a null array gives an empty vector.
template <class T> std::vector<vq_sptr<T>> elements(const vq_sptr<zi_array> &array) {
  std::vector<vq_sptr<T>> out;
  for (uint64_t i = 0; array && i < array->_count(); ++i)
    if (auto e = vq_query<T>(array->_element(i))) out.push_back(e);
  return out;
}
} // namespace

void RecordingDocument::updateAssets(const QVariantMap &change) { install(change); }

void RecordingDocument::install(const QVariantMap &change) {
  std::vector<vq_sptr<zi_object>> assets, nodes;
  // "VQObject" takes precedence: when it is present, "AssetList" is not read.
  if (change.contains(QStringLiteral("VQObject")))
    VQCollectUpdateEntry(VQEngineObjectOfEntry(change.value(QStringLiteral("VQObject"))), assets, nodes);
  else
    for (const QVariant &entry : change.value(QStringLiteral("AssetList")).toList())
      VQCollectUpdateEntry(VQEngineObjectOfEntry(entry), assets, nodes);
  // Returning here leaves the log, the counters, the undo stack and observers untouched, so
  // changes lists real installs alone.
  if (assets.empty() && nodes.empty()) return;
  // Taken before the replacement, because the undo step needs the value from before the change.
  const vq_sptr<zi_library> previous = library_->library();
  library_->replaceAssets(vq_array_from(assets), vq_array_from(nodes));
  if (change.value(QStringLiteral("updateMedia")).toBool()) {
    ++mediaUpdates;
    library_->updateMediaBin();
  }
  changes.append(change);
  titles.append(change.value(QStringLiteral("title")).toString());
  // A missing "undo" counts as yes: a "clickEvent" without the key registers a step, and one with
  // false does not.
  const QVariant undo = change.value(QStringLiteral("undo"));
  if (change.value(QStringLiteral("updateType")).toString() == QLatin1String("clickEvent") &&
      !(undo.isValid() && !undo.toBool()))
    undoManager.registerUndo(this, [this, previous] { restore(previous); });
  announce();
}

// If the previous value holds A and B and the current one A and C, the list passed on is A, B, and
// C with a null object.
void RecordingDocument::restore(const vq_sptr<zi_library> &previous) {
  const vq_sptr<zi_library> current = library_->library();
  // Assets the previous value lacks go as assets without object.
  std::vector<vq_sptr<zi_object>> assets;
  for (const auto &asset : elements<zi_asset>(previous->_assets())) assets.push_back(asset);
  for (const auto &asset : elements<zi_asset>(current->_assets())) {
    bool found = false;
    // Assets are matched by handle, not by pointer, so one whose content has changed still counts
    // as found.
    for (const auto &old : elements<zi_asset>(previous->_assets()))
      if (old->_handle()->_compare(vq_sptr<zi_object>(asset->_handle())) == 0) found = true;
    if (!found) assets.push_back(zi_asset::create(asset->_handle(), nullptr, nullptr));
  }
  library_->replaceAssets(vq_array_from(assets), previous->_nodes());
  // The step carries the value just replaced, so running it swaps the two back.
  undoManager.registerUndo(this, [this, current] { restore(current); });
  announce();
}

void RecordingDocument::announce() {
  VQNotificationCenter::defaultCenter().post(
      VQLibraryDidChangeNotification, this,
      {{QStringLiteral("VQObject"), VQVariantFromObject(VQObject::newWithObject(library_->library()))}});
}

void RecordingDocument::observeAssetChanges() {
  VQNotificationCenter::defaultCenter().addObserver(this, VQAssetDidChangeNotification, nullptr,
                                                    [this](const VQNotification &note) {
                                                      QVariantMap change = note.userInfo;
                                                      // A note that carries just an "AssetList" is dropped
                                                      // here, although install could read one.
                                                      if (!change.contains(QStringLiteral("VQObject"))) return;
                                                      install(change);
                                                    });
}

void RecordingDocument::importAssets(const VQDragInfo &info, const VQStoryNodePtr &target, qint64 index, QObject *) {
  imports.append({target, index, info.fileUrls()});
}

void RecordingDocument::expandStoryItem(const VQStoryNodePtr &node, const QString &key) {
  // Logged before the checks, so a call with a null node still leaves a bare "+".
  expandCalls.append(QLatin1Char('+') + (node ? node->name() : QString()));
  VQStory *s = story();
  if (!s || !node) return;
  QVariantMap settings = s->uiSettings();
  QVariantList list = settings.value(key).toList();
  list.removeIf([&](const QVariant &v) { return v.value<VQStoryNodePtr>() == node; });
  settings.insert(key, list);
  s->setUiSettings(settings);
}

void RecordingDocument::collapseStoryItem(const VQStoryNodePtr &node, const QString &key) {
  expandCalls.append(QLatin1Char('-') + (node ? node->name() : QString()));
  VQStory *s = story();
  if (!s || !node) return;
  QVariantMap settings = s->uiSettings();
  QVariantList list = settings.value(key).toList();
  // A node already listed is not added again, and the settings are then not written.
  for (const QVariant &v : list)
    if (v.value<VQStoryNodePtr>() == node) return;
  list.append(QVariant::fromValue(node));
  settings.insert(key, list);
  s->setUiSettings(settings);
}

VQStory *RecordingDocument::story() { return library_ ? library_->story().get() : nullptr; }

void RecordingDocument::tagsChanged() {
  // Counted even when there is no story or no tags to rebuild.
  ++tagChanges;
  if (VQStory *s = story(); s && s->tags()) s->setTags(s->readTags(s->readTagNodes(s->tags())));
}
