// The curve of one channel in a real timeline tab: the channel pop-up, the
// drawn curve and handles, and keyframes added, dragged, nudged, revalued
// and deleted with the pointer, keys and menus, each one undo step.

#include "clip_view_test_support.h"

#include "clip_view/VQKeyframeBar.h"
#include "clip_view/VQSegmentViewController.h"
#include "document/VQDocument.h"
#include "kit/VQScriptedPresenter.h"
#include "kit/VQUndoManager.h"
#include "nodes/VQNodeInputs.h"
#include "theme/VQColorAdditions.h"
#include "timeline_editor/VQTimelineControllerDelegate.h"
#include "timeline_editor/VQTimelineViewController.h"

#include "vqbase/vq_keyframe.h"
#include "vqtimeline/vq_clip.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using cvfix::ClipViewProject;

const QString kRotation = QStringLiteral("Transform > Rotation");

// Pointer events sent straight to a view, with their own clock so that
// separate clicks never read as double clicks.
struct Pointer {
  explicit Pointer(QWidget *target) : view(target) {}
  QWidget *view;
  static inline qint64 clock = 1000000; // shared: views remember their last press

  void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers modifiers = {}) {
    QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, modifiers);
    event.setTimestamp(quint64(clock));
    QCoreApplication::sendEvent(view, &event);
  }
  void move(QPointF at, Qt::MouseButtons buttons = {}, Qt::KeyboardModifiers modifiers = {}) {
    clock += 10;
    send(QEvent::MouseMove, at, Qt::NoButton, buttons, modifiers);
  }
  void click(QPointF at, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton) {
    clock += 2000;
    send(QEvent::MouseButtonPress, at, button, button, modifiers);
    clock += 10;
    send(QEvent::MouseButtonRelease, at, button, {}, modifiers);
  }
  void doubleClick(QPointF at) {
    click(at);
    clock += 50;
    send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at, Qt::LeftButton, {});
  }
  void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}) {
    move(from);
    clock += 2000;
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
    for (int step = 1; step <= 4; ++step)
      move(from + (to - from) * step / 4.0, Qt::LeftButton, modifiers);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, {}, modifiers);
  }
};

// The movie clip's rotation as the library holds it now: its keyframe
// times, or none while it is a plain value.
std::vector<double> rotationKeys(const ClipViewProject &p) {
  const std::shared_ptr<VQObject> pin = p.segmentOf(0)->pin();
  const vq_sptr<zi_clip> clip = pin ? vq_query<zi_clip>(pin->base()) : nullptr;
  const vq_sptr<zi_graph> graph = clip ? clip->_graph() : nullptr;
  const vq_sptr<zi_array> pins = graph ? graph->_pins() : nullptr;
  for (uint64_t i = 0; pins && i < pins->_count(); ++i) {
    const vq_sptr<zi_node> node = vq_query<zi_node>(pins->_element(i));
    if (!node || VQSegmentViewController::nodeName(node) != "Transform")
      continue;
    const vq_sptr<zi_array> inputs = node->_inputs();
    for (uint64_t k = 0; k < inputs->_count(); ++k) {
      const vq_sptr<zi_vpin> input = vq_query<zi_vpin>(inputs->_element(k));
      if (!input || std::string(input->_name()->_characters()) != "rotation")
        continue;
      const vq_sptr<zi_animpin> animated = vq_query<zi_animpin>(graph->_source_of(input));
      std::vector<double> times;
      for (uint64_t j = 0; animated && j < animated->_keyframes()->_count(); ++j)
        times.push_back(vq_query<zi_keyframe>(animated->_keyframes()->_element(j))->_time());
      return times;
    }
  }
  return {};
}

// The movie clip's graph is fed by an asset node (the clip's media).
bool showsItsAsset(const ClipViewProject &p) {
  const std::shared_ptr<VQObject> pin = p.segmentOf(0)->pin();
  const vq_sptr<zi_clip> clip = pin ? vq_query<zi_clip>(pin->base()) : nullptr;
  const vq_sptr<zi_graph> graph = clip ? clip->_graph() : nullptr;
  const vq_sptr<zi_array> links = graph ? graph->_links() : nullptr;
  for (uint64_t i = 0; links && i < links->_count(); ++i)
    if (const vq_sptr<zi_link> link = vq_query<zi_link>(links->_element(i)); link && vq_query<zi_inode>(link->_source()))
      return true;
  return false;
}

