// Tag and story-arc edits of the inspector: the selected asset's whole tag
// list, and the plot points of an arc (the keyframes of the animated pin the
// arc asset keeps under "story-arc").
#include "inspector/VQMediatorReaders.h"
#include "inspector/VQMediatorSelection.h"

#include "document/VQDocument.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQAsset.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQObject.h"
#include "library/VQTagNode.h"
#include "story/VQStory.h"

#include "vqbase/vq_dict.h"
#include "vqbase/vq_keyframe.h"

#include <QWidget>

namespace {
// arcOf reads and sendArc writes under this one key; if the two differed, edits would not show up
// in the next read.
const QString kStoryArc = QStringLiteral("story-arc");

// The tokens of a tag field: tags, or names of tags the story may not know yet.
QList<VQTagNodePtr> tagsOfTokens(VQStory &story, const QVariantList &tokens) {
  QList<VQTagNodePtr> tags;
  for (const QVariant &token : tokens) {
    VQTagNodePtr tag = token.value<VQTagNodePtr>();
    // Text is trimmed before the lookup, so " Hero " and "Hero" ask for the same tag, and blank
    // tokens are dropped. Order and repeats are kept.
    if (!tag && token.typeId() == QMetaType::QString && !token.toString().trimmed().isEmpty())
      tag = story.tagWithName(token.toString().trimmed());
    if (tag)
      tags << tag;
  }
  return tags;
}

// Null both when the asset has no arc entry and when the entry is not an animated pin; the two arc
// edits stop on either.
vq_sptr<zi_animpin> arcOf(const vq_sptr<zi_asset> &asset) {
  const vq_sptr<zi_dict> meta = asset ? asset->_meta() : nullptr;
  return meta ? vq_query<zi_animpin>(meta->_value_for_key(VQEngineString(kStoryArc))) : nullptr;
}
} // namespace

// Order matters: the will-change notification goes out before the tags are applied, and the
// document is updated last with the asset that applyTags returned.
void VQParamMediator::tagsChanged(const QVariantMap &event, QWidget *sender) {
  VQDocument *document = contextDocument(context());
  VQStory *story = document ? document->story() : nullptr;
  const std::shared_ptr<VQLibrary> library = story ? story->library() : nullptr;
  // A selected node brings its own asset. Otherwise the clip's handle is resolved with a refreshed
  // context, because an older "library" entry would win in contextLibrary and the edit would start
  // from outdated tags.
  const std::shared_ptr<VQAsset> asset =
      !library ? nullptr
      : node() ? node()->asset()
               : assetForHandle(clipHandle(), story, contextWithCurrentLibrary(context()));
  // Announced only when an asset will change: no empty tag-tree undo step.
  if (!asset)
    return;
  const QList<VQTagNodePtr> tags = tagsOfTokens(*story, event.value(QStringLiteral("value")).toList());
  VQNotificationCenter::defaultCenter().post(VQTagsWillChangeNotification, document,
                                             {{QStringLiteral("title"), QStringLiteral("Edit Tags")}});
  const std::shared_ptr<VQAsset> changed = library->applyTags(tags, asset, true);
  for (const VQTagNodePtr &tag : tags)
    story->addCustomTag(tag);
  if (!changed)
    return;
  // The tag tree's undo step and this one come in the same event: one Undo.
  document->updateAssets({{QStringLiteral("AssetList"), QVariantList{VQVariantFromObject(changed)}},
                          {QStringLiteral("title"), QStringLiteral("%1 tags changed").arg(asset->name)},
                          {QStringLiteral("sender"), QVariant::fromValue(static_cast<QObject *>(sender))},
                          {QStringLiteral("changeType"), QStringLiteral("Tag")},
                          {QStringLiteral("updateType"), QStringLiteral("clickEvent")}});
}

