/*
 * Tracks a document's unsaved changes and gets them to disk by timed autosave, on request or while
 * closing. A change starts a timer whose autosave() writes through saveTo(), as save() and
 * canClose() do, and a successful write ends in noteSaved(), which resets the change marks and
 * stops the timer. close() may ask the user and can be refused, whereas closeWithoutAsking() goes
 * through regardless and writes to a rescue folder what cannot be saved in place.
 */
#include "kit/VQPackageDocument.h"

#include "kit/VQPresenter.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

VQPackageDocument::VQPackageDocument() {
  autosaveTimer_.setSingleShot(true);
  // Capturing this needs no context object: both senders are members, so their connections end
  // with the document.
  QObject::connect(&autosaveTimer_, &QTimer::timeout, [this] { autosave(); });
  QObject::connect(&undoManager_, &VQUndoManager::changeCountChanged, [this](int) { scheduleAutosave(); });
}

VQPackageDocument::~VQPackageDocument() = default;

QString VQPackageDocument::displayName() const {
  if (!displayName_.isEmpty()) return displayName_;
  if (!path_.isEmpty()) return QFileInfo(path_).completeBaseName();
  return QStringLiteral("Untitled");
}

void VQPackageDocument::noteUnsavedChange() {
  // Kept apart from the undo manager's change count; noteSaved() resets both.
  unsavedChange_ = true;
  scheduleAutosave();
}

void VQPackageDocument::scheduleAutosave() {
  if (closed_ || !savesInPlaceUnasked() || !isDocumentEdited()) return;
  // Starting a running timer restarts it, so the delay counts from the latest change: with a delay
  // of 1000 ms, changes at 0 and 600 ms give one save at 1600 ms.
  autosaveTimer_.start(autosaveDelayMs_);
}

void VQPackageDocument::setOverwrite(Overwrite overwrite) {
  overwrite_ = overwrite;
  // Leaving Free drops an autosave already due; returning to it schedules one again if there are
  // edits.
  if (overwrite_ != Overwrite::Free) autosaveTimer_.stop();
  else scheduleAutosave();
}

bool VQPackageDocument::readFromPath(const QString &path, VQDocumentError *error) {
  if (!readFromPackage(path, typeName_, error)) return false;
  // Set only after a successful read, so a failed one leaves the previous path in place.
  path_ = path;
  return true;
}

bool VQPackageDocument::save(VQDocumentError *error) {
  if (!path_.isEmpty() && overwrite_ != Overwrite::Elsewhere) return saveTo(path_, error);
  VQSavePanel panel;
  panel.fileName = displayName();
  panel.fileTypes = QStringList{extension_};
  QString chosen = VQPresenter::shared().runSavePanel(panel, presenterParent_);
  // A cancelled panel returns false with the error untouched, which is how canClose() tells it
  // from a failed write.
  if (chosen.isEmpty()) return false;
  // Compares only the last suffix: with extension "abc", "plan.v2" becomes "plan.v2.abc".
  // extension_ holds no leading dot.
  if (!extension_.isEmpty() && QFileInfo(chosen).suffix() != extension_) chosen += QLatin1Char('.') + extension_;
  return saveTo(chosen, error);
}

// Path, overwrite mode and change marks move only after the write succeeds, so after a failure the
// document still counts as edited.
bool VQPackageDocument::saveTo(const QString &path, VQDocumentError *error) {
  const auto files = fileWrapperOfType(typeName_, error);
  if (!files) return false;
  QString writeError;
  if (!store_.write(path, *files, &writeError)) {
    if (error)
      *error = VQDocumentError{QStringLiteral("Velmora"), 3,
                               QStringLiteral("\"%1\" could not be saved: %2").arg(QFileInfo(path).fileName(), writeError)};
    return false;
  }
  path_ = path;
  // Written where the user asked (or where nothing held it back): the
  // document is an ordinary one from now on.
  overwrite_ = Overwrite::Free;
  noteSaved();
  return true;
}

void VQPackageDocument::noteSaved() {
  unsavedChange_ = false;
  autosaveTimer_.stop();
  undoManager_.clearChangeCount();
}

// Shows no dialog: a failure is only logged, and the timer is not restarted here, so another
// attempt needs a new trigger.
bool VQPackageDocument::autosave() {
  if (!isDocumentEdited()) return true;
  if (!savesInPlaceUnasked()) return false;
  VQDocumentError error;
  if (saveTo(path_, &error)) return true;
  qWarning("autosave failed: %s", qPrintable(error.message));
  return false;
}

