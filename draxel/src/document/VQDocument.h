#pragma once
// One open project: its package on disk, its story (library, structure, tag
// tree, library pane settings) and project settings, its windows, and the
// hub through which every pane changes the library. Library, tag and
// interface-settings changes are undone by installing whole snapshots.
// Main thread, except the work put on its two serial queues.

#include "document/VQProjectPackage.h"
#include "document/VQProjectSettings.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQOperationQueue.h"
#include "kit/VQPackageDocument.h"
#include "library/VQAsset.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQImportLog.h"
#include "library/VQLibrary.h"
#include "library/VQTagNode.h"
#include "story/VQStoryNode.h"

#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_timeline.h"

#include <QUrl>
#include <optional>

#include <QList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>

class VQLoaderContext;
class VQDocumentWindows;
class VQStory;
struct VQFrameRequestState;
struct VQScreenplayUpdate;
class VQTimelineTab;

// New engine assets, each with "date-created" now added to its metadata;
// elements that are not assets are dropped.
vq_sptr<zi_array> assetsWithCreationDate(const vq_sptr<zi_array> &assets);
// Whether the node's asset holds a timeline whose clips use the asset's handle.
bool nodeTimelineContainsAsset(const VQStoryNodePtr &node, const std::shared_ptr<VQAsset> &asset);

class VQDocument : public VQDocumentProtocol, public VQPackageDocument {
  Q_OBJECT
public:
  VQDocument();
  ~VQDocument() override;

  // --- life cycle
  std::optional<VQPackageStore::Entries> fileWrapperOfType(const QString &type, VQDocumentError *error) override;
  bool readFromPackage(const QString &path, const QString &type, VQDocumentError *error) override;
  void makeWindowControllers() override;
  void showWindows() override;
  bool isFirstLaunch();
  void reconnectMedia(QObject *sender = nullptr);
  VQStoryNodePtr _startNode() const;
  void initLibrary();
  // A new project built from a Fountain screenplay: the story is the import.
  void initScreenplay(const QUrl &url);
  void setDisplayName(const QString &name) override;
  void rename(const QString &name) override;
  // A plain file name that names nothing yet beside the package.
  bool canTakeProjectName(const QString &name) const override;
  int displayNameChanges() const { return displayNameChanges_; }

  // --- fields
  VQStory *story() override { return story_.get(); }
  VQStory *storyPtr() override { return story_.get(); }
  std::shared_ptr<VQStory> sharedStory() const { return story_; }
  // Locked: the inspector's queues read the settings while the main thread
  // installs new ones. Only the main thread writes, through the setter, so
  // its own reads of the field need no lock.
  std::shared_ptr<VQProjectSettings> projectSettings() const {
    std::lock_guard guard(projectSettingsLock_);
    return projectSettings_;
  }
  void setProjectSettings(const std::shared_ptr<VQProjectSettings> &settings) {
    std::lock_guard guard(projectSettingsLock_);
    projectSettings_ = settings;
  }
  // The windows showing this project, as the document asks things of them;
  // none until they are made.
  VQDocumentWindows *windows() const { return windows_.get(); }
  // The selected timeline tab, or none.
  VQTimelineTab *currentTimelineTab() const;
  const QVariantList &selection() const { return selection_; }
  void setSelection(const QVariantList &selection) { replaceSelection(selection); }
  QVariant inspectorSettings() const { return inspectorSettings_; }
  QVariant timelineSettings() const { return timelineSettings_; }
  VQOperationQueue &inspectorQueue() { return inspectorQueue_; }
  VQOperationQueue &importQueue() { return importQueue_; }
  bool modifyingSelection() const { return modifyingSelection_; }
  VQImportLog &importLog() { return importLog_; }
  double currentTime() const { return currentTime_; }
  void setCurrentTime(double seconds) { currentTime_ = seconds; }
  QVariantMap &timelineUIStates() { return timelineUIStates_; }

  // --- editing hub and library undo
  void updateAssets(const QVariantMap &update) override;
  void _updateAsset(const QVariantMap &update);
  // Registers the library snapshot for undo, naming the step when a name is given.
  void _postUndo(const std::shared_ptr<VQObject> &library, const QString &actionName = {});
  void _updateLibrary(const QVariantMap &record);
  void assetDidChange(const VQNotification &note) { _updateAsset(note.userInfo); }
  void multipleAssetsDidChange(const VQNotification &note) { updateAssets(note.userInfo); }
  // The installed library, wrapped.
  std::shared_ptr<VQObject> currentLibraryObject() const;
  // Hands the project to the cloud exchange when it is on for this project.
  void syncProjectToCloud();
  void setCloudSync(std::function<void()> sync) { cloudSync_ = std::move(sync); }

