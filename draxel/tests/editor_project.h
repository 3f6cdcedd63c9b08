#pragma once
// A project window with one timeline tab on real widgets, for the timeline
// editor tests: Film > Pilot (a show at 25 fps) > INT. HOUSE with three
// tracks. Track 1: A [0, 2), B [2, 4.5), a gap, C [6, 8). Track 2, locked:
// D [1, 5). Track 3: a still S [0, 3).

#include "document_test_support.h"
#include "timeline_editor/VQDelayedCalls.h"
#include "timeline_editor/VQTimelineViewController.h"

#include <QWidget>

class VQProjectWindow;

struct EditorProject {
  // sceneInShow: the show's own timeline uses the scene, from 1 s to 7 s of it.
  // inProjectWindow: the tab stays in the project window, shown and active,
  // with its menus and shortcuts; otherwise it sits alone in `window`.
  // longRows: the scene holds that many tracks of that many back-to-back
  // 2 s clips instead of its three short rows.
  struct Rows {
    int tracks, clips;
  };
  explicit EditorProject(bool sceneInShow = false, bool inProjectWindow = false, Rows longRows = {0, 0});
  ~EditorProject();
  void settle() const;
  VQTimelineModelPtr model() const { return tab->representedObject(); }
  VQSegmentModelPtr segment(size_t track, size_t index) const { return model()->tracks()[track]->segments()[index]; }
  vq_sptr<zi_timeline> installedTimeline() const;

  LibraryBuilder b;
  QString film, pilot, scene, shot;
  std::shared_ptr<VQDocument> doc;
  VQTimelineViewController *tab = nullptr;
  // The project window when the tab stays in it, else null.
  VQProjectWindow *projectWindow = nullptr;
  QWidget window;
  VQManualDelayedCalls clock;
};
