#pragma once
// A project's cloud assistant: keeps the project's story tree in the cloud
// container, where the companion application reads it, and gathers the media
// packages the companion leaves in the project's folder there, for the user
// to import, download or discard.
//
// The container is a folder (the setting "cloudContainerFolder", by default
// $XDG_DATA_HOME/Velmora/Cloud). The project's packages are found by scanning
// its folder "Documents/<id>", again whenever a watcher sees it or a package
// in it change. Everything runs on the main thread except the container's
// first access, tree writes and downloads, which run one at a time on the
// module's own queue and report back through the main thread.

#include "browser/ZAMediaDocument.h"
#include "browser/ZAProjectDocument.h"
#include "document/VQCloudExchange.h"
#include "kit/VQOperationQueue.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class VQDefaults;

class ZAModuleDelegate {
public:
  virtual ~ZAModuleDelegate() = default;
  // A package with a title not seen before was recorded (main thread).
  virtual void mediaWasAddedToProject() = 0;
};

class ZAModule : public QObject, public VQCloudAssistant {
public:
  using Completion = std::function<void(bool success, const QVariantList &items)>;
  static const QString TitleToUUIDKey;   // "ZAProjectTitleToUUID"
  static const QString ContainerFolderKey; // "cloudContainerFolder"
  // The wait after a change in the project folder before it is scanned again.
  static constexpr int RescanDelayMs = 200;

  // Starts setup; the completion runs once, later, on the main thread.
  ZAModule(ZAModuleDelegate *delegate, const QString &projectName, Completion completion, VQDefaults &defaults);
  ~ZAModule() override;

  // The container's root: the setting, else the default folder.
  static QString containerRoot(VQDefaults &defaults);

  void setProjName(const QString &name);
  const QString &projName() const { return projName_; }
  const QString &projID() const { return projID_; }
  bool setupComplete() const { return setupComplete_; }
  bool documentInitialized() const { return documentInitialized_; }
  const QString &iCloudRoot() const { return root_; }
  QString projectFolder() const;
  QString makeProjectFileURL() const;

  void updateProjectFromJSONData(const QByteArray &data) override;
  QVariantList itemsToImport() override;
  void removeItemFromCloud(const QString &title);
  void removeItemsFromCloud(const QVariantList &titles) override;
  // Downloads straight into the folder; the completion runs on the main
  // thread with YES when every item succeeded.
  void downloadItems(const QVariantList &titles, const QUrl &folder, Completion completion) override;
  // "<folder>/ZADownload-dd-MM-yyyy", made with its parents; empty on an error.
  static QString createDownloadSubdirectoryAtURL(const QString &folder);

  // The project path as one string: a separator, then the titles joined by
  // it; the separator is the first candidate found in no title. None when
  // every candidate occurs.
  static std::optional<QString> generateProjectPathWithComponents(const QStringList &titles);
  static QStringList decodeProjectPath(const QString &path);
  // Whether two package paths name the same package: equal last two components.
  static bool compareAssetPathComponents(const QStringList &a, const QStringList &b);
  // Whether a title can name a file of its own in a folder.
  static bool isSafeFileTitle(const QString &title);

  // Scans the project folder and records its packages (also run by the watcher).
  void processiCloudMediaFiles();
  const QStringList &foundMediaFileURLs() const { return found_; }
  QStringList watchedPaths() const { return watcher_.directories(); }

private:
  struct Entry {
    QVariantMap metadata;
    QString cloudURL;
    QString packageKey; // its folder and its name
    QImage thumbnail;
    QByteArray imageData;
  };
  // A package opened once and kept open until it is removed.
  struct OpenPackage {
    std::shared_ptr<ZAMediaDocument> document;
    QByteArray signature; // of its files when read
    QImage thumbnail;
  };

  void setupFinished(bool containerReached);
  void applyPendingTree();
  void writeTree(const QByteArray &data);
  void complete(bool success, const QVariantList &items);
  void recordTitle(const QString &title);
  void storeTitleMap();
  void startMediaQuery();
  void stopMediaQuery();
  // Watches exactly these paths (those that exist).
  void watchOnly(const QStringList &paths);
  void loadMediaAtURL(const QString &path, const std::shared_ptr<ProjectTree> &tree);
  const OpenPackage *openPackage(const QString &path);
  QVariantMap itemOf(const Entry &entry) const;
  void syncAssetDictionary();
  void resolveAssetPathConflicts();
  std::shared_ptr<ProjectTree> currentTree() const;
  // Runs on the main thread later, unless the module is gone by then.
  void onMainThread(std::function<void()> work);

  ZAModuleDelegate *delegate_;
  VQDefaults &defaults_;
  Completion completion_;
  QString projName_, projID_, root_;
  QVariantMap projTitleIDMap_;
  bool setupComplete_ = false, documentInitialized_ = false;
  QByteArray latestJSONUpdate_;
  // The open project file; the writer thread opens it the first time.
  struct ProjectSlot {
    mutable std::mutex lock;
    std::shared_ptr<ZAProjectDocument> document;
    std::shared_ptr<ZAProjectDocument> get() const {
      const std::lock_guard<std::mutex> hold(lock);
      return document;
    }
    void set(std::shared_ptr<ZAProjectDocument> opened) {
      const std::lock_guard<std::mutex> hold(lock);
      document = std::move(opened);
    }
  };
  const std::shared_ptr<ProjectSlot> projDoc_ = std::make_shared<ProjectSlot>();
  QStringList found_, expected_;
  QMap<QString, Entry> assets_;
  QHash<QString, QString> titleOfPackage_; // the title a package was last recorded under
  QHash<QString, OpenPackage> openPackages_;
  QFileSystemWatcher watcher_;
  QTimer rescan_;
  bool querying_ = false;
  bool closing_ = false;
  VQOperationQueue work_{QStringLiteral("velmora.cloud"), 1};
};
