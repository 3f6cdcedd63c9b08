/*
 * Builds a film, show, scene and shot in a library, gives the scene a 25 fps timeline, and opens
 * that scene in a timeline tab for tests to drive. The order matters: objects are set on the
 * builder before the document is made from it, and the tab comes from that document. The tab then
 * gets the fixture's own clock before queued events are run. installedTimeline reads the timeline
 * back from the document's library, not from the tab's model.
 */
#include "editor_project.h"

#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "timeline_model_fixtures.h"
#include "ui/VQTabView.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_track.h"

#include <QApplication>
#include <QTest>

#include <vector>

EditorProject::EditorProject(bool sceneInShow, bool inProjectWindow, Rows longRows) {
  film = b.add({}, "Film", "Project");
  pilot = b.add(film, "Pilot", "Show");
  scene = b.add(pilot, "INT. HOUSE", "Scene");
  shot = b.add(scene, "Shot 1", "Shot", "video", mediaGraph());
  b.setMeta(pilot, "timescale", VQEngineString("25"));
  const vq_sptr<zi_handle> handle = b.asset(shot)->_handle();
  // The source range starts 1 s into a 20 s clip and lasts as long as the segment: B, from 2 to
  // 4.5, plays 1 to 3.5, which leaves unused media at both ends.
  auto seg = [&](double bgn, double end, const char *title) {
    return tmfix::segment(bgn, end, 1, 1 + end - bgn, {}, tmfix::clip(handle, 0, 20, title));
  };
  auto rate = [](const vq_sptr<zi_dict> &more = {}) {
    vq_sptr<zi_dict> dict = vq_dict_of({{zi_track::kTimescaleKey(), tmfix::num(25)}});
    return more ? dict->_merge(more) : dict;
  };
  std::vector<vq_sptr<zi_object>> tracks;
  if (longRows.tracks > 0) {
    for (int t = 0; t < longRows.tracks; ++t) {
      std::vector<vq_sptr<zi_segment>> clips;
      // Multiplying by the index gives neighbours exactly equal edges: clip 2 spans 4 to 6 and
      // clip 3 starts at 6.
      for (int i = 0; i < longRows.clips; ++i)
        clips.push_back(seg(2.0 * i, 2.0 * (i + 1), "Take"));
      tracks.push_back(tmfix::track(clips, rate()));
    }
  } else {
    tracks = {tmfix::track({seg(0, 2, "A"), seg(2, 4.5, "B"), seg(6, 8, "C")}, rate()),
              tmfix::track({seg(1, 5, "D")}, rate(vq_dict_of({{zi_track::kLockedKey(), tmfix::i32(1)}}))),
              tmfix::track({seg(0, 3, "S")}, rate())};
  }
  b.setObject(scene, zi_group::create(vq_dict_of({{zi_group::kLevelKey(), zi_string::create("Scene")},
                                                  {zi_timeline::kTimescaleKey(), tmfix::num(25)},
                                                  {zi_timeline::kTracksKey(), vq_array_from(tracks)}})));
  if (sceneInShow) {
    // Six seconds of the show, 10 to 16, play the scene from 1 to 7; the 0 to 8 media range
    // matches the end of C.
    const auto use = tmfix::segment(10, 16, 1, 7, {}, tmfix::clip(b.asset(scene)->_handle(), 0, 8, "INT. HOUSE"));
    b.setObject(pilot, zi_timeline::create(vq_dict_of({{zi_timeline::kTimescaleKey(), tmfix::num(25)},
                                                       {zi_timeline::kTracksKey(), vq_array_of({tmfix::track({use}, rate())})}})));
  }
  doc = documentWithLibrary(b.build());
  if (inProjectWindow) {
    doc->makeWindowControllers();
    tab = VQTimelineViewController::ofTab(doc->openTimelineTabWithNode(
        VQObject::newWithObject(doc->story()->library()->library()->_node(VQEngineString(scene)))));
    VQTabView *tabs = windowControllerOf(*doc)->timelineTabView();
    tabs->selectTabViewItem(tabs->tabViewItems().last());
    projectWindow = windowControllerOf(*doc)->projectWindow();
    projectWindow->resize(1400, 900);
    projectWindow->show();
    projectWindow->activateWindow();
    (void)QTest::qWaitForWindowActive(projectWindow);
  } else {
    tab = openSceneTab(*doc, scene, window);
  }
  // What the project window does when the tab appears.
  windowControllerOf(*doc)->connectTimeCodeDisplay(tab);
  tab->setClock(&clock);
  settle();
}

EditorProject::~EditorProject() {
  // Playhead reports still queued reach the project while it is whole.
  settle();
  // The clock member is declared last and so destroyed first; without this the tab would point at
  // a dead clock while the window and document go.
  tab->setClock(&VQDelayedCalls::timers());
}

void EditorProject::settle() const {
  QApplication::processEvents();
  // A second pass gives events queued during the first a chance to run.
  QApplication::processEvents();
}

vq_sptr<zi_timeline> EditorProject::installedTimeline() const {
  const vq_sptr<zi_library> library = doc->story()->library()->library();
  const auto asset = library->_asset(library->_node(VQEngineString(scene))->_handle());
  // The scene is stored as a group around its timeline, but an asset holding a bare timeline is
  // accepted too.
  const auto group = vq_query<zi_group>(asset->_object());
  return group ? group->_timeline() : vq_query<zi_timeline>(asset->_object());
}
