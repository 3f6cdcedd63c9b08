// Transitions at a clip's edges in a real timeline tab: the zones and the
// control over them with the kinds each edge can take, adding a transition
// by double click or menu, and a transition clip's kinds in its pop-up and
// context menu, a change of kind moving its span, each one undo step.

#include "event_waits.h"
#include "clip_view_test_support.h"
#include "document_test_support.h"

#include "clip_view/VQKeyframeBar.h"
#include "clip_view/VQSegmentEdgeView.h"
#include "clip_view/VQSegmentViewController.h"
#include "document/VQDocument.h"
#include "kit/VQUndoManager.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_model/VQTimelineModel.h"
#include "timeline_model/VQTrackModel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using cvfix::ClipViewProject;

// Pointer events straight to a widget, on a clock of their own.
struct EdgePointer {
  static inline qint64 clock = 5000000;
  static void send(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
                   Qt::KeyboardModifiers modifiers = {}) {
    QMouseEvent event(type, at, w->mapToGlobal(at), button, buttons, modifiers);
    event.setTimestamp(quint64(clock += 10));
    QCoreApplication::sendEvent(w, &event);
  }
  static void hover(QWidget *w, QPointF at) { send(w, QEvent::MouseMove, at, Qt::NoButton, {}); }
  static void doubleClick(QWidget *w, QPointF at) {
    clock += 2000;
    send(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, {});
    send(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, {});
  }
};

VQTrackModelPtr firstTrack(const ClipViewProject &p) { return p.tab->representedObject()->tracks()[0]; }

VQSegmentList clipsOf(const ClipViewProject &p) { return firstTrack(p)->segments(); }

VQSegmentViewController *controllerAt(const ClipViewProject &p, size_t i) {
  QApplication::processEvents();
  const VQSegmentList clips = clipsOf(p);
  return i < clips.size() ? p.tab->controllerForSegment(clips[i]) : nullptr;
}

int undoSteps(const ClipViewProject &p) {
  QApplication::processEvents();
  return p.doc->undoManager()->undoCount();
}

QStringList titlesOf(const QMenu *menu) {
  QStringList list;
  for (QAction *item : menu ? menu->actions() : QList<QAction *>{})
    list << item->text();
  return list;
}

QStringList checkedOf(const QMenu *menu) {
  QStringList list;
  for (QAction *item : menu ? menu->actions() : QList<QAction *>{})
    if (item->isChecked())
      list << item->text();
  return list;
}

// One-second transitions; asked whether to trim the clips for one, the
// answer is yes.
struct OneSecondTransitions {
  DefaultsScope defaults{{{"transitionDuration", 1.0}}};
  ScriptedPresenterScope scope;
  OneSecondTransitions() {
    for (int i = 0; i < 4; ++i)
      scope.presenter.answerAlertButton(VQAlertResponse::FirstButton);
  }
};

// The movie clip cut in two at 1.5 s: two clips adjoining at the cut.
void cutInTwo(ClipViewProject &p) {
  p.tab->razorCut(firstTrack(p), 1.5);
  QApplication::processEvents();
}

// Hovers the middle of an edge zone of the clip; the edge control it shows.
VQSegmentEdgeView *hoverEdge(VQSegmentViewController *c, bool left) {
  VQSegmentView *v = c->segmentView();
  const QRectF zone = left ? v->leftEdgeRect(4) : v->rightEdgeRect(4);
  EdgePointer::hover(v, v->rect().center());
  EdgePointer::hover(v, zone.center());
  return v->edgeView() && v->edgeView()->isVisible() ? v->edgeView() : nullptr;
}

const QStringList kAllKinds{"Cross Dissolve", "Dip To Color", "Fade In", "Fade Out"};

} // namespace

