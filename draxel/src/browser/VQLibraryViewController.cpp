#include "browser/VQLibraryViewController.h"

#include "document/VQDocumentProtocol.h"
#include "kit/VQPresenter.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"

VQLibraryViewController::VQLibraryViewController(VQDocumentProtocol *document, QObject *parent)
    : VQViewController(parent), docDelegate_(document) {
  setView(new QWidget);
}

void VQLibraryViewController::updateSelection(const QList<VQStoryNodePtr> &nodes, bool changeRoot, QObject *sender) {
  selectedNodes = nodes;
  changedRoot = changeRoot;
  emit selectionUpdated(nodes, sender);
}

void VQLibraryViewController::addFile(QObject *) {
  VQOpenPanel panel;
  panel.canChooseDirectories = true;
  panel.allowsMultipleSelection = true;
  const QStringList paths = VQPresenter::shared().runOpenPanel(panel, view());
  if (paths.isEmpty() || !docDelegate_) return;
  QList<QUrl> urls;
  for (const QString &path : paths) urls << QUrl::fromLocalFile(path);
  VQStory *story = docDelegate_->story();
  const auto library = story ? story->library() : nullptr;
  docDelegate_->importAssetsFromURLs(urls, library ? library->rootNode() : nullptr, -1, view(), std::nullopt);
}
