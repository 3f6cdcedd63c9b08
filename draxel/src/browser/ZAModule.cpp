/*
 * Ties a project title to a lasting id and keeps the project's story tree in the container folder
 * named by that id. The constructor queues the container check, whose result comes back through
 * onMainThread to setupFinished. A tree handed over before that waits in latestJSONUpdate_, where
 * a newer one replaces it. Later trees go to writeTree, which works on the queue and, on success,
 * returns to the main thread to record the title.
 */
#include "browser/ZAModule.h"

#include "kit/VQDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <QtDebug>

#include <utility>

const QString ZAModule::TitleToUUIDKey = QStringLiteral("ZAProjectTitleToUUID");
const QString ZAModule::ContainerFolderKey = QStringLiteral("cloudContainerFolder");

namespace {
const QString kProjectSuffix = QStringLiteral(".vqproj");

// The folder where a project file waits before it enters the container.
QString localDocumentsFolder() { return QDir::homePath() + QStringLiteral("/Documents"); }
} // namespace

ZAModule::ZAModule(ZAModuleDelegate *delegate, const QString &projectName, Completion completion,
                   VQDefaults &defaults)
    : delegate_(delegate), defaults_(defaults), completion_(std::move(completion)) {
  // Must precede the lookup: the map is searched by the name without its suffix, so "Film.vqproj"
  // and "Film" find the same id.
  setProjName(projectName);
  projTitleIDMap_ = defaults_.dictionaryForKey(TitleToUUIDKey);
  projID_ = projTitleIDMap_.value(projName_).toString();
  if (projID_.isEmpty()) {
    projID_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    projTitleIDMap_.insert(projName_, projID_);
    storeTitleMap();
  }
  root_ = containerRoot(defaults_);
  rescan_.setSingleShot(true);
  rescan_.setInterval(RescanDelayMs);
  connect(&rescan_, &QTimer::timeout, this, &ZAModule::processiCloudMediaFiles);
  // Starting a running timer restarts it, so a burst of changes ends in one scan: changes at 0 and
  // 150 ms lead to a scan at about 350 ms.
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, &rescan_, qOverload<>(&QTimer::start));
  connect(&watcher_, &QFileSystemWatcher::fileChanged, &rescan_, qOverload<>(&QTimer::start));

  // The container is reached off the main thread: it may be on a slow disk.
  work_.addOperation([this, root = root_, folder = projectFolder()] {
    // The worker uses its own copies of the paths, because root_ belongs to the main thread and is
    // cleared there on failure.
    if (!QDir().mkpath(root) || !QFileInfo(root).isDir()) {
      onMainThread([this] {
        qWarning("iCloud not available");
        root_.clear();
        setupFinished(false);
      });
      return;
    }
    QDir().mkpath(folder);
    const bool made = QFileInfo(folder).isDir();
    onMainThread([this, made] { setupFinished(made); });
  });
}

ZAModule::~ZAModule() {
  // Writes already asked for still reach the disk; their news goes nowhere.
  closing_ = true;
  stopMediaQuery();
  // Queued operations hold a pointer to this module, so they must end before its members are
  // destroyed.
  work_.waitUntilAllOperationsAreFinished();
}

QString ZAModule::containerRoot(VQDefaults &defaults) {
  const QString chosen = defaults.stringForKey(ContainerFolderKey);
  if (!chosen.isEmpty()) return QDir::cleanPath(chosen);
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Velmora/Cloud");
}

void ZAModule::setProjName(const QString &name) {
  projName_ = name.endsWith(kProjectSuffix) ? name.chopped(kProjectSuffix.size()) : name;
}

QString ZAModule::projectFolder() const { return root_ + QStringLiteral("/Documents/%1").arg(projID_); }

QString ZAModule::makeProjectFileURL() const {
  return root_ + QStringLiteral("/Documents/%1/project.%2").arg(projID_, ZAProjectDocument::extension());
}

void ZAModule::onMainThread(std::function<void()> work) {
  // With the module as context, Qt drops the call if the module is destroyed first. closing_ is
  // tested when the call runs, not when it is queued, so it is read on the main thread.
  QMetaObject::invokeMethod(
      this,
      [this, work = std::move(work)] {
        if (!closing_) work();
      },
      Qt::QueuedConnection);
}

