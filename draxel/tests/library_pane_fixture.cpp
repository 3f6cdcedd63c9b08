/*
 * Builds small projects as real documents and hands tests the library pane of their window
 * controller. The tree is completed in the builder first, then turned into a document, and only
 * after makeWindowControllers() can the pane be fetched. PaneProject resizes its pane without
 * showing it, while ShownPaneProject also shows it. Node lookups go by the ids the builder
 * returned.
 */
#include "library_pane_fixture.h"

#include "browser/VQLibraryViewController.h"
#include "document_test_support.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "timeline_model_fixtures.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_timeline.h"

#include <QMenu>

namespace {
// Makes a timeline of one track with one segment, whose clip refers to the given asset handle.
vq_sptr<zi_timeline> timelineUsing(const vq_sptr<zi_handle> &handle) {
  const std::vector<vq_sptr<zi_object>> tracks{tmfix::track({tmfix::segment(0, 1, 0, 1, {}, tmfix::clip(handle, 0, 1))})};
  return zi_timeline::create(vq_dict_of({{zi_timeline::kTracksKey(), vq_array_from(tracks)}}));
}
} // namespace

PaneProject::PaneProject(bool secondFolder) {
  film = b.add({}, "Film", "Project");
  pilot = b.add(film, "Pilot", "Show");
  scene = b.add(pilot, "INT. HOUSE", "Scene");
  shot = b.add(scene, "Shot 1A", "Shot");
  bin = b.add(film, "Media", "MediaBin");
  folder = b.add(bin, "Dailies", "MediaFolder");
  // Without the second folder, sound stays an empty string and is no usable id.
  if (secondFolder) sound = b.add(bin, "Sound", "MediaFolder");
  clip = b.add(bin, "take.mov", "Clip", "video", mediaGraph());
  // The handle is read from the clip's own asset, so the clip must already be in the builder; this
  // is what makes "Cut" use "take.mov".
  cut = b.add(film, "Cut", "Group", "", timelineUsing(b.asset(clip)->_handle()));
  doc = documentWithLibrary(b.build());
  doc->makeWindowControllers();
  pane = windowControllerOf(*doc)->libraryViewController();
  pane->view()->resize(900, 500);
}

VQStoryNodePtr PaneProject::node(const QString &id) const {
  // The engine library is fetched anew on each call, so a lookup after an edit reads the library
  // installed by then.
  const vq_sptr<zi_library> library = doc->story()->library()->library();
  return doc->story()->nodeWithNode(library->_node(VQEngineString(id)), library);
}

// The id must name an existing node, as the result of node() is used unchecked.
QStringList PaneProject::childNames(const QString &id) const {
  QStringList names;
  for (const auto &child : node(id)->children()) names << child->name();
  return names;
}

QAction *PaneProject::menuItem(const QVariant &item, const QString &title, bool context) {
  return menuItemTitled(pane->menuForItem(item, context, nullptr), title);
}

ShownPaneProject::ShownPaneProject() {
  LibraryBuilder b;
  b.add({}, "Film", "Project");
  doc = documentWithLibrary(b.build());
  doc->makeWindowControllers();
  pane = windowControllerOf(*doc)->libraryViewController();
  pane->view()->resize(900, 600);
  pane->view()->show();
}

// Compares the whole title exactly and returns the first match. Only the menu's own entries are
// searched, not those inside submenus.
QAction *menuItemTitled(QMenu *menu, const QString &title) {
  for (QAction *action : menu->actions())
    if (action->text() == title) return action;
  return nullptr;
}