// The movie clip's controller showing the rotation curve.
VQSegmentViewController *showRotation(ClipViewProject &p) {
  QApplication::processEvents();
  VQSegmentViewController *c = p.controllerOf(0);
  if (!c)
    return nullptr;
  if (!c->segmentView()->showAnimation())
    c->animPressed();
  if (c->channelPopup()->text() != kRotation) {
    c->restoreUIState({{"showAnimation", true}, {"selectedChannel", kRotation}});
  }
  return c;
}

// The rotation keyed at the given fractions of the clip, one edit each.
VQSegmentViewController *rotationKeyedAt(ClipViewProject &p, std::initializer_list<double> fractions) {
  VQSegmentViewController *c = showRotation(p);
  for (double x : fractions) {
    if (!c)
      return nullptr;
    c->addKeyframe(x);
    c = showRotation(p);
  }
  return c;
}

QPointF handleCentre(VQSegmentViewController *c, int i) {
  return c->segmentView()->curveLayout().handles[size_t(i)].rect.center();
}

// Undo steps close when the event that made them ends.
int keyframeUndoSteps(const ClipViewProject &p) {
  QApplication::processEvents();
  return p.doc->undoManager()->undoCount();
}

QStringList titles(const QList<QAction *> &items) {
  QStringList list;
  for (QAction *item : items)
    list << (item->isSeparator() ? QStringLiteral("-") : item->text());
  return list;
}

} // namespace

TEST(ClipViewKeyframes, TheChannelMenuListsTheClipsNodesAndRecentChannels) {
  ClipViewProject p;
  ASSERT_TRUE(p.tab);
  VQSegmentViewController *c = p.controllerOf(0);
  ASSERT_TRUE(c);
  std::unique_ptr<QMenu> menu(c->channelMenu());
  // Last graph node first; no orientation, no sound node for a picture clip.
  EXPECT_EQ(titles(menu->actions()), QStringList({"Channels", "-", "Color", "Transform", "Framing"}));
  const QStringList framing = titles(menu->actions()[4]->menu()->actions());
  EXPECT_TRUE(framing.contains("Crop")) << framing.join(',').toStdString();
  for (const char *hidden : {"Fit", "Preview", "Lock & Aspect & Ratio"})
    EXPECT_FALSE(framing.contains(hidden)) << hidden;
  EXPECT_EQ(c->channelMenuItemWithTitle("Channels"), nullptr);
  EXPECT_EQ(c->channelMenuItemWithTitle("Transform > Nothing"), nullptr);

  // A chosen channel joins the pop-up's menu, selected, and is saved.
  c->animPressed();
  c->channelSelected(c->channelMenuItemWithTitle(kRotation));
  EXPECT_EQ(c->channelPopup()->text(), kRotation);
  EXPECT_EQ(c->recentPins().size(), 1);
  EXPECT_EQ(c->encodeUIState(), QVariantMap({{"showAnimation", true}, {"selectedChannel", kRotation}}));
  c->aboutToPopup();
  EXPECT_EQ(titles(c->channelPopup()->menu()->actions()), QStringList({"Color", "Transform", "Framing", "-", kRotation}));
  EXPECT_EQ(c->channelPopup()->text(), kRotation);
  // Choosing it again changes nothing.
  c->channelSelected(c->channelMenuItemWithTitle(kRotation));
  EXPECT_EQ(c->recentPins().size(), 1);

  // A channel that was never animated leaves the recents when a new one comes.
  c->channelSelected(c->channelMenuItemWithTitle("Transform > Scale"));
  ASSERT_EQ(c->recentPins().size(), 1);
  EXPECT_EQ(c->recentPins()[0].value("pinName").toString(), "Scale");

  // A state restored on a fresh controller of the clip shows the same curve.
  VQSegmentViewController fresh(p.segmentOf(0));
  fresh.restoreUIState({{"showAnimation", true}, {"selectedChannel", kRotation}});
  EXPECT_TRUE(fresh.segmentView()->showAnimation());
  EXPECT_EQ(fresh.encodeUIState().value("selectedChannel").toString(), kRotation);
  EXPECT_TRUE(fresh.channelPin());
  VQSegmentViewController hidden(p.segmentOf(0));
  hidden.restoreUIState({});
  EXPECT_TRUE(hidden.encodeUIState().isEmpty());
}

