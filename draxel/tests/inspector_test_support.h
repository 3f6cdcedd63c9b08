#pragma once
// A project for the inspector tests: Film (project) > Pilot (show) >
// INT. HOUSE (scene) whose timeline places a real movie (written with
// ffmpeg and imported) `placements` times, plus a still, a tone, an arc, a
// transition, an external link and a media folder under the scene; the
// document made over that library, without windows.

#include "document/VQDocument.h"
#include "story_test_support.h"

#include <QTemporaryDir>

#include <memory>

class VQParamMediator;
class VQTimelineViewController;

struct InspectorProject {
  explicit InspectorProject(int placements = 2);
  QTemporaryDir dir;
  LibraryBuilder b;
  QString film, pilot, scene, movie, still, tone, arc, transition, link, folder;
  std::shared_ptr<VQDocument> doc;

  VQStoryNodePtr node(const QString &id) const;
  // The scene timeline's clips, in track and segment order.
  QList<vq_sptr<zi_clip>> sceneClips() const;
  // The context the document gives a clip of the scene's timeline.
  QVariantMap clipContext(double time = 0) const;
  // The context the document gives a library selection.
  QVariantMap libraryContext(double time = 0) const;
  std::shared_ptr<VQParamMediator> nodeMediator(const QString &id) const;
  std::shared_ptr<VQParamMediator> clipMediator(int index) const;
  // The engine library with the scene's timeline holding the movie n times.
  vq_sptr<zi_library> libraryWithPlacements(int n);

private:
  // Adds a node whose asset is the imported file's (metadata and object).
  QString addImported(const QString &parent, const QString &path);
};

// The project window shown (1500 x 950) and active, with the scene's timeline
// as its front tab; null when the window did not become active or the tab did
// not open.
VQTimelineViewController *showSceneInProjectWindow(InspectorProject &p);

// The tone's gain animated from -6 at 0 s to 6 at 10 s, installed in the document.
void animateToneGain(InspectorProject &p);

// The records of a tab array as (name, type, value, "editable", "parentName").
struct InspectorRow {
  QString name, type;
  QVariant value, editable;
  QString parentName;
  bool operator==(const InspectorRow &) const = default;
};
QList<InspectorRow> inspectorRows(const QVariantList &params);
void PrintTo(const InspectorRow &row, std::ostream *out);
