// Selection and time routed between the panes: a pane tells the document,
// the document tells the others in a fixed order. The inspector of a clip is
// built on the inspector queue and installed only while its selection stands.

#include "document/VQClipInspection.h"
#include "document/VQDocument.h"
#include "document/VQDocumentWindows.h"
#include "document/VQTimelineTab.h"
#include "document/VQUISettingsIds.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "theme/VQColorAdditions.h"
#include "timeline_model/VQTimelineModel.h"

#include <QtDebug>

#include <cmath>

namespace {
// Keeps one selection and one current time for the document and passes changes on to the library,
// timeline tabs, inspector and viewer. Story nodes enter through selectNodes and clips through
// _udpateSelectedClips; both store the selection with replaceSelection, which also counts it.
// While they update other panes they raise modifyingSelection_, so calls that come back into
// selectNodes or timelineSelectionDidChange return at once. Nodes are inspected within the call,
// whereas clips are inspected on inspectorQueue_ and the result is checked against the count
// before it is shown.
const QString kLibraryIcon = QStringLiteral("Icon-Panel-Library-Template");
const QString kTimelineIcon = QStringLiteral("Icon-Panel-Timeline-Template");

// Callers have to test the result for null, since an empty selection reaches this as an invalid
// variant.
vq_sptr<zi_clip> clipOf(const QVariant &item) {
  const auto object = VQObjectFromVariant(item);
  return vq_query<zi_clip>(object ? object->base() : nullptr);
}

QList<VQTimelineTab *> timelineTabs(const VQDocumentWindows *windows) {
  return windows ? windows->timelineTabs() : QList<VQTimelineTab *>();
}
} // namespace

// A new selection has to be stored through here, even one equal to the last, because
// updateInspector's pending jobs compare the count. Setting selection_ alone would let an
// inspection built for the earlier selection be installed.
void VQDocument::replaceSelection(const QVariantList &selection) {
  selection_ = selection;
  ++selectionChanges_;
}

void VQDocument::showSource(bool library, const QString &label) {
  if (!windows_) return;
  if (library)
    windows_->setViewerSourceIcon(kLibraryIcon, VQAdditionsQuestionable::VQLibrarySelectionColor());
  else
    windows_->setViewerSourceIcon(kTimelineIcon, VQAdditionsQuestionable::VQTimelineSelectionColor());
  // A null label keeps the one already shown, while an empty but non-null label is still sent.
  if (!label.isNull()) windows_->setViewerSourceLabel(label);
}

void VQDocument::selectNodes(const QList<VQStoryNodePtr> &nodes, QObject *view, bool changeRoot, const QString &uiKey) {
  if (modifyingSelection_) return;
  QVariantList selection;
  for (const VQStoryNodePtr &node : nodes) selection.append(QVariant::fromValue(node));
  replaceSelection(selection);
  const VQStoryNodePtr first = nodes.value(0);
  const auto asset = first ? first->asset() : nullptr;
  // With no node this is true, yet nothing is loaded below because the asset is then null as well.
  const bool playable = first ? first->isPlayable() : true;
  VQTimelineTab *current = currentTimelineTab();
  QObject *pathBar = current ? current->storyPathView() : nullptr;
  // When the current tab's story path view is itself the sender, the panes stay as they are and
  // only the selection and the UI setting are recorded.
  if (windows_ && view != pathBar) {
    // A selection report caused by these calls would otherwise replace the selection just stored.
    modifyingSelection_ = true;
    for (VQTimelineTab *tab : timelineTabs(windows_.get())) tab->deselectAll(view);
    windows_->updateLibrarySelection(nodes, changeRoot, view);
    modifyingSelection_ = false;
    if (nodes.isEmpty()) windows_->clearInspectorSelection();
    else _refreshInspector();
    if (windows_->screenplayEditorShown()) windows_->selectInScreenplayEditor(nodes);
    if (playable && asset && !changeRoot) updateViewerWithAsset(asset->asset(), 0);
    showSource(true, first ? first->name() : QString(QLatin1String("")));
  }
  if (!uiKey.isEmpty()) {
    // An empty selection is stored as the null marker, so the key does not keep naming the
    // previous node.
    const QVariant value = nodes.isEmpty() ? VQUISettingsIds::nullMarker() : QVariant::fromValue(first);
    updateUISettings({{QStringLiteral("UI Settings"), QVariantMap{{uiKey, value}}},
                      {QStringLiteral("title"), QStringLiteral("Select Node")}},
                     false);
  }
}

