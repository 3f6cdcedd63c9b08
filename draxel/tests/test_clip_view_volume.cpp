// The clip bar's volume pop-over in a real timeline tab: which clips offer
// it, where it opens, the level it shows, and each drag or key one undo step
// on the gain of the clip's graph.

#include "clip_view_test_support.h"

#include "clip_view/VQKeyframeBar.h"
#include "clip_view/VQSegmentViewController.h"
#include "clip_view/VQVolumeControl.h"
#include "document/VQDocument.h"
#include "kit/VQUndoManager.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "viewer/VQOSCGraph.h"

#include "vqbase/vq_audio_gain.h"
#include "vqtimeline/vq_clip.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using cvfix::ClipViewProject;

QToolButton *volumeButton(VQSegmentViewController *c) {
  auto *bar = c ? c->segmentView()->findChild<VQKeyframeBar *>() : nullptr;
  return bar ? bar->volumeButton() : nullptr;
}

// The gain in decibels the project's clip on that track holds at its start;
// NaN when its graph has no gain (an unedited clip plays its asset's 0 dB).
double clipGain(const ClipViewProject &p, size_t track) {
  const VQSegmentModelPtr segment = p.segmentOf(track);
  const vq_sptr<zi_clip> clip = vq_query<zi_clip>(segment->pin()->base());
  const vq_sptr<zi_graph> graph = clip ? clip->_graph() : nullptr;
  const vq_sptr<zi_audio_gain_node> node = findGraphNode<zi_audio_gain_node>(graph, 0);
  if (!node)
    return std::nan("");
  vq_sptr<zi_pin> gain = graph->_source_of(node->_gain_pin());
  if (!gain)
    gain = node->_gain_pin();
  const vq_sptr<zi_library> lib = vq_query<zi_library>(segment->libraryObject()->base());
  const auto c = zi_segment::graph_context(segment->base(), zi_context::create(lib, 0, nullptr));
  return gain->_value(c)->element_as<double>(0);
}

int volumeUndoSteps(const ClipViewProject &p) {
  QApplication::processEvents();
  return p.doc->undoManager()->undoCount();
}

// The tone clip's pop-over, opened from its button.
VQVolumeControl *openToneVolume(ClipViewProject &p) {
  QApplication::processEvents();
  VQSegmentViewController *tone = p.controllerOf(1);
  QToolButton *button = volumeButton(tone);
  if (!button)
    return nullptr;
  button->click();
  return tone->volumeControl();
}

} // namespace

TEST(ClipViewVolume, ClipsWithSoundOpenThePopOverBesideTheButton) {
  ClipViewProject p;
  ASSERT_TRUE(p.tab);
  // The colour movie's shot is filed as picture only; the tone as sound.
  ASSERT_TRUE(volumeButton(p.controllerOf(0)) && volumeButton(p.controllerOf(1)));
  EXPECT_TRUE(volumeButton(p.controllerOf(0))->isHidden());
  EXPECT_FALSE(volumeButton(p.controllerOf(1))->isHidden());

  VQVolumeControl *volume = openToneVolume(p);
  ASSERT_TRUE(volume);
  EXPECT_TRUE(volume->isVisible());
  EXPECT_TRUE(volume->isEnabled());
  EXPECT_TRUE(volume->screen()->availableGeometry().contains(volume->geometry()));
  EXPECT_EQ(volume->slider()->value(), 0);
  EXPECT_EQ(volume->readout()->text(), "0.0 dB");
}

TEST(ClipViewVolume, ThePopOverSitsAtTheSendersRightEdgeOrLeftWhenNoRoom) {
  QWidget window;
  const QRect screen = window.screen()->availableGeometry();
  window.setGeometry(screen);
  auto *sender = new QToolButton(&window);
  sender->resize(20, 16);
  window.show();
  VQVolumeControl volume(&window);
  for (int x : {100, screen.width() - 30}) {
    sender->move(x, 200);
    volume.showRelativeTo(sender);
    const QRect s(sender->mapToGlobal(QPoint(0, 0)), sender->size());
    const QRect v = volume.geometry();
    EXPECT_TRUE(screen.contains(v)) << x;
    EXPECT_NEAR(v.center().y(), s.center().y(), 1) << x;
    if (x == 100) {
      EXPECT_EQ(v.left(), s.right() + 3);
    } else {
      EXPECT_EQ(v.right(), s.left() - 3);
    }
    volume.hide();
  }
}

