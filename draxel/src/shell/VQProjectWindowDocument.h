#pragma once
// What a project window asks of its document.
#include <QString>
#include <QUrl>

class QObject;
class QWidget;
class VQUndoManager;

class VQProjectWindowDocument {
public:
  virtual ~VQProjectWindowDocument() = default;
  // The document as notification sender and registry entry.
  virtual QObject *documentObject() = 0;
  virtual QString displayName() const = 0;
  // Where the project is kept; empty until it is saved.
  virtual QString packagePath() const { return {}; }
  virtual VQUndoManager *undoManager() = 0;
  // Whether something is not saved yet (the title shows it).
  virtual bool hasUnsavedChanges() const { return false; }
  // Whether the project's library reports missing media.
  virtual bool hasMissingAssets() const = 0;
  virtual void saveDocument() = 0;
  // The window's close button: the document decides (it may ask to save).
  virtual bool closeDocument() = 0;
  virtual void showProjectSettings() = 0;
  virtual void showPreferences() = 0;
  virtual void reconnectMedia() {}
  // Chooses media files and imports them into the project.
  virtual void importMedia() {}
  virtual void exportSelection() {}
  // The Playback menu on what the viewer shows: the moves ("gotoBgn:",
  // "stepForward:", ...) and "togglePlayback:"; whether one can act now, and
  // making it. Projects without a viewer answer false.
  virtual bool canPerformTransport(const QString &) const { return false; }
  virtual void performTransport(const QString &, QObject * /*sender*/) {}
  virtual bool isPlaying() const { return false; }
  // The visible timeline tab's controller, for the Timeline menu's commands.
  virtual QObject *currentTimelineController() const { return nullptr; }
  // The library pane's view (the story outline, or a stand-in).
  virtual QWidget *makeLibraryView(QWidget *parent) = 0;
};
