// File > Export… of an open timeline with nothing selected: the export window
// says how long the movie will be, the run writes exactly that many frames,
// and story placeholders that lengthen the timeline past its last picture are
// announced rather than written as silent black unannounced.

#include "document/VQDocument.h"
#include "document_test_support.h"
#include "export/VQExportConstants.h"
#include "export/VQExportQueue.h"
#include "export/VQExportWindowController.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "shared_exporter_scope.h"
#include "story_test_support.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "ui/VQTabView.h"

#include <QAction>
#include <QLabel>

#include <gtest/gtest.h>

namespace {
// Pilot: one 32 s clip of a movie. Spinoff: the same clip, then 8 s of a
// scene that has no media yet (an empty story group).
struct ExportLengthProject {
  ExportLengthProject() {
    const QString film = b.add({}, "Film", "Project");
    pilot = b.add(film, "Pilot", "Show");
    spinoff = b.add(film, "Spinoff", "Show");
    const QString harbour = b.add(pilot, "Harbour", "Clip", "video", mediaGraph());
    const QString pier = b.add(spinoff, "EXT. PIER", "Scene");
    for (const QString &show : {pilot, spinoff}) b.setMeta(show, "timescale", VQEngineString("30"));
    b.use(pilot, harbour, 32);
    b.use(spinoff, harbour, 32);
    b.use(spinoff, pier, 8);
    doc = documentWithLibrary(b.build());
    doc->makeWindowControllers();
  }

  // Opens the show's tab, selects nothing (or the show itself) and chooses
  // File > Export….
  VQExportWindowController &exportShow(const QString &show, bool selectShow = false) {
    const vq_sptr<zi_library> library = doc->story()->library()->library();
    doc->openTimelineTabWithNode(VQObject::newWithObject(library->_node(VQEngineString(show))));
    VQTabView *tabs = windowControllerOf(*doc)->timelineTabView();
    tabs->selectTabViewItem(tabs->tabViewItems().last());
    doc->setSelection({});
    if (selectShow)
      doc->setSelection({QVariant::fromValue(doc->story()->nodeWithNode(library->_node(VQEngineString(show)), library))});
    VQExportWindowController &exporter = exporterScope.exporter();
    auto *window = qobject_cast<VQProjectWindow *>(windowControllerOf(*doc)->window());
    window->validateMenus();
    QAction *item = window->menuAction("exportSelection:");
    EXPECT_TRUE(item && item->isEnabled());
    if (item) item->trigger();
    return exporter;
  }

  // The frames the export run schedules for what the window was given.
  uint64_t framesWritten(VQExportWindowController &exporter) {
    auto queue = VQExportQueue::newQueue();
    queue->setSelection(exporter.selection());
    queue->setLibrary(doc->story()->library());
    queue->setTimeline(exporter.timeline());
    queue->readSettings({{VQExportKey::VideoFrameRate, 30.0}, {VQExportKey::Video, 0}, {VQExportKey::Audio, 0}});
    queue->renderQueue().reset();
    queue->scheduleFramesForExport(queue->findItemsToExport());
    return queue->renderQueue().totalTaskCount();
  }

  SharedExporterScope exporterScope;
  LibraryBuilder b;
  QString pilot, spinoff;
  std::shared_ptr<VQDocument> doc;
};
} // namespace

TEST(ExportLength, TheWindowSaysTheLengthTheExportWrites) {
  ScriptedPresenterScope scope;
  ExportLengthProject p;

  VQExportWindowController &exporter = p.exportShow(p.pilot);
  EXPECT_EQ(exporter.duration(), "00:00:32:00");
  EXPECT_EQ(exporter.durationLabel()->text(), "00:00:32:00");
  EXPECT_EQ(p.framesWritten(exporter), 32u * 30u);

  // The placeholder scene after the last picture is part of the timeline's
  // length and so of the movie; the window says how much of it there is.
  exporter.window()->hide();
  p.exportShow(p.spinoff);
  EXPECT_EQ(exporter.duration(), "00:00:40:00");
  EXPECT_EQ(exporter.durationLabel()->text(), "00:00:40:00 (includes 8 s of story placeholders)");
  EXPECT_EQ(p.framesWritten(exporter), 40u * 30u);
  exporter.window()->hide();

  // The show chosen in the library exports its whole timeline, and says so.
  p.exportShow(p.spinoff, true);
  EXPECT_EQ(exporter.durationLabel()->text(), "00:00:40:00 (includes 8 s of story placeholders)");
  EXPECT_EQ(p.framesWritten(exporter), 40u * 30u);
  exporter.window()->hide();
  EXPECT_TRUE(scope.presenter.alerts.isEmpty());
}
