// The timeline tab as a user drives it inside the project window: the
// edit-mode pop-up and the razor, arrow keys wherever the focus is in the
// tab, the hand tool, the frame-rate button, the read-outs, history and fit.

#include "editor_project.h"
#include "library_fixtures.h"
#include "clip_view/VQSegmentViewController.h"
#include "kit/VQUndoManager.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "shell/VQProjectWindow.h"
#include "timeline_editor/VQSelectionView.h"
#include "timeline_editor/VQTimeBarView.h"
#include "timeline_editor/VQTimelineSmallViews.h"
#include "timeline_editor/VQTimelineUpperLHSView.h"
#include "timeline_editor/VQTimelineUpperRHSIconsView.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_editor/VQTrackViewController.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QToolButton>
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
  // On a display the hover comes back from the server: the entry is current once it lands.
  EXPECT_TRUE(QTest::qWaitFor([&] { return list->currentIndex().row() == row; })) << "the hover reached the list";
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
  // Two moves: the pointer may already stand where the second one goes. On a
  // display the hover comes back from the server, after any event of the
  // pop-up's closing still on its way: the line follows once it lands.
  QTest::mouseMove(clipA, pointInClip(p, p.segment(0, 0), 0.5));
  QTest::mouseMove(clipA, pointInClip(p, p.segment(0, 0), 1.0));
  const int pointerX = viewport->mapFromGlobal(clipA->mapToGlobal(pointInClip(p, p.segment(0, 0), 1.0))).x();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return line->isVisible() && std::abs(line->geometry().center().x() - pointerX) <= 1; }, 60000))
      << "the line reached the pointer: it stands at " << line->geometry().center().x() << ", the pointer at "
      << pointerX;
  EXPECT_EQ(line->y(), 0);
  EXPECT_EQ(line->height(), viewport->height());
  const QWidget *ruler = p.tab->timelineView()->timeBarView();
  EXPECT_GT(viewport->children().indexOf(line.data()), viewport->children().indexOf(const_cast<QWidget *>(ruler)));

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
      // A held "h" as some X servers report it: a release and a press that are not marked as repeats.
      QTest::keyRelease(QApplication::focusWidget(), Qt::Key_H);
      QTest::keyPress(QApplication::focusWidget(), Qt::Key_H);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    EXPECT_EQ(bar->value(), start - c.step * c.moves) << c.moves << " moves of " << c.step;
  }
  QTest::keyRelease(QApplication::focusWidget(), Qt::Key_H);
  EXPECT_FALSE(p.tab->panEnabled());
}

namespace {

// The labels the ruler draws over its visible part.
QStringList rulerLabels(EditorProject &p) {
  VQTimeBarView *ruler = p.tab->timelineView()->timeBarView();
  return ruler->markerLabels(ruler->markerPositions(QRectF(ruler->visibleRegion().boundingRect())));
}

// Whether the ruler has been painted whole since it was last cleared.
struct RulerPaints : QObject {
  explicit RulerPaints(QWidget *ruler) : ruler(ruler) { ruler->installEventFilter(this); }
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint)
      painted |= static_cast<QPaintEvent *>(event)->region().boundingRect().contains(ruler->visibleRegion().boundingRect());
    return false;
  }
  QWidget *ruler;
  bool painted = false;
};

VQTimelineUpperLHSView *controlsOf(EditorProject &p) { return p.tab->view()->findChild<VQTimelineUpperLHSView *>(); }

} // namespace

TEST(TimelineEditorControls, TheFrameRateButtonSwitchesTheRateAndTheRulerRelabelsAtOnce) {
  EditorProject p(false, true);
  QToolButton *button = controlsOf(p)->frameRateButton();
  EXPECT_EQ(button->text(), "25.00");
  RulerPaints paints(p.tab->timelineView()->timeBarView());
  // A click takes the next rate of the table.
  QTest::mouseClick(button, Qt::LeftButton);
  p.settle();
  EXPECT_NEAR(p.model()->timescale(), 30000.0 / 1001, 1e-9);
  EXPECT_EQ(button->text(), "29.97");
  EXPECT_TRUE(paints.painted) << "the ruler is drawn again with the new labels";
  ASSERT_FALSE(rulerLabels(p).isEmpty());
  EXPECT_TRUE(rulerLabels(p).join(' ').contains(';')) << "drop-frame labels at 29.97";

  // The menu offers every rate, the one in force checked.
  paints.painted = false;
  QTest::mouseClick(controlsOf(p)->frameRateMenuButton(), Qt::LeftButton);
  QMenu *menu = controlsOf(p)->frameRateMenu();
  ASSERT_TRUE(menu->isVisible());
  QStringList titles, checked;
  for (QAction *item : menu->actions()) {
    titles << item->text();
    if (item->isChecked())
      checked << item->text();
  }
  EXPECT_EQ(titles, (QStringList{"23.98", "24.00", "25.00", "29.97", "30.00", "47.95", "48.00", "59.94", "60.00"}));
  EXPECT_EQ(checked, QStringList{"29.97"});
  QAction *rate25 = menu->actions().value(2);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(rate25).center());
  p.settle();
  EXPECT_FALSE(menu->isVisible());
  EXPECT_DOUBLE_EQ(p.model()->timescale(), 25);
  EXPECT_EQ(button->text(), "25.00");
  EXPECT_TRUE(paints.painted);
  EXPECT_FALSE(rulerLabels(p).join(' ').contains(';'));
}

