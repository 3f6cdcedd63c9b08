// Drag and drop on a real timeline tab (offscreen widgets, a real document,
// a WAV made by FFmpeg): the operation from the pointer's zone, the keys and
// the locks; story checks; where a drop starts (snapping, frames, gaps);
// each drop operation as a before/after table; moving and copying clips by
// dragging, each one library update and one undo step; transitions next to
// a target; the ripple gate and the read-out; library items through the drag
// stash, as the story outline and the library pane drag them.

#include "document_test_support.h"
#include "editor_project.h"
#include "kit_test_support.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQUndoManager.h"
#include "library/VQDragDropStash.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library_fixtures.h"
#include "story/VQStory.h"
#include "timeline_editor/VQDelayedCalls.h"
#include "timeline_editor/VQTimelineDragDropController.h"
#include "timeline_editor/VQTimelineView.h"
#include "timeline_editor/VQTrackView.h"
#include "timeline_editor/VQTrackViewController.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_storynode.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_timeline.h"

#include <QApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The file is written on the first call and shared by later ones. The directory object sits behind
// a pointer that is not deleted, so its destructor doesn't take the WAV away while tests still use
// it.
const QString &oneSecondWav() {
  static QTemporaryDir *dir = new QTemporaryDir;
  static const QString path = libfix::writeWav(*dir, "w.wav", 1);
  return path;
}

// The editor project with its drag controller and a few readings.
struct DropRig {
  EditorProject p;
  // Set from the tab, so p has to be declared above it: members are initialised in the order of
  // their declaration.
  VQTimelineDragDropController *drops = p.tab->dragDropController();

  DropRig() { drops->snapDistance = 6; } // 3 frames at 50 points a second and 25 fps

  VQTrackView *lane(size_t track) const { return p.tab->trackControllers()[qsizetype(track)]->trackView(); }
  VQSegmentView *box(size_t track, size_t index) const { return p.tab->viewForSegmentModel(p.segment(track, index)); }
  // The point is in the view's own coordinates, so it must be passed on with that same view. The y
  // of 10 is just a place inside the row.
  QPointF at(const QWidget *view, double seconds) const {
    return {p.tab->converter()->timeToXPoint(seconds, view), 10};
  }
  double timeAt(const QWidget *view, double x) const { return p.tab->converter()->xPointToTime(x, view); }

  // A drag of the one-second WAV, its import finished.
  VQDragInfo wavDrag(QPointF location, VQModifierFlags modifiers = VQModifierNone) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(oneSecondWav())});
    VQDragInfo drag = VQDragInfo::fromMimeData(mime, false);
    // Every drag made here gets a number of its own, so the controller can tell it from the drag
    // before.
    drag.sequenceNumber = VQDragInfo::nextSequenceNumber();
    drag.location = location;
    drag.modifiers = modifiers;
    drops->draggingSessionInfo(drag);
    // The import finishes later, so the helper spins until the controller says it can drop. EXPECT
    // is used because ASSERT can't return from a function that gives back a value.
    EXPECT_TRUE(spinUntil([&] { return drops->canDropNow(); }));
    return drag;
  }

  // "A@0-2 B@2-4.5 ...": titles up to the first dot, with their ranges.
  QString row(size_t track) const {
    QStringList parts;
    for (const VQSegmentModelPtr &segment : p.model()->tracks()[track]->segments())
      parts << QStringLiteral("%1@%2-%3").arg(segment->title().section('.', 0, 0)).arg(segment->bgn()).arg(segment->end());
    return parts.join(' ');
  }
};

} // namespace

