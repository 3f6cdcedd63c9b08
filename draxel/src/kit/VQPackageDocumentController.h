#pragma once
// The open documents of the program. Opening by path completes on the main
// thread with the document or an error; a package that is already open only
// comes forward. Opened and saved packages go into the recent documents.
// Quitting closes every document, each saving what is edited, and stops at
// the first one the user keeps open.

#include "kit/VQPackageDocument.h"
#include "kit/VQRecentDocuments.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class VQPackageDocumentController : public QObject {
  Q_OBJECT
public:
  using DocumentPtr = std::shared_ptr<VQPackageDocument>;
  using Factory = std::function<DocumentPtr()>;
  using Completion = std::function<void(const DocumentPtr &document, bool alreadyOpen, const VQDocumentError &error)>;

  VQPackageDocumentController(Factory factory, VQDefaults &defaults, QObject *parent = nullptr);
  ~VQPackageDocumentController() override;

  const QList<DocumentPtr> &documents() const { return documents_; }
  // The open document of that package (paths compared canonically), or none.
  DocumentPtr documentForPath(const QString &path) const;

  // A new untitled document; its windows are made and shown when display is true.
  DocumentPtr openUntitledDocument(bool display);
  void addDocument(const DocumentPtr &document);
  // Reads the package and, with display, makes and shows its windows. The
  // completion runs on a later turn of the event loop. A missing package is
  // reported as such and leaves the recent list.
  void openDocument(const QString &path, bool display, Completion completion);

  // Reads the package into a new untitled document that counts as edited
  // (a project recovered from elsewhere) and shows it; null with the error.
  DocumentPtr openAsUntitled(const QString &path, VQDocumentError *error);

  // The document closes (saving or asking) and leaves the list; false when it stays.
  bool closeDocument(const DocumentPtr &document);
  // Quit: false as soon as one document stays open.
  bool closeAllDocuments();
  // Quit by signal: every document closes without asking; edited ones that
  // cannot be saved in place (untitled, a full disk) go into rescueFolder.
  // Where each went and what could not be saved is logged. False when some
  // changes were kept nowhere.
  bool closeAllDocumentsWithoutAsking(const QString &rescueFolder);

  VQRecentDocuments &recentDocuments() { return recent_; }
  // Programs may keep some kinds of documents out of the list.
  virtual void noteNewRecentDocument(const DocumentPtr &document);

signals:
  void documentAdded(VQPackageDocument *document);
  void documentRemoved(VQPackageDocument *document);

private:
  Factory factory_;
  VQRecentDocuments recent_;
  QList<DocumentPtr> documents_;
};
