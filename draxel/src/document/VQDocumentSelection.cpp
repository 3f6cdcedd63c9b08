// Selection and time routed between the panes: a pane tells the document,
// the document tells the others in a fixed order. The inspector of a clip is
// built on the inspector queue and installed only while its selection stands.

#include "document/VQClipInspection.h"
#include "document/VQDocument.h"
#include "document/VQUISettingsIds.h"
#include "browser/VQLibraryViewController.h"
#include "inspector/VQInspectorViewController.h"
#include "inspector/VQParamMediator.h"
#include "library/VQLibrary.h"
#include "screenplay_editor/VQScreenplayEditorWindowController.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "theme/VQColorAdditions.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_model/VQTimelineModel.h"
#include "ui/VQTabView.h"
#include "ui/VQTabViewItem.h"
#include "viewer/VQPlayerOSCEdits.h"
#include "viewer/VQPlayerViewController.h"

#include <QtDebug>

#include <cmath>

namespace {
const QString kLibraryIcon = QStringLiteral("Icon-Panel-Library-Template");
const QString kTimelineIcon = QStringLiteral("Icon-Panel-Timeline-Template");

vq_sptr<zi_clip> clipOf(const QVariant &item) {
  const auto object = VQObjectFromVariant(item);
  return vq_query<zi_clip>(object ? object->base() : nullptr);
}

QList<VQTimelineViewController *> timelineTabs(VQWindowController *window) {
  QList<VQTimelineViewController *> controllers;
  if (window)
    for (const VQTabViewItemRef &item : window->timelineTabView()->tabViewItems())
      if (auto *controller = item ? qobject_cast<VQTimelineViewController *>(item->viewController()) : nullptr)
        controllers << controller;
  return controllers;
}
} // namespace

void VQDocument::replaceSelection(const QVariantList &selection) {
  selection_ = selection;
  ++selectionChanges_;
}

void VQDocument::showSource(bool library, const QString &label) {
  if (!windowController_) return;
  VQPlayerViewController *player = windowController_->playerViewController();
  if (library)
    player->setSourceIcon(kLibraryIcon, VQAdditionsQuestionable::VQLibrarySelectionColor());
  else
    player->setSourceIcon(kTimelineIcon, VQAdditionsQuestionable::VQTimelineSelectionColor());
  if (!label.isNull()) player->setSourceLabel(label);
}

void VQDocument::selectNodes(const QList<VQStoryNodePtr> &nodes, QObject *view, bool changeRoot, const QString &uiKey) {
  if (modifyingSelection_) return;
  QVariantList selection;
  for (const VQStoryNodePtr &node : nodes) selection.append(QVariant::fromValue(node));
  replaceSelection(selection);
  const VQStoryNodePtr first = nodes.value(0);
  const auto asset = first ? first->asset() : nullptr;
  const bool playable = first ? first->isPlayable() : true;
  VQTimelineViewController *current = currentTimelineViewController();
  QObject *pathBar = current ? current->storyPathView() : nullptr;
  if (windowController_ && view != pathBar) {
    modifyingSelection_ = true;
    for (VQTimelineViewController *controller : timelineTabs(windowController_.get())) controller->deselectAll(view);
    windowController_->libraryViewController()->updateSelection(nodes, changeRoot, view);
    modifyingSelection_ = false;
    if (nodes.isEmpty()) windowController_->inspectorViewController()->clearSelection();
    else _refreshInspector();
    if (screenplayEditorWindowController_ && screenplayEditorWindowController_->window()->isVisible())
      screenplayEditorWindowController_->screenplayEditorViewController()->updateSelection(nodes);
    if (playable && asset && !changeRoot) updateViewerWithAsset(asset->asset(), 0);
    showSource(true, first ? first->name() : QString(QLatin1String("")));
  }
  if (!uiKey.isEmpty()) {
    const QVariant value = nodes.isEmpty() ? VQUISettingsIds::nullMarker() : QVariant::fromValue(first);
    updateUISettings({{QStringLiteral("UI Settings"), QVariantMap{{uiKey, value}}},
                      {QStringLiteral("title"), QStringLiteral("Select Node")}},
                     false);
  }
}

