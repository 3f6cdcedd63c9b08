// Project settings applied from edits, the show that governs the open
// timeline or the selection, the rates the editors use, and a show moved to
// a new frame rate with every edit point put on the new grid.

#include "document/VQDocument.h"
#include "document/VQDocumentWindows.h"
#include "document/VQNewProjectSettings.h"
#include "document/VQShowSettings.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQPresenter.h"
#include "library/VQEngineDictBuilder.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "timeline_model/VQNormalizedFrameRate.h"
#include "timeline_model/VQTimelineModel.h"

#include "vqbase/vq_storynode.h"

#include <cmath>

namespace {
// Works out which show and frame rate apply, and carries changed settings into the project and
// that show. updateProjectSettings merges an edit, has updateCurrentShowSettings collect the
// changed assets, then stores the new settings and announces them. When the show's rate changes,
// updateTimelineForNode retimes the timelines in its whole tree. The governing show comes from the
// first selected item if that is a story node, otherwise from the shown timeline. Flags are kept
// as text, so saysYes takes "yes" in any case but not a bool true.
bool saysYes(const QVariant &value) {
  return value.typeId() == QMetaType::QString && value.toString().compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
}

// Without a show or an asset the rate passed on is 0, which leaves the answer to
// VQUsableFrameRate.
double showRate(const VQStoryNodePtr &show) {
  const auto asset = show ? show->asset() : nullptr;
  return VQUsableFrameRate(asset ? asset->fps : 0);
}
} // namespace

// Both the settings for new projects and this project's own must say yes.
bool VQDocument::shouldUpdateProjectSettings() const {
  return saysYes(VQNewProjectSettings::current().value(kVQProjectFormatNextClip)) &&
         saysYes(projectSettings_->dict().value(kVQProjectFormatNextClip));
}

double VQDocument::selectedTimescale() const { return showRate(currentShowNode()); }
double VQDocument::editingTimescale() const { return showRate(timelineShowNode()); }

double VQDocument::projectFrameRate() const {
  return VQUsableFrameRate(VQLeadingNumber(projectSettings_->dict().value(kVQProjectVideoFrameRate).toString()));
}

VQStoryNodePtr VQDocument::showNodeForNode(const VQStoryNodePtr &node) const {
  const auto library = story_->library();
  return VQShowNodeForNode(node, library ? library->rootNode() : nullptr);
}

VQStoryNodePtr VQDocument::timelineShowNode() const {
  return showNodeForNode(windows() ? windows()->shownTimelineStoryPath() : nullptr);
}

VQStoryNodePtr VQDocument::currentShowNode() const {
  // A selected node settles the answer even if no show is found for it; only clips or an empty
  // selection fall through to the shown timeline.
  if (!selection_.isEmpty())
    if (const auto node = selection_.first().value<VQStoryNodePtr>()) return showNodeForNode(node);
  return timelineShowNode();
}

// Having no library gives nullopt, which a caller can tell apart from a list without changes.
std::optional<VQObjectList> VQDocument::changesForSettings(const QVariantMap &settings, const VQStoryNodePtr &show) {
  const auto library = story_->library();
  if (!library) return std::nullopt;
  return VQChangesForShowSettings(*library, settings, show);
}

// Retimes the node's own timeline, then its children's, and returns the new assets in that order.
// Nodes without a timeline add nothing themselves but are still descended into. The new assets are
// already set on the nodes when this returns; the list lets the caller report them.
QList<std::shared_ptr<VQAsset>> VQDocument::updateTimelineForNode(const VQStoryNodePtr &node, double rate) {
  QList<std::shared_ptr<VQAsset>> result;
  if (!node || rate < 1) return result;
  const auto own = node->asset();
  const vq_sptr<zi_asset> asset = own ? own->asset() : nullptr;
  if (asset && vq_query<zi_timeline>(asset->_object())) {
    VQTimelineModelPtr model = windows() ? windows()->shownTimelineModel() : nullptr;
    // The open tab's model is retimed in place; any other timeline through a model of its own.
    if (!model || zi_handle::compare(model->handle().get(), asset->_handle().get()) != 0)
      model = VQTimelineModel::newWithHandle(VQObject::newWithObject(asset->_handle()), currentLibraryObject());
    // updateContentTiming is given no rate, so the model's timescale has to be set before it.
    model->setTimescale(rate);
    const auto retimed = model->updateContentTiming();
    const vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(retimed ? retimed->base() : nullptr);
    // If retiming yields no timeline, the unchanged asset is wrapped and reported instead.
    vq_sptr<zi_asset> updated = asset;
    if (timeline) {
      const vq_sptr<zi_dict> stamp = VQEngineDictBuilder().text("timescale", VQRateText5(rate)).dict();
      // The rate is merged into existing metadata, so the asset is not left with the rate stamp
      // alone.
      const vq_sptr<zi_dict> meta = asset->_meta() ? asset->_meta()->_merge(stamp) : stamp;
      updated = zi_asset::create(asset->_handle(), meta, timeline);
    }
    const auto wrapper = VQAsset::assetWithAsset(updated);
    node->setAsset(wrapper);
    result << wrapper;
  }
  for (const VQStoryNodePtr &child : node->children()) result += updateTimelineForNode(child, rate);
  return result;
}

