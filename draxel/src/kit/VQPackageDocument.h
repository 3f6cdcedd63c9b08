#pragma once
// A document kept on disk as a package (a directory of named files, written
// whole through VQPackageStore). It owns its undo manager and counts as
// edited while the manager's change count is not 0 or a change without an
// undo step is pending. A titled document saves itself in place a few
// seconds after a change and when it closes; an untitled one asks for a
// location at its first save, and when closed edited asks Save / Don't Save
// / Cancel. A package read with losses (or written by a newer version) is
// not written over behind the user's back: it is treated like an untitled
// one until the user saves on purpose.

#include "kit/VQPackageStore.h"
#include "kit/VQUndoManager.h"

#include <QString>
#include <QTimer>

#include <optional>

class QWidget;

struct VQDocumentError {
  QString domain;
  int code = 0;
  QString message;
};

class VQPackageDocument {
public:
  static constexpr int DefaultAutosaveDelayMs = 3000;

  VQPackageDocument();
  virtual ~VQPackageDocument();
  VQPackageDocument(const VQPackageDocument &) = delete;
  VQPackageDocument &operator=(const VQPackageDocument &) = delete;

  // The package's path; empty while untitled.
  const QString &path() const { return path_; }
  void setPath(const QString &path) { path_ = path; }
  const QString &typeName() const { return typeName_; }
  void setTypeName(const QString &type) { typeName_ = type; }
  // The package extension, without the dot; a chosen location gets it.
  const QString &extension() const { return extension_; }
  void setExtension(const QString &extension) { extension_ = extension; }

  // Whether the package may be written over without the user asking for it.
  enum class Overwrite {
    Free,        // autosaves and closing save in place
    OnPurpose,   // only a Save the user asks for writes in place (a package read with losses)
    Elsewhere,   // never in place: a Save asks for a new location (a package of a newer version)
  };
  Overwrite overwrite() const { return overwrite_; }
  void setOverwrite(Overwrite overwrite);
  // What reading the package lost or may have lost, for the user; empty when nothing.
  const QString &readNotice() const { return readNotice_; }
  void setReadNotice(const QString &notice) { readNotice_ = notice; }

  // The name given, else the package's base name, else "Untitled".
  QString displayName() const;
  virtual void setDisplayName(const QString &name) { displayName_ = name; }

  VQUndoManager *undoManager() { return &undoManager_; }
  bool isDocumentEdited() const { return undoManager_.changeCount() != 0 || unsavedChange_; }
  // A change that leaves no undo step still has to reach the disk.
  void noteUnsavedChange();
  // The state on disk (or a fresh one) is the document's state again.
  void discardUnsavedChange() { unsavedChange_ = false; }

  // The package's files; none with an error.
  virtual std::optional<VQPackageStore::Entries> fileWrapperOfType(const QString &type, VQDocumentError *error) = 0;
  // Reads the package at path; the path is not yet the document's.
  virtual bool readFromPackage(const QString &path, const QString &type, VQDocumentError *error) = 0;

  // Reads and, on success, takes the path.
  bool readFromPath(const QString &path, VQDocumentError *error = nullptr);
  // Writes to the document's path; an untitled one asks where first.
  // False when it failed or the user cancelled (then the error is empty).
  bool save(VQDocumentError *error = nullptr);
  bool saveTo(const QString &path, VQDocumentError *error = nullptr);
  // Saves in place when titled and edited; true when nothing was left unsaved.
  bool autosave();
  int autosaveDelay() const { return autosaveDelayMs_; }
  void setAutosaveDelay(int ms) { autosaveDelayMs_ = ms; }
  bool autosaveScheduled() const { return autosaveTimer_.isActive(); }

  // Saves what is edited (asking when untitled); false when the user
  // cancelled or the save failed, and the document stays open.
  bool canClose();
  // canClose, then the document lets go of its windows.
  bool close();
  // Closes without asking anyone (a quit by signal): a titled document saves
  // in place; an untitled one, or one that cannot be saved in place (a full
  // disk, a package not to be written over), goes into a new package in
  // rescueFolder instead (rescuedPath()). Always closes; the error says why
  // it was not saved in place; false when the changes were kept nowhere.
  bool closeWithoutAsking(const QString &rescueFolder, VQDocumentError *error = nullptr);
  bool isClosed() const { return closed_; }
  // Where closeWithoutAsking kept the changes; empty when saved in place or unchanged.
  const QString &rescuedPath() const { return rescuedPath_; }
  // closeWithoutAsking could keep the changes nowhere.
  bool changesKeptNowhere() const { return changesKeptNowhere_; }

  // Window side, for the controller.
  virtual void makeWindowControllers() {}
  virtual void showWindows() {}
  QWidget *presenterParent() const { return presenterParent_; }
  void setPresenterParent(QWidget *parent) { presenterParent_ = parent; }

  VQPackageStore &packageStore() { return store_; }

protected:
  // Called once when the document closes, after anything edited was saved.
  virtual void documentDidClose() {}

private:
  void scheduleAutosave();
  void finishClosing();
  bool savesInPlaceUnasked() const { return !path_.isEmpty() && overwrite_ == Overwrite::Free; }
  void noteSaved();
  // Writes the document into a new package in folder without making it the
  // document's path; the path written, or empty with the error.
  QString rescueInto(const QString &folder, VQDocumentError *error);
  // A path in the folder that names nothing yet, from the display name.
  QString freshPathIn(const QString &folder) const;

  QString path_;
  QString typeName_;
  QString extension_;
  QString displayName_;
  VQUndoManager undoManager_;
  VQPackageStore store_;
  QTimer autosaveTimer_;
  int autosaveDelayMs_ = DefaultAutosaveDelayMs;
  bool unsavedChange_ = false;
  bool closed_ = false;
  Overwrite overwrite_ = Overwrite::Free;
  QString readNotice_;
  QString rescuedPath_;
  bool changesKeptNowhere_ = false;
  QWidget *presenterParent_ = nullptr;
};
