/*
 * Builds and drives the windows of one project document: the project window with its library,
 * viewer, inspector and timeline tabs, and the screenplay window beside it. The controller makes
 * the panes first, hands their views to the project window, and then passes the document's calls
 * on to whichever pane answers them. Commands from the window go the other way, through a small
 * adapter that looks up the document and its player at each call. Timeline tabs are wired to the
 * document by notifications when the tab view reports them added and unwired when it reports them
 * removed. The screenplay window is made in a second step, so code using it first checks that it
 * exists.
 */
#include "shell/VQWindowController.h"

#include "browser/VQLibraryViewController.h"
#include "browser/VQReconnectAssetsCtrl.h"
#include "document/VQDocument.h"
#include "export/VQExportWindowController.h"
#include "inspector/VQInspectorViewController.h"
#include "inspector/VQParamMediator.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQLibrary.h"
#include "library/VQTagNode.h"
#include "screenplay_editor/VQScreenplayEditorViewController.h"
#include "screenplay_editor/VQScreenplayEditorWindowController.h"
#include "shell/VQDocumentActions.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQProjectWindowDocument.h"
#include "story/VQStory.h"
#include "story_view/VQStoryController.h"
#include "timeline_editor/VQTimecodeDisplay.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "ui/VQOutlineView.h"
#include "ui/VQTabView.h"
#include "viewer/VQPlayerBase.h"
#include "viewer/VQPlayerOSCEdits.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBars.h"

#include <QFileInfo>
#include <QHash>
#include <QSplitter>
#include <QVBoxLayout>
#include <QtDebug>

namespace {
// One handler serves the windows of every document. It lives inside the function, so it is built
// on first use and can be assigned through the returned reference. It starts empty, and callers
// must test it before calling it.
std::function<bool(VQDocumentProtocol *)> &closeHandler() {
  static std::function<bool(VQDocumentProtocol *)> handler;
  return handler;
}

// The window's commands answered by the project document.
class DocumentCommands : public VQProjectWindowDocument {
public:
  // The adapter keeps only the protocol pointer and casts it to VQDocument inside each command.
  // When the document is gone or is of another class the cast gives null, and the command then
  // does nothing or answers with an empty name, a null pointer or false.
  explicit DocumentCommands(VQDocumentProtocol *document) : document_(document) {}
  QObject *documentObject() override { return document_; }
  QString displayName() const override {
    auto *doc = dynamic_cast<VQDocument *>(document_.data());
    return doc ? doc->displayName() : QString();
  }
  QString packagePath() const override {
    auto *doc = dynamic_cast<VQDocument *>(document_.data());
    return doc ? doc->path() : QString();
  }
  VQUndoManager *undoManager() override {
    auto *doc = dynamic_cast<VQDocument *>(document_.data());
    return doc ? doc->undoManager() : nullptr;
  }
  bool hasUnsavedChanges() const override {
    auto *doc = dynamic_cast<VQDocument *>(document_.data());
    return doc && doc->isDocumentEdited();
  }
  // True only when the whole chain of document, story and library exists and the library lists at
  // least one missing asset. A project still without a story or library therefore counts as
  // missing nothing.
  bool hasMissingAssets() const override {
    VQStory *story = document_ ? document_->story() : nullptr;
    return story && story->library() && !story->library()->missingAssets().isEmpty();
  }
  void saveDocument() override {
    if (auto *doc = dynamic_cast<VQDocument *>(document_.data()))
      VQDocumentActions::save(*doc);
  }
  // Without a handler the answer is true, so closing goes ahead; with one, the handler's result
  // decides.
  bool closeDocument() override { return closeHandler() ? closeHandler()(document_) : true; }
  void showProjectSettings() override {
    if (auto *doc = dynamic_cast<VQDocument *>(document_.data()))
      VQDocumentActions::showProjectSettings(*doc);
  }
  void showPreferences() override {
    if (auto *doc = dynamic_cast<VQDocument *>(document_.data()))
      VQDocumentActions::showPreferences(*doc);
  }
  void importMedia() override {
    if (auto *doc = dynamic_cast<VQDocument *>(document_.data()))
      doc->importMedia();
  }
  void reconnectMedia() override {
    if (auto *doc = dynamic_cast<VQDocument *>(document_.data()))
      doc->reconnectMedia();
  }
  void exportSelection() override {
    if (auto *doc = dynamic_cast<VQDocument *>(document_.data()))
      doc->exportSelection();
  }
  // Returns null because the library pane's view is given to the window in VQProjectWindowPanes
  // when the controller builds it.
  QWidget *makeLibraryView(QWidget *) override { return nullptr; }
  // Playback toggling has its own pair of calls on the player pane, so it is told apart by name
  // here and again in performTransport. Every other action name is passed to the pane as it is,
  // and no pane means no transport action is possible.
  bool canPerformTransport(const QString &action) const override {
    const VQPlayerViewController *pane = player();
    if (!pane) return false;
    return action == QLatin1String("togglePlayback:") ? pane->canTogglePlayback() : pane->canPerformTransport(action);
  }
  void performTransport(const QString &action, QObject *sender) override {
    VQPlayerViewController *pane = player();
    // The check is repeated here so that a command sent without asking canPerformTransport first,
    // or after the state has changed, is dropped.
    if (!pane || !canPerformTransport(action)) return;
    if (action == QLatin1String("togglePlayback:")) pane->togglePlayback(sender);
    else pane->performTransport(action, sender);
  }
  bool isPlaying() const override {
    const VQPlayerViewController *pane = player();
    return pane && pane->transport()->isPlaying();
  }
  // The document is asked for its current tab, and the tab for its QObject, since the caller knows
  // nothing of the timeline classes. Null when there is no project document or no current tab.
  QObject *currentTimelineController() const override {
    auto *doc = dynamic_cast<VQDocument *>(document_.data());
    VQTimelineTab *tab = doc ? doc->currentTimelineTab() : nullptr;
    return tab ? tab->tabObject() : nullptr;
  }

private:
  // Goes from the document to its window controller and on to the pane at each call, keeping no
  // pointer of its own. While the document does not yet return a VQWindowController from
  // windows(), as during that controller's construction, this is null and transport is reported as
  // unavailable.
  VQPlayerViewController *player() const {
    auto *doc = dynamic_cast<VQDocument *>(document_.data());
    VQWindowController *windows = doc ? windowControllerOf(*doc) : nullptr;
    return windows ? windows->playerViewController() : nullptr;
  }

