#pragma once
// A document kept on disk as a package (a directory of named files, written
// whole through VQPackageStore). It owns its undo manager and counts as
// edited while the manager's change count is not 0 or a change without an
// undo step is pending. A titled document saves itself in place a few
// seconds after a change and when it closes; an untitled one asks for a
// location at its first save, and when closed edited asks Save / Don't Save
// / Cancel.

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
  // in place, an untitled edited one into a new package in rescueFolder.
  // Always closes; false with the error when something was left unsaved.
  bool closeWithoutAsking(const QString &rescueFolder, VQDocumentError *error = nullptr);
  bool isClosed() const { return closed_; }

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
  QWidget *presenterParent_ = nullptr;
};