// On a clip the outer fifths mean before and after and the middle means replace, with the borders
// at 0.2 and 0.8 belonging to the middle. Command wins over the zones, and a lock turns the answer
// into 0.
TEST(TimelineDragZones, TheOperationFollowsThePointerTheKeysAndTheLocks) {
  DropRig rig;
  VQSegmentView *b = rig.box(0, 1), *locked = rig.box(1, 0);
  ASSERT_TRUE(b && locked);
  const double w = b->width();
  struct Case {
    const char *name;
    QWidget *target;
    double x;
    VQModifierFlags keys;
    // 1 replaces, 2 inserts before, 3 inserts after and 4 overwrites. Option adds 16 for a copy,
    // so 18 is 2 + 16 and 20 is 4 + 16. 0 refuses the drop.
    unsigned flags;
  };
  const Case cases[] = {
      {"left zone", b, 0.199 * w, VQModifierNone, 2},
      {"left edge of the middle", b, 0.2 * w, VQModifierNone, 1},
      {"right edge of the middle", b, 0.8 * w, VQModifierNone, 1},
      {"right zone", b, 0.801 * w, VQModifierNone, 3},
      {"Option copies", b, 0.1 * w, VQModifierOption, 18},
      {"Command overwrites anywhere", b, 0.5 * w, VQModifierCommand, 4},
      {"Command with Option", b, 0.9 * w, VQModifierCommand | VQModifierOption, 20},
      {"locked clip, left", locked, 1, VQModifierNone, 0},
      {"locked clip, middle", locked, locked->width() / 2.0, VQModifierNone, 0},
      {"locked track, right", locked, locked->width() - 1.0, VQModifierNone, 0},
      {"no overwrite over a lock", locked, locked->width() / 2.0, VQModifierCommand, 0},
      {"a lane", rig.lane(2), 700, VQModifierNone, 2},
      {"a lane with Option", rig.lane(2), 700, VQModifierOption, 18},
      {"a locked lane overwritten", rig.lane(1), 700, VQModifierCommand, 0},
      {"empty space", rig.p.tab->timelineView(), 5, VQModifierNone, 2},
  };
  // One imported drag serves all the cases, as only the location and the keys differ between them.
  // The copy in the loop keeps one case's keys out of the next.
  const VQDragInfo drag = rig.wavDrag({});
  for (const Case &c : cases) {
    VQDragInfo here = drag;
    here.location = QPointF(c.x, 5);
    here.modifiers = c.keys;
    EXPECT_EQ(rig.drops->timelineDragOperationFlagsForTarget(c.target, here), c.flags) << c.name;
  }
}

// The levels run from film through pilot and scene down to shot. The tab shows the scene, so the
// scene itself and everything above it must be refused, or a timeline would end up inside itself.
TEST(TimelineDragZones, StoryNodesGoOnlyIntoTimelinesAboveThemAndNotIntoTheirOwn) {
  DropRig rig; // the tab shows the scene
  const vq_sptr<zi_library> library = rig.p.doc->story()->library()->library();
  auto node = [&](const QString &id) { return VQObject::newWithObject(library->_node(VQEngineString(id))); };
  struct Case {
    QString id;
    bool descendant, sameLevelOrBelow;
  };
  const Case cases[] = {
      {rig.p.scene, true, true},  // its own timeline
      {rig.p.pilot, true, true},  // an ancestor, and a higher level
      {rig.p.film, true, true},
      {rig.p.shot, false, false}, // a shot goes into a scene
  };
  for (const Case &c : cases) {
    EXPECT_EQ(rig.drops->targetIsDescendantOf(node(c.id)), c.descendant) << c.id.toStdString();
    EXPECT_EQ(rig.drops->targetIsSameLevelOrBelow(node(c.id)), c.sameLevelOrBelow) << c.id.toStdString();
  }
  // A drag without a story node, such as a plain file, must not be refused by this check.
  EXPECT_FALSE(rig.drops->targetIsDescendantOf(nullptr));
}

TEST(TimelineDropPosition, SnapsToNeighboursWithinTheDistanceAndStartsOnFrames) {
  DropRig rig;
  VQTrackView *track0 = rig.lane(0);
  const double frame = 1.0 / 25;
  struct Case {
    const char *name;
    double pointer; // seconds
    VQModifierFlags keys;
    double start;
  };
  // Track 1: A [0, 2), B [2, 4.5), C [6, 8); the drop is 1 s long.
  const Case cases[] = {
      {"ends 2 frames before C: ends at C", 5 - 2 * frame, VQModifierNone, 5},
      {"ends 3 frames before C: stays", 5 - 3 * frame, VQModifierNone, 5 - 3 * frame},
      {"starts 2 frames after C: starts at its end", 8 + 2 * frame, VQModifierNone, 8},
      {"starts 3 frames after C: stays", 8 + 3 * frame, VQModifierNone, 8 + 3 * frame},
      {"overwrite never snaps", 5 - 2 * frame, VQModifierCommand, 5 - 2 * frame},
      {"overwrite lands on a frame", 5 - 2.4 * frame, VQModifierCommand, 5 - 2 * frame},
  };
  for (const Case &c : cases) {
    const VQDragInfo drag = rig.wavDrag(rig.at(track0, c.pointer), c.keys);
    // The result is an x in the track view, so it is turned back into seconds before it is
    // compared. For the last case 4.904 s is frame 122.6, which goes to frame 123, or 4.92 s.
    const double x = rig.drops->dragOpLocationForTrackView(track0, drag);
    EXPECT_NEAR(rig.timeAt(track0, x), c.start, 1e-6) << c.name;
  }
  // Near the start of an empty track: at 0; left of it: clamped to 0.
  rig.p.tab->addTimelineVideoTrack();
  // The lane of the added track is looked up by index below, so the tab must have caught up with
  // the model first.
  rig.p.settle();
  VQTrackView *empty = rig.lane(3);
  EXPECT_NEAR(rig.timeAt(empty, rig.drops->dragOpLocationForTrackView(empty, rig.wavDrag(rig.at(empty, 2 * frame)))), 0,
              1e-6);
  EXPECT_EQ(rig.drops->dragOpLocationForTrackView(empty, rig.wavDrag({-30, 10})), 0);
}

