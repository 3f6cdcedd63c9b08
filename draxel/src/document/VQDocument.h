#pragma once
// One open project: its package on disk, its story (library, structure, tag
// tree, library pane settings) and project settings, its windows, and the
// hub through which every pane changes the library. Library, tag and
// interface-settings changes are undone by installing whole snapshots.
// Main thread, except the work put on its two serial queues.

#include "document/VQDocumentProtocol.h"
#include "document/VQProjectSettings.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQOperationQueue.h"
#include "kit/VQPackageDocument.h"
#include "library/VQAsset.h"
#include "library/VQImportLog.h"
#include "library/VQTagNode.h"
#include "story/VQStoryNode.h"

#include <QList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class VQScreenplayEditorWindowController;
class VQStory;
class VQTimelineViewController;
class VQWindowController;

// New engine assets, each with "date-created" now added to its metadata;
// elements that are not assets are dropped.
vq_sptr<zi_array> assetsWithCreationDate(const vq_sptr<zi_array> &assets);
// Whether the node's asset holds a timeline whose clips use the asset's handle.
bool nodeTimelineContainsAsset(const VQStoryNodePtr &node, const std::shared_ptr<VQAsset> &asset);

class VQDocument : public VQDocumentProtocol, public VQPackageDocument {
  Q_OBJECT
public:
  // Reads the full assets of an unfinished import off the main thread,
  // handing each finished one to `finished` as it goes; the result keeps
  // the stubs' order and handles.
  using AssetReader = std::function<QList<std::shared_ptr<VQAsset>>(
      const QList<std::shared_ptr<VQAsset>> &stubs, const std::function<void(const std::shared_ptr<VQAsset> &)> &finished)>;
  static void setAssetReader(AssetReader reader);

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
  void setDisplayName(const QString &name) override;
  void rename(const QString &name) override;
  // A plain file name that names nothing yet beside the package.
  bool canTakeProjectName(const QString &name) const override;
  int displayNameChanges() const { return displayNameChanges_; }

  // --- fields
  VQStory *story() override { return story_.get(); }
  VQStory *storyPtr() override { return story_.get(); }
  std::shared_ptr<VQStory> sharedStory() const { return story_; }
  std::shared_ptr<VQProjectSettings> projectSettings() const { return projectSettings_; }
  void setProjectSettings(const std::shared_ptr<VQProjectSettings> &settings) { projectSettings_ = settings; }
  VQWindowController *windowController() const { return windowController_.get(); }
  VQScreenplayEditorWindowController *screenplayEditorWindowController() const {
    return screenplayEditorWindowController_.get();
  }
  VQTimelineViewController *currentTimelineViewController() const;
  const QVariantList &selection() const { return selection_; }
  void setSelection(const QVariantList &selection) { selection_ = selection; }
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
  void _postUndo(const std::shared_ptr<VQObject> &library);
  void _updateLibrary(const QVariantMap &record);
  void assetDidChange(const VQNotification &note) { _updateAsset(note.userInfo); }
  void multipleAssetsDidChange(const VQNotification &note) { updateAssets(note.userInfo); }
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
  VQTimelineViewController *openTimelineTabWithNode(const std::shared_ptr<VQObject> &node);
  // Steps 1, 2 and 6 of the selection routing; the panes are told as far
  // as they exist.
  void selectNodes(const QList<VQStoryNodePtr> &nodes, QObject *view, bool changeRoot, const QString &uiKey) override;

  // --- project settings
  void updateProjectStructure(const QString &text);
  void updateProjectSettingsWithObject(const std::shared_ptr<VQObject> &settings);
  void _applyProjectSettings();

  // --- asset usage
  bool _doesTimeline(const VQStoryNodePtr &node, const std::shared_ptr<VQAsset> &asset) const;
  QList<VQStoryNodePtr> _timelines(const VQStoryNodePtr &node, const std::shared_ptr<VQAsset> &asset) const;
  bool timelineUsesAsset(const std::shared_ptr<VQAsset> &asset) const override;
  QList<VQStoryNodePtr> timelinesUsingAsset(const std::shared_ptr<VQAsset> &asset) const override;

protected:
  void documentDidClose() override;

private:
  void observeNotifications();
  void readPartialAssets();
  std::shared_ptr<VQObject> currentLibraryObject() const;
  QString packagePathForName(const QString &name) const;
  void forgetChanges();

  std::shared_ptr<VQStory> story_;
  std::shared_ptr<VQProjectSettings> projectSettings_;
  std::unique_ptr<VQWindowController> windowController_;
  std::unique_ptr<VQScreenplayEditorWindowController> screenplayEditorWindowController_;
  QVariantList selection_;
  QVariant inspectorSettings_;
  QVariant timelineSettings_;
  VQOperationQueue inspectorQueue_;
  VQOperationQueue importQueue_;
  bool modifyingSelection_ = false;
  VQImportLog importLog_;
  double currentTime_ = 0;
  QVariantMap timelineUIStates_;
  std::function<void()> cloudSync_;
  int displayNameChanges_ = 0;
};
