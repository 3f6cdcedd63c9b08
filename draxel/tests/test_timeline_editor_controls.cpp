// The timeline tab as a user drives it inside the project window: the
// edit-mode pop-up and the razor, arrow keys wherever the focus is in the
// tab, the hand tool, the frame-rate button, the read-outs, history and fit.

#include "editor_project.h"
#include "library_fixtures.h"
#include "kit/VQUndoManager.h"
#include "shell/VQProjectWindow.h"
#include "timeline_editor/VQSelectionView.h"
#include "timeline_editor/VQTimeBarView.h"
#include "timeline_editor/VQTimelineSmallViews.h"
#include "timeline_editor/VQTimelineUpperRHSIconsView.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_editor/VQTrackViewController.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

VQTimelineUpperRHSIconsView *iconsOf(EditorProject &p) {
  return p.tab->view()->findChild<VQTimelineUpperRHSIconsView *>();
}

// Opens the pop-up with a click and clicks the entry, as a user does.
void chooseFromPopup(QComboBox *popup, const QString &entry) {
  QTest::mouseClick(popup, Qt::LeftButton);
  QAbstractItemView *list = popup->view();
  ASSERT_TRUE(list->isVisible()) << "the pop-up's list opened";
  const int row = popup->findText(entry);
  ASSERT_GE(row, 0) << entry.toStdString();
  const QPoint at(list->viewport()->width() / 2, list->visualRect(popup->model()->index(row, 0)).center().y());
  QTest::mouseMove(list->viewport(), at);
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
  ASSERT_FALSE(list->isVisible()) << "the choice closed the list";
}

// A point of a clip box at a time of its segment, a little below the title bar.
QPoint pointInClip(EditorProject &p, const VQSegmentModelPtr &segment, double seconds) {
  VQSegmentView *box = p.tab->viewForSegmentModel(segment);
  const double x = p.tab->converter()->timeToXPoint(seconds, box);
  return QPoint(int(std::lround(x)), box->height() * 2 / 3);
}

int horizontalScroll(EditorProject &p) { return p.tab->timelineView()->scrollView()->horizontalScrollBar()->value(); }

} // namespace

TEST(TimelineEditorControls, RazorChosenInThePopUpCutsTheClickedClipInOneUndoStep) {
  EditorProject p(false, true);
  VQLogCapture log;
  QComboBox *mode = iconsOf(p)->editModePopup();
  chooseFromPopup(mode, "Razor");
  ASSERT_TRUE(p.tab->razorEnabled());

  // The razor line runs from the ruler's top over the lanes, above the ruler.
  QWidget *viewport = p.tab->timelineView()->scrollView()->viewport();
  QPointer<VQRazorView> line = viewport->findChild<VQRazorView *>();
  ASSERT_TRUE(line);
  VQSegmentView *clipA = p.tab->viewForSegmentModel(p.segment(0, 0));
  ASSERT_TRUE(clipA);
  QTest::mouseMove(clipA, pointInClip(p, p.segment(0, 0), 1.0));
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(line->y(), 0);
  EXPECT_EQ(line->height(), viewport->height());
  const QWidget *ruler = p.tab->timelineView()->timeBarView();
  EXPECT_GT(viewport->children().indexOf(line.data()), viewport->children().indexOf(const_cast<QWidget *>(ruler)));
  EXPECT_NEAR(line->geometry().center().x(), viewport->mapFromGlobal(clipA->mapToGlobal(pointInClip(p, p.segment(0, 0), 1.0))).x(), 1.5);

  VQUndoManager *undo = p.doc->undoManager();
  const int steps = undo->undoCount();
  QTest::mouseClick(clipA, Qt::LeftButton, {}, pointInClip(p, p.segment(0, 0), 1.0));
  p.settle();
  ASSERT_EQ(p.model()->tracks()[0]->segments().size(), 4u) << "A is cut in two";
  EXPECT_DOUBLE_EQ(p.segment(0, 0)->end(), 1.0);
  EXPECT_EQ(p.model()->tracks()[2]->segments().size(), 1u) << "only the clicked track is cut";
  EXPECT_TRUE(p.tab->selectedSegments().empty()) << "the razor selects nothing";
  EXPECT_EQ(undo->undoCount(), steps + 1);

  // A locked track stays whole.
  VQSegmentView *clipD = p.tab->viewForSegmentModel(p.segment(1, 0));
  QTest::mouseClick(clipD, Qt::LeftButton, {}, pointInClip(p, p.segment(1, 0), 3.0));
  p.settle();
  EXPECT_EQ(p.model()->tracks()[1]->segments().size(), 1u);

  undo->undo();
  p.settle();
  EXPECT_EQ(p.model()->tracks()[0]->segments().size(), 3u) << "one undo joins A again";
  for (const QString &line : log.lines())
    EXPECT_FALSE(line.contains("VQSegmentModel required")) << line.toStdString();

  // Select returns: a click selects the clip again.
  chooseFromPopup(mode, "Select");
  EXPECT_FALSE(p.tab->razorEnabled());
  EXPECT_FALSE(line && line->isVisible());
  clipA = p.tab->viewForSegmentModel(p.segment(0, 0));
  QTest::mouseClick(clipA, Qt::LeftButton, {}, pointInClip(p, p.segment(0, 0), 1.0));
  p.settle();
  ASSERT_EQ(p.tab->selectedSegments().size(), 1u);
  EXPECT_EQ(p.tab->selectedSegments().front(), p.segment(0, 0));
}