// Only the start of the drop is judged here, as the call is given no length. At 3 s it falls
// inside B, at 2 s it lies on the edge where A and B meet, and at 5 s it lies in the gap before C.
TEST(TimelineDropPosition, AStartInsideAClipIsRefusedButOnItsEdgeOrOverwritingIsNot) {
  DropRig rig;
  VQTrackView *track0 = rig.lane(0);
  const double insideB = rig.at(track0, 3).x(), edgeB = rig.at(track0, 2).x();
  for (unsigned op : {1u, 2u, 3u})
    EXPECT_FALSE(rig.drops->validGapForDrop(track0, insideB, op)) << op;
  // An overwrite may start inside a clip because it cuts that clip at the pointer.
  EXPECT_TRUE(rig.drops->validGapForDrop(track0, insideB, 4));
  EXPECT_TRUE(rig.drops->validGapForDrop(track0, edgeB, 2));
  EXPECT_TRUE(rig.drops->validGapForDrop(track0, rig.at(track0, 5).x(), 2));
}

TEST(TimelineDropPosition, AfterAZoomFarClipsCountWhereTheyNowAre) {
  // C [6, 8) is out of sight before and after the zoom, so its box waits at
  // its old place: a drop far along the track must still see C where it is.
  DropRig rig;
  rig.p.tab->setScaleX(400);
  rig.p.settle();
  // Goes back to the start so that C stays out of sight while the zoom changes the scale.
  rig.p.tab->gotoTimestamp(0);
  rig.p.tab->zoomAroundTimestamp(0, 2);
  VQTrackView *track0 = rig.lane(0);
  const VQSegmentViewController *c = rig.p.tab->controllerForSegment(rig.p.segment(0, 2));
  ASSERT_TRUE(c);
  // The test means something only while C has no live view. With one, the box would be moved by
  // the zoom and its old place could not mislead the check.
  ASSERT_FALSE(c->liveView()) << "C's box is numbers alone out of sight";
  EXPECT_FALSE(rig.drops->validGapForDrop(track0, rig.at(track0, 7).x(), 1)) << "inside C";
  EXPECT_TRUE(rig.drops->validGapForDrop(track0, rig.at(track0, 5.25).x(), 1)) << "in the gap before C";
}

