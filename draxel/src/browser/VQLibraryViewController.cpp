#include "browser/VQLibraryViewController.h"

VQLibraryViewController::VQLibraryViewController(VQDocumentProtocol *document, QObject *parent)
    : VQViewController(parent), docDelegate_(document) {
  setView(new QWidget);
}

void VQLibraryViewController::updateSelection(const QList<VQStoryNodePtr> &nodes, bool changeRoot, QObject *) {
  selectedNodes = nodes;
  changedRoot = changeRoot;
}