TEST(ClipViewVolume, LevelTextInTheCLocale) {
  const std::pair<double, const char *> rows[] = {
      {0, "0.0 dB"}, {-0.01, "0.0 dB"}, {-6, "-6.0 dB"}, {3.5, "+3.5 dB"}, {12, "+12.0 dB"}, {-24, "-24.0 dB"}};
  for (const auto &[level, text] : rows)
    EXPECT_EQ(VQVolumeControl::levelText(level), text) << level;
  VQVolumeControl control;
  for (const auto &[given, shown] :
       std::vector<std::pair<double, double>>{{-40, -24}, {20, 12}, {std::nan(""), 0}, {INFINITY, 0}, {-3.04, -3}}) {
    control.setLevel(given);
    EXPECT_DOUBLE_EQ(control.level(), shown) << given;
  }
}

TEST(ClipViewVolume, ADragAndEachKeyAreOneUndoStepOnTheClipsGain) {
  ClipViewProject p;
  ASSERT_TRUE(p.tab);
  VQVolumeControl *volume = openToneVolume(p);
  ASSERT_TRUE(volume);
  const int before = volumeUndoSteps(p);

  // Dragged down to -12 dB: nothing is kept until the knob is let go.
  QSlider *slider = volume->slider();
  slider->setSliderDown(true);
  for (int tenths : {-30, -60, -120})
    slider->setValue(tenths);
  EXPECT_EQ(volumeUndoSteps(p), before);
  slider->setSliderDown(false);
  EXPECT_DOUBLE_EQ(clipGain(p, 1), -12);
  EXPECT_EQ(volumeUndoSteps(p), before + 1);
  EXPECT_EQ(p.doc->undoManager()->undoActionName(), "Volume changed on Tone");

  // The pop-over stays open over the edited clip; keys step half a decibel.
  volume = p.controllerOf(1)->volumeControl();
  ASSERT_TRUE(volume && volume->isVisible());
  EXPECT_EQ(volume->readout()->text(), "-12.0 dB");
  QTest::keyClick(volume->slider(), Qt::Key_Right);
  EXPECT_DOUBLE_EQ(clipGain(p, 1), -11.5);
  EXPECT_EQ(volumeUndoSteps(p), before + 2);
  volume = p.controllerOf(1)->volumeControl();
  ASSERT_TRUE(volume && volume->isVisible());
  QTest::keyClick(volume->slider(), Qt::Key_Right);
  EXPECT_DOUBLE_EQ(clipGain(p, 1), -11);
  EXPECT_EQ(volumeUndoSteps(p), before + 3);

  // Each step undoes alone; the first undo leaves the drag's level.
  p.doc->undoManager()->undo();
  EXPECT_DOUBLE_EQ(clipGain(p, 1), -11.5);
  p.doc->undoManager()->undo();
  p.doc->undoManager()->undo();
  EXPECT_TRUE(std::isnan(clipGain(p, 1)) || clipGain(p, 1) == 0);
}

TEST(ClipViewVolume, ALockedClipsLevelCannotChange) {
  ClipViewProject p;
  ASSERT_TRUE(p.tab);
  p.controllerOf(1)->lockPressed(true);
  QApplication::processEvents();
  ASSERT_TRUE(p.segmentOf(1)->isLocked());
  EXPECT_FALSE(volumeButton(p.controllerOf(1))->isEnabled());
  const int before = volumeUndoSteps(p);
  p.controllerOf(1)->soundLevelChanged(-6, false);
  EXPECT_EQ(volumeUndoSteps(p), before);
  EXPECT_TRUE(std::isnan(clipGain(p, 1)));
}