TEST(TimelineDropOperations, EachOperationEditsTheTrackAsOneUpdate) {
  struct Case {
    const char *name;
    size_t track;
    int box;     // a clip box target (index on the track), or -1 for the lane
    // On a box the fraction is taken of the clip's width: 0.24 of B's 2.5 s is 0.6 s, so that
    // overwrite starts at 2.6 s. On a lane the number is the time itself.
    double at;   // pointer: fraction of the box's width, or seconds on the lane
    VQModifierFlags keys;
    QString after;
  };
  const Case cases[] = {
      // B ends half a frame off the grid: the model's edits put its neighbours on frames.
      {"replace pulls later clips in", 0, 1, 0.5, VQModifierNone, "A@0-2 w@2-3 C@4.48-6.48"},
      {"insert before pushes the target on", 0, 1, 0.1, VQModifierNone, "A@0-2 w@2-3 B@3-5.52 C@7-9"},
      {"insert after: the gap takes it", 0, 1, 0.9, VQModifierNone, "A@0-2 B@2-4.5 w@4.48-5.48 C@6-8"},
      {"lane insert into a long gap moves nothing", 0, -1, 4.6, VQModifierNone, "A@0-2 B@2-4.5 w@4.6-5.6 C@6-8"},
      {"lane insert cutting into a clip ends where it begins", 0, -1, 5.4, VQModifierNone,
       "A@0-2 B@2-4.5 w@5-6 C@6-8"},
      {"overwrite on a clip cuts at the pointer", 0, 1, 0.24, VQModifierCommand, "A@0-2 B@2-2.6 w@2.6-3.6 B@3.6-4.48 C@6-8"},
      {"overwrite on a lane cuts both ends", 0, -1, 1.6, VQModifierCommand, "A@0-1.6 w@1.6-2.6 B@2.6-4.48 C@6-8"},
  };
  for (const Case &c : cases) {
    DropRig rig;
    NoteRecorder notes(rig.p.doc.get(), {VQLibraryDidChangeNotification});
    const int undoBefore = rig.p.doc->undoManager()->undoCount();
    if (c.box >= 0) {
      VQSegmentView *target = rig.box(c.track, size_t(c.box));
      const VQDragInfo drag = rig.wavDrag({c.at * target->width(), 5}, c.keys);
      // The controller hears about the drag before the drop, as in a real one, and has to accept
      // it first. The clip and lane paths have handlers of their own, so both are run.
      ASSERT_NE(rig.drops->segmentViewDraggingEntered(target, drag), Qt::IgnoreAction) << c.name;
      EXPECT_TRUE(rig.drops->segmentViewPerformDragOperation(target, drag)) << c.name;
    } else {
      const VQDragInfo drag = rig.wavDrag(rig.at(rig.lane(c.track), c.at), c.keys);
      ASSERT_NE(rig.drops->trackViewDraggingUpdated(rig.lane(c.track), drag), Qt::IgnoreAction) << c.name;
      EXPECT_TRUE(rig.drops->trackViewPerformDragOperation(rig.lane(c.track), drag)) << c.name;
    }
    rig.p.settle();
    // In the lane case at 5.4 s the drop would reach 6.4 s and cut into C, so it starts at 5 s
    // instead. The distance is 20 points, well beyond snapping, so this is the insert's own rule.
    EXPECT_EQ(rig.row(c.track).toStdString(), c.after.toStdString()) << c.name;
    ASSERT_EQ(notes.notes.size(), 1) << c.name;
    // Only the first 24 characters are compared, so the part of the title after them is left open
    // here.
    EXPECT_EQ(notes.notes[0].userInfo.value("title").toString().left(24), "Dragged 1 Assets to time") << c.name;
    EXPECT_EQ(rig.p.doc->undoManager()->undoCount(), undoBefore + 1) << c.name;
  }
}

TEST(TimelineDropOperations, RefusedDropsChangeNothing) {
  DropRig rig;
  // A is locked as a clip here, while D is protected by its locked track, so the two kinds of lock
  // are both covered.
  rig.p.segment(0, 0)->setLocked(true);
  rig.p.settle();
  // Made after the lock has settled, so nothing the lock itself may send is counted against the
  // drops.
  NoteRecorder notes(rig.p.doc.get(), {VQLibraryDidChangeNotification});
  const QString lockedRow = rig.row(1);
  // A locked lane; an overwrite reaching a locked clip.
  EXPECT_EQ(rig.drops->trackViewDraggingEntered(rig.lane(1), rig.wavDrag(rig.at(rig.lane(1), 6))), Qt::IgnoreAction);
  // The drop is performed although the drag was refused, to show that the perform step holds the
  // rule by itself and doesn't rely on its caller.
  rig.drops->trackViewPerformDragOperation(rig.lane(1), rig.wavDrag(rig.at(rig.lane(1), 6)));
  // The 1 s overwrite from 1.6 s would reach 2.6 s and cut the locked A, which ends at 2 s. B is
  // free, but one locked clip in the range is enough to refuse the whole drop.
  const VQDragInfo overLock = rig.wavDrag(rig.at(rig.lane(0), 1.6), VQModifierCommand);
  EXPECT_EQ(rig.drops->trackViewDraggingUpdated(rig.lane(0), overLock), Qt::IgnoreAction);
  rig.drops->trackViewPerformDragOperation(rig.lane(0), overLock);
  rig.p.settle();
  EXPECT_TRUE(notes.notes.isEmpty());
  EXPECT_EQ(rig.row(1).toStdString(), lockedRow.toStdString());
  EXPECT_EQ(rig.row(0).toStdString(), "A@0-2 B@2-4.5 C@6-8");
}