  // --- tag and interface-settings undo
  void selectTags(const QList<VQTagNodePtr> &tags) override;
  void tagsWillChange(const VQNotification &note);
  void _updateTags(const VQTagNodePtr &snapshot);
  void tagsChanged() override;
  void replaceTag(const VQNotification &note);
  QList<VQTagNodePtr> unLinkTags(const QList<VQTagNodePtr> &tags) override;
  QList<VQTagNodePtr> removeNamedTags(const QStringList &names) override;
  void expandItem(const QVariant &item, const QString &key);
  void collapseItem(const QVariant &item, const QString &key);
  void expandItem(const std::shared_ptr<VQTagNode> &item, const QString &key) override;
  void collapseItem(const std::shared_ptr<VQTagNode> &item, const QString &key) override;
  void expandStoryItem(const VQStoryNodePtr &item, const QString &key) override;
  void collapseStoryItem(const VQStoryNodePtr &item, const QString &key) override;
  void updateUISettings(const QVariantMap &update, bool undo);
  void _registerUISettings(const QVariantMap &settings);
  void _undoUISettings(const QVariantMap &settings);

  // --- saved interface state
  QVariantMap timelineSettingsDict() const;
  void restoreTimelineSettings(const QVariant &settings);
  void restoreState();
  VQTimelineTab *openTimelineTabWithNode(const std::shared_ptr<VQObject> &node);
  // Steps 1, 2 and 6 of the selection routing; the panes are told as far
  // as they exist.
  void selectNodes(const QList<VQStoryNodePtr> &nodes, QObject *view, bool changeRoot, const QString &uiKey) override;

  // --- project settings
  void updateProjectStructure(const QString &text);
  void updateProjectSettingsWithObject(const std::shared_ptr<VQObject> &settings);
  void _applyProjectSettings();

  void updateProjectSettings(const QVariantMap &settings) override;
  QString projectVideoFormat() const override;
  bool shouldUpdateProjectSettings() const;
  double selectedTimescale() const;
  double editingTimescale() const override;
  double projectFrameRate() const;
  VQStoryNodePtr currentShowNode() const;
  VQStoryNodePtr timelineShowNode() const;
  VQStoryNodePtr showNodeForNode(const VQStoryNodePtr &node) const;
  std::optional<VQObjectList> changesForSettings(const QVariantMap &settings, const VQStoryNodePtr &show);
  // Retimes every timeline of the node's subtree; the changed assets.
  QList<std::shared_ptr<VQAsset>> updateTimelineForNode(const VQStoryNodePtr &node, double rate);
  QVariantList updateCurrentShowSettings(const QVariantMap &settings, bool warn);
  void formatChanged(const QVariantMap &info);

  // --- viewer frame requests
  void documentStateUpdateRequest(const QVariant &request) override;
  void updateViewer(const QVariant &request) { documentStateUpdateRequest(request); }
  void updateViewerWithAsset(const vq_sptr<zi_asset> &asset, double time);

  // --- timeline tabs
  // The timeline tab bar's add button sends it by name.
  Q_INVOKABLE void openEmptyTimelineTab(QObject *sender = nullptr);
  void openTimelineInCurrentTab(const std::shared_ptr<VQObject> &node);
  void openTimelineInNewTab(const std::shared_ptr<VQObject> &node);
  void cleanUpEmptyTab(VQTimelineTab *tab) override;
  QList<VQStoryNodePtr> closeTabsForNodes(const QList<VQStoryNodePtr> &nodes);
  // Shared by every open project, never reset while the program runs.
  static qint64 &emptyTimelineCounter();
  VQStoryNodePtr storyNodeOfTab(const VQTimelineTab *tab) const;

