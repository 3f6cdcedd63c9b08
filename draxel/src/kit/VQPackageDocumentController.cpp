/*
 * Keeps the list of open documents and takes each one from the factory through opening to closing.
 * An open looks for a document of the same resolved path first, then reads into a fresh one, and a
 * document that fails to read never joins the list. Once listed, a document is announced by signal
 * before its windows are made, and closing announces it again after it has left. The recent list
 * is fed on opening and again on closing, when a path may be new.
 */
#include "kit/VQPackageDocumentController.h"

#include <QFileInfo>
#include <QTimer>
#include <QtDebug>

namespace {
// Two spellings of one package, such as through a link or a relative path, resolve to the same
// string. canonicalFilePath() is empty for a path that does not exist, so a missing package falls
// back to its absolute path and can still be compared or dropped from the recent list.
QString canonical(const QString &path) {
  const QFileInfo info(path);
  const QString resolved = info.canonicalFilePath();
  return resolved.isEmpty() ? info.absoluteFilePath() : resolved;
}
} // namespace

VQPackageDocumentController::VQPackageDocumentController(Factory factory, VQDefaults &defaults, QObject *parent)
    : QObject(parent), factory_(std::move(factory)), recent_(defaults) {}

VQPackageDocumentController::~VQPackageDocumentController() = default;

VQPackageDocumentController::DocumentPtr VQPackageDocumentController::documentForPath(const QString &path) const {
  const QString wanted = canonical(path);
  for (const DocumentPtr &document : documents_)
    if (!document->path().isEmpty() && canonical(document->path()) == wanted) return document;
  return nullptr;
}

VQPackageDocumentController::DocumentPtr VQPackageDocumentController::openUntitledDocument(bool display) {
  DocumentPtr document = factory_();
  if (!document) return nullptr;
  addDocument(document);
  if (display) {
    document->makeWindowControllers();
    document->showWindows();
  }
  return document;
}

void VQPackageDocumentController::addDocument(const DocumentPtr &document) {
  if (!document || documents_.contains(document)) return;
  documents_.append(document);
  emit documentAdded(document.get());
}

void VQPackageDocumentController::openDocument(const QString &path, bool display, Completion completion) {
  // Captures by value, so the document and error outlive this call until the event loop runs the
  // completion. With this as the timer's context, the completion is dropped if the controller is
  // destroyed first.
  const auto finish = [this, completion](DocumentPtr document, bool alreadyOpen, VQDocumentError error) {
    QTimer::singleShot(0, this, [=] {
      if (completion) completion(document, alreadyOpen, error);
    });
  };
  if (DocumentPtr open = documentForPath(path)) {
    if (display) open->showWindows();
    finish(open, true, {});
    return;
  }
  // A save stopped between its two renames leaves the package only under its aside name. That
  // still counts as present, because VQPackageStore::read moves it back.
  if (!QFileInfo::exists(path) && !QFileInfo::exists(VQPackageStore::asideName(path))) {
    // A recent project moved or deleted since: it leaves the list.
    recent_.removeDocument(path);
    // Entries are noted under their canonical path, while the caller may have passed another
    // spelling, so both are removed.
    recent_.removeDocument(canonical(path));
    finish(nullptr, false,
           VQDocumentError{QStringLiteral("Velmora"), 4,
                           QStringLiteral("The project \"%1\" cannot be found.").arg(QFileInfo(path).fileName())});
    return;
  }
  DocumentPtr document = factory_();
  VQDocumentError error;
  if (!document || !document->readFromPath(path, &error)) {
    // A null document from the factory, or a reader that gave no message, still reaches the
    // completion with a text to show.
    if (error.message.isEmpty())
      error = VQDocumentError{QStringLiteral("Velmora"), 2,
                              QStringLiteral("\"%1\" could not be opened.").arg(QFileInfo(path).fileName())};
    finish(nullptr, false, error);
    return;
  }
  addDocument(document);
  noteNewRecentDocument(document);
  if (display) {
    document->makeWindowControllers();
    document->showWindows();
  }
  finish(document, false, {});
}

VQPackageDocumentController::DocumentPtr VQPackageDocumentController::openAsUntitled(const QString &path,
                                                                                   VQDocumentError *error) {
  DocumentPtr document = factory_();
  if (!document || !document->readFromPath(path, error)) return nullptr;
  document->setDisplayName(QFileInfo(path).completeBaseName());
  // Without a path the document no longer points at the package it was read from, so later saves
  // cannot write over that source. The name set just before keeps it from showing as "Untitled".
  document->setPath(QString());
  document->noteUnsavedChange();
  addDocument(document);
  document->makeWindowControllers();
  document->showWindows();
  return document;
}

bool VQPackageDocumentController::closeDocument(const DocumentPtr &document) {
  if (!document) return true;
  if (!document->close()) return false;
  noteNewRecentDocument(document); // an untitled one may have been given a place
  if (documents_.removeOne(document)) emit documentRemoved(document.get());
  return true;
}

bool VQPackageDocumentController::closeAllDocuments() {
  // Closing removes from documents_, so a copy is walked. Documents closed before one that refuses
  // stay closed.
  const QList<DocumentPtr> open = documents_;
  for (const DocumentPtr &document : open)
    if (!closeDocument(document)) return false;
  return true;
}

bool VQPackageDocumentController::closeAllDocumentsWithoutAsking(const QString &rescueFolder) {
  bool allKept = true;
  const QList<DocumentPtr> open = documents_;
  for (const DocumentPtr &document : open) {
    VQDocumentError error;
    const bool kept = document->closeWithoutAsking(rescueFolder, &error);
    const QString name = document->displayName();
    if (!kept) {
      allKept = false;
      qWarning("\"%s\" was not saved: %s", qPrintable(name), qPrintable(error.message));
    } else if (!document->rescuedPath().isEmpty()) {
      // A kept document can carry an error too: it tells why saving in place failed before the
      // changes went into the rescue folder.
      if (!error.message.isEmpty()) qWarning("\"%s\" was not saved: %s", qPrintable(name), qPrintable(error.message));
      qWarning("The changes to \"%s\" were kept in \"%s\"; they are offered at the next start.", qPrintable(name),
               qPrintable(document->rescuedPath()));
    }
    noteNewRecentDocument(document);
    if (documents_.removeOne(document)) emit documentRemoved(document.get());
  }
  return allKept;
}

void VQPackageDocumentController::noteNewRecentDocument(const DocumentPtr &document) {
  if (document && !document->path().isEmpty()) recent_.noteDocument(canonical(document->path()));
}
