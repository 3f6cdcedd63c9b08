// The tab's commands on a real document: one library update and one undo
// step each, with their titles; the transition question (Cancel changes
// nothing); locked tracks and clips stay. Then the look-ups and updates
// the clip views and the document use.

#include "editor_project.h"

#include "kit/VQDefaults.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQUndoManager.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "library/VQTagNode.h"
#include "story/VQStory.h"
#include "timeline_model/VQSegmentKinds.h"

#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_timeline.h"
#include "vqtimeline/vq_track.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// Runs the command and answers the titles of the updates it sent and the
// undo steps it added.
struct CommandRun {
  QStringList titles;
  int undoSteps = 0;
};
// The undo count is a difference, so steps the document already had don't matter. Both readings
// come after endEvent() and settle(), so work the command leaves for the end of the event is
// counted too.
CommandRun runCommand(EditorProject &p, const std::function<void()> &command) {
  // The recorder has to exist before the command runs, or an update sent straight away would be
  // missed. It listens for library changes alone.
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  const int before = p.doc->undoManager()->undoCount();
  command();
  endEvent();
  p.settle();
  CommandRun run;
  for (const VQNotification &note : notes.notes)
    run.titles << note.userInfo.value("title").toString();
  run.undoSteps = p.doc->undoManager()->undoCount() - before;
  return run;
}

// Each clip reads as a half-open range, such as "B[2,4.5)". arg() prints a double with six
// significant digits, so tiny rounding errors in the times don't show in the compared strings.
QStringList titlesOf(const VQTrackModelPtr &track) {
  QStringList titles;
  for (const VQSegmentModelPtr &segment : track->segments())
    titles << QStringLiteral("%1[%2,%3)").arg(segment->title()).arg(segment->bgn()).arg(segment->end());
  return titles;
}

} // namespace

// The order of the steps matters, since each one works on the tracks the last one left. The count
// goes from 3 to 4, 5 and 6, then back to 5.
TEST(TimelineCommandsTracks, AddDuplicateRemoveAsOneUpdateEach) {
  EditorProject p;
  const VQTrackModelPtr third = p.model()->tracks()[2];
  CommandRun run = runCommand(p, [&] { p.tab->addTimelineVideoTrack(third); });
  EXPECT_EQ(run.titles, QStringList{"Add Track"});
  EXPECT_EQ(run.undoSteps, 1);
  ASSERT_EQ(p.model()->tracks().size(), 4u);
  // The new track takes the index of the track it was given, 2, and pushes that track with its
  // clip S down to 3.
  EXPECT_TRUE(p.model()->tracks()[2]->segments().empty());
  EXPECT_EQ(titlesOf(p.model()->tracks()[3]), QStringList{"S[0,3)"});

  run = runCommand(p, [&] { p.tab->addTimelineVideoTrack(nullptr); });
  EXPECT_EQ(run.titles, QStringList{"Add Track"});
  EXPECT_TRUE(p.model()->tracks()[0]->segments().empty()) << "no track given: the first place";

  // The track with A, B and C is at index 1 by now, because the track added without a reference
  // went in above it.
  const VQTrackModelPtr clips = p.model()->tracks()[1];
  run = runCommand(p, [&] { p.tab->duplicateTimelineTrack(clips); });
  EXPECT_EQ(run.titles, QStringList{"Duplicate Track"});
  ASSERT_EQ(p.model()->tracks().size(), 6u);
  // The copy sits right beside its source. The check compares titles and ranges only, so it
  // doesn't matter which of the two is the copy.
  EXPECT_EQ(titlesOf(p.model()->tracks()[1]), titlesOf(p.model()->tracks()[2]));

  // A fresh model is in no timeline, so the command finds nothing to copy and must send no update.
  run = runCommand(p, [&] { p.tab->duplicateTimelineTrack(std::make_shared<VQTrackModel>()); });
  EXPECT_TRUE(run.titles.isEmpty()) << "a track not in the timeline";

  run = runCommand(p, [&] { p.tab->removeTimelineTrack(p.model()->tracks()[0]); });
  EXPECT_EQ(run.titles, QStringList{"Delete Track"});
  EXPECT_EQ(run.undoSteps, 1);
  EXPECT_EQ(p.model()->tracks().size(), 5u);
}