// A drag over the space below the lanes first gets a temporary row, which then takes the drag like
// an ordinary lane. A real track is added only by the drop, and the temporary row is gone
// afterwards.
TEST(TimelineDropOperations, EmptySpaceMakesARowThatBecomesTheLastTrack) {
  DropRig rig;
  const VQDragInfo entering = rig.wavDrag({20, 400});
  ASSERT_EQ(rig.drops->timelineViewDraggingEntered(entering), Qt::MoveAction);
  VQTrackView *row = rig.drops->temporaryTrackView();
  ASSERT_TRUE(row);
  const QRect last = rig.lane(2)->geometry();
  // QRect::bottom() is the last pixel row inside the rectangle, so + 1 is the first one below the
  // lane, and the 10 is the space between the rows.
  EXPECT_EQ(row->geometry().top(), last.bottom() + 1 + 10);
  EXPECT_EQ(row->width(), rig.p.tab->timelineView()->canvasView()->width());
  // The same drag goes on, with its sequence number and finished import. Only the location
  // changes, as it must now be in the row's coordinates.
  VQDragInfo over = entering;
  over.location = rig.at(row, 1);
  ASSERT_EQ(rig.drops->trackViewDraggingUpdated(row, over), Qt::MoveAction);
  EXPECT_TRUE(rig.drops->trackViewPerformDragOperation(row, over));
  rig.p.settle();
  ASSERT_EQ(rig.p.model()->tracks().size(), 4u);
  EXPECT_EQ(rig.row(3).toStdString(), "w@1-2");
  EXPECT_FALSE(rig.drops->temporaryTrackView());
}

// Reaching the threshold exactly is enough to start a drag, and one point less is not. A locked
// clip doesn't start one however far the pointer goes.
TEST(TimelineClipDrags, StartOnlyPastTheThresholdAndTakeTheSelectionWithoutLockedClips) {
  DropRig rig;
  VQSegmentView *c = rig.box(0, 2);
  // The press point is given in window coordinates, so the point inside the clip is mapped there
  // first.
  const QPointF press = c->mapTo(c->window(), QPointF(10, 10));
  const double d = rig.drops->draggingThreshold;
  EXPECT_FALSE(rig.drops->beginDraggingSessionAt(press, c, press + QPointF(d - 1, 0)).has_value());
  EXPECT_TRUE(rig.drops->beginDraggingSessionAt(press, c, press + QPointF(d, 0)).has_value());
  EXPECT_FALSE(rig.drops->beginDraggingSessionAt(press, rig.box(1, 0), press + QPointF(2 * d, 0)).has_value())
      << "locked";

  // A selected clip drags the selection; locked clips stay behind.
  rig.p.tab->selectSegments({rig.p.segment(0, 0), rig.p.segment(0, 2), rig.p.segment(1, 0)});
  const auto drag = rig.drops->beginDraggingSessionAt(press, c, press + QPointF(2 * d, 0));
  ASSERT_TRUE(drag);
  // The drag carries one key on each line. Three clips are selected, but D is on the locked track,
  // so only the keys of A and C remain.
  const QStringList keys = QString::fromUtf8(drag->dataForFormat(VQTimelineSegmentType)).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(keys.size(), 2);
  // An unselected clip drags alone and clears the selection.
  const auto alone = rig.drops->beginDraggingSessionAt(press, rig.box(0, 1), press + QPointF(2 * d, 0));
  ASSERT_TRUE(alone);
  EXPECT_EQ(QString::fromUtf8(alone->dataForFormat(VQTimelineSegmentType)).split('\n', Qt::SkipEmptyParts).size(), 1);
  EXPECT_TRUE(rig.p.tab->selectedSegments().empty());
}

