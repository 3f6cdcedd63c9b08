// The palette strip: lane width and conversion from time 0, three handles
// on a selected clip, the click rules, and controllers kept across an
// equal-content palette.

#include "editor_project.h"

#include "clip_view/VQSegmentViewController.h"
#include "timeline_editor/VQPaletteViewController.h"
#include "timeline_editor/VQSelectionView.h"
#include "timeline_editor/VQTimeToScreenConverter.h"
#include "timeline_editor/VQTrackView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

// Both tests start from this state: the palette is installed on the model, the strip is shown, and
// settle() has run before a test body reads the strip.
struct PaletteProject : EditorProject {
  PaletteProject() {
    // Copies of A [0, 2) and C [6, 8) laid end to end from 0: [0, 2), [2, 4).
    first = segment(0, 0)->copy();
    second = segment(0, 2)->copy();
    // The begin moves first so that the range stays positive on the way: [6, 8) becomes [2, 8) and
    // then [2, 4). Setting the end first would pass through [6, 4).
    second->setBgn(2);
    second->setEnd(4);
    model()->setPalette({first, second});
    tab->showPalette();
    settle();
  }
  VQPaletteViewController *strip() const { return tab->paletteViewController(); }
  // The tests look up views and compare selections by these very models, so the same pointers must
  // go into the palette.
  VQSegmentModelPtr first, second;
};

void clickLane(QWidget *lane, QPointF at) {
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    // The release reports no held buttons because the left one is already up by then, while the
    // press still counts it as down.
    QMouseEvent event(type, at, lane->mapTo(lane->window(), at), lane->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    // Sent straight to the lane, so Qt does no hit testing and a clip view at that point would not
    // get the event in its place.
    QApplication::sendEvent(lane, &event);
  }
}

} // namespace

TEST(TimelinePaletteStrip, FollowsThePaletteAndTheZoomFromTimeZero) {
  PaletteProject p;
  VQPaletteViewController *strip = p.strip();
  EXPECT_FALSE(strip->scrollView()->isHidden());
  ASSERT_EQ(strip->segmentViewControllers().size(), 2);
  EXPECT_EQ(strip->lane()->minimumWidth(), 200) << "4 s at 50 points per second";
  EXPECT_EQ(p.tab->viewForSegmentModel(p.second), strip->segmentViewControllers()[1]->segmentView());
  EXPECT_EQ(p.tab->controllerForSegment(p.second), nullptr) << "rows only";

  VQTimeToScreenConverter *converter = strip->converter();
  EXPECT_DOUBLE_EQ(converter->timeToXPoint(2, strip->lane()), 100);
  // At 50 points per second 101.5 is 2.03 s, or frame 50.75, which rounds up to 51; cutting the
  // fraction off would give 2 s.
  EXPECT_DOUBLE_EQ(converter->xPointToTime(101.5, strip->lane()), 2.04) << "snapped to frame 51 at 25 fps";
  // Left of the lane's start the plain conversion would give -0.2 s, so the result is held at 0.
  EXPECT_DOUBLE_EQ(converter->xPointToTime(-10, strip->lane()), 0);
  p.tab->setScaleX(100);
  EXPECT_DOUBLE_EQ(strip->scaleX(), 100);
  EXPECT_EQ(strip->lane()->minimumWidth(), 400);

  // The same segments again keep their controllers; one left out leaves
  // the selection too.
  const auto kept = strip->segmentViewControllers();
  strip->selectSegment(p.first, false);
  // True adds to the selection, so both clips are selected when the palette later loses the first.
  strip->selectSegment(p.second, true);
  p.model()->setPalette({p.first, p.second});
  EXPECT_EQ(strip->segmentViewControllers(), kept);
  p.model()->setPalette({p.second});
  EXPECT_EQ(strip->segmentViewControllers(), QList<VQSegmentViewController *>{kept[1]});
  EXPECT_EQ(strip->selectionController()->selectedSegments(), VQSegmentList{p.second});

  p.tab->hidePalette();
  EXPECT_TRUE(strip->scrollView()->isHidden());
}

// Each step starts from the selection the previous one left, so the order of the calls matters.
TEST(TimelinePaletteStrip, SelectionRulesAndThreeHandles) {
  PaletteProject p;
  VQPaletteViewController *strip = p.strip();
  VQSelectionController *selection = strip->selectionController();
  strip->selectSegment(p.first, false);
  ASSERT_EQ(selection->selectionViews().size(), 1);
  EXPECT_EQ(selection->selectionViews().front()->handles().keys(), (QList<int>{1, 5, 7}));

  strip->selectSegment(p.second, true);
  EXPECT_EQ(selection->selectedSegments(), (VQSegmentList{p.first, p.second}));
  strip->selectSegment(p.first, true);
  EXPECT_EQ(selection->selectedSegments(), (VQSegmentList{p.second, p.first})) << "moved to the end";
  strip->segmentViewDidUnselect(strip->viewForSegmentModel(p.first));
  EXPECT_EQ(selection->selectedSegments(), VQSegmentList{p.first}) << "a click on one of several";
  // The second clip is already out of the selection here, so deselecting it must change nothing.
  strip->deselectSegment(p.second);
  EXPECT_EQ(selection->selectedSegments(), VQSegmentList{p.first});

  // A click on the lane beside the clips clears the selection.
  clickLane(strip->lane(), QPointF(strip->lane()->width() - 2, 10));
  EXPECT_TRUE(selection->selectedSegments().empty());
}