// The first track holds A [0,2), B [2,4.5) and C [6,8). Text goes there only if the still duration
// fits between the playhead and the next clip. At 5 s there is 1 s left before C, too little for 5
// s. At 4.6 s there are 1.4 s left, enough for 1 s. Past C nothing limits the length.
TEST(TimelineCommandsText, GoesIntoTheFirstTrackOnlyWithRoomElseANewTrack) {
  struct Case {
    const char *name;
    double playhead;
    int still;
    bool lockFirst;
    bool intoFirst;
  };
  const Case cases[] = {{"past the end", 9, 5, false, true},
                        {"gap of 1 s, still 5", 5, 5, false, false},
                        {"gap of 1.4 s, still 1", 4.6, 1, false, true},
                        {"inside a clip", 1, 1, false, false},
                        {"locked first track", 9, 5, true, false}};
  for (const Case &c : cases) {
    // A new project for each case, since the lock, the added track and the new clip would change
    // the outcome of the next one.
    EditorProject p;
    DefaultsScope defaults({{"stillDuration", c.still}, {"stillDurationUnit", "Seconds"}});
    p.model()->tracks()[0]->setLocked(c.lockFirst);
    p.tab->setPlayhead(c.playhead);
    // Read before the command, because afterwards index 0 may be a different track.
    const size_t segmentsBefore = p.model()->tracks()[0]->segments().size();
    const CommandRun run = runCommand(p, [&] { p.tab->addTextSegment(QVariantMap{{"location", QPointF(10, 20)}}); });
    EXPECT_EQ(run.titles, QStringList{"Dragged 1 Assets to timeline:"}) << c.name;
    EXPECT_EQ(run.undoSteps, 1) << c.name;
    EXPECT_EQ(p.model()->tracks().size(), c.intoFirst ? 3u : 4u) << c.name;
    const VQTrackModelPtr first = p.model()->tracks()[0];
    // When the text gets a new track, that track becomes the first one and holds the text alone,
    // hence 1 whatever the old first track contained.
    EXPECT_EQ(first->segments().size(), c.intoFirst ? segmentsBefore + 1 : 1u) << c.name;
    // The lambda is called on the spot, so texts is a number: how many clips on the first track
    // are text segments.
    const auto texts = [&] {
      int n = 0;
      for (const VQSegmentModelPtr &s : first->segments())
        n += std::dynamic_pointer_cast<VQTextSegment>(s) ? 1 : 0;
      return n;
    }();
    EXPECT_EQ(texts, 1) << c.name;
    p.settle();
    ASSERT_EQ(p.tab->selectedSegments().size(), 1u) << c.name;
    // The new clip is the only one selected, and it starts at the playhead whichever track it went
    // to.
    EXPECT_DOUBLE_EQ(p.tab->selectedSegments().front()->bgn(), c.playhead) << c.name;
  }
}

// The filled stretch runs from the end of the clip before the given time to the start of the next
// clip. With no next clip it ends at the given time, so 12 s gives [8,12). Nothing happens inside
// a clip (0.5 s in A, 1 s in S), at the very end of the last clip (8 s, no length to fill) or on
// the locked track.
TEST(TimelineCommandsGap, FillsTheStretchOnceAndNeverALockedTrack) {
  struct Case {
    double at;
    size_t track;
    const char *expected; // the gap clip's range, or empty for no change
  };
  // 4.5 s lies between frames: edits put B's end on 4.48 s.
  const Case cases[] = {{12, 0, "[8,12)"}, {5, 0, "[4.48,6)"}, {1, 2, ""}, {8, 0, ""}, {6, 1, ""}, {0.5, 0, ""}};
  for (const Case &c : cases) {
    EditorProject p;
    const VQTrackModelPtr track = p.model()->tracks()[c.track];
    const QStringList before = titlesOf(track);
    const CommandRun run = runCommand(p, [&] { p.tab->fillGap(c.at, track); });
    // An empty expectation means that no update was sent and the track reads the same as before.
    if (!*c.expected) {
      EXPECT_TRUE(run.titles.isEmpty()) << c.at;
      EXPECT_EQ(titlesOf(p.model()->tracks()[c.track]), before) << c.at;
      continue;
    }
    EXPECT_EQ(run.titles, QStringList{"Dragged 1 Assets to timeline:"}) << c.at;
    EXPECT_EQ(run.undoSteps, 1);
    const QStringList after = titlesOf(p.model()->tracks()[c.track]);
    // contains() looks for a whole entry of the list, for example "Gap[8,12)", so both the title
    // and the exact range must match.
    EXPECT_TRUE(after.contains(QStringLiteral("Gap") + c.expected)) << after.join(' ').toStdString();
    p.settle();
    ASSERT_EQ(p.tab->selectedSegments().size(), 1u);
    EXPECT_EQ(p.tab->selectedSegments().front()->title(), "Gap");
  }
}

