// Files dropped on a timeline tab, with media made by FFmpeg at test time:
// a drop that waits for its import lands once, where it was aimed, in the
// dragged order, behind the busy indicator; a refresh that finds the session
// lock taken waits its turn without blocking a worker; locked rows refuse;
// the project format comes only from a usable video, the first of a drop.

#include "event_waits.h"
#include "editor_project.h"
#include "timeline_model_fixtures.h"

#include "kit/VQNotificationNames.h"
#include "kit/VQUndoManager.h"
#include "library/VQEngineBridge.h"
#include "library_fixtures.h"
#include "theme/VQStringAdditions.h"
#include "timeline_editor/VQTimelineDragDropController.h"
#include "timeline_editor/VQTimelineView.h"
#include "timeline_editor/VQTrackView.h"
#include "timeline_editor/VQTrackViewController.h"
#include "timeline_model/VQDropHelpers.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_library.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_timeline.h"
#include "vqtimeline/vq_track.h"
#include "vqtimeline/vq_asset_loader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Turns local file paths into the drag a file manager would deliver, keeping the order of the
// paths. Every call takes a new sequence number, so two drags of the same file differ by it, while
// a copy of the returned value keeps its number.
VQDragInfo dragOf(const QStringList &paths) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString &path : paths)
    urls << QUrl::fromLocalFile(path);
  mime.setUrls(urls);
  VQDragInfo drag = VQDragInfo::fromMimeData(mime, false);
  drag.sequenceNumber = VQDragInfo::nextSequenceNumber();
  return drag;
}

// Writes each segment as title@start, so one string checks both what landed and where. A start
// that is a whole number prints without decimals: a segment S starting at 0 reads "S@0".
QStringList titlesOf(const VQTrackModelPtr &track) {
  QStringList titles;
  for (const VQSegmentModelPtr &segment : track->segments())
    titles << QStringLiteral("%1@%2").arg(segment->title()).arg(segment->bgn());
  return titles;
}

// A new project's scene with one empty track at 25 fps, in a tab: the
// project still asks for the format of its first clip.
struct EmptySceneProject {
  EmptySceneProject() {
    const QString film = b.add({}, "Film", "Project");
    const QString pilot = b.add(film, "Pilot", "Show");
    const QString scene = b.add(pilot, "INT. YARD", "Scene");
    b.setMeta(pilot, "timescale", VQEngineString("25"));
    // The rate is set on the track as well as on the group below, and the show above carries it as
    // the string "25".
    const vq_sptr<zi_dict> rate = vq_dict_of({{zi_track::kTimescaleKey(), tmfix::num(25)}});
    b.setObject(scene, zi_group::create(vq_dict_of({{zi_group::kLevelKey(), zi_string::create("Scene")},
                                                    {zi_timeline::kTimescaleKey(), tmfix::num(25)},
                                                    {zi_timeline::kTracksKey(), vq_array_of({tmfix::track({}, rate)})}})));
    doc = documentWithLibrary(b.build());
    tab = openSceneTab(*doc, scene, window);
    // Lets events posted while the tab was opening run before a test touches it.
    QApplication::processEvents();
  }
  QVariant setting(const QString &key) const { return doc->projectSettings()->dict().value(key); }

  LibraryBuilder b;
  std::shared_ptr<VQDocument> doc;
  VQTimelineViewController *tab = nullptr;
  // Declared last and so destroyed first, while doc still holds its reference to the document. The
  // tab is a plain pointer that this struct does not delete.
  QWidget window;
};

} // namespace

