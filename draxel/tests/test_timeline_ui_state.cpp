// A tab's interface state: a round trip into a fresh tab, a state that
// arrives before the tab has a timeline, and stored values that are not
// usable skipped one by one.

#include "editor_project.h"

#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "timeline_editor/VQTrackView.h"
#include "timeline_editor/VQTrackViewController.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(TimelineUIState, RoundTripAfterTheTabMovedOn) {
  EditorProject p;
  p.tab->selectSegments({p.segment(0, 1), p.segment(2, 0)});
  p.tab->setPlayhead(3);
  p.tab->setScaleX(100);
  p.tab->trackControllers()[2]->trackView()->collapse();
  const QVariantMap state = p.tab->encodeUIState();
  EXPECT_EQ(state.value("timeline-tracks-ui").toMap().size(), 3);
  EXPECT_EQ(state.value("timeline-segments-ui").toMap().size(), 5);
  // Everything stored is now moved to another value (playhead 3 to 6, zoom 100 to 50, track 2
  // expanded again), so the checks below can pass only if the restore brings it back.
  p.tab->deselectAll(nullptr);
  p.tab->setPlayhead(6);
  p.tab->setScaleX(50);
  p.tab->trackControllers()[2]->trackView()->expand();
  p.tab->restoreUIState(state);
  ASSERT_EQ(p.tab->selectedSegments().size(), 2u);
  EXPECT_EQ(p.tab->selectedSegments()[0], p.segment(0, 1));
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 3);
  EXPECT_DOUBLE_EQ(p.tab->scaleX(), 100);
  EXPECT_TRUE(p.tab->trackControllers()[2]->trackView()->isCollapsed());
  EXPECT_FALSE(p.tab->trackControllers()[0]->trackView()->isCollapsed());
  EXPECT_EQ(p.clock.pendingCount(), 1) << "the jump to the playhead waits a turn";
}

TEST(TimelineUIState, WaitsForATimelineBeforeApplying) {
  EditorProject p;
  // Held here so that the same model can be given back to the tab after its represented object is
  // cleared.
  const VQTimelineModelPtr model = p.model();
  const QVariantMap state{{"timeline-zoom", 120.0}, {"timeline-playhead", 2.0}};
  p.tab->setRepresentedObject(nullptr);
  p.tab->restoreUIState(state);
  // With no timeline the zoom stays at 50 and the state is kept as unrestored. Setting the model
  // then applies it and clears it.
  EXPECT_DOUBLE_EQ(p.tab->scaleX(), 50);
  ASSERT_TRUE(p.tab->unrestoredUiState());
  p.tab->setRepresentedObject(model);
  EXPECT_FALSE(p.tab->unrestoredUiState());
  EXPECT_DOUBLE_EQ(p.tab->scaleX(), 120);
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 2);
}

// One project serves all the cases, so a bad value let through by one would also show in the next.
// The playhead starts at 1 so that a reset to 0 would be noticed too.
TEST(TimelineUIState, UnusableStoredValuesAreSkipped) {
  EditorProject p;
  p.tab->setPlayhead(1);
  const QString trackUid = p.model()->tracks()[0]->uid();
  const double height = p.tab->trackControllers()[0]->trackView()->expandedHeight();
  struct Case { const char *name; QVariant zoom, playhead, trackHeight, selectionId; };
  const Case cases[] = {{"not finite", std::nan(""), double(INFINITY), std::nan(""), 12},
                        {"wrong kinds", "80", "2", "90", QVariantList{"x"}},
                        {"below collapsed", -3.0, std::nan(""), VQTrackView::collapsedHeight - 1, QVariant()}};
  for (const Case &c : cases) {
    // The height is filed under the uid of a real track, so it is the value that gets rejected and
    // not an unknown track that is passed over.
    p.tab->restoreUIState({{"timeline-zoom", c.zoom},
                           {"timeline-playhead", c.playhead},
                           {"timeline-selection", QVariantList{c.selectionId}},
                           {"timeline-tracks-ui", QVariantMap{{trackUid, QVariantMap{{"track-height", c.trackHeight}}}}}});
    EXPECT_DOUBLE_EQ(p.tab->scaleX(), 50) << c.name;
    EXPECT_DOUBLE_EQ(p.tab->playhead(), 1) << c.name;
    EXPECT_DOUBLE_EQ(p.tab->trackControllers()[0]->trackView()->expandedHeight(), height) << c.name;
    EXPECT_TRUE(p.tab->selectedSegments().empty()) << c.name;
  }
}