TEST(TimelineEditorControls, TheSlideReadOutLiesAtItsHandle) {
  EditorProject p(false, true);
  VQSegmentView *clipB = p.tab->viewForSegmentModel(p.segment(0, 1));
  QTest::mouseClick(clipB, Qt::LeftButton, {}, pointInClip(p, p.segment(0, 1), 3.0));
  ASSERT_EQ(p.tab->selectedSegments().size(), 1u);
  VQSelectionView *overlay = nullptr;
  for (VQSelectionView *view : p.tab->selectionController()->selectionViews())
    if (view->segmentView() == clipB)
      overlay = view;
  ASSERT_TRUE(overlay);
  const QPoint handle = overlay->trackingRectForHandle(3).center().toPoint();
  QTest::mousePress(overlay, Qt::LeftButton, {}, handle);
  QTest::mouseMove(overlay, handle + QPoint(10, 0));
  VQDragInfoView *readOut = overlay->infoView();
  ASSERT_TRUE(readOut);
  ASSERT_TRUE(readOut->isVisible());
  const QRect shown(readOut->mapToGlobal(QPoint(0, 0)), readOut->size());
  const QPoint handleNow = overlay->mapToGlobal(overlay->trackingRectForHandle(3).center().toPoint());
  EXPECT_GE(handleNow.x(), shown.left());
  EXPECT_LE(handleNow.x(), shown.right()) << "the read-out spans the Slide handle";
  EXPECT_LT(std::min(std::abs(handleNow.y() - shown.top()), std::abs(handleNow.y() - shown.bottom())), 30)
      << "and lies right beside it";
  const int undoBefore = p.doc->undoManager()->undoCount();
  QTest::mouseRelease(overlay, Qt::LeftButton, {}, handle + QPoint(10, 0));
  p.settle();
  EXPECT_EQ(p.doc->undoManager()->undoCount(), undoBefore + 1);
  EXPECT_FALSE(readOut->isVisible());
}

TEST(TimelineEditorControls, HistoryAndFitAreReachedThroughTheirControlsAndMenuItems) {
  EditorProject p(true, true);
  VQTimelineUpperLHSView *controls = controlsOf(p);
  EXPECT_FALSE(controls->previousButton()->isEnabled());
  const auto showNode = p.tab->nodeObject();
  // The show's timeline opened in the tab: Back returns to the scene.
  p.tab->setTimelineModelWithNode(
      VQObject::newWithObject(p.doc->story()->library()->library()->_node(VQEngineString(p.pilot))));
  p.settle();
  ASSERT_TRUE(controls->previousButton()->isEnabled());
  QTest::mouseClick(controls->previousButton(), Qt::LeftButton);
  p.settle();
  EXPECT_EQ(p.tab->nodeObject()->base(), showNode->base());
  EXPECT_FALSE(controls->previousButton()->isEnabled());
  EXPECT_TRUE(controls->nextButton()->isEnabled());
  // Forward from the Timeline menu.
  p.projectWindow->validateMenus();
  QAction *forward = p.projectWindow->menuAction("navigationGoNext:");
  ASSERT_TRUE(forward && forward->isEnabled());
  forward->trigger();
  p.settle();
  EXPECT_NE(p.tab->nodeObject()->base(), showNode->base());
  EXPECT_TRUE(controls->previousButton()->isEnabled());
  QTest::mouseClick(controls->previousButton(), Qt::LeftButton);
  p.settle();

  // Fit: the 8 s of the scene fill the visible width.
  p.tab->setScaleX(20);
  QTest::mouseClick(controls->zoomToFitButton(), Qt::LeftButton);
  const double width = p.tab->visibleCanvasRect().width();
  EXPECT_NEAR(p.tab->scaleX(), (width - VQTimelineViewController::timelineRightPadding) / 8.0, 1e-6);
  p.tab->setScaleX(20);
  p.projectWindow->validateMenus();
  p.projectWindow->menuAction("zoomToFit:")->trigger();
  EXPECT_NEAR(p.tab->scaleX(), (width - VQTimelineViewController::timelineRightPadding) / 8.0, 1e-6);

  // The toggling items follow the tab's state.
  p.projectWindow->validateMenus();
  QAction *razor = p.projectWindow->menuAction("enableRazorMode:");
  ASSERT_TRUE(razor);
  EXPECT_EQ(razor->text(), "Enable Razor");
  EXPECT_FALSE(razor->isChecked());
  razor->trigger();
  EXPECT_TRUE(p.tab->razorEnabled());
  p.projectWindow->validateMenus();
  EXPECT_EQ(razor->text(), "Disable Razor");
  EXPECT_TRUE(razor->isChecked());
  EXPECT_EQ(iconsOf(p)->editModePopup()->currentText(), "Razor");
  razor->trigger();
  EXPECT_FALSE(p.tab->razorEnabled());
  QAction *tabs = p.projectWindow->menuAction("hideTabs:");
  ASSERT_TRUE(tabs);
  EXPECT_EQ(tabs->text(), "Hide Tabs");
}