// The drag starts the import, the import needs a refresh, and the refresh needs the session lock.
// Holding that lock keeps the chain open while the drop is made; releasing it must let the drop
// finish with no further call from the test.
TEST(TimelineFileDrops, ARefreshFindingTheLockTakenIsQueuedAgainAndTheDropWaitsForIt) {
  QTemporaryDir dir;
  const QString wav = libfix::writeWav(dir, "tone.wav", 1);
  EditorProject p;
  VQTimelineDragDropController *drops = p.tab->dragDropController();
  VQDragInfo drag = dragOf({wav});
  // Has to be taken before the next line starts the import, or a quick refresh could complete the
  // session first.
  drops->sessionLock().lock(); // as if another refresh were rebuilding the session
  drops->draggingSessionInfo(drag);
  // The import runs and its refresh keeps finding the lock taken: no worker
  // waits on it, yet the import is not complete and the session stays empty.
  spinUntil([] { return false; }, 300);
  EXPECT_FALSE(drops->canDropNow());
  // A refresh that gave up instead of queueing itself again could leave the queue empty here, and
  // nothing would be left to complete the drag.
  EXPECT_GT(drops->importQueue().operationCount(), 0);
  VQTrackView *lane = p.tab->trackControllers()[2]->trackView();
  // The aim is given as time 4 and converted to the row's x, so the check for "@4" at the end does
  // not depend on the zoom.
  drag.location = QPointF(p.tab->converter()->timeToXPoint(4, lane), 10);
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  ASSERT_TRUE(drops->trackViewPerformDragOperation(lane, drag)) << "the drop is deferred";
  p.settle();
  EXPECT_TRUE(notes.notes.isEmpty());

  drops->sessionLock().unlock();
  // Waits for the first change, then settles once more, so that a drop performed twice would show
  // up in the count below.
  ASSERT_TRUE(spinUntil([&] { return !notes.notes.isEmpty(); }));
  p.settle();
  EXPECT_TRUE(drops->canDropNow());
  EXPECT_EQ(notes.notes.size(), 1);
  const QStringList row = titlesOf(p.model()->tracks()[2]);
  // The row held one segment before the drop, so the dropped sound is the second.
  ASSERT_EQ(row.size(), 2) << row.join(' ').toStdString();
  EXPECT_TRUE(row[1].startsWith("tone") && row[1].endsWith("@4")) << row[1].toStdString();
}

// No case puts the video first, so code that looked only at the first dropped file would fail. The
// last case has no video and must leave the settings, and the pending request for a format, as
// they were.
TEST(TimelineFileDrops, TheFirstVideoOfTheFirstDropSetsTheProjectFormat) {
  QTemporaryDir dir;
  const QString movie = libfix::writeMovie(dir, "take.mp4", 2, "640x360");
  const QString still = libfix::writePng(dir, "still.png");
  const QString wav = libfix::writeWav(dir, "tone.wav", 1);
  ASSERT_FALSE(movie.isEmpty() || still.isEmpty() || wav.isEmpty());
  struct Case {
    const char *name;
    QStringList files;
    bool takesTheMovie;
  };
  const Case cases[] = {
      {"an image, then a video", {still, movie}, true},
      {"audio, an image, then a video", {wav, still, movie}, true},
      {"an image and audio only", {still, wav}, false},
  };
  for (const Case &c : cases) {
    // Each case needs a new project, because a drop that takes the movie's format ends the request
    // for one.
    EmptySceneProject p;
    ASSERT_TRUE(p.tab->shouldUpdateProjectSettings()) << c.name;
    // Read before the drop, to be compared afterwards in the case where nothing may change.
    const QVariant format = p.setting("project.video.format"), rate = p.setting("project.video.frameRate");
    VQTimelineDragDropController *drops = p.tab->dragDropController();
    VQDragInfo drag = dragOf(c.files);
    drops->draggingSessionInfo(drag);
    ASSERT_TRUE(spinUntil([&] { return drops->canDropNow(); })) << c.name;
    VQTrackView *lane = p.tab->trackControllers()[0]->trackView();
    drag.location = QPointF(p.tab->converter()->timeToXPoint(0, lane), 10);
    ASSERT_TRUE(drops->trackViewPerformDragOperation(lane, drag)) << c.name;
    QApplication::processEvents();
    // The track starts empty, so the count equals the number of files, whether or not they set the
    // format.
    EXPECT_EQ(p.tab->representedObject()->tracks()[0]->segments().size(), size_t(c.files.size())) << c.name;
    if (c.takesTheMovie) {
      EXPECT_EQ(p.setting("project.video.format").toString(), VQAdditions::videoResolutionWithSize(640, 360)) << c.name;
      EXPECT_EQ(p.setting("project.video.frameRate").toString(), "25") << c.name;
      EXPECT_EQ(p.setting("project.audio.format").toString(), "Stereo") << c.name;
      EXPECT_EQ(p.setting("project.format.next.clip").toString(), "NO") << c.name;
      EXPECT_FALSE(p.tab->shouldUpdateProjectSettings()) << c.name << ": a second drop keeps the format";
    } else {
      EXPECT_EQ(p.setting("project.video.format"), format) << c.name;
      EXPECT_EQ(p.setting("project.video.frameRate"), rate) << c.name;
      EXPECT_TRUE(p.tab->shouldUpdateProjectSettings()) << c.name << ": the next clip may still set it";
    }
  }
}