TEST(ClipViewKeyframes, AddingDraggingAndDeletingAreOneUndoStepEach) {
  ClipViewProject p;
  ASSERT_TRUE(p.tab);
  VQSegmentViewController *c = showRotation(p);
  ASSERT_TRUE(c && c->channelPin());
  VQSegmentView *view = c->segmentView();
  // A plain value: one square handle half a width in, on the level line.
  ASSERT_EQ(view->numberOfHandles(), 1);
  EXPECT_TRUE(view->curveInfo()->isStatic);
  const double level = handleCentre(c, 0).y();
  const double width = view->uiRect().width();
  const int before = keyframeUndoSteps(p);

  // Double clicks on the line add keyframes at 1 s and at 2 s.
  Pointer(view).doubleClick(QPointF(width / 3, level));
  ASSERT_EQ(rotationKeys(p).size(), 1u);
  EXPECT_EQ(keyframeUndoSteps(p), before + 1);
  EXPECT_TRUE(showsItsAsset(p)) << "the edited graph still reads the clip's media";
  c = showRotation(p);
  Pointer(c->segmentView()).doubleClick(QPointF(2 * width / 3, handleCentre(c, 0).y()));
  ASSERT_EQ(rotationKeys(p), (std::vector<double>{1, 2}));
  EXPECT_EQ(keyframeUndoSteps(p), before + 2);

  // Dragging the second key left past the first stops a frame after it.
  c = showRotation(p);
  ASSERT_EQ(c->segmentView()->numberOfHandles(), 2);
  Pointer(c->segmentView()).drag(handleCentre(c, 1), QPointF(10, handleCentre(c, 1).y()));
  ASSERT_EQ(rotationKeys(p).size(), 2u);
  EXPECT_NEAR(rotationKeys(p)[1], 1.04, 1e-9);
  EXPECT_EQ(keyframeUndoSteps(p), before + 3);

  // Selected and deleted with the Delete key.
  c = showRotation(p);
  Pointer pointer(c->segmentView());
  pointer.move(handleCentre(c, 0));
  pointer.click(handleCentre(c, 0));
  EXPECT_EQ(c->segmentView()->selectedIndex(), 0);
  QTest::keyClick(c->segmentView(), Qt::Key_Delete);
  EXPECT_EQ(rotationKeys(p).size(), 1u);
  EXPECT_EQ(keyframeUndoSteps(p), before + 4);

  // Double-clicking the last one makes the value plain again.
  c = showRotation(p);
  Pointer last(c->segmentView());
  last.move(handleCentre(c, 0));
  last.doubleClick(handleCentre(c, 0));
  EXPECT_TRUE(rotationKeys(p).empty());
  EXPECT_EQ(keyframeUndoSteps(p), before + 5);

  // Each step undoes alone.
  p.doc->undoManager()->undo();
  EXPECT_EQ(rotationKeys(p).size(), 1u);
  p.doc->undoManager()->undo();
  EXPECT_EQ(rotationKeys(p).size(), 2u);
  EXPECT_NEAR(rotationKeys(p)[1], 1.04, 1e-9);
}