void ZAModule::complete(bool success, const QVariantList &items) {
  if (!completion_) return;
  // The member is emptied before the call, so a completion that leads back here finds none and
  // cannot run twice. The explicit null is needed because a moved-from std::function has no
  // specified state.
  const Completion completion = std::move(completion_);
  completion_ = nullptr;
  completion(success, items);
}

void ZAModule::setupFinished(bool containerReached) {
  if (!containerReached) {
    complete(false, {});
    return;
  }
  const QString file = makeProjectFileURL();
  const bool hasFile = QFileInfo::exists(file);
  if (hasFile) {
    auto document = std::make_shared<ZAProjectDocument>();
    // A project file that cannot be read ends setup before setupComplete_ is set. Later trees then
    // stay pending instead of being written over it.
    if (!document->readFromPath(file)) {
      complete(false, {});
      return;
    }
    projDoc_->set(document);
  }
  // Must be set before applyPendingTree, or the pending tree would just be stored as pending
  // again.
  setupComplete_ = true;
  documentInitialized_ = hasFile;
  applyPendingTree();
  startMediaQuery();
  complete(true, hasFile ? itemsToImport() : QVariantList());
}

void ZAModule::applyPendingTree() {
  const QByteArray pending = std::exchange(latestJSONUpdate_, QByteArray());
  if (!pending.isEmpty()) updateProjectFromJSONData(pending);
}

void ZAModule::updateProjectFromJSONData(const QByteArray &data) {
  if (!setupComplete_) {
    latestJSONUpdate_ = data;
    return;
  }
  latestJSONUpdate_.clear();
  writeTree(data);
}

void ZAModule::writeTree(const QByteArray &data) {
  const std::unique_ptr<ProjectTree> tree = ProjectTree::initWithJSONData(data);
  const QString title = tree ? tree->title : QString();
  // The title and paths are worked out before queuing, so the worker does not read projID_ or
  // root_ while the main thread may change them.
  const QString fileURL = makeProjectFileURL();
  const QString staging = localDocumentsFolder() + QStringLiteral("/%1.%2").arg(projID_, ZAProjectDocument::extension());
  // Writes run one at a time, so a second tree finds the file the first one made.
  work_.addOperation([this, slot = projDoc_, data, title, fileURL, staging] {
    // Once a document is open, the new tree is read into it and written in place. If either step
    // fails, the title map and the name stay as they were.
    if (const std::shared_ptr<ZAProjectDocument> document = slot->get()) {
      if (!document->readFromData(data, ZAProjectDocument::typeName()) || !document->writeToPath(fileURL)) return;
      onMainThread([this, title] {
        recordTitle(title);
        documentInitialized_ = true;
      });
      return;
    }
    QDir().mkpath(QFileInfo(staging).path());
    QFile local(staging);
    if (!local.open(QIODevice::WriteOnly | QIODevice::Truncate) || local.write(data) != data.size()) return;
    // Closing flushes the buffered bytes, which must be in the file before it is moved or copied.
    local.close();
    // Moved when on the same disk, else copied and removed; never over an existing file.
    const bool moved = QFile::rename(staging, fileURL);
    auto opened = std::make_shared<ZAProjectDocument>();
    if (!moved || !opened->readFromPath(fileURL)) return;
    // The slot is filled only after the file has been read back from its final place.
    slot->set(opened);
    onMainThread([this, title] {
      recordTitle(title);
      documentInitialized_ = true;
    });
  });
}

void ZAModule::recordTitle(const QString &title) {
  if (title.isEmpty()) return;
  if (title != projName_) {
    // The id moves to the new title, so a rename keeps the same folder: {"A": id} becomes {"B":
    // id}. The name changes last because the old one is the key to remove.
    projTitleIDMap_.remove(projName_);
    projTitleIDMap_.insert(title, projID_);
    storeTitleMap();
  }
  setProjName(title);
}

void ZAModule::storeTitleMap() {
  defaults_.setObject(TitleToUUIDKey, projTitleIDMap_);
  defaults_.synchronize();
}

std::shared_ptr<ProjectTree> ZAModule::currentTree() const {
  // The copied pointer keeps the document alive even if the worker puts another in the slot
  // meanwhile.
  const std::shared_ptr<ZAProjectDocument> document = projDoc_->get();
  return document ? document->getProjectTree() : nullptr;
}