  // A QPointer turns null when the document is destroyed, which is what lets the casts above fail
  // quietly instead of reading a dead object.
  QPointer<VQDocumentProtocol> document_;
};
} // namespace

// Replaces the handler for all windows, open ones included, since they look it up at the time of
// closing. Passing an empty function brings back the default of letting the document close.
void VQWindowController::setCloseHandler(std::function<bool(VQDocumentProtocol *)> handler) {
  closeHandler() = std::move(handler);
}

// The order of the body matters: the panes must exist before their views can be collected, and the
// window is built from those views. The screenplay window is not made here; makeScreenplayWindow
// does that.
VQWindowController::VQWindowController(VQDocumentProtocol *document)
    : document_(document), windowDocument_(std::make_unique<DocumentCommands>(document)) {
  libraryViewController_ = new VQLibraryViewController(document, this);
  playerViewController_ = new VQPlayerViewController(this);
  if (auto *doc = dynamic_cast<QObject *>(document)) playerViewController_->registerForDocument(doc);
  inspectorViewController_ = VQInspectorViewController::createController();
  inspectorViewController_->setParent(this);
  if (auto *doc = dynamic_cast<QObject *>(document)) inspectorViewController_->setDocument(doc);

  // The one timecode display of the window; connectTimeCodeDisplay hands this same object to the
  // timeline controllers.
  timecodeDisplay_ = new VQTimecodeDisplay;
  timelineTabView_ = new VQTabView;
  VQProjectWindowPanes panes;
  panes.library = libraryViewController_->view();
  panes.player = playerViewController_->view();
  panes.inspector = inspectorViewController_->view();
  panes.timelineTabView = timelineTabView_;
  panes.timecodeDisplay = timecodeDisplay_;
  // The window gets a plain pointer to the command adapter, while windowDocument_ keeps ownership,
  // so the adapter must not be replaced or freed while the window can still send commands.
  window_ = std::make_unique<VQProjectWindow>(windowDocument_.get(), panes);

  // The bar's add button opens an empty timeline in the project.
  timelineTabView_->setAddTabTarget(dynamic_cast<VQDocument *>(document));
  // The action is given as text, so the compiler will not notice if the name and the document's
  // method drift apart. For a document that is not a VQDocument the target set above is null.
  timelineTabView_->setAddTabAction(QByteArrayLiteral("openEmptyTimelineTab"));
  timelineTabView_->setDelegate(this);

  auto &center = VQNotificationCenter::defaultCenter();
  // Both observers listen to this window's own tab view only, so tabs opened in another project's
  // window do not arrive here. The callbacks capture this, which is why the destructor has to
  // remove them.
  center.addObserver(this, VQTabViewDidAddTabViewItem, timelineTabView_, [this](const VQNotification &note) {
    timelineTabViewDidAddTab(note.userInfo.value(QStringLiteral("NSTabViewItem")));
  });
  center.addObserver(this, VQTabViewDidRemoveTabViewItem, timelineTabView_, [this](const VQNotification &note) {
    timelineTabViewDidRemoveTab(note.userInfo.value(QStringLiteral("NSTabViewItem")));
  });
}