void VQDocument::_refreshInspector() {
  if (!windowController_) return;
  // A library selection is shown at once, built on the main thread.
  const auto library = story_->library();
  const vq_sptr<zi_library> engine = library ? library->library() : nullptr;
  QVariantMap context{{QStringLiteral("document"), QVariant::fromValue(static_cast<QObject *>(this))},
                      {QStringLiteral("time"), currentTime_},
                      {QStringLiteral("clipOffset"), 0},
                      {QStringLiteral("libAssetsLocked"), false}};
  if (engine) context.insert(QStringLiteral("library"), VQVariantFromObject(VQObject::newWithObject(engine)));
  const auto mediator = VQParamMediator::initWithAssets(selection_, context);
  windowController_->inspectorViewController()->updateSelection(mediator->inspectorInfo(), mediator);
}

void VQDocument::clearSelection(const QString &uiKey, QObject *view) {
  replaceSelection({});
  if (windowController_) {
    windowController_->libraryViewController()->updateSelection({}, false, view);
    windowController_->inspectorViewController()->clearSelection();
  }
  if (screenplayEditorWindowController_)
    screenplayEditorWindowController_->screenplayEditorViewController()->updateSelection({});
  if (VQTimelineViewController *current = currentTimelineViewController()) documentStateUpdateRequest(current->currentState());
  if (!uiKey.isEmpty())
    updateUISettings({{QStringLiteral("UI Settings"), QVariantMap{{uiKey, VQUISettingsIds::nullMarker()}}},
                      {QStringLiteral("title"), QStringLiteral("Clear Selection")}},
                     false);
}

void VQDocument::timelineSelectionDidChange(VQTimelineViewController *controller) {
  if (modifyingSelection_ || !controller) return;
  _udpateSelectedClips(controller->selectedClips(), controller);
}

void VQDocument::_udpateSelectedClips(const QVariantList &clips, VQTimelineViewController *controller) {
  replaceSelection(clips);
  const vq_sptr<zi_clip> first = clipOf(clips.value(0));
  if (first) updateInspector(controller, clips, currentTime_);
  else if (windowController_) windowController_->inspectorViewController()->clearSelection();
  modifyingSelection_ = true;
  QObject *view = controller ? static_cast<QObject *>(controller->view()) : nullptr;
  if (windowController_) windowController_->libraryViewController()->updateSelection({}, false, view);
  updateUISettings({{QStringLiteral("UI Settings"), QVariantMap{{QStringLiteral("selected.asset"), VQUISettingsIds::nullMarker()}}},
                    {QStringLiteral("title"), QStringLiteral("Clear Selection")}},
                   false);
  const VQTimelineModelPtr model = controller ? controller->representedObject() : nullptr;
  showSource(false, model && !model->title().isEmpty() ? model->title() : QString());
  if (windowController_)
    windowController_->playerViewController()->setSelection(VQObject::newWithObject(first));
  if (controller) documentStateUpdateRequest(controller->currentState());
  for (VQTimelineViewController *other : timelineTabs(windowController_.get()))
    if (other != controller) other->deselectAll(view);
  const QVariant clip = first ? QVariant(VQVariantFromObject(VQObject::newWithObject(first))) : VQUISettingsIds::nullMarker();
  updateUISettings({{QStringLiteral("UI Settings"), QVariantMap{{QStringLiteral("selected.clip"), clip}}},
                    {QStringLiteral("title"), QStringLiteral("Select Clip")}},
                   false);
  modifyingSelection_ = false;
}