TEST(TimelineCommandsTransition, AsksAboutShortHandlesAndCancelChangesNothing) {
  EditorProject p;
  ScriptedPresenterScope scope;
  DefaultsScope defaults({{"transitionDuration", 4.0}}); // 2 s each side; B has 1 s before its in point
  const VQSegmentModelPtr b = p.segment(0, 1);
  // Kept to compare by address: if the installed timeline is still this very object, no new one
  // was put in its place.
  const vq_sptr<zi_timeline> installed = p.installedTimeline();
  // The answer is set up before the command, because the question comes up while the command runs.
  scope.presenter.answerAlertButton(1); // Cancel
  CommandRun run = runCommand(p, [&] { p.tab->addTransitionAtTime(2, b, 0); });
  ASSERT_EQ(scope.presenter.alerts.size(), 1);
  const VQAlert &alert = scope.presenter.alerts.front();
  EXPECT_EQ(alert.windowTitle, "Add Transition: trim clip handles?");
  EXPECT_EQ(alert.message.toStdString(), "A tail too short for 4 sec Cross Dissolve. Trim OUT point?\n\n"
                                         "B head too short for 4 sec Cross Dissolve. Trim IN point?");
  // Then the clips the trim moves (the project window's tests check those).
  EXPECT_TRUE(alert.informativeText.startsWith("This modifies the cut point between A & B.\nAdjacent clips may be offset."))
      << alert.informativeText.toStdString();
  EXPECT_TRUE(run.titles.isEmpty());
  EXPECT_EQ(p.installedTimeline(), installed) << "the library is untouched";
  EXPECT_EQ(p.model()->tracks()[0]->segments().size(), 3u);

  // A fade never asks; Continue places the transition.
  run = runCommand(p, [&] { p.tab->addTransitionAtTime(2, b, 2); });
  // Still the one alert from the cancelled dissolve, so the fade asked nothing although it uses
  // the same cut and the same 4 s duration.
  EXPECT_EQ(scope.presenter.alerts.size(), 1);
  EXPECT_EQ(run.titles, QStringList{"Dragged 1 Assets to timeline:"});
  EXPECT_EQ(run.undoSteps, 1);
  EXPECT_EQ(p.model()->tracks()[0]->segments().size(), 4u);

  // The locked track takes none.
  run = runCommand(p, [&] { p.tab->addTransitionAtTime(5, p.segment(1, 0), 3); });
  EXPECT_TRUE(run.titles.isEmpty());
  EXPECT_EQ(p.model()->tracks()[1]->segments().size(), 1u);
}

// Without a modifier the later clips close the hole, and with Control they stay where they are. D
// is selected too but its track is locked, so it survives both ways and doesn't stop A from being
// removed.
TEST(TimelineCommandsDelete, OneUpdateRippleOrLiftAndLockedClipsStay) {
  for (const bool lift : {false, true}) {
    EditorProject p;
    p.tab->selectSegments({p.segment(0, 0), p.segment(1, 0)}); // A, and D on the locked track
    const CommandRun run = runCommand(p, [&] { p.tab->deleteSelection(lift ? Qt::ControlModifier : Qt::NoModifier); });
    EXPECT_EQ(run.titles, QStringList{"Timeline Modified"}) << lift;
    EXPECT_EQ(run.undoSteps, 1);
    EXPECT_TRUE(p.tab->selectedSegments().empty());
    EXPECT_EQ(titlesOf(p.model()->tracks()[1]), QStringList{"D[1,5)"});
    // In the ripple B and C both move left by A's 2 s, so the gap between them remains. B's new
    // end would be 2.5 s, or 62.5 frames at 25 fps, and lands on frame 62, which is 2.48 s. The
    // lift leaves B's end off the grid at 4.5 s.
    EXPECT_EQ(titlesOf(p.model()->tracks()[0]),
              lift ? QStringList({"B[2,4.5)", "C[6,8)"}) : QStringList({"B[0,2.48)", "C[4,6)"}));
  }
  // Nothing removable: no update at all.
  EditorProject p;
  p.tab->selectSegments({p.segment(1, 0)});
  EXPECT_TRUE(runCommand(p, [&] { p.tab->deleteSelection(Qt::NoModifier); }).titles.isEmpty());
}