TEST(ClipViewKeyframes, KeysNudgeWithinTheNeighboursAndMenusOfferTheEdits) {
  ClipViewProject p;
  ASSERT_TRUE(p.tab);
  VQSegmentViewController *c = rotationKeyedAt(p, {1.0 / 3, 0.4});
  ASSERT_TRUE(c);
  ASSERT_EQ(rotationKeys(p), (std::vector<double>{1, 1.2}));
  const double range = c->valueRange();
  EXPECT_GT(range, 0);

  // Up adds a hundredth of the drawn range; Right a frame, Left past the
  // previous key stops a frame after it.
  Pointer pointer(c->segmentView());
  pointer.move(handleCentre(c, 1));
  pointer.click(handleCentre(c, 1));
  const double value = c->segmentView()->curveLayout().handles[1].keyframe.value;
  QTest::keyClick(c->segmentView(), Qt::Key_Up);
  c = showRotation(p);
  EXPECT_NEAR(c->keyFrames()[1].value, value + 0.01 * range, 1e-9);
  for (int i = 0; i < 8; ++i) {
    c = showRotation(p);
    const QPointF at = handleCentre(c, 1);
    Pointer again(c->segmentView());
    again.move(at);
    again.click(at);
    QTest::keyClick(c->segmentView(), Qt::Key_Left);
  }
  EXPECT_NEAR(rotationKeys(p)[1], 1.04, 1e-9);

  // Right-clicking a hovered key: "Keyframe" with its interpolation marked;
  // elsewhere on the curve: "Curve".
  c = showRotation(p);
  VQSegmentView *view = c->segmentView();
  Pointer menus(view);
  menus.move(handleCentre(c, 0));
  menus.click(handleCentre(c, 0), {}, Qt::RightButton);
  QContextMenuEvent onKey(QContextMenuEvent::Mouse, handleCentre(c, 0).toPoint(),
                          view->mapToGlobal(handleCentre(c, 0)).toPoint());
  QCoreApplication::sendEvent(view, &onKey);
  ASSERT_TRUE(view->shownMenu());
  EXPECT_EQ(view->shownMenu()->title(), "Keyframe");
  const QList<QAction *> items = view->shownMenu()->actions();
  EXPECT_TRUE(items[1]->isChecked()) << "Linear";
  EXPECT_EQ(items[4]->text(), "Delete Keyframe");

  // The value editor: text that is no number makes no edit; a number does.
  VQScriptedPresenter presenter;
  VQPresenter::setShared(&presenter);
  const int before = keyframeUndoSteps(p);
  presenter.answerAlert({VQAlertResponse::FirstButton, false, "abc"});
  view->adjustKeyframeValue();
  EXPECT_EQ(keyframeUndoSteps(p), before);
  presenter.answerAlert({VQAlertResponse::FirstButton, false, "0.5"});
  view->adjustKeyframeValue();
  VQPresenter::setShared(nullptr);
  ASSERT_EQ(presenter.alerts.size(), 2);
  EXPECT_EQ(presenter.alerts[0].windowTitle, "Adjust Keyframe Value");
  EXPECT_EQ(keyframeUndoSteps(p), before + 1);
  if (view->shownMenu())
    view->shownMenu()->close();
  c = showRotation(p);
  EXPECT_NEAR(c->keyFrames()[0].value, 0.5, 1e-9);

  c = showRotation(p);
  view = c->segmentView();
  const QPointF empty(view->uiRect().width() * 0.9, handleCentre(c, 1).y());
  Pointer(view).click(empty, {}, Qt::RightButton);
  QContextMenuEvent onCurve(QContextMenuEvent::Mouse, empty.toPoint(), view->mapToGlobal(empty).toPoint());
  QCoreApplication::sendEvent(view, &onCurve);
  ASSERT_TRUE(view->shownMenu());
  EXPECT_EQ(view->shownMenu()->title(), "Curve");
  EXPECT_EQ(view->shownMenu()->actions()[0]->text(), "Add Keyframe");
  view->shownMenu()->close();
}

TEST(ClipViewKeyframes, ThePlayheadSelectsNearbyKeysAndTheButtonsStepBetweenThem) {
  ClipViewProject p;
  ASSERT_TRUE(p.tab);
  VQSegmentViewController *c = rotationKeyedAt(p, {1.0 / 3, 2.0 / 3});
  ASSERT_TRUE(c);
  ASSERT_EQ(c->keyFrames().size(), 2u);
  c->timeChanged(1.008); // within 1/120 s: selected
  ASSERT_TRUE(c->selectedKeyInfo());
  EXPECT_EQ(c->selectedKeyInfo()->index, 0);
  c->timeChanged(1.5);
  EXPECT_FALSE(c->selectedKeyInfo());
  ASSERT_TRUE(c->nearestKeys());
  EXPECT_EQ(c->nearestKeys()->nextKey->index, 1);
  EXPECT_EQ(c->nearestKeys()->prevKey->index, 0);
  c->timeChanged(0.991); // 0.009 s away: offered as the next key
  EXPECT_FALSE(c->selectedKeyInfo());
  EXPECT_EQ(c->nearestKeys()->nextKey->index, 0);
  EXPECT_FALSE(c->nearestKeys()->prevKey);

  // The next button moves the playhead onto the key and selects it.
  c->nextKeyPressed();
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 1.0);
  ASSERT_TRUE(c->selectedKeyInfo());
  c->nextKeyPressed();
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 2.0);
  EXPECT_EQ(c->segmentView()->selectedIndex(), 1);
  c->nextKeyPressed(); // none after the last
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 2.0);
  c->prevKeyPressed();
  EXPECT_DOUBLE_EQ(p.tab->playhead(), 1.0);
}

