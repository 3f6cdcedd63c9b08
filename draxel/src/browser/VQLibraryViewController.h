#pragma once
// The library pane as the document sees it, until the browser lands: it
// keeps what it was told to select.

#include "kit/VQViewController.h"
#include "library/VQTagNode.h"
#include "story/VQStoryNode.h"

#include <QList>

class VQDocumentProtocol;

class VQLibraryViewController : public VQViewController {
  Q_OBJECT
public:
  explicit VQLibraryViewController(VQDocumentProtocol *document = nullptr, QObject *parent = nullptr);

  VQDocumentProtocol *docDelegate() const { return docDelegate_; }
  void setDocDelegate(VQDocumentProtocol *delegate) { docDelegate_ = delegate; }

  void updateSelection(const QList<VQStoryNodePtr> &nodes, bool changeRoot, QObject *sender);
  void selectTags(const QList<VQTagNodePtr> &tags) { selectedTags = tags; }
  void refresh() { ++refreshes; }
  // Lets the user choose files and folders and imports them under the root.
  void addFile(QObject *sender);

  QList<VQStoryNodePtr> selectedNodes;
  bool changedRoot = false;
  QList<VQTagNodePtr> selectedTags;
  int refreshes = 0;

signals:
  // The document's selection, for whatever shows the story in this pane;
  // sender is the view the selection was made in, if any.
  void selectionUpdated(const QList<VQStoryNodePtr> &nodes, QObject *sender);

private:
  VQDocumentProtocol *docDelegate_ = nullptr;
};
