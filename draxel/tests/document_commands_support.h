#pragma once
// A project for the document command tests: Film > Pilot (a show at 30 fps)
// > INT. HOUSE (a scene whose timeline holds two clips cut off the 29.97
// grid), a second show "Spinoff" at 25 fps, and an empty "Notes" group; the
// project window made, with the scene's timeline in the selected tab.

#include "document_test_support.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "ui/VQTabView.h"

struct CommandProject {
  CommandProject();
  LibraryBuilder b;
  QString film, pilot, scene, spinoff, notes, shot;
  std::shared_ptr<VQDocument> doc;
  VQTimelineViewController *sceneTab = nullptr;

  VQStoryNodePtr node(const QString &id) const;
  std::shared_ptr<VQObject> nodeObject(const QString &id) const;
  vq_sptr<zi_asset> asset(const QString &id) const;
  VQTabView *tabs() const;
  // Opens a tab for the node and selects it.
  VQTimelineViewController *openAndSelect(const QString &id);
};

// Every segment edge of the timeline (begin, end, source in and out).
std::vector<double> segmentEdges(const vq_sptr<zi_timeline> &timeline);
// Whether each edge is a whole number of frames at the rate.
bool onFrameGrid(const std::vector<double> &edges, double rate);