TEST(ClipViewKeyframes, TheCurveHandlesAndLabelAreDrawnWhereTheyLie) {
  ClipViewProject p;
  ASSERT_TRUE(p.tab);
  VQSegmentViewController *c = rotationKeyedAt(p, {0.25, 0.75});
  ASSERT_TRUE(c);
  VQSegmentView *view = c->segmentView();
  ASSERT_EQ(view->numberOfHandles(), 2);
  Pointer pointer(view);
  pointer.move(handleCentre(c, 0));
  pointer.click(handleCentre(c, 0));
  pointer.move(QPointF(view->width() / 2.0, 5)); // away, so the selected key keeps the label
  ASSERT_EQ(view->selectedIndex(), 0);
  ASSERT_EQ(view->hoverIndex(), -1);
  const QImage shot = view->grab().toImage();
  const QColor selected = VQAdditionsQuestionable::VQHandleCenter_P();
  const QColor plain = shot.pixelColor(handleCentre(c, 1).toPoint());
  EXPECT_EQ(shot.pixelColor(handleCentre(c, 0).toPoint()).rgb(), selected.rgb());
  EXPECT_NE(plain.rgb(), selected.rgb());
  // A one-component curve is drawn in the plot grey between the keys, over
  // the clip's picture (red in the first second).
  const QPointF mid((handleCentre(c, 0).x() + handleCentre(c, 1).x()) / 2, handleCentre(c, 0).y());
  const QColor line = shot.pixelColor(mid.toPoint());
  EXPECT_LE(std::abs(line.red() - line.green()) + std::abs(line.green() - line.blue()), 30) << line.name().toStdString();
  EXPECT_GT(line.value(), 60) << line.name().toStdString();

  // For a look at the program: the project with these keys and a fade out
  // at the tone's end.
  if (p.keepsItsFiles()) {
    const VQTimelineModelPtr model = p.tab->representedObject();
    const auto inserted = model->tracks()[1]->insertTransitionOfType(3, 3.5);
    QVariantMap info{{"info", "Add Transition"}};
    if (inserted.asset)
      info.insert("assets", QVariantList{VQVariantFromObject(inserted.asset)});
    model->concludeEditingOperation(std::make_shared<VQTimelineConclusionInfo>(info));
    EXPECT_TRUE(p.save());
  }
}

TEST(ClipViewKeyframes, ASelectedClipsOverlayPassesTheCurveItsPointerAndKeys) {
  ClipViewProject p;
  ASSERT_TRUE(p.tab);
  VQSegmentViewController *c = rotationKeyedAt(p, {1.0 / 3, 2.0 / 3});
  ASSERT_TRUE(c);
  p.tab->selectSegment(c->segment(), false);
  QApplication::processEvents();
  c = showRotation(p);
  VQSegmentView *view = c->segmentView();
  // The overlay drawn over the selected clip is what the pointer meets.
  const QPointF key = handleCentre(c, 1);
  QWidget *top = view->parentWidget()->childAt(view->mapToParent(key.toPoint()));
  ASSERT_TRUE(top);
  ASSERT_NE(top, view) << "the clip shows no selection overlay";
  const QPointF onTop = top->mapFromGlobal(view->mapToGlobal(key));
  Pointer overlay(top);
  overlay.move(onTop);
  EXPECT_EQ(view->hoverIndex(), 1);
  overlay.drag(onTop, onTop + QPointF(30, 0));
  EXPECT_NEAR(rotationKeys(p)[1], 2.12, 1e-9); // 30 points at 300 a second: 0.1 s, on the next frame
  // A key selected on the selected clip: Delete takes the key, not the clip.
  c = showRotation(p);
  Pointer again(c->segmentView());
  again.move(handleCentre(c, 0));
  again.click(handleCentre(c, 0));
  p.tab->selectSegment(c->segment(), false);
  view = c->segmentView();
  ASSERT_EQ(view->selectedIndex(), 0);
  top = view->parentWidget()->childAt(view->mapToParent(handleCentre(c, 0).toPoint()));
  ASSERT_TRUE(top && top != view);
  QTest::keyClick(top, Qt::Key_Delete);
  EXPECT_EQ(rotationKeys(p).size(), 1u);
  EXPECT_EQ(p.tab->representedObject()->tracks()[0]->segments().size(), 1u) << "the clip stays";
}

TEST(ClipViewKeyframes, TheTabsInterfaceStateKeepsEachClipsCurve) {
  ClipViewProject p;
  ASSERT_TRUE(p.tab);
  VQSegmentViewController *c = showRotation(p);
  ASSERT_TRUE(c);
  const QVariantMap state = p.tab->encodeUIState();
  const QVariantMap clips = state.value("timeline-segments-ui").toMap();
  EXPECT_EQ(clips.value(c->segment()->uid()).toMap(),
            QVariantMap({{"showAnimation", true}, {"selectedChannel", kRotation}}));
  c->animPressed(); // hidden
  EXPECT_TRUE(c->encodeUIState().isEmpty());
  p.tab->restoreUIState(state);
  // Under load the tab may still be rebuilding its rows (a late library
  // update): the clip's controller is the one it holds once settled.
  ASSERT_TRUE(spinUntil([&] { return p.controllerOf(0) != nullptr; }, 10000));
  c = p.controllerOf(0);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->segmentView()->showAnimation());
  EXPECT_EQ(c->channelPopup()->text(), kRotation);
  EXPECT_TRUE(c->segmentView()->curveInfo());
}
