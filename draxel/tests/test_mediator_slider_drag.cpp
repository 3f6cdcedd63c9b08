// A drag on a real inspector control of a clip's FX tab, made with mouse
// events offscreen: every step reaches the library, the pane shows each new
// value in the controls it already has, and one Undo restores the clip.

#include "document_test_support.h"
#include "inspector/VQColourDialCtrl.h"
#include "inspector/VQInspectorGroupCtrl.h"
#include "inspector/VQInspectorViewController.h"
#include "inspector/VQParamMediator.h"
#include "inspector/VQTextSlider.h"
#include "inspector_test_support.h"
#include "kit/VQNotificationNames.h"
#include "library/VQLibrary.h"
#include "nodes/VQParamKeys.h"
#include "story/VQStory.h"
#include "ui/VQTabView.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Walks depth first and lists a group before its children, so nested controls are found at any
// depth.
void collect(VQParamCtrl *ctrl, QList<VQParamCtrl *> &into) {
  into << ctrl;
  if (auto *group = qobject_cast<VQInspectorGroupCtrl *>(ctrl))
    for (VQParamCtrl *child : group->children())
      collect(child, into);
}

// Returns the pane's own control, or null when no dial matches. The test compares this pointer to
// see whether the pane kept its control.
VQColourDialCtrl *saturationDial(VQInspectorViewController &pane) {
  QList<VQParamCtrl *> all;
  for (VQInspectorGroupCtrl *group : pane.groupsForTab("FX"))
    collect(group, all);
  for (VQParamCtrl *ctrl : all)
    if (auto *dial = qobject_cast<VQColourDialCtrl *>(ctrl))
      if (dial->paramInfo().value(VQParamKey::uiName) == "Saturation")
        return dial;
  return nullptr;
}

// Asks a new mediator and not the pane, so it shows what the library holds. Without a Saturation
// record the result is -1.
double librarySaturation(const InspectorProject &p) {
  for (const QVariant &item : p.clipMediator(1)->fxInfo())
    if (item.toMap().value(VQParamKey::uiName) == "Saturation")
      return item.toMap().value(VQParamKey::value).toDouble();
  return -1;
}

// Fixes the width at 1000 so the drag doesn't depend on the machine's screen. The destructor
// clears the provider even when an ASSERT leaves the test early.
struct ScreenWidthScope {
  ScreenWidthScope() { VQTextSlider::setScreenWidthProvider([] { return 1000.0; }); }
  ~ScreenWidthScope() { VQTextSlider::setScreenWidthProvider({}); }
};
} // namespace

TEST(MediatorSliderDrag, ADragOnTheFxTabIsLiveAndOneUndoStep) {
  // Declared first and so destroyed last: the fixed width outlasts the pane and its sliders.
  ScreenWidthScope width;
  InspectorProject p;
  // Kept to compare the clip object itself after the undo.
  const vq_sptr<zi_clip> before = p.sceneClips()[1];
  VQInspectorViewController pane;
  pane.setDocument(p.doc.get());
  pane.view()->resize(460, 900);
  pane.view()->show();
  const auto mediator = p.clipMediator(1);
  pane.updateSelection(mediator->inspectorInfo(), mediator);
  const QList<VQTabViewItemRef> tabs = pane.tabView()->tabViewItems();
  // The slider has to be visible to take the mouse events, so its tab is selected first.
  for (const VQTabViewItemRef &tab : tabs)
    if (tab->identifier().toString() == "FX")
      pane.tabView()->selectTabViewItem(tab);
  ASSERT_EQ(pane.tabView()->selectedTabViewItem()->identifier().toString(), "FX");
  VQColourDialCtrl *dial = saturationDial(pane);
  ASSERT_TRUE(dial);
  VQTextSlider *slider = dial->textSlider()->view();
  ASSERT_TRUE(slider->isVisible());

  NoteRecorder notes(p.doc.get(), {VQLibraryDidChangeNotification});
  const int steps = p.doc->undoManager()->undoCount();
  const int rebuilds = pane.rebuildCount();
  const double start = librarySaturation(p);
  const QPoint from = slider->rect().center();
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, from);
  double last = start;
  for (int step = 1; step <= 3; ++step) {
    // Offsets count from the press point, not from the last move: 40, 80, then 120 pixels.
    QTest::mouseMove(slider, from + QPoint(40 * step, 0));
    endEvent();
    const double now = librarySaturation(p);
    EXPECT_GT(now, last) << "step " << step << " reached the library";
    EXPECT_EQ(saturationDial(pane), dial) << "the same control shows the value";
    EXPECT_NEAR(dial->paramInfo().value(VQParamKey::value).toDouble(), now, 1e-6);
    last = now;
  }
  // Releases where the third move ended, so the release itself adds no movement.
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, from + QPoint(120, 0));
  endEvent();
  EXPECT_EQ(pane.rebuildCount(), rebuilds) << "no rebuild during the drag";
  // The first update is marked as a click and the next as a drag, yet all of them together make
  // one undo step.
  ASSERT_GE(notes.notes.size(), 4);
  EXPECT_EQ(notes.notes.first().userInfo.value("updateType"), "clickEvent");
  EXPECT_EQ(notes.notes[1].userInfo.value("updateType"), "dragEvent");
  EXPECT_EQ(p.doc->undoManager()->undoCount(), steps + 1);

  p.doc->undoManager()->undo();
  // Undo has to bring back the same clip object, not just an equal one.
  EXPECT_EQ(p.sceneClips()[1].get(), before.get());
  EXPECT_NEAR(librarySaturation(p), start, 1e-9);
}