// A selected node decides alone: if it has no asset the answer is null, and the clip handle is not
// tried. The handle is looked up in the document's current library, not the context's.
vq_sptr<zi_asset> VQParamMediator::selectedEngineAsset() const {
  if (const VQStoryNodePtr selected = node()) {
    const std::shared_ptr<VQAsset> asset = selected->asset();
    return asset ? asset->asset() : nullptr;
  }
  const vq_sptr<zi_library> library = currentLibrary(contextDocument(context()));
  const vq_sptr<zi_handle> handle = clipHandle();
  return library && handle ? library->_asset(handle) : nullptr;
}

// The event carries the level in "value", the notes in "value2" and the zero-based keyframe index
// in "value3". A level that is not a finite number drops the whole edit, notes included.
void VQParamMediator::arcChanged(const QVariantMap &event, QWidget *sender) {
  const vq_sptr<zi_animpin> arc = arcOf(selectedEngineAsset());
  const std::optional<double> level = finiteNumber(event.value(QStringLiteral("value")));
  if (!arc || !level)
    return;
  const QString notes = event.value(QStringLiteral("value2")).toString();
  const int32_t index = event.value(QStringLiteral("value3")).toInt();
  // The sign is tested before the cast, since -1 as uint64_t would become 18446744073709551615. A
  // negative index passes the arc on unchanged. The engine call returns the edited pin, so its
  // result has to be used, not arc.
  const vq_sptr<zi_animpin> changed =
      index < 0 ? arc : arc->_set_keyframe_value_and_notes(uint64_t(index), zi_value::create(vq_type_float64, &*level, 1),
                                                            VQEngineString(notes));
  // The title counts from one: index 0 reads "Plot Point 1 changed".
  sendArc(changed, QString::asprintf("Plot Point %d changed", index + 1), event, sender);
}

void VQParamMediator::arcOrderChanged(const QVariantMap &event, QWidget *sender) {
  const vq_sptr<zi_animpin> arc = arcOf(selectedEngineAsset());
  if (!arc)
    return;
  const qint64 from = event.value(QStringLiteral("value")).toLongLong();
  const qint64 to = event.value(QStringLiteral("value2")).toLongLong();
  // As in arcChanged, negative positions must not reach the unsigned cast; they leave the arc as
  // it is.
  const vq_sptr<zi_animpin> moved = from < 0 || to < 0 ? arc : arc->_move_keyframe(uint64_t(from), uint64_t(to));
  sendArc(moved, QString::asprintf("Plot Points Moved: %lld to %lld", from, to), event, sender);
}

// Common end of both arc edits: stores the pin in the selected asset's arc entry, then hands the
// resulting asset to the document. A null arc, as from a failed engine edit, stops here before
// anything is written.
void VQParamMediator::sendArc(const vq_sptr<zi_animpin> &arc, const QString &title, const QVariantMap &event,
                              QWidget *sender) {
  VQDocument *document = contextDocument(context());
  VQStory *story = document ? document->story() : nullptr;
  const std::shared_ptr<VQLibrary> library = story ? story->library() : nullptr;
  const vq_sptr<zi_asset> asset = selectedEngineAsset();
  if (!library || !asset || !arc)
    return;
  const vq_sptr<zi_asset> changed = library->modifyArcForAsset(asset, kStoryArc, VQObject::newWithObject(arc));
  // Without a changed asset the document is not updated.
  if (!changed)
    return;
  // The document needs no test of its own, because a non-null library was reached through it.
  // "updateType" is passed on from the event, whereas tagsChanged always sends "clickEvent".
  document->updateAssets({{QStringLiteral("AssetList"), QVariantList{VQVariantFromObject(VQAsset::assetWithAsset(changed))}},
                          {QStringLiteral("title"), title},
                          {QStringLiteral("sender"), QVariant::fromValue(static_cast<QObject *>(sender))},
                          {QStringLiteral("changeType"), QStringLiteral("pinChanged")},
                          {QStringLiteral("updateType"), event.value(QStringLiteral("updateType")).toString()}});
}
