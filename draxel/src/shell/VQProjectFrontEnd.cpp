/*
 * Ties the document controller, the project windows and the application delegate together. The
 * controller holds the open projects; an added project has its window watched, and a closed window
 * is reported to the delegate on a later turn of the event loop. A close button first goes through
 * closeFromWindow(), which holds the window open until the document is closed. Packages in the
 * autosave folder come back as untitled projects, and autosaved_ remembers which package each came
 * from until the project is removed.
 */
#include "shell/VQProjectFrontEnd.h"

#include "document/VQDocument.h"
#include "kit/VQDefaults.h"
#include "kit/VQPresenter.h"
#include "shell/VQAppDelegate.h"
#include "shell/VQDocumentActions.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQWindowController.h"
#include "viewer/VQGLSharing.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>
#include <QUrl>
#include <QTimer>

VQProjectFrontEnd::VQProjectFrontEnd(VQAppDelegate *delegate, QObject *parent)
    : QObject(parent), delegate_(delegate),
      controller_(
          [] {
            // A project renders with the engine: its devices share Qt's
            // context from the start.
            VQGLSharing::shareWithEngine();
            return std::make_shared<VQDocument>();
          },
          VQDefaults::standard()) {
  VQShellDocuments::install(this);
  VQWindowController::setCloseHandler([this](VQDocumentProtocol *document) { return closeFromWindow(document); });
  connect(&controller_, &VQPackageDocumentController::documentAdded, this, [this](VQPackageDocument *document) {
    if (auto *project = dynamic_cast<VQDocument *>(document))
      watchWindow(project);
  });
  connect(&controller_, &VQPackageDocumentController::documentRemoved, this, [this](VQPackageDocument *document) {
    // The copy offered at this start has served once the project closed,
    // unless its changes could be kept nowhere else.
    const QString autosavedPath = autosaved_.take(document);
    // take() gives an empty path for a project that was not reopened from autosave. The package is
    // kept when the project still lives at that very path, since deleting it would delete the
    // project's own files.
    if (!autosavedPath.isEmpty() && document->path() != autosavedPath && !document->changesKeptNowhere())
      QDir(autosavedPath).removeRecursively();
  });
}

// Both registrations made in the constructor refer to this object, so they must be withdrawn
// before it goes.
VQProjectFrontEnd::~VQProjectFrontEnd() {
  VQWindowController::setCloseHandler({});
  VQShellDocuments::install(nullptr);
}

int VQProjectFrontEnd::documentCount() const { return int(controller_.documents().size()); }

QStringList VQProjectFrontEnd::recentDocumentPaths() const {
  return const_cast<VQPackageDocumentController &>(controller_).recentDocuments().paths();
}

VQDocument *VQProjectFrontEnd::documentAt(int index) const {
  return index < controller_.documents().size() ? dynamic_cast<VQDocument *>(controller_.documents()[index].get())
                                                : nullptr;
}

// A project without a window controller is skipped, which is why createProject() calls this itself
// after makeWindowControllers().
void VQProjectFrontEnd::watchWindow(VQDocument *document) {
  if (!windowControllerOf(*document))
    return;
  auto *window = windowControllerOf(*document)->projectWindow();
  // Watched once however often a project is handed over.
  connect(window, &VQProjectWindow::windowClosed, this, &VQProjectFrontEnd::projectWindowClosed, Qt::UniqueConnection);
}

// This is a slot and not a lambda because Qt::UniqueConnection works only with member functions.
// The delegate is told on a later turn, after the window's signal has returned.
void VQProjectFrontEnd::projectWindowClosed() {
  if (delegate_)
    QTimer::singleShot(0, delegate_, [this] { delegate_->projectWindowClosed(); });
}