VQStoryController *VQWindowController::storyController() const { return libraryViewController_->storyCtrl; }

VQWindowController::~VQWindowController() {
  // The screenplay window goes first, as it did when the document held it.
  screenplay_.reset();
  // The tab view must stop calling back before the members are destroyed; a selection change while
  // tabs are torn down would otherwise reach tabViewDidSelect on a half-destroyed controller.
  timelineTabView_->setDelegate(nullptr);
  VQNotificationCenter::defaultCenter().removeObserver(this);
}

// Choosing a tab is announced as a story update from the document with a redraw requested. The
// sender entry carries the chosen tab item, so a listener can tell where the update came from.
void VQWindowController::tabViewDidSelect(VQTabView *, const VQTabViewItemRef &item) {
  VQNotificationCenter::defaultCenter().post(VQStoryUpdatedNotification, document_,
                                             {{QStringLiteral("sender"), QVariant::fromValue(item)},
                                              {QStringLiteral("redraw"), true}});
}

QWidget *VQWindowController::window() const { return window_.get(); }
QWidget *VQWindowController::centerbarView() const { return window_->centerbarView(); }
QSplitter *VQWindowController::topSplit() const { return window_->topView(); }

void VQWindowController::setViewerCatalog(const std::shared_ptr<VQObject> &library) {
  playerViewController_->setCatalog(library);
}
std::shared_ptr<VQObject> VQWindowController::viewerContext() const { return playerViewController_->context(); }
void VQWindowController::showViewerFrames(const QVariantList &infos) { playerViewController_->setFramesInfo(infos); }
void VQWindowController::showViewerAsset(const std::shared_ptr<VQObject> &asset, const QVariantMap &frameInfo) {
  playerViewController_->setSelection(asset);
  playerViewController_->setFrameInfo(frameInfo);
}
// The exporter is shared by all projects, so each call overwrites the selection, library and
// timeline left by the one before. All three must be set before the window is shown, or it could
// open on another project's data.
void VQWindowController::showExport(const QVariantList &selection, const std::shared_ptr<VQLibrary> &library,
                                    const VQTimelineModelPtr &timeline, const VQExportRequest &request) {
  VQExportWindowController &exporter = VQExportWindowController::sharedExporter();
  exporter.setSelection(selection);
  exporter.setLibrary(library);
  exporter.setTimeline(timeline);
  exporter.showWindowForRequest(request);
}
void VQWindowController::chooseMediaToImport(QObject *sender) { libraryViewController_->addFile(sender); }
void VQWindowController::selectLibraryTags(const QList<VQTagNodePtr> &tags) {
  libraryViewController_->selectTags(tags);
}
void VQWindowController::updateLibrarySelection(const QList<VQStoryNodePtr> &nodes, bool changeRoot, QObject *view) {
  libraryViewController_->updateSelection(nodes, changeRoot, view);
}
QVariantMap VQWindowController::viewerFrameInfo() const { return playerViewController_->frameInfo(); }
bool VQWindowController::viewerLoops() const { return playerViewController_->player()->loopsPlayback(); }
void VQWindowController::setViewerFormat(const QSize &size) { playerViewController_->setViewerFormat(size); }
// Kept apart from the constructor, so screenplay_ is null until this has run. The project window
// is told of the new window as well.
void VQWindowController::makeScreenplayWindow(VQDocument *document) {
  screenplay_ = std::make_unique<VQScreenplayEditorWindowController>();
  screenplay_->setDocument(document);
  window_->setScreenplayWindow(screenplay_->window());
}

