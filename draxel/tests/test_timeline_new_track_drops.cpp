// Drops below the last track through the project window, as the window
// system hands a drag to it (enter, moves, then a drop or a leave): the row
// that appears under a resting pointer takes the drop, and no row stays
// once a drag has ended without one.

#include "editor_project.h"
#include "kit_test_support.h"
#include "kit/VQUndoManager.h"
#include "library_fixtures.h"
#include "shell/VQProjectWindow.h"
#include "timeline_editor/VQTimeToScreenConverter.h"
#include "timeline_editor/VQTimelineDragDropController.h"
#include "timeline_editor/VQTrackView.h"
#include "timeline_editor/VQTrackViewController.h"
#include "timeline_model/VQTimelineModel.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A drag of files over one window, sent the way Qt's platform drag sends it:
// an enter when it reaches the window, a move per pointer position, and on
// release a drop when the last move was accepted, else a leave.
class WindowDrag {
public:
  WindowDrag(QWindow *window, const QMimeData *mime) : window_(window), mime_(mime) {}

  void moveTo(QPoint at) {
    last_ = at;
    if (!entered_) {
      entered_ = true;
      QDragEnterEvent enter(at, kActions, mime_, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(window_, &enter);
      action_ = enter.isAccepted() ? enter.dropAction() : Qt::IgnoreAction;
    }
    QDragMoveEvent move(at, kActions, mime_, Qt::LeftButton, Qt::NoModifier);
    if (action_ != Qt::IgnoreAction) {
      move.setDropAction(action_);
      move.accept();
    }
    QCoreApplication::sendEvent(window_, &move);
    action_ = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
  }

  void release() {
    if (action_ == Qt::IgnoreAction) {
      QDragLeaveEvent leave;
      QCoreApplication::sendEvent(window_, &leave);
      return;
    }
    QDropEvent drop(last_, kActions, mime_, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_, &drop);
  }

private:
  static constexpr Qt::DropActions kActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  QWindow *window_;
  const QMimeData *mime_;
  bool entered_ = false;
  Qt::DropAction action_ = Qt::IgnoreAction;
  QPoint last_;
};

} // namespace

TEST(TimelineNewTrackDrops, TheRowUnderARestingPointerTakesTheDropAndNoRowOutlivesTheDrag) {
  QTemporaryDir dir;
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(libfix::writeWav(dir, "tone.wav", 1))});
  struct Case {
    const char *name;
    bool backOverALock; // the pointer leaves the row for a locked clip before letting go
  };
  for (const Case c : {Case{"let go over a locked clip", true}, Case{"let go in the row", false}}) {
    EditorProject p(false, true);
    VQTimelineDragDropController *drops = p.tab->dragDropController();
    QWidget *top = p.projectWindow;
    VQTrackView *last = p.tab->trackControllers().last()->trackView();
    VQTrackView *locked = p.tab->trackControllers()[1]->trackView(); // D [1, 5)
    const auto inWindow = [&](double seconds, int y, VQTrackView *lane) {
      return lane->mapTo(top, QPoint(int(p.tab->converter()->timeToXPoint(seconds, lane)), y));
    };
    const size_t tracks = p.model()->tracks().size();
    const int undoSteps = p.doc->undoManager()->undoCount();

    WindowDrag drag(top->windowHandle(), &mime);
    drag.moveTo(inWindow(5, last->height() / 2, last));
    // 10 points below the last lane the row appears, under the pointer.
    drag.moveTo(inWindow(5, last->height() + 10 + 20, last));
    ASSERT_TRUE(drops->temporaryTrackView()) << c.name;
    ASSERT_TRUE(spinUntil([&] { return drops->canDropNow(); })) << c.name;
    if (c.backOverALock)
      drag.moveTo(inWindow(3, locked->height() / 2, locked));
    drag.release();
    p.settle();

    EXPECT_FALSE(drops->temporaryTrackView()) << c.name;
    if (c.backOverALock) {
      EXPECT_EQ(p.model()->tracks().size(), tracks) << c.name;
      EXPECT_EQ(p.doc->undoManager()->undoCount(), undoSteps) << c.name;
      continue;
    }
    ASSERT_EQ(p.model()->tracks().size(), tracks + 1) << c.name;
    const VQSegmentList clips = p.model()->tracks().back()->segments();
    ASSERT_EQ(clips.size(), 1u) << c.name;
    EXPECT_EQ(clips.front()->bgn(), 5) << c.name;
    EXPECT_EQ(p.doc->undoManager()->undoCount(), undoSteps + 1) << c.name;
    p.doc->undoManager()->undo();
    p.settle();
    EXPECT_EQ(p.model()->tracks().size(), tracks) << c.name;
  }
}