TEST(TimelineEditorControls, TheTrackHeaderMenuShowsWithoutWaitingAndItsItemsWork) {
  EditorProject p(false, true);
  QWidget *header = p.tab->trackControllers().value(0)->headerView();
  const size_t tracks = p.model()->tracks().size();
  QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(20, 10), header->mapToGlobal(QPoint(20, 10)));
  QApplication::sendEvent(header, &request);
  // Back here while the menu is up: no nested event loop ran it.
  auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
  ASSERT_TRUE(menu);
  QAction *add = menu->actions().value(0);
  ASSERT_EQ(add->text(), "Add Video Track");
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(add).center());
  p.settle();
  EXPECT_EQ(p.model()->tracks().size(), tracks + 1);
}

TEST(TimelineEditorControls, ARightClickOnAClipShowsItsCommandsAtThePointer) {
  EditorProject p(false, true);
  VQSegmentView *clipB = p.tab->viewForSegmentModel(p.segment(0, 1));
  const QPoint at = pointInClip(p, p.segment(0, 1), 3.0);
  QTest::mousePress(clipB, Qt::RightButton, {}, at);
  // What the window system follows a right press with.
  QContextMenuEvent request(QContextMenuEvent::Mouse, at, clipB->mapToGlobal(at));
  QApplication::sendEvent(clipB, &request);
  // The release that ends the right click reaches what is under the pointer,
  // the menu once it is up; the button is not left held for the next test.
  QWidget *underPointer = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : clipB;
  QTest::mouseRelease(underPointer, Qt::RightButton, {}, underPointer->mapFromGlobal(clipB->mapToGlobal(at)));
  auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
  ASSERT_TRUE(menu) << "a menu is up, and stays up after the release";
  EXPECT_LT((menu->geometry().topLeft() - clipB->mapToGlobal(at)).manhattanLength(), 4) << "at the pointer";
  ASSERT_EQ(p.tab->selectedSegments().size(), 1u) << "the clip clicked is what the menu acts on";
  EXPECT_EQ(p.tab->selectedSegments().front(), p.segment(0, 1));
  QStringList titles;
  for (QAction *item : menu->actions())
    if (!item->isSeparator())
      titles << item->text();
  EXPECT_EQ(titles, (QStringList{"Delete", "Delete Leaving Gap", "Select All", "Deselect All"}));
  const int undoBefore = p.doc->undoManager()->undoCount();
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().value(0)).center());
  p.settle();
  ASSERT_EQ(p.model()->tracks()[0]->segments().size(), 2u) << "B is gone";
  EXPECT_NEAR(p.segment(0, 1)->bgn(), 3.5, 0.05) << "C closed up behind A";
  EXPECT_EQ(p.doc->undoManager()->undoCount(), undoBefore + 1);
}

TEST(TimelineEditorControls, ANarrowClipsBarLetsGoOfTheChannelPopUpAndTheTitleEndsBeforeIt) {
  EditorProject p(false, true);
  VQSegmentViewController *controller = p.tab->controllerForSegment(p.segment(0, 0));
  ASSERT_TRUE(controller);
  controller->animPressed(); // the curve and its channel pop-up show
  p.settle();
  VQSegmentView *clip = controller->segmentView();
  QToolButton *channels = controller->channelPopup();
  ASSERT_TRUE(channels);
  struct Case {
    double scale;
    bool channelsShown;
  };
  for (const Case c : {Case{200, true}, Case{45, false}, Case{200, true}}) {
    p.tab->setScaleX(c.scale);
    p.settle();
    SCOPED_TRACE(c.scale);
    EXPECT_EQ(channels->isVisible(), c.channelsShown);
    QWidget *bar = channels->parentWidget()->parentWidget();
    if (!bar->isVisible())
      continue;
    const QRectF ui = clip->uiRect();
    EXPECT_GE(bar->x(), ui.left()) << "the bar stays inside the clip";
    EXPECT_NEAR(clip->titleRightInset(), ui.right() - bar->x(), 0.5) << "the title ends where the bar begins";
    for (QWidget *button : bar->findChildren<QWidget *>())
      if (button->isVisible() && button->parentWidget()->isVisible())
        EXPECT_TRUE(bar->rect().contains(QRect(button->mapTo(bar, QPoint(0, 0)), button->size())))
            << "no button is cut off";
  }
}