TEST(ClipViewEdges, EachEdgeOffersTheTransitionsItCanTake) {
  ClipViewProject p;
  ASSERT_TRUE(p.tab);
  cutInTwo(p);
  ASSERT_EQ(clipsOf(p).size(), 2u);
  struct Case {
    size_t clip;
    bool left;
    int type;
    QStringList kinds;
  };
  // Gaps before the first and after the last clip take fades; the cut all four.
  const Case cases[] = {{0, true, 2, {"Fade In"}}, {0, false, 0, kAllKinds}, {1, true, 0, kAllKinds},
                        {1, false, 3, {"Fade Out"}}};
  for (const Case &k : cases) {
    SCOPED_TRACE(QStringLiteral("clip %1 %2").arg(k.clip).arg(k.left ? "left" : "right").toStdString());
    VQSegmentViewController *c = controllerAt(p, k.clip);
    ASSERT_TRUE(c);
    VQSegmentEdgeView *edge = hoverEdge(c, k.left);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->transitionType(), k.type);
    EXPECT_EQ(titlesOf(edge->initMenu()), k.kinds);
    EXPECT_EQ(edge->initMenu()->title(), "Add Transition");
    // The control straddles nothing: it lies over the zone, 8 points shorter each end.
    const QRect zone = c->segmentView()->geometry();
    EXPECT_EQ(edge->height(), zone.height() - 16);
    EXPECT_TRUE(zone.adjusted(0, 0, 1, 0).contains(edge->geometry().center()));
  }
  // One control per lane: showing the next hid the previous one.
  int shown = 0;
  for (size_t i = 0; i < 2; ++i)
    if (VQSegmentEdgeView *edge = controllerAt(p, i)->segmentView()->edgeView(); edge && edge->isVisible())
      ++shown;
  EXPECT_EQ(shown, 1);
  // While the curve shows, no control appears.
  VQSegmentViewController *c = controllerAt(p, 0);
  c->animPressed();
  c->segmentView()->hideEdgeView();
  EXPECT_FALSE(hoverEdge(c, true));
}

TEST(ClipViewEdges, ADoubleClickAddsTheEdgesDefaultTransitionAsOneUndoStep) {
  OneSecondTransitions transitions;
  ClipViewProject p;
  ASSERT_TRUE(p.tab);
  cutInTwo(p);
  const int before = undoSteps(p);
  // After the last clip: a fade out.
  VQSegmentEdgeView *edge = hoverEdge(controllerAt(p, 1), false);
  ASSERT_TRUE(edge);
  EdgePointer::doubleClick(edge, edge->rect().center());
  EXPECT_EQ(undoSteps(p), before + 1);
  VQSegmentList clips = clipsOf(p);
  ASSERT_EQ(clips.size(), 3u);
  ASSERT_TRUE(clips[2]->isTransition());
  EXPECT_EQ(clips[2]->transitionInfo().value("transition-type").toInt(), 3);
  // It ends where the clip ended, the clip giving way.
  EXPECT_NEAR(clips[2]->end(), 3, 1e-6);
  EXPECT_NEAR(clips[2]->bgn(), clips[1]->end(), 1e-6);
  // Beside a transition an edge takes no other, and a transition has no zones.
  VQSegmentViewController *last = controllerAt(p, 1);
  EXPECT_FALSE(hoverEdge(last, false));
  EXPECT_TRUE(hoverEdge(last, true));
  VQSegmentViewController *fade = controllerAt(p, 2);
  EXPECT_FALSE(hoverEdge(fade, true));
  EXPECT_FALSE(hoverEdge(fade, false));
  // A fade in chosen from the first clip's menu goes at its begin.
  VQSegmentEdgeView *start = hoverEdge(controllerAt(p, 0), true);
  ASSERT_TRUE(start);
  start->transitionSelected(start->initMenu()->actions().value(0));
  EXPECT_EQ(undoSteps(p), before + 2);
  clips = clipsOf(p);
  ASSERT_EQ(clips.size(), 4u);
  EXPECT_EQ(clips[0]->transitionInfo().value("transition-type").toInt(), 2);
  EXPECT_NEAR(clips[0]->bgn(), 0, 1e-6);
  EXPECT_NEAR(clips[0]->end(), clips[1]->bgn(), 1e-6);
}