// Returns the changed assets without registering them, which is the caller's task. With warn set,
// the user is asked before a change of rate, and a refusal returns an empty list before the other
// settings are looked at.
QVariantList VQDocument::updateCurrentShowSettings(const QVariantMap &settings, bool warn) {
  QVariantList result;
  const VQStoryNodePtr show = timelineShowNode();
  if (!show) return result;
  if (settings.contains(kVQProjectVideoFrameRate)) {
    const double current = VQNormalizedFrameRate(show->asset() ? show->asset()->fps : 0);
    const double rate = VQNormalizedFrameRate(VQLeadingNumber(settings.value(kVQProjectVideoFrameRate).toString()));
    // Only the whole part of the normalized rates counts: 24 against 24.5 is no change, while 24
    // against 25 retimes the show.
    if (std::floor(current) != std::floor(rate)) {
      if (warn &&
          !displayQuestion(QStringLiteral("Change Show Frame Rate?"),
                           QString::asprintf("Change %s to %.2f fps?", qPrintable(show->name()), rate),
                           QStringLiteral("This will change the frame rate of the current show and all its nested "
                                          "timelines.  All edit points will be adjusted to fit the new frame rate.")))
        return {};
      for (const auto &asset : updateTimelineForNode(show, rate)) result << QVariant::fromValue(asset);
    }
  }
  // A lone frame rate has been dealt with by now; with other settings beside it, the whole map
  // goes on to changesForSettings.
  if (settings.size() == 1 && settings.contains(kVQProjectVideoFrameRate)) return result;
  if (const auto changed = changesForSettings(settings, show))
    for (const auto &object : *changed) result << VQVariantFromObject(object);
  return result;
}

// Does nothing if the merge finds no difference. The asset changes are worked out and handed over
// before the new project settings replace the old, and the notification comes last so that
// observers find the new settings in place.
void VQDocument::updateProjectSettings(const QVariantMap &settings) {
  const VQProjectSettingsMerge merge = VQMergeProjectSettings(projectSettings_->dict(), settings);
  if (!merge.changed) return;
  updateAssets({{QStringLiteral("AssetList"), updateCurrentShowSettings(merge.showSettings, false)},
                {QStringLiteral("title"), QStringLiteral("Change Format")}});
  setProjectSettings(VQProjectSettings::initWithSettings(merge.merged));
  if (windows()) windows()->synchronizeWindowTitleWithDocumentName(displayName());
  // Read from projectSettings_ again, so it must follow setProjectSettings to get the merged
  // value.
  updateProjectStructure(projectSettings_->dict().value(kVQProjectStructure).toString());
  _applyProjectSettings();
  noteUnsavedChange();
  VQNotificationCenter::defaultCenter().post(VQProjectSettingsDidChangeNotification, this);
}

QString VQDocument::projectVideoFormat() const {
  const std::shared_ptr<VQProjectSettings> settings = projectSettings();
  return settings ? settings->dict().value(kVQProjectVideoFormat).toString() : QString();
}

void VQDocument::formatChanged(const QVariantMap &info) {
  const QString name = info.value(QStringLiteral("name")).toString();
  // Only these two names map to a project setting. Any other name leaves the settings alone, but
  // the windows are still told at the end.
  const QString key = name == QLatin1String("height")      ? kVQProjectVideoFormat
                      : name == QLatin1String("timescale") ? kVQProjectVideoFrameRate
                                                           : QString();
  if (!key.isEmpty()) {
    // Edits a copy and builds a new settings object from it. There is no comparison with the old
    // value, so setting the same value again still notes an unsaved change and posts the
    // notification.
    QVariantMap copy = projectSettings_->dict();
    copy.insert(key, info.value(QStringLiteral("value")));
    setProjectSettings(VQProjectSettings::initWithSettings(copy));
    _applyProjectSettings();
    noteUnsavedChange();
    VQNotificationCenter::defaultCenter().post(VQProjectSettingsDidChangeNotification, this);
  }
  if (windows()) windows()->formatChanged(info);
}