// The settings go in before the library or screenplay is set up, and the window controllers are
// made before watchWindow(), which needs them. A failed creation leaves an error text if the
// caller passed a place for one.
bool VQProjectFrontEnd::createProject(const QVariantMap &settings, const QString &screenplayPath,
                                      const QString &title, QString *error) {
  auto created = controller_.openUntitledDocument(false);
  auto *document = dynamic_cast<VQDocument *>(created.get());
  if (!document) {
    if (error)
      *error = tr("A new project could not be made.");
    return false;
  }
  document->updateProjectSettings(settings);
  if (screenplayPath.isEmpty())
    document->initLibrary();
  else
    document->initScreenplay(QUrl::fromLocalFile(screenplayPath));
  document->setDisplayName(title);
  document->makeWindowControllers();
  watchWindow(document);
  document->showWindows();
  document->syncProjectToCloud();
  return true;
}

QString VQProjectFrontEnd::proposedProjectName(const QString &screenplayPath) const {
  const QString name = VQDocument::proposedProjectName(screenplayPath);
  return name.isEmpty() ? VQShellDocuments::proposedProjectName(screenplayPath) : name;
}

// True means only that the opening was started; the outcome comes through projectOpened(), and
// error is left untouched.
bool VQProjectFrontEnd::openProject(const QString &path, QString *error) {
  Q_UNUSED(error);
  // Opening completes on a later turn; its failure is reported then.
  controller_.openDocument(path, true,
                           [this, path](const VQPackageDocumentController::DocumentPtr &document, bool,
                                        const VQDocumentError &failure) {
                             if (!document) {
                               VQPresenter::shared().displayError(tr("The project could not be opened."),
                                                                  failure.message);
                               emit projectOpened(path, false, failure.message);
                               if (delegate_)
                                 delegate_->projectWindowClosed();
                               return;
                             }
                             if (auto *project = dynamic_cast<VQDocument *>(document.get()))
                               watchWindow(project);
                             // The project is what the user asked for: the welcome window steps aside.
                             if (delegate_)
                               delegate_->hideWelcomeWindow();
                             emit projectOpened(path, true, QString());
                           });
  return true;
}

bool VQProjectFrontEnd::hasVisibleProjectWindow() const {
  for (const auto &document : controller_.documents())
    if (auto *project = dynamic_cast<VQDocument *>(document.get()))
      if (windowControllerOf(*project) && windowControllerOf(*project)->window()->isVisible())
        return true;
  return false;
}

// Returns false to hold the window open for a project in the list, and true for a document the
// controller does not hold.
bool VQProjectFrontEnd::closeFromWindow(QObject *document) {
  for (const auto &open : controller_.documents()) {
    // Both sides are compared as QObject pointers, since an object with several bases can have a
    // different address for each.
    if (dynamic_cast<QObject *>(open.get()) != document)
      continue;
    // Closing lets go of the window whose close button is being handled:
    // the document closes on the next turn, and the window stays meanwhile.
    std::weak_ptr<VQPackageDocument> weak = open;
    // The weak pointer keeps the queued call from extending the project's life: if the project is
    // gone by then, nothing happens. The delegate hears of the close only when closeDocument()
    // returns true.
    QTimer::singleShot(0, this, [this, weak] {
      if (auto still = weak.lock(); still && controller_.closeDocument(still) && delegate_)
        delegate_->projectWindowClosed();
    });
    return false;
  }
  return true;
}

bool VQProjectFrontEnd::closeAllForQuit() { return controller_.closeAllDocuments(); }

bool VQProjectFrontEnd::closeAllWithoutAsking() {
  return controller_.closeAllDocumentsWithoutAsking(autosaveFolder());
}

// Goes through the packages newest first; they are directories, hence QDir::Dirs. One that fails
// to open is logged and left on disk, and the rest are still tried.
void VQProjectFrontEnd::reopenAutosaved() {
  const QDir folder(autosaveFolder());
  const QStringList packages = folder.entryList({QStringLiteral("*.vqproj")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time);
  for (const QString &name : packages) {
    const QString path = folder.filePath(name);
    VQDocumentError error;
    VQPackageDocumentController::DocumentPtr document = controller_.openAsUntitled(path, &error);
    if (!document) {
      qWarning("The autosaved project \"%s\" could not be opened: %s", qPrintable(path), qPrintable(error.message));
      continue;
    }
    autosaved_.insert(document.get(), path);
    if (auto *project = dynamic_cast<VQDocument *>(document.get()))
      watchWindow(project);
  }
}