// A time between frames goes up to the next frame, and the offset is then counted in whole frames.
// 0.41 s is frame 10.25, so it becomes frame 11 or 0.44 s, and with an offset of -1 it is frame 10
// or 0.40 s. 0.44 s with an offset of 2 is frame 13, or 0.52 s.
TEST(TimelineLookups, FrameGridTimes) {
  EditorProject p; // 25 fps
  struct Case { double t; qint64 offset; double expected; };
  // Times on a frame stay there, odd frames too.
  const Case cases[] = {{0.41, 0, 0.44}, {0.41, -1, 0.40}, {0.39, 0, 0.40}, {0.40, 0, 0.40},
                        {0.44, 0, 0.44}, {0.42, 0, 0.44}, {0.44, 2, 0.52}};
  for (const Case &c : cases)
    EXPECT_NEAR(p.tab->offsetTime(c.t, c.offset), c.expected, 1e-9) << c.t << " " << c.offset;
  // This look-up goes up as well: 0.41 s gives 0.44 s although 0.40 s is closer.
  EXPECT_NEAR(p.tab->nearestTime(0.41), 0.44, 1e-9);
}

TEST(TimelineLookups, ClipPreviewLeavesModelAndLibraryAlone) {
  EditorProject p;
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  const vq_sptr<zi_timeline> installed = p.installedTimeline();
  const std::shared_ptr<VQObject> clip = p.segment(0, 1)->clip();
  const std::shared_ptr<VQObject> graph = VQObject::newWithObject(mediaGraph());
  const std::shared_ptr<VQObject> stored = p.tab->postUpdateToClip(clip, graph);
  ASSERT_TRUE(stored);
  // The answer is a different clip object that carries the same id, so it can be matched to the
  // clip it stands in for.
  EXPECT_NE(stored->base(), clip->base());
  const auto storedClip = vq_query<zi_clip>(stored->base());
  EXPECT_EQ(zi_string::compare(storedClip->_uid().get(), vq_query<zi_clip>(clip->base())->_uid().get()), 0);
  EXPECT_TRUE(notes.notes.isEmpty());
  EXPECT_EQ(p.installedTimeline(), installed);
  // The model's segment still refers to the clip it had, as the preview clip is handed to the
  // caller and not put on the track.
  EXPECT_EQ(p.segment(0, 1)->clip()->base(), clip->base());
  // A clip on no track, or no graph: the given clip back.
  EXPECT_EQ(p.tab->postUpdateToClip(clip, nullptr), clip);
}

TEST(TimelineLookups, DragUpdatesReachTheFacadeOnlyAndADeletedNodeGoesToTheRoot) {
  EditorProject p;
  const VQTimelineModelPtr model = p.model();
  // The row count and the model pointer together show that the drag update below rebuilt neither
  // the rows nor the model.
  const size_t rows = p.tab->trackControllers().size();
  // A library without the scene's tracks, as a live drag update.
  p.tab->libraryObjectDidChange(VQObject::newWithObject(p.doc->story()->library()->library()), "dragEvent");
  EXPECT_EQ(p.model(), model);
  EXPECT_EQ(size_t(p.tab->trackControllers().size()), rows);

  const vq_sptr<zi_library> library = p.doc->story()->library()->library();
  // The deleted mark goes into a library value that is handed to the tab directly and isn't
  // installed in the document, so only the tab reacts to it.
  const vq_sptr<zi_storynode> deleted = library->_node(VQEngineString(p.scene))->_mark_deleted();
  p.tab->libraryObjectDidChange(VQObject::newWithObject(library->_with_node(deleted)));
  ASSERT_TRUE(p.model()->node());
  // The tab was showing the scene. With that node deleted the model is built on the film instead
  // of being left without a node.
  EXPECT_EQ(VQQString(p.model()->node()->_node_id()), p.film);
}

TEST(TimelineLookups, VideoClipsAndNewFrameRate) {
  EditorProject p;
  EXPECT_TRUE(p.tab->hasVideoClip());
  EXPECT_TRUE(p.tab->updateProjectSettings({{"project.video.frameRate", 30}}));
  EXPECT_DOUBLE_EQ(p.model()->timescale(), 30);
  EXPECT_DOUBLE_EQ(p.tab->timescale(), 30);
  // A rate that isn't a number is still answered with true, but the timescale keeps the last good
  // value of 30.
  EXPECT_TRUE(p.tab->updateProjectSettings({{"project.video.frameRate", "nan"}}));
  EXPECT_DOUBLE_EQ(p.model()->timescale(), 30);
}
