// The player pane's on-screen control edits inside a real project document:
// tool modes, the live preview of a drag (the library untouched), the one
// asset change at the release, its undo, and the commit without an asset.

#include "document/VQDocument.h"
#include "document/VQFrameRequests.h"
#include "document_test_support.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQUndoManager.h"
#include "library/VQLibrary.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "viewer/VQOSCGraph.h"
#include "viewer/VQPlayerOSCEdits.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBase.h"
#include "viewer/VQViewerTransformOSC.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_library.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_mtimeline.h"
#include "vqtimeline/vq_mtrack.h"

#include <gtest/gtest.h>

namespace {
// Runs control edits through a real document and its player pane. PaneEditRig stores a one-clip
// timeline under the movie's handle and shows it, and dragInside() sends the pane's transform
// control a gesture. The tests then compare two places: the pane's frame info and selection, which
// follow the drag at once, and the document's library, which changes at the release. Document
// changes need an endEvent() before they are read back.
QVariant wrapObject(const vq_sptr<zi_object> &object) { return QVariant::fromValue(VQObject::newWithObject(object)); }

// The project's movie asset turned into a timeline of one clip, shown in the pane.
struct PaneEditRig {
  // The window controllers must exist first, since the pane is taken from one of them.
  PaneEditRig() {
    p.doc->makeWindowControllers();
    pane = windowControllerOf(*p.doc)->playerViewController();
    const vq_sptr<zi_asset> movie = p.asset(p.movie);
    handle = movie->_handle();
    const vq_sptr<zi_clip> made = zi_clip::create(handle, zi_asset_loader::default_graph(), nullptr, 0.0, 4.0);
    const vq_sptr<zi_mtrack> track = zi_mtrack::create();
    // Keeps the clip that the track hands back, because the timeline is later asked for the
    // segment of exactly this clip.
    clip = track->_append_clip(made, 4.0);
    const vq_sptr<zi_mtimeline> editing = zi_mtimeline::create(zi_timeline::create(vq_dict_of({})));
    editing->_add_track(track->_track());
    timeline = editing->_timeline();
    // Replaces the movie's object under the same handle and with the same metadata. Undo is off
    // for this step, so an undo count of 1 in a test comes from the drag alone.
    p.doc->assetDidChange({VQAssetDidChangeNotification, pane, {},
                           {{"VQObject", wrapObject(zi_asset::create(handle, movie->_meta(), timeline))},
                            {"updateType", "clickEvent"},
                            {"undo", false}}});
    // Must come before showTimeline(), which reads the timeline back from the document's library.
    endEvent();
    showTimeline();
  }
  vq_sptr<zi_library> documentLibrary() const { return p.doc->story()->library()->library(); }
  vq_sptr<zi_timeline> storedTimeline() const {
    return vq_query<zi_timeline>(documentLibrary()->_asset(handle)->_object());
  }
  void showTimeline() {
    // Time 1.0 lies within the clip, which runs from 0 to 4.
    const vq_sptr<zi_context> context = zi_context::create(documentLibrary(), 1.0, nullptr);
    pane->setFrameInfo({{VQInfoPin, wrapObject(storedTimeline())},
                        {VQInfoContext, wrapObject(context)},
                        {VQInfoHandle, wrapObject(handle)}});
    // Selects the clip if the stored timeline has a segment for it, and wraps null otherwise, so
    // the selection does not name a clip the timeline lacks.
    pane->setSelection(VQObject::newWithObject(storedTimeline()->_segment_for_clip(clip) ? clip : nullptr));
  }
  VQViewerTransformOSC *control() const { return VQPlayerOSCEdits::forPane(pane)->transformOSC(); }
  // A drag inside the picture, in the control's view (one unit = 100 points).
  void dragInside(QPointF by, bool release = true) {
    VQViewerTransformOSC *c = control();
    c->setViewTransform(QTransform(100, 0, 0, 100, 400, 300));
    // The ROI is 200 points high and a full height counts as 2 units, so a drag of 100 points
    // moves the clip by 1.
    c->setViewerROI(QRectF(400 - 178, 200, 356, 200));
    c->updateTransform();
    // Clear of the centre circle (35 points), which rotates.
    const QPointF from = c->transform().map(QPointF(0.6, 0.5));
    c->mouseDown({from, 1});
    c->mouseDragged({from + by, 1});
    // Without the release the gesture stays open, which lets a test look at the preview and send
    // mouseUp() itself.
    if (release) c->mouseUp({from + by, 1});
  }
  // Reads what the pane shows, not what the document stores. The result is null when the frame
  // holds no timeline, no clip is selected, or the timeline has no segment for that clip.
  vq_sptr<zi_graph> shownClipGraph() const {
    const vq_sptr<zi_timeline> shown = vq_query<zi_timeline>(VQFrameObject(pane->frameInfo().value(VQInfoPin)));
    const vq_sptr<zi_clip> selected = vq_query<zi_clip>(pane->selection()->base());
    const vq_sptr<zi_segment> segment = shown && selected ? shown->_segment_for_clip(selected) : nullptr;
    return segment ? segment->_clip()->_graph() : nullptr;
  }
  QPointF translationIn(const vq_sptr<zi_graph> &graph) const {
    const vq_sptr<zi_xform_node> node = findXformNode(graph, 0);
    double xy[2] = {0, 0};
    // Evaluated without a context, which is enough for the constant translation these tests write.
    const vq_sptr<zi_value> v = graph->_source_of(node->_translation_pin())->_value(nullptr);
    zi_value::copy_values(v.get(), vq_type_float64, 0, xy, 2);
    return {xy[0], xy[1]};
  }