// A move takes C off its old track and a copy leaves it there. Both use the same title, and in
// both the change to two tracks must be one update that a single undo takes back.
TEST(TimelineClipDrags, MovingAndCopyingAClipAreOneUpdateAndOneUndoStep) {
  struct Case {
    const char *name;
    VQModifierFlags keys;
    QString track0, track2, title;
  };
  const Case cases[] = {
      {"move", VQModifierNone, "A@0-2 B@2-4.5", "S@0-3 C@10-12", "Moved 1 Clips: C"},
      {"copy", VQModifierOption, "A@0-2 B@2-4.5 C@6-8", "S@0-3 C@10-12", "Moved 1 Clips: C"},
  };
  for (const Case &c : cases) {
    DropRig rig;
    VQSegmentView *box = rig.box(0, 2);
    const QPointF press = box->mapTo(box->window(), QPointF(10, 10));
    auto drag = rig.drops->beginDraggingSessionAt(press, box, press + QPointF(20, 0));
    ASSERT_TRUE(drag);
    VQTrackView *target = rig.lane(2);
    // The drag remembers where the clip was gripped. The pointer is therefore placed 10 points to
    // the right of 10 s, so that the clip's start, not the pointer, lands on 10 s.
    drag->location = rig.at(target, 10) + QPointF(10, 0); // the pointer was 10 points into the clip
    drag->modifiers = c.keys;
    ASSERT_NE(rig.drops->trackViewDraggingEntered(target, *drag), Qt::IgnoreAction) << c.name;
    ASSERT_TRUE(spinUntil([&] { return rig.drops->canDropNow(); }));
    // The recorder and the undo count start only once the drag is ready, so that just the hover
    // and the drop are measured.
    NoteRecorder notes(rig.p.doc.get(), {VQLibraryDidChangeNotification});
    const int undoBefore = rig.p.doc->undoManager()->undoCount();
    ASSERT_NE(rig.drops->trackViewDraggingUpdated(target, *drag), Qt::IgnoreAction) << c.name;
    // The box hides as soon as the drag is over a target, before anything is dropped. With Option
    // the original stays visible, because it stays on its track.
    EXPECT_EQ(box->isHidden(), c.keys == VQModifierNone) << c.name << ": a moved clip's box hides";
    EXPECT_TRUE(rig.drops->trackViewPerformDragOperation(target, *drag));
    rig.p.settle();
    EXPECT_EQ(rig.row(0).toStdString(), c.track0.toStdString()) << c.name;
    EXPECT_EQ(rig.row(2).toStdString(), c.track2.toStdString()) << c.name;
    ASSERT_EQ(notes.notes.size(), 1) << c.name;
    EXPECT_EQ(notes.notes[0].userInfo.value("title").toString().toStdString(), c.title.toStdString()) << c.name;
    EXPECT_EQ(rig.p.doc->undoManager()->undoCount(), undoBefore + 1) << c.name;
    rig.p.doc->undoManager()->undo();
    rig.p.settle();
    EXPECT_EQ(rig.row(0).toStdString(), "A@0-2 B@2-4.5 C@6-8") << c.name;
    EXPECT_EQ(rig.row(2).toStdString(), "S@0-3") << c.name;
  }
}

// The transition T sits on the cut between A and B. A drop that comes between the two, or replaces
// one of them, leaves T without its pair, so T goes. A drop on the far side of A or B leaves the
// cut whole, so T stays.
TEST(TimelineDropTransitions, TheDropRemovesOnlyTheTransitionsItWouldOrphan) {
  struct Case {
    const char *name;
    int target; // index on track 1 after the transition went in: A, T, B, C
    unsigned op;
    // The clip the drop should now use as its target. It changes when the target was the removed
    // transition: "before T" becomes "before B", and "after T" becomes "after A". An empty string
    // stands for the target unchanged.
    const char *returned;
    int transitionsLeft;
  };
  const Case cases[] = {
      {"replacing B", 2, 1, "B", 0},        {"inserting before B", 2, 2, "B", 0},
      {"inserting after B", 2, 3, "B", 1},  {"inserting after A", 0, 3, "A", 0},
      {"inserting before A", 0, 2, "A", 1}, {"before the transition", 1, 2, "B", 0},
      {"after the transition", 1, 3, "A", 0}, {"replacing the transition", 1, 1, "", 1},
  };
  for (const Case &c : cases) {
    DropRig rig;
    ScriptedPresenterScope scope;
    DefaultsScope defaults({{"transitionDuration", 0.4}});
    rig.p.tab->addTransitionAtTime(2, rig.p.segment(0, 0), 2);
    rig.p.settle();
    const VQTrackModelPtr track = rig.p.model()->tracks()[0];
    ASSERT_EQ(track->segments().size(), 4u);
    ASSERT_TRUE(track->segments()[1]->isTransition());
    const VQSegmentModelPtr target = track->segments()[size_t(c.target)];
    // The track model passed in is edited in place, so its segments are counted again below.
    const VQSegmentModelPtr kept = VQTimelineDragDropController::cleanUpTransitionsNextToTarget(target, c.op, track);
    int transitions = 0;
    for (const VQSegmentModelPtr &segment : track->segments())
      transitions += segment->isTransition() ? 1 : 0;
    EXPECT_EQ(transitions, c.transitionsLeft) << c.name;
    if (*c.returned)
      EXPECT_EQ(kept->title(), c.returned) << c.name;
    else
      EXPECT_EQ(kept, target) << c.name;
  }
}

