#include "document/VQDocument.h"

#include "library/VQAssetLoader.h"
#include "library/VQLoaderContext.h"
#include "document/VQDocumentWindows.h"
#include "document/VQImportRetry.h"
#include "document/VQNewProjectSettings.h"
#include "library/VQImportFailure.h"
#include "document/VQProjectPackage.h"
#include "kit/VQDefaults.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQPresenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "story/VQVersionController.h"
#include "document/VQTimelineTab.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtDebug>

namespace {
// QoS 25 (user-initiated) maps to a normal-priority serial queue here.
constexpr int kSerial = 1;
} // namespace

VQDocument::VQDocument()
    : inspectorQueue_(QStringLiteral("Doc Inspector Updates"), kSerial),
      importQueue_(QStringLiteral("Library Import"), kSerial) {
  setTypeName(VQProjectPackage::kTypeName);
  setExtension(VQProjectPackage::kExtension);
  QVariantMap settings = VQNewProjectSettings::current();
  settings.insert(kVQProjectTitle, displayName());
  story_ = std::make_shared<VQStory>(settings);
  setProjectSettings(VQProjectSettings::initWithSettings(settings));
}

VQDocument::~VQDocument() {
  VQNotificationCenter::defaultCenter().removeObserver(this);
  // Imports still running hold the document weakly; wait for them before
  // the fields they report to go away. The wait does not turn the event
  // loop: a half-destroyed document must not see a quit or another close
  // run inside its destructor. What they post to the main thread runs
  // later and finds the document gone.
  importQueue_.cancelAllOperations();
  inspectorQueue_.cancelAllOperations();
  importQueue_.blockUntilAllOperationsAreFinished();
  inspectorQueue_.blockUntilAllOperationsAreFinished();
}

void VQDocument::forgetChanges() {
  undoManager()->removeAllActions();
  undoManager()->clearChangeCount();
  discardUnsavedChange();
}

std::optional<VQPackageStore::Entries> VQDocument::fileWrapperOfType(const QString &type, VQDocumentError *error) {
  VQNotificationCenter::defaultCenter().post(VQDocumentWillSaveNotification, this);
  // Without a window the state read from the package is written back as it was.
  QVariant inspector = inspectorSettings_, timeline = timelineSettings_;
  if (windows_) {
    inspector = windows_->inspectorUISettings();
    timeline = timelineSettingsDict();
  }
  return VQProjectPackage::entries(type, *story_, *projectSettings_, inspector, timeline, error);
}

bool VQDocument::readFromPackage(const QString &path, const QString &type, VQDocumentError *error) {
  const auto contents = VQProjectPackage::read(path, type, *story_, error);
  if (contents) {
    updateProjectSettingsWithObject(contents->settings);
    inspectorSettings_ = contents->inspectorSettings;
    timelineSettings_ = contents->timelineSettings;
    keepPackageReadWithLosses(path, *contents);
    readPartialAssets();
  }
  if (!contents && error && error->code == VQProjectPackage::kUnknownTypeCode) return false;
  forgetChanges();
  return bool(contents);
}

// A package read with losses stays as it was until the user saves on
// purpose (a newer version's never in place), and a copy of it is kept
// beside it; the notice says so.
void VQDocument::keepPackageReadWithLosses(const QString &path, const VQProjectPackage::Contents &contents) {
  QString notice = contents.lossNotice;
  if (contents.newerVersion) setOverwrite(Overwrite::Elsewhere);
  else if (contents.damaged) setOverwrite(Overwrite::OnPurpose);
  if (contents.damaged) {
    QString copyError;
    const QString copy = VQPackageStore::keepCopyBeside(path, QStringLiteral("backup"), &copyError);
    notice += copy.isEmpty() ? QStringLiteral(" No copy of it as it was could be kept (%1).").arg(copyError)
                             : QStringLiteral(" A copy of it as it was is kept in \"%1\".").arg(copy);
    if (!contents.newerVersion)
      notice += QStringLiteral(" It is saved over only when you choose Save.");
  }
  if (!notice.isEmpty()) qWarning("%s", qPrintable(notice));
  setReadNotice(notice);
}

// An import cut short when the project was last open: its stubs are read
// again through the importer, which hands each full asset to this document.
// Files that failed stay failed until the user retries them.
void VQDocument::readPartialAssets() {
  QList<std::shared_ptr<VQAsset>> stubs;
  if (story_->library())
    for (const auto &stub : story_->library()->partialAssets())
      if (!VQIsFailedImport(stub)) stubs << stub;
  VQReadStubs(*this, stubs);
}

void VQDocument::makeWindowControllers() {
  if (windows_) return;
  // Restoring the saved selection is not an edit.
  const bool wasEdited = isDocumentEdited();
  windows_ = VQMakeDocumentWindows(this);
  setPresenterParent(windows_->window());
  observeNotifications();
  if (VQTimelineTab *timeline = currentTimelineTab()) timeline->setDocDelegate(this);
  windows_->connectPanesToDocument();
  windows_->synchronizeWindowTitleWithDocumentName(displayName());
  _applyProjectSettings();
  restoreState();
  if (!wasEdited) discardUnsavedChange();
}