  // --- selection and time routing
  void clearSelection(const QString &uiKey, QObject *view);
  void timelineSelectionDidChange(VQTimelineTab *tab);
  void _udpateSelectedClips(const QVariantList &clips, VQTimelineTab *tab);
  void updateInspector(VQTimelineTab *tab, const QVariantList &clips, double time);
  void _refreshInspector();
  double offsetOfClip(const vq_sptr<zi_clip> &clip, const vq_sptr<zi_timeline> &timeline) const;
  void timeChanged(const QVariantMap &info) override;
  void playerStopped(const VQNotification &note);
  void refreshUI(const VQNotification &note);
  void togglePlayback(QObject *sender);
  bool playerIsLooping() const override;
  bool viewerShowsTimeline() const override;
  void moveTimeline(const QString &action, QObject *sender) override;
  void oscSelectionChanged(const QVariantMap &info);
  void oscCreateText(const QVariant &request);
  // The viewer switches to its text controls (after a title was added).
  void setViewerTextMode();
  QVariantList clipsAtTime(double seconds) const;
  void assetModified(const QVariantMap &update) { _updateAsset(update); }
  void clipModified(const std::shared_ptr<VQObject> &clip, const QVariant &info) override;
  QVariant selectedRange() const { return selectedRange_; }
  // Set without telling the inspector: for an edit that itself refreshes it.
  void setSelectedRange(const QVariant &range) { selectedRange_ = range; }
  // Counts every replacement of the selection.
  quint64 selectionChanges() const { return selectionChanges_; }

  // --- alerts and exports
  void displayAlert(const QString &message, const QString &info, const QString &title);
  void displayError(const QString &message, const QString &info);
  bool displayQuestion(const QString &title, const QString &message, const QString &info);
  static QString _sanitizeFileNameString(const QString &name);
  void exportSelection(QObject *sender = nullptr);
  void exportFCP7XML(QObject *sender = nullptr);
  void exportFCPXXML(QObject *sender = nullptr);

  // --- screenplay commands
  void openDocument(QObject *sender = nullptr);
  void addNewScreenplay(QObject *sender);
  void importFountain(QObject *sender = nullptr);
  void importScreenplay(const QUrl &url);
  // The name a project made from the screenplay file is proposed: the show's
  // name as the import gives it (the title page's Title, else the file's
  // name); empty for a file that cannot be read.
  static QString proposedProjectName(const QString &screenplayPath);
  void exportScreenplay(QObject *sender);
  void importEDL(QObject *) {}

  // --- importing media
  void importAssets(const VQDragInfo &drag, const VQStoryNodePtr &target, qint64 index, QObject *view) override;
  void importAssetsFromURLs(const QList<QUrl> &urls, const VQStoryNodePtr &target, qint64 index, QObject *view,
                            const std::optional<QVariantMap> &meta) override;
  void importMedia(QObject *sender = nullptr);

  // --- asset usage
  bool _doesTimeline(const VQStoryNodePtr &node, const std::shared_ptr<VQAsset> &asset) const;
  QList<VQStoryNodePtr> _timelines(const VQStoryNodePtr &node, const std::shared_ptr<VQAsset> &asset) const;
  bool timelineUsesAsset(const std::shared_ptr<VQAsset> &asset) const override;
  QList<VQStoryNodePtr> timelinesUsingAsset(const std::shared_ptr<VQAsset> &asset) const override;

protected:
  void documentDidClose() override;

private:
  void replaceSelection(const QVariantList &selection);
  void showSource(bool library, const QString &label);
  VQFrameRequestState frameRequestState() const;
  // editor: the screenplay editor that asked, or none for the window's own.
  void showScreenplayNode(const VQScreenplayUpdate &update, QObject *editor);
  void runImport(const std::function<QList<std::shared_ptr<VQAsset>>()> &makeStubs,
                 const std::shared_ptr<VQLoaderContext> &context, const VQStoryNodePtr &target,
                 const VQStoryNodePtr &folder, qint64 index, QObject *view);
  void observeNotifications();
  void readPartialAssets();
  void keepPackageReadWithLosses(const QString &path, const VQProjectPackage::Contents &contents);
  QString packagePathForName(const QString &name) const;
  void forgetChanges();

  std::shared_ptr<VQStory> story_;
  mutable std::mutex projectSettingsLock_;
  std::shared_ptr<VQProjectSettings> projectSettings_;
  std::unique_ptr<VQDocumentWindows> windows_;
  QVariantList selection_;
  QVariant inspectorSettings_;
  QVariant timelineSettings_;
  VQOperationQueue inspectorQueue_;
  VQOperationQueue importQueue_;
  bool modifyingSelection_ = false;
  quint64 selectionChanges_ = 0;
  QVariant selectedRange_;
  VQImportLog importLog_;
  double currentTime_ = 0;
  QVariantMap timelineUIStates_;
  std::function<void()> cloudSync_;
  int displayNameChanges_ = 0;
};
