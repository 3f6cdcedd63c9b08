/*
 * Builds a film with two shows and a scene of two off-grid clips, then opens the scene's timeline
 * for command tests. The constructor fills the library, hands it to a document and makes the
 * window before it opens the tab, which is selected through that window. The lookups start from
 * the library the document holds at the time of the call, so a node id can be used again after a
 * command. segmentEdges and onFrameGrid together tell whether a timeline lies on a frame grid.
 */
#include "document_commands_support.h"

#include "library/VQEngineBridge.h"
#include "library/VQEngineDictBuilder.h"
#include "library/VQLibrary.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "timeline_model_fixtures.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_track.h"

#include <cmath>

CommandProject::CommandProject() {
  film = b.add({}, "Film", "Project");
  pilot = b.add(film, "Pilot", "Show");
  scene = b.add(pilot, "INT. HOUSE", "Scene");
  shot = b.add(scene, "Shot 1", "Shot", "video", mediaGraph());
  spinoff = b.add(film, "Spinoff", "Show");
  notes = b.add(film, "Notes", "Group");
  b.setMeta(pilot, "timescale", VQEngineString("30"));
  b.setMeta(spinoff, "timescale", VQEngineString("25"));
  // Two clips of the shot, cut at times no 29.97 frame falls on.
  const vq_sptr<zi_handle> handle = b.asset(shot)->_handle();
  // Source and timeline lengths agree: 1.013 - 0.01 = 1.203 - 0.2 = 1.003 s, and B runs 1.487 s in
  // both.
  const auto track = tmfix::track({tmfix::segment(0.01, 1.013, 0.2, 1.203, {}, tmfix::clip(handle, 0, 10, "A")),
                                   tmfix::segment(1.013, 2.5, 0.007, 1.494, {}, tmfix::clip(handle, 0, 10, "B"))});
  b.setObject(scene, zi_group::create(vq_dict_of({{zi_group::kLevelKey(), zi_string::create("Scene")},
                                                  {zi_timeline::kTracksKey(), vq_array_of({track})}})));
  doc = documentWithLibrary(b.build());
  doc->makeWindowControllers();
  sceneTab = openAndSelect(scene);
}

VQStoryNodePtr CommandProject::node(const QString &id) const {
  const vq_sptr<zi_library> library = doc->story()->library()->library();
  return doc->story()->nodeWithNode(library->_node(VQEngineString(id)), library);
}

std::shared_ptr<VQObject> CommandProject::nodeObject(const QString &id) const {
  return VQObject::newWithObject(doc->story()->library()->library()->_node(VQEngineString(id)));
}

vq_sptr<zi_asset> CommandProject::asset(const QString &id) const {
  const vq_sptr<zi_library> library = doc->story()->library()->library();
  return library->_asset(library->_node(VQEngineString(id))->_handle());
}

VQTabView *CommandProject::tabs() const { return windowControllerOf(*doc)->timelineTabView(); }

VQTimelineViewController *CommandProject::openAndSelect(const QString &id) {
  VQTimelineViewController *controller = VQTimelineViewController::ofTab(doc->openTimelineTabWithNode(nodeObject(id)));
  // Relies on the new tab being the last one in the view.
  tabs()->selectTabViewItem(tabs()->tabViewItems().last());
  return controller;
}

// Gives four numbers per segment, track by track; a null timeline or one without tracks gives an
// empty list.
std::vector<double> segmentEdges(const vq_sptr<zi_timeline> &timeline) {
  std::vector<double> edges;
  const vq_sptr<zi_array> tracks = timeline ? timeline->_tracks() : nullptr;
  for (uint64_t t = 0, n = tracks ? tracks->_count() : 0; t < n; ++t) {
    const vq_sptr<zi_array> segments = vq_query<zi_track>(tracks->_element(t))->_segments();
    for (uint64_t i = 0; segments && i < segments->_count(); ++i) {
      const auto segment = vq_query<zi_segment>(segments->_element(i));
      for (double edge : {segment->_begin(), segment->_end(), segment->_src_in(), segment->_src_out()})
        edges.push_back(edge);
    }
  }
  return edges;
}

bool onFrameGrid(const std::vector<double> &edges, double rate) {
  // The tolerance is a millionth of a frame: 0.5 s at 30 is frame 15 and passes, 0.01 s is frame
  // 0.3 and fails.
  for (double edge : edges)
    if (std::abs(edge * rate - std::round(edge * rate)) > 1e-6) return false;
  // An empty list proves no alignment, so a missing timeline fails too.
  return !edges.empty();
}