void VQDocument::observeNotifications() {
  auto &center = VQNotificationCenter::defaultCenter();
  center.addObserver(this, VQTagsWillChangeNotification, this, [this](const VQNotification &n) { tagsWillChange(n); });
  center.addObserver(this, VQReplaceTagNotification, nullptr, [this](const VQNotification &n) { replaceTag(n); });
  // Icons loaded in the background say only that something changed, not for
  // which project: every open project's panes read theirs again.
  center.addObserver(this, VQRefreshUINotification, nullptr, [this](const VQNotification &n) { refreshUI(n); });
  // Asset changes count only from this project's own viewer and version
  // controller: another open project's edits must never land here.
  QObject *viewer = windows()->viewerPane();
  VQVersionController::addDocument(this);
  for (QObject *sender : {viewer, static_cast<QObject *>(VQVersionController::instanceForDocument(this))})
    center.addObserver(this, VQAssetDidChangeNotification, sender, [this](const VQNotification &n) { assetDidChange(n); });
  center.addObserver(this, VQMultipleAssetsDidChangeNotification, viewer,
                     [this](const VQNotification &n) { multipleAssetsDidChange(n); });
  // Playback moves the viewer's time without telling the document: the stop
  // does, or a move back to the time last heard of would count as no move
  // and never reach the viewer, whose next run would start where this one ended.
  center.addObserver(this, VQPlayerDidStopPlaybackNotification, windows()->viewerPlayer(),
                     [this](const VQNotification &n) { playerStopped(n); });
}

void VQDocument::showWindows() {
  if (!windows_) return;
  QWidget *window = windows_->window();
  window->show();
  if (!isFirstLaunch()) {
    window->raise();
    window->activateWindow();
    window->setFocus();
  }
  if (!readNotice().isEmpty()) {
    const QString notice = readNotice();
    setReadNotice(QString()); // told once
    VQPresenter::shared().displayAlert(QStringLiteral("The project was not read whole."), notice, QString(), window);
  }
  reconnectMedia();
}

bool VQDocument::isFirstLaunch() {
  VQDefaults &defaults = VQDefaults::standard();
  if (defaults.boolForKey(QStringLiteral("appLaunched"))) return false;
  defaults.setBool(QStringLiteral("appLaunched"), true);
  return true;
}

void VQDocument::reconnectMedia(QObject *) {
  if (!story_->library()) return;
  const auto missing = story_->library()->missingAssets();
  if (missing.isEmpty() || !windows_) return;
  windows_->reconnectMissingAssets(missing);
}

VQStoryNodePtr VQDocument::_startNode() const {
  const auto library = story_->library();
  const VQStoryNodePtr root = library ? library->rootNode() : nullptr;
  if (!root) return nullptr;
  for (const VQStoryNodePtr &child : root->children())
    if (child->isShow()) return child;
  return root;
}

void VQDocument::initLibrary() {
  const VQStoryStructurePtr structure = story_->structure();
  if (structure)
    story_->setLibrary(VQLibrary::libraryWithStructure(*structure, projectSettings_->dict(), story_));
  VQNotificationCenter::defaultCenter().post(VQLibraryDidChangeNotification, this,
                                             {{QStringLiteral("VQObject"), VQVariantFromObject(currentLibraryObject())}});
  const VQStoryNodePtr start = _startNode();
  if (start) selectNodes({start}, nullptr, true, QStringLiteral("selected.storyNode"));
  if (VQTimelineTab *timeline = currentTimelineTab(); timeline && start) {
    timeline->setTimelineModelWithNode(VQObject::newWithObject(start->baseNode()));
    timeline->updateStoryPath({start});
  }
  forgetChanges();
}

void VQDocument::setDisplayName(const QString &name) {
  if (name == displayName()) return;
  VQPackageDocument::setDisplayName(name);
  ++displayNameChanges_;
  if (windows_) windows_->synchronizeWindowTitleWithDocumentName(name);
}

void VQDocument::rename(const QString &name) {
  if (name == displayName()) return;
  if (!path().isEmpty()) {
    // The name becomes a file name next to the package: it must stay in the
    // folder and must not take another project's place.
    if (canTakeProjectName(name)) setPath(packagePathForName(name));
    else qWarning("rename: \"%s\" cannot name the package; only the display name changes", qPrintable(name));
  }
  setDisplayName(name);
}

QString VQDocument::packagePathForName(const QString &name) const {
  const QFileInfo old(path());
  return old.dir().filePath(QString::asprintf("%s.%s", qPrintable(name), qPrintable(old.suffix())));
}

bool VQDocument::canTakeProjectName(const QString &name) const {
  if (!isPlainFileName(name)) return false;
  return path().isEmpty() || !QFileInfo::exists(packagePathForName(name));
}

VQTimelineTab *VQDocument::currentTimelineTab() const { return windows_ ? windows_->shownTimelineTab() : nullptr; }

std::shared_ptr<VQObject> VQDocument::currentLibraryObject() const {
  const auto library = story_->library();
  return VQObject::newWithObject(library ? library->library() : nullptr);
}

void VQDocument::documentDidClose() {
  VQNotificationCenter::defaultCenter().removeObserver(this);
  if (windows_) windows_->closeWindows();
}