// No count is checked here because the inspection is requested within the same call. A clip job
// still waiting was already made stale by replaceSelection.
void VQDocument::_refreshInspector() {
  if (!windows_) return;
  // A library selection is shown at once, built on the main thread.
  const auto library = story_->library();
  const vq_sptr<zi_library> engine = library ? library->library() : nullptr;
  QVariantMap context{{QStringLiteral("document"), QVariant::fromValue(static_cast<QObject *>(this))},
                      {QStringLiteral("time"), currentTime_},
                      {QStringLiteral("clipOffset"), 0},
                      {QStringLiteral("libAssetsLocked"), false}};
  if (engine) context.insert(QStringLiteral("library"), VQVariantFromObject(VQObject::newWithObject(engine)));
  windows_->inspectAssets(selection_, context);
}

// Does not look at modifyingSelection_. Going through replaceSelection also makes a queued clip
// inspection stale, so it cannot fill the inspector again after it has been cleared.
void VQDocument::clearSelection(const QString &uiKey, QObject *view) {
  replaceSelection({});
  if (windows_) {
    windows_->updateLibrarySelection({}, false, view);
    windows_->clearInspectorSelection();
    windows_->selectInScreenplayEditor({});
  }
  if (VQTimelineTab *current = currentTimelineTab()) documentStateUpdateRequest(current->currentState());
  if (!uiKey.isEmpty())
    updateUISettings({{QStringLiteral("UI Settings"), QVariantMap{{uiKey, VQUISettingsIds::nullMarker()}}},
                      {QStringLiteral("title"), QStringLiteral("Clear Selection")}},
                     false);
}

void VQDocument::timelineSelectionDidChange(VQTimelineTab *controller) {
  // Without this test, deselecting another tab could come back here and overwrite the new
  // selection with that tab's empty one.
  if (modifyingSelection_ || !controller) return;
  _udpateSelectedClips(controller->selectedClips(), controller);
}

// Makes the clips the selection and shows the first of them. The selection must be replaced before
// updateInspector runs, because that captures the count which replaceSelection raises. With a null
// controller no inspection is built and all the tabs are deselected.
void VQDocument::_udpateSelectedClips(const QVariantList &clips, VQTimelineTab *controller) {
  replaceSelection(clips);
  const vq_sptr<zi_clip> first = clipOf(clips.value(0));
  if (first) updateInspector(controller, clips, currentTime_);
  else if (windows_) windows_->clearInspectorSelection();
  // Stays raised until the last tab and setting are updated, so clearing the library and the other
  // tabs is not taken for a new selection.
  modifyingSelection_ = true;
  QObject *view = controller ? static_cast<QObject *>(controller->view()) : nullptr;
  if (windows_) windows_->updateLibrarySelection({}, false, view);
  updateUISettings({{QStringLiteral("UI Settings"), QVariantMap{{QStringLiteral("selected.asset"), VQUISettingsIds::nullMarker()}}},
                    {QStringLiteral("title"), QStringLiteral("Clear Selection")}},
                   false);
  const VQTimelineModelPtr model = controller ? controller->representedObject() : nullptr;
  // A missing or empty title becomes a null string, which makes showSource keep the present label.
  showSource(false, model && !model->title().isEmpty() ? model->title() : QString());
  if (windows_) windows_->setViewerSelection(VQObject::newWithObject(first));
  if (controller) documentStateUpdateRequest(controller->currentState());
  for (VQTimelineTab *other : timelineTabs(windows_.get()))
    if (other != controller) other->deselectAll(view);
  const QVariant clip = first ? QVariant(VQVariantFromObject(VQObject::newWithObject(first))) : VQUISettingsIds::nullMarker();
  updateUISettings({{QStringLiteral("UI Settings"), QVariantMap{{QStringLiteral("selected.clip"), clip}}},
                    {QStringLiteral("title"), QStringLiteral("Select Clip")}},
                   false);
  modifyingSelection_ = false;
}