// Does both steps of the setup, so a document made this way has its screenplay window from the
// start. The result is returned as the general VQDocumentWindows type, and windowControllerOf gets
// back to the concrete class.
std::unique_ptr<VQDocumentWindows> VQMakeDocumentWindows(VQDocument *document) {
  auto windows = std::make_unique<VQWindowController>(document);
  windows->makeScreenplayWindow(document);
  return windows;
}

// Null when the document has no windows or when they are of another class, so the result needs a
// check before use.
VQWindowController *windowControllerOf(const VQDocument &document) {
  return dynamic_cast<VQWindowController *>(document.windows());
}

void VQWindowController::closeWindows() {
  window_->closeForDocument();
  if (screenplay_) screenplay_->window()->close();
}
// The reconnector is shared as well and is loaded afresh before it is shown. The document and its
// story are used unchecked, so call this only when the project has a story.
void VQWindowController::reconnectMissingAssets(const QList<std::shared_ptr<VQAsset>> &missing) {
  VQReconnectAssetsCtrl &reconnector = VQReconnectAssetsCtrl::missingAssetReconnector();
  reconnector.setDocument(document_, document_);
  reconnector.setLibrary(document_->story()->library());
  reconnector.setMissingAssets(missing);
  reconnector.showWindow();
}
void VQWindowController::refreshPanes() {
  libraryViewController_->refresh();
  inspectorViewController_->refresh();
}
// The inspector is absent because the constructor already gave it the document, and each timeline
// gets its delegate when its tab is added.
void VQWindowController::connectPanesToDocument() {
  libraryViewController_->setDocDelegate(document_);
  playerViewController_->setDocDelegate(document_);
}
QObject *VQWindowController::viewerPane() const { return playerViewController_; }
QObject *VQWindowController::viewerPlayer() const { return playerViewController_->player(); }
QVariantMap VQWindowController::inspectorUISettings() const { return inspectorViewController_->uiSettings(); }
void VQWindowController::setViewerSourceIcon(const QString &imageName, const QColor &tint) {
  playerViewController_->setSourceIcon(imageName, tint);
}
void VQWindowController::updateInspectorUISettings(const QVariantMap &settings) {
  inspectorViewController_->updateUISettings(settings);
}
void VQWindowController::setViewerSourceLabel(const QString &label) { playerViewController_->setSourceLabel(label); }
void VQWindowController::setViewerSelection(const std::shared_ptr<VQObject> &clip) {
  playerViewController_->setSelection(clip);
}
void VQWindowController::viewerTimeChanged(const QVariantMap &info) { playerViewController_->timeChanged(info); }
void VQWindowController::toggleViewerPlayback(QObject *sender) { playerViewController_->togglePlayback(sender); }
void VQWindowController::enableViewerTextMode() { VQPlayerOSCEdits::forPane(playerViewController_)->enableTextMode(); }

namespace {
// The inspector's mediator for a selection with what it shows.
struct MediatorInspection : VQInspection {
  // Shared, because showInspection hands the mediator on to the inspector next to the information
  // taken from it.
  std::shared_ptr<VQParamMediator> mediator;
  QVariantMap info;
  // The information is read once, here, and is not refreshed later. It must be read from the
  // member, since the argument has been moved from by then, and this works only while mediator is
  // declared before info: members are initialised in the order of declaration. The mediator must
  // not be null.
  explicit MediatorInspection(std::shared_ptr<VQParamMediator> made)
      : mediator(std::move(made)), info(mediator->inspectorInfo()) {}
};
} // namespace

void VQWindowController::clearInspectorSelection() { inspectorViewController_->clearSelection(); }
void VQWindowController::inspectAssets(const QVariantList &selection, const QVariantMap &context) {
  showInspection(std::make_shared<MediatorInspection>(VQParamMediator::initWithAssets(selection, context)));
}
// The returned function captures nothing, so it stays valid even after this controller is gone.
// What it makes can be given to showInspection.
VQClipInspector VQWindowController::clipInspector() const {
  return [](const vq_sptr<zi_clip> &clip, const QVariantMap &context) -> std::shared_ptr<VQInspection> {
    return std::make_shared<MediatorInspection>(VQParamMediator::initWithClip(clip, context));
  };
}
// Accepts only inspections built in this file, by inspectAssets or clipInspector. A null pointer
// or another kind of inspection fails the cast and leaves the inspector as it was.
void VQWindowController::showInspection(const std::shared_ptr<VQInspection> &inspection) {
  if (const auto *shown = dynamic_cast<const MediatorInspection *>(inspection.get()))
    inspectorViewController_->updateSelection(shown->info, shown->mediator);
}
void VQWindowController::inspectorTimeChanged(double seconds) { inspectorViewController_->timeChanged(seconds); }
void VQWindowController::inspectorTextSelectionChanged(const QVariant &range) {
  inspectorViewController_->textSelectionChanged(range);
}
void VQWindowController::inspectorClipModified(const std::shared_ptr<VQObject> &clip, const QVariant &info) {
  inspectorViewController_->clipModified(clip, info);
}