bool VQPackageDocument::canClose() {
  if (!isDocumentEdited()) return true;
  if (savesInPlaceUnasked()) {
    VQDocumentError error;
    if (saveTo(path_, &error)) return true;
    VQPresenter::shared().displayError(error.message, QString(), presenterParent_);
    return false;
  }
  VQAlert alert;
  alert.message = QStringLiteral("Do you want to save the changes made to the document \"%1\"?").arg(displayName());
  alert.informativeText = QStringLiteral("Your changes will be lost if you don't save them.");
  alert.buttons = QStringList{QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")};
  const int answer = VQPresenter::shared().runAlert(alert, presenterParent_).button;
  // Answers are indexes into the button list: 0 saves, 1 discards and allows closing, and anything
  // else, such as 2 for Cancel, keeps the document open.
  if (answer == 1) return true;
  if (answer != 0) return false;
  VQDocumentError error;
  if (save(&error)) return true;
  if (!error.message.isEmpty()) VQPresenter::shared().displayError(error.message, QString(), presenterParent_);
  return false;
}

bool VQPackageDocument::close() {
  if (closed_) return true;
  if (!canClose()) return false;
  finishClosing();
  return true;
}

// The result tells whether the changes were kept, not whether the document closed. The error can
// be filled even when it is true, if saving in place failed but the rescue worked, so callers must
// go by the result.
bool VQPackageDocument::closeWithoutAsking(const QString &rescueFolder, VQDocumentError *error) {
  if (closed_) return true;
  bool kept = true;
  if (isDocumentEdited()) {
    VQDocumentError failure;
    if (!savesInPlaceUnasked() || !saveTo(path_, &failure)) {
      // Nobody is there to ask: what cannot go in place goes where the next
      // start finds it.
      VQDocumentError rescueFailure;
      rescuedPath_ = rescueInto(rescueFolder, &rescueFailure);
      kept = !rescuedPath_.isEmpty();
      changesKeptNowhere_ = !kept;
      if (failure.message.isEmpty()) failure = rescueFailure;
      else if (!kept) failure.message += QStringLiteral("; ") + rescueFailure.message;
      if (error) *error = failure;
    }
  }
  finishClosing();
  return kept;
}

// Unlike saveTo(), leaves path_ and overwrite_ alone, so the rescue copy does not become the
// document's own location. An empty result means failure.
QString VQPackageDocument::rescueInto(const QString &folder, VQDocumentError *error) {
  const auto failed = [error](const QString &message) {
    if (error) *error = VQDocumentError{QStringLiteral("Velmora"), 3, message};
    return QString();
  };
  if (!QDir().mkpath(folder)) return failed(QStringLiteral("The folder \"%1\" could not be made.").arg(folder));
  const auto files = fileWrapperOfType(typeName_, error);
  if (!files) return QString();
  const QString path = freshPathIn(folder);
  QString writeError;
  if (!store_.write(path, *files, &writeError))
    return failed(QStringLiteral("\"%1\" could not be saved: %2").arg(QFileInfo(path).fileName(), writeError));
  noteSaved();
  return path;
}

void VQPackageDocument::finishClosing() {
  // Set before documentDidClose(), so a close() called from there returns at once instead of
  // closing twice.
  closed_ = true;
  autosaveTimer_.stop();
  documentDidClose();
}

QString VQPackageDocument::freshPathIn(const QString &folder) const {
  QString base = displayName();
  // A slash would turn the name into a subfolder. With extension "abc", "A/B" gives "A-B.abc",
  // then "A-B 2.abc" if that exists.
  base.replace(QLatin1Char('/'), QLatin1Char('-'));
  // Keeps the file from being hidden by a leading dot: ".plan" becomes "Untitled.plan".
  if (base.isEmpty() || base.startsWith(QLatin1Char('.'))) base.prepend(QStringLiteral("Untitled"));
  const QString suffix = extension_.isEmpty() ? QString() : QLatin1Char('.') + extension_;
  const QDir dir(folder);
  QString path = dir.filePath(base + suffix);
  for (int n = 2; QFileInfo::exists(path); ++n) path = dir.filePath(QStringLiteral("%1 %2%3").arg(base).arg(n).arg(suffix));
  return path;
}