TEST(TimelineFileDrops, AWaitingDropLandsOnceInTheDraggedOrderBehindTheBusyIndicator) {
  QTemporaryDir dir;
  // Video, stills and sounds of different lengths are mixed so that sorting by kind, by name or by
  // the time an import finishes would give another order than the dragged one.
  const QStringList files{libfix::writeMovie(dir, "take.mp4", 2, "640x360"), libfix::writePng(dir, "still.png"),
                          libfix::writeWav(dir, "one.wav", 1), libfix::writeWav(dir, "three.wav", 3),
                          libfix::writePng(dir, "last.png")};
  for (const QString &file : files)
    ASSERT_FALSE(file.isEmpty());
  EditorProject p;
  VQTimelineDragDropController *drops = p.tab->dragDropController();
  EXPECT_EQ(drops->importQueue().maxConcurrentOperationCount(), 4);
  // Suspending the queue before the drag begins makes it certain that the drop comes before the
  // import, however fast the machine is.
  drops->importQueue().setSuspended(true); // the import is held until the drop has been made
  const VQDragInfo drag = dragOf(files);
  EXPECT_EQ(drops->draggingSessionInfo(drag).importJobs.size(), 5);
  EXPECT_FALSE(drops->canDropNow());

  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  VQTrackView *lane = p.tab->trackControllers()[2]->trackView();
  // The copy keeps the sequence number, so this is the same drag as the one whose import is
  // waiting, now with a place to land.
  VQDragInfo aimed = drag;
  aimed.location = QPointF(p.tab->converter()->timeToXPoint(4, lane), 10);
  ASSERT_TRUE(drops->trackViewPerformDragOperation(lane, aimed));
  EXPECT_FALSE(p.tab->dropProgressIndicator()->isHidden());
  EXPECT_TRUE(p.tab->timelineView()->isHidden());
  p.settle();
  EXPECT_TRUE(notes.notes.isEmpty()) << "nothing before the import";

  drops->importQueue().setSuspended(false);
  ASSERT_TRUE(spinUntil([&] { return !notes.notes.isEmpty(); }));
  p.settle();
  // Counted after settling, so a second performance or a second conclusion of the same drop would
  // make it two.
  ASSERT_EQ(notes.notes.size(), 1) << "performed and concluded once";
  EXPECT_EQ(notes.notes[0].userInfo.value("title").toString().toStdString(), "Dragged 5 Assets to timeline: take still one three last");
  EXPECT_TRUE(p.tab->dropProgressIndicator()->isHidden());
  EXPECT_FALSE(p.tab->timelineView()->isHidden());
  const QStringList row = titlesOf(p.model()->tracks()[2]);
  // Six is the segment already in the row plus the five files. The existing one keeps its place at
  // 0 and the first file starts at the aimed time, 4.
  ASSERT_EQ(row.size(), 6) << row.join(' ').toStdString();
  EXPECT_EQ(row[0], "S@0");
  EXPECT_TRUE(row[1].startsWith("take") && row[1].endsWith("@4")) << row[1].toStdString();
  EXPECT_TRUE(row[2].startsWith("still")) << row[2].toStdString();
  EXPECT_TRUE(row[5].startsWith("last")) << row[5].toStdString();
  const VQDragSession session = drops->cachedDraggingInfo();
  // The duration kept in the session must agree with the one worked out from its segments at 25
  // frames per second.
  EXPECT_NEAR(session.duration, VQSegmentsFrameDuration(session.segments, 25), 1e-9);
}