void VQDocument::updateInspector(VQTimelineViewController *controller, const QVariantList &clips, double time) {
  if (!controller) return;
  const VQTimelineModelPtr model = controller->representedObject();
  const VQStoryNodePtr parentNode = storyNodeOfTab(controller);
  const std::shared_ptr<VQObject> handle = model ? model->handleObject() : nullptr;
  const auto timelineObject = model ? model->timelineObject() : controller->timelineObject();
  const vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(timelineObject ? timelineObject->base() : nullptr);
  const double timescale = selectedTimescale();
  const auto library = story_->library();
  const vq_sptr<zi_library> engine = library ? library->library() : nullptr;
  // The selection this job stands for: a later one makes its result stale.
  const quint64 generation = selectionChanges_;
  QPointer<VQDocument> self(this);
  inspectorQueue_.addOperation([self, clips, timeline, handle, parentNode, time, timescale, engine, generation] {
    const vq_sptr<zi_clip> clip = VQCurrentInstanceOfClip(clipOf(clips.value(0)), timeline);
    const double offset = VQOffsetOfClipInTimeline(clip, timeline, engine);
    QVariantMap context{{QStringLiteral("document"), QVariant::fromValue(static_cast<QObject *>(self.data()))},
                        {QStringLiteral("timelineHandle"), VQVariantFromObject(handle)},
                        {QStringLiteral("time"), time},
                        {QStringLiteral("timescale"), timescale},
                        {QStringLiteral("clipOffset"), offset}};
    if (engine) context.insert(QStringLiteral("library"), VQVariantFromObject(VQObject::newWithObject(engine)));
    if (parentNode) context.insert(QStringLiteral("parentNode"), QVariant::fromValue(parentNode));
    const auto mediator = VQParamMediator::initWithClip(clip, context);
    const QVariantMap info = mediator->inspectorInfo();
    VQOperationQueue::mainQueue().addOperation([self, mediator, info, generation] {
      if (!self) return;
      if (self->selectionChanges_ != generation) {
        qWarning("selection changed -- ui out of sync?");
        return;
      }
      if (self->windowController_) self->windowController_->inspectorViewController()->updateSelection(info, mediator);
    });
  });
}

double VQDocument::offsetOfClip(const vq_sptr<zi_clip> &clip, const vq_sptr<zi_timeline> &timeline) const {
  const auto library = story_->library();
  return VQOffsetOfClipInTimeline(clip, timeline, library ? library->library() : nullptr);
}

void VQDocument::timeChanged(const QVariantMap &info) {
  const double t = info.value(QStringLiteral("VQInfoTimestamp")).toDouble();
  if (t == currentTime_) return;
  currentTime_ = t;
  VQTimelineViewController *current = currentTimelineViewController();
  if (windowController_) windowController_->inspectorViewController()->timeChanged(t);
  if (current) current->setPlayhead(t);
  if (windowController_) windowController_->playerViewController()->timeChanged(info);
  const VQTimelineModelPtr model = current ? current->representedObject() : nullptr;
  showSource(false, model ? model->title() : QString(QLatin1String("")));
}

void VQDocument::playerStopped(const VQNotification &note) {
  currentTime_ = note.userInfo.value(QStringLiteral("VQInfoTimestamp")).toDouble();
  if (windowController_) windowController_->inspectorViewController()->timeChanged(currentTime_);
}

void VQDocument::refreshUI(const VQNotification &) {
  if (!windowController_) return;
  windowController_->libraryViewController()->refresh();
  windowController_->inspectorViewController()->refresh();
}

void VQDocument::togglePlayback(QObject *sender) {
  if (windowController_) windowController_->playerViewController()->togglePlayback(sender);
}

void VQDocument::oscSelectionChanged(const QVariantMap &info) {
  const QString type = info.value(QStringLiteral("updateType")).toString();
  if (type == QLatin1String("viewerSelectionChanged")) {
    const QVariant clip = info.value(QStringLiteral("selection"));
    VQTimelineViewController *current = currentTimelineViewController();
    _udpateSelectedClips({clip}, current);
    if (current) current->selectClip(VQObjectFromVariant(clip));
  } else if (type == QLatin1String("textSelectedRangeChanged")) {
    selectedRange_ = info.value(QStringLiteral("selectedRange"));
    if (windowController_) windowController_->inspectorViewController()->textSelectionChanged(selectedRange_);
  }
}

void VQDocument::oscCreateText(const QVariant &request) {
  if (VQTimelineViewController *current = currentTimelineViewController()) current->addTextSegment(request);
}

void VQDocument::setViewerTextMode() {
  if (windowController_)
    VQPlayerOSCEdits::forPane(windowController_->playerViewController())->enableTextMode();
}

QVariantList VQDocument::clipsAtTime(double seconds) const {
  const VQTimelineViewController *current = currentTimelineViewController();
  return current ? current->clipsAtTime(seconds) : QVariantList();
}

void VQDocument::clipModified(const std::shared_ptr<VQObject> &clip, const QVariant &info) {
  if (windowController_) windowController_->inspectorViewController()->clipModified(clip, info);
}