// The list has a transition at each end, and two transitions must not end up side by side. An end
// that would touch one already on the track is dropped, so a size of 2 means that one of the three
// was removed and 3 that all fit.
TEST(TimelineDropTransitions, ADroppedListKeepsEdgeTransitionsOnlyBetweenPlainClips) {
  DropRig rig;
  ScriptedPresenterScope scope;
  DefaultsScope defaults({{"transitionDuration", 0.4}});
  rig.p.tab->addTransitionAtTime(2, rig.p.segment(0, 0), 2);
  rig.p.settle();
  const VQTrackModelPtr track = rig.p.model()->tracks()[0]; // A, T, B, C
  ASSERT_EQ(track->segments().size(), 4u);
  const VQSegmentModelPtr a = track->segments()[0], t = track->segments()[1], b = track->segments()[2],
                          cc = track->segments()[3];
  const VQSegmentList list{t, a, t};
  // Only the size is returned, so these checks tell how many items stay and not which ones.
  auto kept = [&](const VQSegmentModelPtr &target, unsigned op) {
    return VQTimelineDragDropController::filterValidTransitions(list, target, op, track).size();
  };
  EXPECT_EQ(kept(cc, 1), 2u) << "replace drops the leading one";
  EXPECT_EQ(kept(b, 2), 2u) << "before a clip that follows a transition";
  EXPECT_EQ(kept(a, 2), 3u) << "before a clip with nothing before it";
  EXPECT_EQ(kept(cc, 3), 3u) << "after the last clip";
  EXPECT_EQ(kept(a, 3), 2u) << "after a clip that a transition follows";
  EXPECT_EQ(kept(t, 4), 3u) << "overwrite keeps the list";
}

TEST(TimelineDragReadout, SitsBesideTheDropAndTheRippleGateOpensAfterTheDelay) {
  DropRig rig;
  VQTrackView *lane = rig.lane(2);
  // A drop at x = 200 puts the read-out's left edge at 65; near the start, right of the block.
  rig.drops->displayInfo(lane, rig.wavDrag(rig.at(lane, 4)));
  ASSERT_TRUE(rig.drops->infoView());
  const double x = rig.drops->dragOpLocationForTrackView(lane, rig.wavDrag(rig.at(lane, 4)));
  EXPECT_EQ(rig.drops->infoView()->geometry().left(), int(x - 135));
  EXPECT_EQ(rig.drops->infoView()->handleStr(), "Move");
  EXPECT_TRUE(rig.drops->infoView()->valueStr().startsWith(' '));
  rig.drops->hideInfo();
  EXPECT_FALSE(rig.drops->infoView());

  // The -1 then steps back one frame from 26 to 25, and 25 frames at 25 fps are 1.0 s.
  const QVariantMap frame = rig.drops->previewInfoForPin(nullptr, 1.02, -1); // 25.5 frames: ties to 26
  EXPECT_DOUBLE_EQ(frame.value("VQInfoTimestamp").toDouble(), 1.0);

  VQSegmentView *c = rig.box(0, 2);
  const QPointF press = c->mapTo(c->window(), QPointF(10, 10));
  // Starting the drag starts the delay, so the gate must still be closed right after it.
  ASSERT_TRUE(rig.drops->beginDraggingSessionAt(press, c, press + QPointF(20, 0)).has_value());
  EXPECT_FALSE(rig.drops->doRipple());
  // The project's own clock is moved by hand, so there is no real waiting. It stops 1 ms short of
  // the delay, then takes the last step to show that the gate opens exactly on time.
  rig.p.clock.advance(int(rig.drops->snapDelay * 1000) - 1);
  EXPECT_FALSE(rig.drops->doRipple());
  rig.p.clock.advance(1);
  EXPECT_TRUE(rig.drops->doRipple());
}