TEST(TimelineFileDrops, LockedRowsRefuseAndBelowTheRowsANewTrackTakesTheDrop) {
  QTemporaryDir dir;
  const QString wav = libfix::writeWav(dir, "tone.wav", 1);
  EditorProject p;
  VQTimelineDragDropController *drops = p.tab->dragDropController();
  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  VQDragInfo drag = dragOf({wav});
  drops->draggingSessionInfo(drag);
  ASSERT_TRUE(spinUntil([&] { return drops->canDropNow(); }));
  VQTrackView *locked = p.tab->trackControllers()[1]->trackView();
  drag.location = QPointF(p.tab->converter()->timeToXPoint(6, locked), 10);
  // Passes on a refusal, and also on an accepted call that has changed nothing yet; the checks
  // after settling decide that the locked row stays as it was.
  EXPECT_FALSE(drops->trackViewPerformDragOperation(locked, drag) && !notes.notes.isEmpty());
  p.settle();
  EXPECT_TRUE(notes.notes.isEmpty());
  EXPECT_EQ(p.model()->tracks()[1]->segments().size(), 1u);

  // A new drag with its own sequence number, so the second half does not continue the one used on
  // the locked row.
  drag = dragOf({wav});
  drops->draggingSessionInfo(drag);
  ASSERT_TRUE(spinUntil([&] { return drops->canDropNow(); }));
  // The point lies below the rows. Entering there has to come before the temporary row is asked
  // for, and the location is then set again relative to that row.
  drag.location = QPointF(20, 400);
  ASSERT_NE(drops->timelineViewDraggingEntered(drag), Qt::IgnoreAction);
  VQTrackView *row = drops->temporaryTrackView();
  ASSERT_TRUE(row);
  drag.location = QPointF(p.tab->converter()->timeToXPoint(1, row), 10);
  drops->trackViewPerformDragOperation(row, drag);
  p.settle();
  // The recorder has run since before the locked attempt, so a count of one also shows that the
  // attempt changed nothing later on.
  ASSERT_EQ(notes.notes.size(), 1);
  ASSERT_EQ(p.model()->tracks().size(), 4u);
  EXPECT_EQ(titlesOf(p.model()->tracks()[3]).size(), 1);
}

// The unaltered movie is shown to give settings first, so each refusal further down comes from the
// single value that was replaced.
TEST(TimelineFileDrops, ProjectFormatOnlyFromAUsableVideo) {
  QTemporaryDir dir;
  const auto movie = VQObjectAssetFromURL(QUrl::fromLocalFile(libfix::writeMovie(dir, "take.mp4", 2, "640x360")));
  ASSERT_TRUE(movie);
  const vq_sptr<zi_asset> asset = vq_query<zi_asset>(movie->base());
  const auto settings = VQTimelineDragDropController::videoSettingsForAsset(asset);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->value("project.video.frameRate"), "25");
  EXPECT_EQ(settings->value("project.audio.format"), "Stereo");
  EXPECT_EQ(settings->value("project.format.next.clip"), "NO");
  EXPECT_FALSE(settings->value("project.video.format").toString().isEmpty());

  // Builds a new asset with the same handle and object and one metadata key replaced; the movie's
  // own asset stays as it was for the next check.
  auto withMeta = [&](const char *key, const vq_sptr<zi_object> &value) {
    return zi_asset::create(asset->_handle(), asset->_meta()->_merge(vq_dict_of({{zi_string::create(key), value}})),
                            asset->_object());
  };
  const double nan = std::nan("");
  // NaN compares false with every number, so a test such as width <= 0 would let it through.
  EXPECT_FALSE(VQTimelineDragDropController::videoSettingsForAsset(withMeta("width", zi_value::create(vq_type_float64, &nan, 1))));
  const double zero = 0;
  EXPECT_FALSE(VQTimelineDragDropController::videoSettingsForAsset(withMeta("timescale", zi_value::create(vq_type_float64, &zero, 1))));
  // The object is still the movie's, so the refusal has to come from the type in the metadata.
  EXPECT_FALSE(VQTimelineDragDropController::videoSettingsForAsset(withMeta("type", zi_string::create("audio"))));
  EXPECT_FALSE(VQTimelineDragDropController::videoSettingsForAsset(nullptr));
}