// Of the timelines, only the one in the selected tab hears of the change here; those in other tabs
// are not told by this call.
void VQWindowController::formatChanged(const QVariantMap &info) {
  inspectorViewController_->formatChanged(info);
  if (VQTimelineViewController *current = currentTimelineViewController()) current->formatChanged(info);
}

void VQWindowController::setScreenplayLevelNames(const QStringList &levels) {
  if (screenplay_) screenplay_->screenplayEditorViewController()->setLevelNames(levels);
}
// Tests the class alone, so an editor belonging to another project also counts. Null gives false.
bool VQWindowController::isScreenplayEditor(QObject *object) const {
  return qobject_cast<VQScreenplayEditorViewController *>(object) != nullptr;
}
bool VQWindowController::screenplayEditorShown() const { return screenplay_ && screenplay_->window()->isVisible(); }
// An editor passed by the caller takes precedence over the window's own. If the object passed is
// not a screenplay editor, nothing is shown; there is no fallback to the window's editor in that
// case.
void VQWindowController::showInScreenplayEditor(const QVariant &node, QObject *editor) {
  auto *shown = editor ? qobject_cast<VQScreenplayEditorViewController *>(editor)
                       : (screenplay_ ? screenplay_->screenplayEditorViewController() : nullptr);
  if (shown) shown->setRepresentedObject(node);
}
void VQWindowController::selectInScreenplayEditor(const QList<VQStoryNodePtr> &nodes) {
  if (screenplay_) screenplay_->screenplayEditorViewController()->updateSelection(nodes);
}
void VQWindowController::exportScreenplay(QObject *sender) {
  if (auto *editor = screenplay_ ? screenplay_->screenplayEditorViewController() : nullptr)
    editor->exportScreenplay(sender);
}

// Makes the controller and its tab but does not connect it to the document. That happens in
// timelineTabViewDidAddTab, when the tab view announces the new tab, so tabs added by another
// route get the same wiring. Making this controller the parent ties the timeline's lifetime to it.
VQTimelineTab *VQWindowController::openTimelineTab(const std::shared_ptr<VQObject> &node,
                                                   const std::shared_ptr<VQObject> &library) {
  VQTimelineViewController *controller = VQTimelineViewController::timelineWithNode(node, library, document_);
  timelineTabView_->addViewController(controller);
  controller->setParent(this);
  controller->setTabView(timelineTabView_);
  return controller;
}
// Goes through the tabs in the tab view's order, leaving out null items and tabs whose controller
// is not a timeline. The list can therefore be shorter than the row of tabs, and its indexes need
// not match tab indexes.
QList<VQTimelineTab *> VQWindowController::timelineTabs() const {
  QList<VQTimelineTab *> tabs;
  for (const VQTabViewItemRef &item : timelineTabView_->tabViewItems())
    if (auto *controller = item ? qobject_cast<VQTimelineViewController *>(item->viewController()) : nullptr)
      tabs << controller;
  return tabs;
}
VQTimelineTab *VQWindowController::shownTimelineTab() const { return currentTimelineViewController(); }

