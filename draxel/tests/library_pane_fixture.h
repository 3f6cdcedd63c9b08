#pragma once
// Real library panes over real documents, for the pane's and the grid's tests.

#include "document/VQDocument.h"
#include "story_test_support.h"
#include "story/VQStoryNode.h"

#include <QAction>
#include <QStringList>

#include <memory>

class QMenu;
class VQLibraryViewController;

// Film > Pilot (show) > INT. HOUSE (scene) > Shot 1A; the media bin with the
// folder "Dailies" (and "Sound" when asked), a clip the "Cut" timeline uses.
struct PaneProject {
  explicit PaneProject(bool secondFolder = false);
  VQStoryNodePtr node(const QString &id) const;
  QStringList childNames(const QString &id) const;
  // The item of that title in the pane's menu for the item.
  QAction *menuItem(const QVariant &item, const QString &title, bool context = true);

  LibraryBuilder b;
  QString film, pilot, scene, shot, bin, folder, sound, clip, cut;
  std::shared_ptr<VQDocument> doc;
  VQLibraryViewController *pane = nullptr;
};

// A project of its root alone, its pane shown at 900 x 600.
struct ShownPaneProject {
  ShownPaneProject();
  std::shared_ptr<VQDocument> doc;
  VQLibraryViewController *pane = nullptr;
};

// The item of that title in the menu, or null.
QAction *menuItemTitled(QMenu *menu, const QString &title);