  DocumentProject p;
  // Borrowed from the document's window controller, so it is good for as long as p lives.
  VQPlayerViewController *pane = nullptr;
  vq_sptr<zi_handle> handle;
  vq_sptr<zi_clip> clip;
  vq_sptr<zi_timeline> timeline;
};
} // namespace

TEST(OSCPaneModes, SwitchingKeepsOneControlAndOneObservation) {
  PaneEditRig rig;
  VQPlayerOSCEdits *edits = VQPlayerOSCEdits::forPane(rig.pane);
  edits->enable2DMode();
  EXPECT_EQ(edits->activeOSC(), rig.control());
  EXPECT_TRUE(rig.control()->isVisible());
  edits->enable3DMode();
  // The 3D mode works with the same transform control as the 2D mode, so switching between them
  // makes no second one.
  EXPECT_EQ(edits->activeOSC(), rig.control());
  edits->enableFramingMode();
  edits->enable2DMode();
  EXPECT_EQ(rig.pane->viewer()->activeOSC(), rig.control());
  // After several switches the tracker holds one control's set of 12 areas; areas left over from
  // an earlier mode would raise the number.
  EXPECT_EQ(edits->hoverTracker().areas().size(), 12u);
  // Panning has no control: the active one is dropped and hidden, and its hover areas go with it.
  edits->enablePanMode();
  EXPECT_FALSE(edits->activeOSC());
  EXPECT_FALSE(rig.control()->isVisible());
  EXPECT_TRUE(edits->hoverTracker().areas().empty());
  // An output of a control that is no longer active is not shown.
  const QVariantMap before = rig.pane->frameInfo();
  rig.control()->setOutputPin(VQObject::newWithObject(zi_asset_loader::default_graph()));
  EXPECT_EQ(rig.pane->frameInfo(), before);
}

TEST(OSCPaneEdits, PreviewLeavesTheLibraryAndReleasePostsOneUndoableChange) {
  PaneEditRig rig;
  NoteRecorder changes(rig.pane, {VQAssetDidChangeNotification});
  VQPlayerOSCEdits::forPane(rig.pane)->enable2DMode();
  ASSERT_TRUE(rig.control()->node());
  // Held to compare by identity: an unchanged document must still hand out this same library
  // object.
  const vq_sptr<zi_library> before = rig.documentLibrary();
  // 100 points up is a translation of (0, 1), and the gesture is left open so that the preview can
  // be examined.
  rig.dragInside({0, 100}, false);
  // Mid-drag: the picture shows the moved clip, the document is unchanged.
  EXPECT_EQ(rig.documentLibrary(), before);
  EXPECT_EQ(rig.storedTimeline(), rig.timeline);
  EXPECT_NE(vq_query<zi_clip>(rig.pane->selection()->base()), rig.clip); // the newest clip
  EXPECT_EQ(rig.translationIn(rig.shownClipGraph()), QPointF(0, 1));
  // The previewed catalog holds the edited timeline.
  const vq_sptr<zi_context> previewContext =
      vq_query<zi_context>(VQFrameObject(rig.pane->frameInfo().value(VQInfoContext)));
  // The context must agree with the picture: looking up the handle in its catalog gives the same
  // timeline object that the frame shows.
  EXPECT_EQ(previewContext->_catalog()->_asset(rig.handle)->_object().get(),
            VQFrameObject(rig.pane->frameInfo().value(VQInfoPin)).get());
  EXPECT_TRUE(changes.notes.isEmpty());

  // Releases at the point of the last drag, so the commit holds what the preview showed, with no
  // further movement.
  rig.control()->mouseUp({rig.control()->lastEditPoint(), 1});
  endEvent();
  ASSERT_EQ(changes.notes.size(), 1);
  EXPECT_EQ(changes.notes[0].userInfo.value("updateType"), "clickEvent");
  EXPECT_EQ(changes.notes[0].userInfo.value("changeType"), "pinChanged");
  EXPECT_EQ(rig.p.doc->undoManager()->undoCount(), 1);
  const vq_sptr<zi_timeline> stored = rig.storedTimeline();
  ASSERT_NE(stored, rig.timeline);
  // The edit made a new clip, so the segment is looked up through the pane's selection and not
  // through the clip from the setup.
  const vq_sptr<zi_segment> segment = stored->_segment_for_clip(vq_query<zi_clip>(rig.pane->selection()->base()));
  ASSERT_TRUE(segment);
  EXPECT_EQ(rig.translationIn(segment->_clip()->_graph()), QPointF(0, 1));

  rig.p.doc->undoManager()->undo();
  // Undo brings back the original timeline object itself, not an equal copy.
  EXPECT_EQ(rig.storedTimeline(), rig.timeline);
}

TEST(OSCPaneEdits, CommitWithoutAnAssetPostsNothing) {
  PaneEditRig rig;
  NoteRecorder changes(rig.pane, {VQAssetDidChangeNotification});
  VQPlayerOSCEdits::forPane(rig.pane)->enable2DMode();
  QVariantMap frame = rig.pane->frameInfo();
  // The handle names no asset in the library, so the gesture has a picture to work on but no place
  // to store the result.
  frame.insert(VQInfoHandle, wrapObject(zi_handle::create(zi_string::create("stray"))));
  rig.pane->setFrameInfo(frame);
  rig.dragInside({0, 50});
  EXPECT_TRUE(changes.notes.isEmpty());
  // The commit must not make an asset under the unknown handle either.
  EXPECT_EQ(rig.documentLibrary()->_asset(zi_handle::create(zi_string::create("stray"))), nullptr);
  // Without an output the commit posts nothing either.
  VQPlayerOSCEdits::forPane(rig.pane)->oscDidEndEdit(nullptr);
  EXPECT_TRUE(changes.notes.isEmpty());
}