VQTimelineModelPtr VQWindowController::shownTimelineModel() const {
  const VQTimelineViewController *current = currentTimelineViewController();
  return current ? current->representedObject() : nullptr;
}
std::shared_ptr<VQObject> VQWindowController::shownTimelineObject() const {
  const VQTimelineViewController *current = currentTimelineViewController();
  return current ? current->timelineObject() : nullptr;
}
// An empty optional means that no timeline is shown, which keeps that case apart from any real
// timescale, zero included.
std::optional<double> VQWindowController::shownTimelineTimescale() const {
  VQTimelineViewController *current = currentTimelineViewController();
  return current ? std::optional<double>(current->timescale()) : std::nullopt;
}
VQStoryNodePtr VQWindowController::shownTimelineStoryPath() const {
  const VQTimelineViewController *current = currentTimelineViewController();
  return current ? current->storyPathNode() : nullptr;
}
void VQWindowController::moveShownTimeline(const QString &action, QObject *sender) {
  using Move = void (VQTimelineViewController::*)(QObject *);
  // Maps action names to controller methods and is built once, on first use. The trailing colon is
  // part of the key: "gotoEnd:" moves the playhead to the end, while "gotoEnd" finds nothing. A
  // new move needs an entry here, as an unknown name is ignored without a message.
  static const QHash<QString, Move> moves{
      {QStringLiteral("gotoBgn:"), &VQTimelineViewController::gotoBgn},
      {QStringLiteral("gotoEnd:"), &VQTimelineViewController::gotoEnd},
      {QStringLiteral("gotoPreviousPOI:"), &VQTimelineViewController::gotoPreviousPOI},
      {QStringLiteral("gotoNextPOI:"), &VQTimelineViewController::gotoNextPOI},
      {QStringLiteral("stepBackward:"), &VQTimelineViewController::stepBackward},
      {QStringLiteral("stepForward:"), &VQTimelineViewController::stepForward},
      {QStringLiteral("jumpToPlayhead:"), &VQTimelineViewController::jumpToPlayhead}};
  VQTimelineViewController *current = currentTimelineViewController();
  const auto move = moves.constFind(action);
  if (current && move != moves.constEnd()) (current->*move.value())(sender);
}

// Null when no tab is selected or when the selected tab holds something other than a timeline. The
// shown-timeline methods above all rest on this, so they share these cases.
VQTimelineViewController *VQWindowController::currentTimelineViewController() const {
  const VQTabViewItemRef item = timelineTabView_->selectedTabViewItem();
  return item ? qobject_cast<VQTimelineViewController *>(item->viewController()) : nullptr;
}

void VQWindowController::connectTimeCodeDisplay(VQTimelineViewController *controller) {
  if (!controller) {
    qWarning("Barf! nill VQTimelineViewController!");
    return;
  }
  controller->setTimecodeDisplay(timecodeDisplay_);
}

// Finds the controller behind the tab and leaves the null case to the other overload, which logs
// it and changes nothing.
void VQWindowController::connectTimeCodeDisplay(VQTimelineTab *tab) {
  connectTimeCodeDisplay(VQTimelineViewController::ofTab(tab));
}

// Qt replaces the [*] in a window title with its unsaved-changes mark while the window is flagged
// as modified, and hides it otherwise. The title is set before the checks below, so it follows the
// name even when there is no library to rename.
void VQWindowController::synchronizeWindowTitleWithDocumentName(const QString &name) {
  window_->setWindowTitle(name + QStringLiteral("[*]"));
  // The project and its tag root carry the package's name: one update, no undo.
  auto *doc = dynamic_cast<VQDocument *>(document_);
  VQStory *story = doc ? doc->story() : nullptr;
  const std::shared_ptr<VQLibrary> library = story ? story->library() : nullptr;
  if (!library || !library->rootNode())
    return;
  // Only the last suffix is dropped: "Night.Train.proj" becomes "Night.Train". A name such as
  // ".proj" has nothing before its dot, so the base name is empty and the full name is used
  // instead.
  const QString projectName = QFileInfo(name).completeBaseName().isEmpty() ? name : QFileInfo(name).completeBaseName();
  VQObjectList changed;
  // Comparing first means that a repeated call with the same name renames nothing and, with the
  // tag also up to date, sends no update at all.
  if (library->rootNode()->name() != projectName)
    changed = library->renameProject(projectName);
  QVariantList list;
  // The tag root is compared separately from the library root, as either may already carry the new
  // name. The notice of the coming change is posted while the tag still has its old name, and
  // marks the change as not undoable.
  if (const VQTagNodePtr tags = story->tags(); tags && tags->name != projectName) {
    VQNotificationCenter::defaultCenter().post(VQTagsWillChangeNotification, document_,
                                               {{QStringLiteral("title"), QStringLiteral("Rename Tag")},
                                                {QStringLiteral("undo"), false}});
    tags->name = projectName;
    document_->tagsChanged();
    // Runs after the tag has its new name. The assets returned by the library join the list, so
    // that they are part of the single update below.
    for (const auto &asset : library->replaceTags({tags}, library->rootNode()))
      list << VQVariantFromObject(asset);
  }
  for (const auto &object : changed)
    list << VQVariantFromObject(object);
  // Library objects and retagged assets go out together once both renames are done. Nothing
  // removes duplicates, so an object touched by both steps appears twice in the list.
  if (!list.isEmpty())
    document_->updateAssets({{QStringLiteral("AssetList"), list},
                             {QStringLiteral("title"), QStringLiteral("Rename Project")},
                             {QStringLiteral("undo"), false}});
}