// The dragged item travels through the stash, and the drag data holds only what is needed to find
// the entry again. The drop must work from the asset alone, but with the story node present the
// scene can be recognised and kept out of its own timeline.
TEST(TimelineLibraryDrops, AStashedStoryNodeOrAssetLandsAsAClipInOneUndoStep) {
  struct Case {
    const char *name;
    bool withNode;   // the entry carries the story node, as the outline's drags do
    bool ownScene;   // the dragged item is the tab's own scene
    bool lands;
  };
  const Case cases[] = {
      {"a shot from the story outline", true, false, true},
      {"an asset alone", false, false, true},
      {"the tab's own scene", true, true, false},
  };
  for (const Case &c : cases) {
    DropRig rig;
    const VQStoryNodePtr node = rig.p.doc->story()->nodeCache().value(c.ownScene ? rig.p.scene : rig.p.shot);
    ASSERT_TRUE(node && node->asset()) << c.name;
    QVariantMap entry{{"VQAsset", QVariant::fromValue(node->asset())}};
    if (c.withNode)
      entry.insert("VQStoryNode", QVariant::fromValue(node));
    VQDragInfo drag;
    // add() answers the reference that itemData() packs into the drag, so the entry has to be
    // complete, with or without the node, before this line.
    drag.data.insert(VQAssetRefType, VQDragDropStash::itemData({VQDragDropStash::stash().add(entry)}));
    // The stash is an object of this process, so its references mean something only for a drag
    // that started here.
    drag.fromThisProcess = true;
    drag.sequenceNumber = VQDragInfo::nextSequenceNumber();
    VQTrackView *lane = rig.lane(2);
    drag.location = rig.at(lane, 4);
    rig.drops->draggingSessionInfo(drag);
    ASSERT_TRUE(spinUntil([&] { return rig.drops->canDropNow(); })) << c.name;
    const VQDragSession session = rig.drops->cachedDraggingInfo();
    // The asset is found in every case, while the story node appears only if the entry carried it.
    // One clip is prepared even for the scene, as the refusal comes later, when the drag is over a
    // track.
    EXPECT_EQ(session.assets.size(), 1) << c.name;
    EXPECT_EQ(session.storynodes.size(), c.withNode ? 1 : 0) << c.name;
    ASSERT_EQ(session.segments.size(), 1u) << c.name;

    NoteRecorder notes(rig.p.doc.get(), {VQLibraryDidChangeNotification});
    const int undoBefore = rig.p.doc->undoManager()->undoCount();
    const QString before = rig.row(2);
    const Qt::DropAction over = rig.drops->trackViewDraggingUpdated(lane, drag);
    EXPECT_EQ(over != Qt::IgnoreAction, c.lands) << c.name;
    if (c.lands)
      EXPECT_TRUE(rig.drops->trackViewPerformDragOperation(lane, drag)) << c.name;
    rig.p.settle();
    if (!c.lands) {
      EXPECT_TRUE(notes.notes.isEmpty()) << c.name;
      EXPECT_EQ(rig.row(2).toStdString(), before.toStdString()) << c.name;
      continue;
    }
    // The shot's length is read from the prepared clip instead of being written into the test, so
    // the expected range is 4 s to 4 s plus that length.
    const double length = session.segments.front()->end() - session.segments.front()->bgn();
    EXPECT_EQ(rig.row(2).toStdString(),
              QStringLiteral("S@0-3 Shot 1@4-%1").arg(4 + length).toStdString()) << c.name;
    ASSERT_EQ(notes.notes.size(), 1) << c.name;
    EXPECT_EQ(notes.notes[0].userInfo.value("title").toString().toStdString(), "Dragged 1 Assets to timeline: Shot 1")
        << c.name;
    EXPECT_EQ(rig.p.doc->undoManager()->undoCount(), undoBefore + 1) << c.name;
    rig.p.doc->undoManager()->undo();
    rig.p.settle();
    EXPECT_EQ(rig.row(2).toStdString(), before.toStdString()) << c.name;
  }
}