TEST(ClipViewEdges, TheControlsMenuOpensOnAReleaseOrRightClickNeverWhileHeld) {
  ClipViewProject p;
  ASSERT_TRUE(p.tab);
  const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  VQSegmentEdgeView *edge = hoverEdge(controllerAt(p, 0), true);
  ASSERT_TRUE(edge);
  const QPointF at = edge->rect().center();
  // Held past the interval: still a press that may drag into a trim.
  EdgePointer::send(edge, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(edge->isHighlighted());
  QTest::qWait(interval + 100);
  EXPECT_FALSE(edge->menuDisplayed());
  EdgePointer::send(edge, QEvent::MouseButtonRelease, at, Qt::LeftButton, {});
  ASSERT_TRUE(spinUntil([&] { return edge->menuDisplayed(); }, interval + 2000)) << "let go: a click";
  edge->menu()->hide();
  QTest::qWait(interval + 100);
  // A press let go at once, then nothing: the menu after the interval.
  edge = hoverEdge(controllerAt(p, 0), true);
  ASSERT_TRUE(edge);
  EdgePointer::send(edge, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  EdgePointer::send(edge, QEvent::MouseButtonRelease, at, Qt::LeftButton, {});
  EXPECT_FALSE(edge->menuDisplayed());
  QTest::qWait(interval + 100);
  EXPECT_TRUE(edge->menuDisplayed());
  edge->menu()->hide();
  QTest::qWait(50);
  // A right click: at once.
  edge = hoverEdge(controllerAt(p, 0), true);
  ASSERT_TRUE(edge);
  EdgePointer::send(edge, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
  EXPECT_TRUE(edge->menuDisplayed());
  EXPECT_EQ(titlesOf(edge->menu()), QStringList{"Fade In"});
  edge->menu()->hide();
}

namespace {

VQSegmentModelPtr transitionOf(const ClipViewProject &p) {
  QApplication::processEvents();
  for (const VQSegmentModelPtr &s : clipsOf(p))
    if (s->isTransition())
      return s;
  return nullptr;
}

int kindOf(const VQSegmentModelPtr &s) { return s ? s->transitionInfo().value("transition-type").toInt() : -1; }

// The kind changed through the transition clip's own context menu.
void chooseKind(ClipViewProject &p, int kind) {
  VQSegmentViewController *c = p.tab->controllerForSegment(transitionOf(p));
  ASSERT_TRUE(c);
  const QVariantMap info = c->transitionInfo();
  std::unique_ptr<QMenu> menu(c->segmentView()->transitionMenu(info.value("transition-type").toInt(), 3));
  menu->actions().value(kind)->trigger();
  QApplication::processEvents();
}

} // namespace

TEST(ClipViewEdges, ChangingAKindMovesTheSpanToItsSideInOneUndoStep) {
  OneSecondTransitions transitions;
  ClipViewProject p;
  ASSERT_TRUE(p.tab);
  cutInTwo(p);
  controllerAt(p, 0)->addTransition(false, 3); // a fade out at the cut
  const VQSegmentModelPtr fade = transitionOf(p);
  ASSERT_TRUE(fade);
  const double b = fade->bgn(), L = fade->end() - fade->bgn();
  ASSERT_GT(L, 0.1);
  const int base = undoSteps(p);
  struct Step {
    int kind;
    double bgn, end, cut; // cut from the begin, < 0 when not checked
  };
  // Each row one change from the one before.
  const Step steps[] = {
      {0, b, b + 2 * L, L},     // fade out → dissolve: twice as long, cut where the fade stood
      {3, b, b + L, -1},        // dissolve → fade out: up to the cut
      {2, b + L, b + 2 * L, -1}, // fade out → fade in: mirrored over its end
      {3, b, b + L, -1},        // fade in → fade out: mirrored over its begin
      {2, b + L, b + 2 * L, -1},
      {0, b, b + 2 * L, L},     // fade in → dissolve: as long again before it
  };
  int undo = base;
  for (const Step &s : steps) {
    SCOPED_TRACE(s.kind);
    chooseKind(p, s.kind);
    const VQSegmentModelPtr t = transitionOf(p);
    ASSERT_TRUE(t);
    EXPECT_EQ(kindOf(t), s.kind);
    EXPECT_NEAR(t->bgn(), s.bgn, 1e-6);
    EXPECT_NEAR(t->end(), s.end, 1e-6);
    if (s.cut >= 0) {
      EXPECT_NEAR(t->transitionInfo().value("cut-point").toDouble(), s.cut, 1e-6);
    }
    EXPECT_EQ(undoSteps(p), ++undo);
  }
  // For a look at the program: the cut clip with its dissolve.
  if (p.keepsItsFiles()) {
    EXPECT_TRUE(p.save());
  }
  // The same kind again changes nothing.
  chooseKind(p, 0);
  EXPECT_EQ(undoSteps(p), undo);
  // Undone: the fade out of before, as it was.
  for (int i = 0; i < int(std::size(steps)); ++i)
    p.doc->undoManager()->undo();
  const VQSegmentModelPtr restored = transitionOf(p);
  ASSERT_TRUE(restored);
  EXPECT_EQ(kindOf(restored), 3);
  EXPECT_NEAR(restored->bgn(), b, 1e-6);
  EXPECT_NEAR(restored->end(), b + L, 1e-6);
}

TEST(ClipViewEdges, AOneSidedTransitionOffersItsOneKindChecked) {
  OneSecondTransitions transitions;
  ClipViewProject p;
  ASSERT_TRUE(p.tab);
  controllerAt(p, 0)->addTransition(false, 3); // a fade out after the movie
  const VQSegmentModelPtr fade = transitionOf(p);
  ASSERT_TRUE(fade);
  VQSegmentViewController *c = p.tab->controllerForSegment(fade);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->transitionInfo().value("clipEdges").toInt(), 1);
  EXPECT_EQ(titlesOf(c->transitionPopup()->channelMenu()), QStringList{"Fade Out"});
  EXPECT_EQ(c->transitionPopup()->text(), "Fade Out");
  std::unique_ptr<QMenu> menu(c->segmentView()->transitionMenu(3, 1));
  EXPECT_EQ(checkedOf(menu.get()), QStringList{"Fade Out"});
  std::unique_ptr<QMenu> both(c->segmentView()->transitionMenu(1, 3));
  EXPECT_EQ(titlesOf(both.get()), kAllKinds);
  EXPECT_EQ(checkedOf(both.get()), QStringList{"Dip To Color"});
  std::unique_ptr<QMenu> none(c->segmentView()->transitionMenu(0, 0));
  EXPECT_TRUE(none->actions().isEmpty());
  // The pop-up is as wide as its title, never wider than the clip less 8.
  const QRect popup = c->transitionPopup()->geometry();
  EXPECT_LE(popup.width(), c->segmentView()->width() - 8);
  EXPECT_EQ(popup.width(), int(c->rectForTransitionName("Fade Out").width()));
  EXPECT_EQ(QVariantMap(), controllerAt(p, 0)->transitionInfo());
}

TEST(ClipViewEdges, TheBarsLockLocksTheClipAsOneUndoStep) {
  ClipViewProject p;
  ASSERT_TRUE(p.tab);
  VQSegmentViewController *c = controllerAt(p, 0);
  ASSERT_TRUE(c);
  const int before = undoSteps(p);
  c->lockPressed(true);
  EXPECT_TRUE(clipsOf(p)[0]->isLocked());
  EXPECT_EQ(undoSteps(p), before + 1);
  c = controllerAt(p, 0);
  EXPECT_FALSE(c->segmentView()->showAnimation());
  c->animPressed(); // a locked clip shows no curve
  EXPECT_FALSE(c->segmentView()->showAnimation());
  p.doc->undoManager()->undo();
  QApplication::processEvents();
  EXPECT_FALSE(clipsOf(p)[0]->isLocked());
}