namespace {
// Unpacks the tab item carried by a tab view notification. A missing or foreign value gives an
// empty reference, and that, like a tab without a timeline, comes back as null, which both callers
// take as a reason to do nothing.
VQTimelineViewController *timelineControllerOf(const QVariant &item) {
  const auto ref = item.value<VQTabViewItemRef>();
  return ref ? qobject_cast<VQTimelineViewController *>(ref->viewController()) : nullptr;
}

// What a timeline tab and its project say to each other while the tab is open.
void forgetTimelineTab(VQDocument *document, VQTimelineViewController *controller) {
  // These three names must match the ones registered for the document in timelineTabViewDidAddTab;
  // a notification added there needs its removal here. Each removal names the controller as
  // sender, so the document goes on hearing from its other tabs.
  auto &center = VQNotificationCenter::defaultCenter();
  center.removeObserver(document, VQAssetDidChangeNotification, controller);
  center.removeObserver(document, VQMultipleAssetsDidChangeNotification, controller);
  center.removeObserver(document, VQTimelineSelectionDidChangeNotification, controller);
}
} // namespace

void VQWindowController::timelineTabViewDidAddTab(const QVariant &item) {
  VQTimelineViewController *controller = timelineControllerOf(item);
  if (!controller) return;
  auto &center = VQNotificationCenter::defaultCenter();
  if (auto *doc = dynamic_cast<VQDocument *>(document_)) {
    // The document observes this one controller as sender. The registrations are repeated for each
    // tab and are taken back one tab at a time.
    center.addObserver(doc, VQAssetDidChangeNotification, controller,
                       [doc](const VQNotification &note) { doc->assetDidChange(note); });
    center.addObserver(doc, VQMultipleAssetsDidChangeNotification, controller,
                       [doc](const VQNotification &note) { doc->multipleAssetsDidChange(note); });
    // The callback ignores the notification and passes the controller itself, so the document
    // knows which timeline's selection changed.
    center.addObserver(doc, VQTimelineSelectionDidChangeNotification, controller,
                       [doc, controller](const VQNotification &) { doc->timelineSelectionDidChange(controller); });
    // A tab dropped without its removal notice must not leave its address
    // behind as a sender the project trusts.
    QPointer<VQDocument> guarded(doc);
    // The destroyed signal comes from the QObject destructor, when the timeline part of the object
    // no longer exists, so the pointer may serve only as a key for removal and no timeline method
    // may be called on it. After a normal removal this runs again and finds nothing left to
    // remove.
    connect(controller, &QObject::destroyed, doc, [guarded, controller] {
      if (guarded) forgetTimelineTab(guarded, controller);
    });
  }
  // The opposite direction: here the timeline is the observer and the document the sender, so
  // library changes reach every open timeline tab, including those not selected. It is registered
  // even if the document is not a VQDocument.
  center.addObserver(controller, VQLibraryDidChangeNotification, document_, [controller](const VQNotification &note) {
    controller->libraryObjectDidChange(VQObjectFromVariant(note.userInfo.value(QStringLiteral("VQObject"))),
                                       note.userInfo.value(QStringLiteral("updateType")).toString());
  });
  controller->setDocDelegate(document_);
}

// Undoes what timelineTabViewDidAddTab set up, and the two must be kept in step.
void VQWindowController::timelineTabViewDidRemoveTab(const QVariant &item) {
  VQTimelineViewController *controller = timelineControllerOf(item);
  if (!controller) return;
  // Comes first, while the controller still has its delegate and its observers, so the document
  // deals with a tab that is still fully connected.
  if (document_) document_->cleanUpEmptyTab(controller);
  if (auto *doc = dynamic_cast<VQDocument *>(document_)) forgetTimelineTab(doc, controller);
  VQNotificationCenter::defaultCenter().removeObserver(controller, VQLibraryDidChangeNotification, document_);
  // The controller can outlive its tab, since openTimelineTab makes it a child of this object, and
  // from here on it must not call the document.
  controller->setDocDelegate(nullptr);
}
