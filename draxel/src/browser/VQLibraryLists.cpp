// The library pane's lists: media folders to view and smart lists, which
// remember a viewed node with the tags that were on when they were made.

#include "browser/VQLibraryViewController.h"

#include "browser/VQTagController.h"
#include "story/VQStory.h"
#include "ui/VQOutlineView.h"

#include <QAction>

void VQLibraryViewController::addSmartList() {
  if (!selectedNode || !story) return;
  const QString name = QStringLiteral("Smart List %1").arg(story->smartLists().size() + 1, 3, 10, QLatin1Char('0'));
  story->addSmartList(name, QVariant::fromValue(selectedNode), story->activeTags());
  storyUpdated({});
}

void VQLibraryViewController::viewSmartList(QAction *sender) {
  if (!sender || !story) return;
  const QVariantMap list = sender->data().toMap();
  if (list.isEmpty()) return;
  story->updateTags(list.value(QStringLiteral("tags")).value<QList<VQTagNodePtr>>(), view());
  setViewedNode(list.value(QStringLiteral("node")).value<VQStoryNodePtr>(), sender);
  tagCtrl->refresh();
}

void VQLibraryViewController::viewList(QAction *sender) {
  if (const VQStoryNodePtr node = sender ? sender->data().value<VQStoryNodePtr>() : nullptr) setViewedNode(node, sender);
}