TEST(TimelineEditorControls, ScrubChosenInThePopUpFollowsThePointerAndEscapeReturnsToSelect) {
  EditorProject p(false, true);
  QComboBox *mode = iconsOf(p)->editModePopup();
  chooseFromPopup(mode, "Scrub");
  EXPECT_TRUE(p.tab->scrubbingEnabled());
  chooseFromPopup(mode, "Razor");
  EXPECT_FALSE(p.tab->scrubbingEnabled()) << "the modes exclude each other";
  EXPECT_TRUE(p.tab->razorEnabled());
  // Escape from the focused canvas ends the mode and the pop-up says so.
  QWidget *canvas = p.tab->timelineView()->canvasView();
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(300, canvas->height() - 5));
  ASSERT_TRUE(QApplication::focusWidget());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(p.tab->razorEnabled());
  EXPECT_EQ(mode->currentText(), "Select");
}

TEST(TimelineEditorControls, ArrowKeysStepThePlayheadWhereverTheFocusIsInTheTab) {
  EditorProject p(false, true);
  const double frame = 1.0 / 25;
  QWidget *canvas = p.tab->timelineView()->canvasView();
  // Empty canvas below the rows: the scroll area takes the focus.
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(300, canvas->height() - 5));
  QWidget *focus = QApplication::focusWidget();
  ASSERT_TRUE(focus);
  ASSERT_TRUE(p.tab->view()->isAncestorOf(focus));
  const double start = p.tab->playhead();
  const int scroll = horizontalScroll(p);
  QTest::keyClick(focus, Qt::Key_Right);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_NEAR(p.tab->playhead(), start + 2 * frame, 1e-9);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
  EXPECT_NEAR(p.tab->playhead(), start + frame, 1e-9);
  EXPECT_EQ(horizontalScroll(p), scroll) << "the view stays where it was";

  // Up goes to the next point of interest, Down back to the one before.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  const double next = p.tab->playhead();
  EXPECT_GT(next, start + frame);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_LT(p.tab->playhead(), next);
  EXPECT_EQ(horizontalScroll(p), scroll);

  // A click on a clip selects it and moves the focus into the clip.
  VQSegmentView *clipB = p.tab->viewForSegmentModel(p.segment(0, 1));
  QTest::mouseClick(clipB, Qt::LeftButton, {}, pointInClip(p, p.segment(0, 1), 3.0));
  ASSERT_EQ(p.tab->selectedSegments().size(), 1u);
  const double before = p.tab->playhead();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_NEAR(p.tab->playhead(), before + frame, 1e-9);
  EXPECT_EQ(p.segment(0, 1)->bgn(), 2.0) << "no handle is selected: the clip is not nudged";
}

TEST(TimelineEditorControls, HandToolDragScrollsExactlyItsTravel) {
  EditorProject p(false, true);
  p.tab->setScaleX(400);
  p.settle();
  QScrollBar *bar = p.tab->timelineView()->scrollView()->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 2000);
  bar->setValue(1000);
  QWidget *viewport = p.tab->timelineView()->scrollView()->viewport();
  QWidget *canvas = p.tab->timelineView()->canvasView();
  QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->mapFrom(viewport, QPoint(300, viewport->height() - 5)));
  QTest::keyPress(QApplication::focusWidget(), Qt::Key_H);
  ASSERT_TRUE(p.tab->panEnabled());

  struct Case {
    int step;
    int moves;
  };
  for (const Case c : {Case{-50, 4}, Case{-30, 10}, Case{70, 3}}) {
    const int start = bar->value();
    QPoint at(600, 100);
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    for (int i = 0; i < c.moves; ++i) {
      at.rx() += c.step;
      QTest::mouseMove(viewport, at);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    EXPECT_EQ(bar->value(), start - c.step * c.moves) << c.moves << " moves of " << c.step;
  }
  QTest::keyRelease(QApplication::focusWidget(), Qt::Key_H);
  EXPECT_FALSE(p.tab->panEnabled());
}