// Reads the model, story and windows here, then builds the inspection on inspectorQueue_ and
// installs it from the main queue. The job uses the time, rate and objects captured now, so
// switching tabs meanwhile does not change which timeline it works on.
void VQDocument::updateInspector(VQTimelineTab *controller, const QVariantList &clips, double time) {
  if (!controller || !windows_) return;
  const VQTimelineModelPtr model = controller->representedObject();
  const VQStoryNodePtr parentNode = storyNodeOfTab(controller);
  const std::shared_ptr<VQObject> handle = model ? model->handleObject() : nullptr;
  const auto timelineObject = model ? model->timelineObject() : controller->timelineObject();
  const vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(timelineObject ? timelineObject->base() : nullptr);
  // For clips this is the rate of the shown timeline's show, because currentShowNode follows the
  // selection only when its first item is a story node.
  const double timescale = selectedTimescale();
  const auto library = story_->library();
  const vq_sptr<zi_library> engine = library ? library->library() : nullptr;
  // The selection this job stands for: a later one makes its result stale.
  const quint64 generation = selectionChanges_;
  // The document can be gone before the result returns, so it is held weakly and tested again on
  // the main queue.
  QPointer<VQDocument> self(this);
  const VQClipInspector inspect = windows_->clipInspector();
  inspectorQueue_.addOperation([self, inspect, clips, timeline, handle, parentNode, time, timescale, engine, generation] {
    const vq_sptr<zi_clip> clip = VQCurrentInstanceOfClip(clipOf(clips.value(0)), timeline);
    const double offset = VQOffsetOfClipInTimeline(clip, timeline, engine);
    QVariantMap context{{QStringLiteral("document"), QVariant::fromValue(static_cast<QObject *>(self.data()))},
                        {QStringLiteral("timelineHandle"), VQVariantFromObject(handle)},
                        {QStringLiteral("time"), time},
                        {QStringLiteral("timescale"), timescale},
                        {QStringLiteral("clipOffset"), offset}};
    if (engine) context.insert(QStringLiteral("library"), VQVariantFromObject(VQObject::newWithObject(engine)));
    if (parentNode) context.insert(QStringLiteral("parentNode"), QVariant::fromValue(parentNode));
    const std::shared_ptr<VQInspection> inspection = inspect(clip, context);
    VQOperationQueue::mainQueue().addOperation([self, inspection, generation] {
      if (!self) return;
      // If the count was 7 when the clip was chosen, a further selection makes it 8 and the result
      // built for 7 is dropped. A change of time leaves the count alone, so it does not discard
      // the result.
      if (self->selectionChanges_ != generation) {
        qWarning("selection changed -- ui out of sync?");
        return;
      }
      if (self->windows_) self->windows_->showInspection(inspection);
    });
  });
}

// Unlike the job in updateInspector, this works in the calling thread and with the story's present
// library; a story without one passes null.
double VQDocument::offsetOfClip(const vq_sptr<zi_clip> &clip, const vq_sptr<zi_timeline> &timeline) const {
  const auto library = story_->library();
  return VQOffsetOfClipInTimeline(clip, timeline, library ? library->library() : nullptr);
}

void VQDocument::timeChanged(const QVariantMap &info) {
  const double t = info.value(QStringLiteral("VQInfoTimestamp")).toDouble();
  if (t == currentTime_) return;
  // Stored before the panes are told, so a pane that reports the same time back ends at the
  // comparison above instead of starting another round.
  currentTime_ = t;
  VQTimelineTab *current = currentTimelineTab();
  if (windows_) windows_->inspectorTimeChanged(t);
  if (current) current->setPlayhead(t);
  if (windows_) windows_->viewerTimeChanged(info);
  const VQTimelineModelPtr model = current ? current->representedObject() : nullptr;
  showSource(false, model ? model->title() : QString(QLatin1String("")));
}

// Tells only the inspector. Since the time is stored, a later timeChanged with the same timestamp
// does nothing.
void VQDocument::playerStopped(const VQNotification &note) {
  currentTime_ = note.userInfo.value(QStringLiteral("VQInfoTimestamp")).toDouble();
  if (windows_) windows_->inspectorTimeChanged(currentTime_);
}

void VQDocument::refreshUI(const VQNotification &) {
  if (windows_) windows_->refreshPanes();
}

void VQDocument::togglePlayback(QObject *sender) {
  if (windows_) windows_->toggleViewerPlayback(sender);
}

void VQDocument::oscSelectionChanged(const QVariantMap &info) {
  const QString type = info.value(QStringLiteral("updateType")).toString();
  if (type == QLatin1String("viewerSelectionChanged")) {
    const QVariant clip = info.value(QStringLiteral("selection"));
    VQTimelineTab *current = currentTimelineTab();
    // The document's selection is set first; the clip is then marked in the current tab, which the
    // call here leaves out when it deselects the others.
    _udpateSelectedClips({clip}, current);
    if (current) current->selectClip(VQObjectFromVariant(clip));
  } else if (type == QLatin1String("textSelectedRangeChanged")) {
    selectedRange_ = info.value(QStringLiteral("selectedRange"));
    if (windows_) windows_->inspectorTextSelectionChanged(selectedRange_);
  }
}

void VQDocument::oscCreateText(const QVariant &request) {
  // With no tab open the request is dropped.
  if (VQTimelineTab *current = currentTimelineTab()) current->addTextSegment(request);
}

void VQDocument::setViewerTextMode() {
  if (windows_) windows_->enableViewerTextMode();
}

QVariantList VQDocument::clipsAtTime(double seconds) const {
  const VQTimelineTab *current = currentTimelineTab();
  return current ? current->clipsAtTime(seconds) : QVariantList();
}

void VQDocument::clipModified(const std::shared_ptr<VQObject> &clip, const QVariant &info) {
  if (windows_) windows_->inspectorClipModified(clip, info);
}
