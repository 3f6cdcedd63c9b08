#pragma once
// The document's side of the cloud exchange. The exchange is switched off
// (shouldSyncWithCloud answers NO), so the document never starts it; the
// hooks still answer an assistant and an import window handed to them.
#include "document/VQCloudExchange.h"
#include "story/VQStoryNode.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class ZAModuleDelegate;

// The library pane's cloud button.
struct VQCloudButtonState {
  bool enabled = false;
  QString imageName; // "Icon-iCloud-N" or "Icon-iCloud-D"
};

class VQDocumentCloudHooks : public VQCloudImportDelegate {
public:
  // What the hooks need of the project.
  struct Project {
    std::function<VQStoryNodePtr()> rootNode;
    std::function<VQStoryNodePtr(const QString &)> nodeAtPath;
    // Imports the files into the node with the metadata (rating, notes).
    std::function<void(const QList<QUrl> &, const VQStoryNodePtr &, const QVariantMap &)> importFiles;
    std::function<QString()> displayName;
  };
  explicit VQDocumentCloudHooks(Project project);
  ~VQDocumentCloudHooks();

  bool shouldSyncWithCloud() const { return false; }
  static bool usesUbiquitousStorage() { return false; }
  VQCloudAssistant *cloudAssistant() const { return assistant_.get(); }
  // For the other side of the interface (and tests): an assistant made elsewhere.
  void setCloudAssistant(std::unique_ptr<VQCloudAssistant> assistant) { assistant_ = std::move(assistant); }
  // The project's own assistant (the cloud exchange module), reporting to
  // these hooks; made by startCloudExchange when the exchange is on.
  std::unique_ptr<VQCloudAssistant> makeCloudAssistant();
  void startCloudExchange();
  void setImportWindow(VQCloudImportWindow *window) { importWindow_ = window; }
  const VQCloudButtonState &cloudButton() const { return button_; }

  void syncProjectToCloud();
  QByteArray projectTreeData() const;
  static QVariantMap projectTree(const VQStoryNodePtr &node);
  void syncProjectFromCloud();
  void downloadItems(const QVariantList &items, const QUrl &folder) override;
  void removeSyncItems(const QVariantList &items) override;
  void mediaWasAddedToProject();
  void mediaWasRemovedFromProjectPath(const QString &) {}
  // The assistant's readiness (the completion of its creation).
  void assistantReady(bool success, const QVariantList &itemsWaiting);

private:
  void importDownloaded(const QVariantList &downloaded, const QUrl &folder);
  Project project_;
  std::unique_ptr<ZAModuleDelegate> moduleDelegate_; // outlives the assistant
  std::unique_ptr<VQCloudAssistant> assistant_;
  VQCloudImportWindow *importWindow_ = nullptr;
  VQCloudButtonState button_;
};
