#pragma once
// What the shell needs of the program's documents: recent projects, creating
// and opening projects, and whether project windows are open. The document
// controller provides it; until one is installed a stand-in keeps the recent
// list and, asked to make or open projects, has the provider (if any) install
// the real documents and hands the request on, or refuses.
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class VQShellDocuments {
public:
  virtual ~VQShellDocuments();
  virtual int documentCount() const = 0;
  // Most recent first.
  virtual QStringList recentDocumentPaths() const = 0;
  // Makes a project from the welcome window's settings (a screenplay path or
  // "" for none) and shows its window. False with a message on failure.
  virtual bool createProject(const QVariantMap &settings, const QString &screenplayPath, const QString &title,
                             QString *error) = 0;
  // The name proposed for a project made from the screenplay file: its
  // title page's Title where it has one, else the file's name.
  virtual QString proposedProjectName(const QString &screenplayPath) const;
  // Opens the package and shows it; an already open one comes to the front.
  virtual bool openProject(const QString &path, QString *error) = 0;
  virtual bool hasVisibleProjectWindow() const = 0;
  // Saves what has a file and closes every document (the quit path); false
  // as soon as one stays open (the user cancelled or a save failed).
  virtual bool closeAllForQuit() = 0;
  // The quit by signal: closes everything without asking; untitled edited
  // projects go into the autosave folder. False when something was not saved.
  virtual bool closeAllWithoutAsking() = 0;
  // Opens what a quit by signal left in the autosave folder, as unsaved projects.
  virtual void reopenAutosaved() = 0;

  // Where untitled projects go when the program must end without asking.
  static QString autosaveFolder();

  static VQShellDocuments &shared();
  // Not owned; nullptr restores the stand-in.
  static void install(VQShellDocuments *documents);
  // What installs the documents when the stand-in is asked for a project.
  static void setProvider(std::function<void()> provider);
};
