// The player's queue and identities, the pane's zoom and transport, and the
// player's clock against a manual display link (no frames are rendered here:
// offscreen Qt has no EGL, so these run without a shared viewer context).

#include "viewer/VQPlayerBase.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBars.h"
#include "viewer/VQViewerBase.h"
#include "viewer/zi_vwr_sample.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {
vq_sptr<zi_vwr_sample> sampleAt(int64_t index) {
  vq_sptr<zi_vwr_sample> s = vq_new<zi_vwr_sample>(nullptr, nullptr, nullptr);
  s->index = index;
  return s;
}
} // namespace

TEST(PlayerSampleQueue, PopsInPushOrderAndReleasesWhatItHolds) {
  const vq_sptr<zi_vwr_smp_queue> queue = zi_vwr_smp_queue::create();
  EXPECT_FALSE(queue->pop());
  EXPECT_FALSE(queue->top());
  EXPECT_EQ(queue->size(), 0);
  for (int64_t i = 1; i <= 3; ++i) queue->push(sampleAt(i));
  EXPECT_EQ(queue->top()->index, 1);
  EXPECT_EQ(queue->size(), 3);
  EXPECT_EQ(queue->pop()->index, 1);
  // Pushed while the consumer still holds older samples: comes out after them.
  queue->push(sampleAt(4));
  for (int64_t i = 2; i <= 4; ++i) EXPECT_EQ(queue->pop()->index, i);
  EXPECT_FALSE(queue->pop());
  EXPECT_TRUE(queue->isEmpty());

  const vq_sptr<zi_vwr_sample> kept = sampleAt(9);
  {
    const vq_sptr<zi_vwr_smp_queue> dropped = zi_vwr_smp_queue::create();
    dropped->push(kept);
    dropped->push(kept);
  }
  // Only our own reference is left once the queue is gone.
  EXPECT_EQ(vq_retain(kept.get()), 2u);
  vq_release(kept.get());
}

TEST(PlayerSampleQueue, ManyProducersLoseNothing) {
  const vq_sptr<zi_vwr_smp_queue> queue = zi_vwr_smp_queue::create();
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p)
    producers.emplace_back([&, p] {
      for (int i = 0; i < 500; ++i) queue->push(sampleAt(p * 1000 + i));
    });
  std::vector<int64_t> last(4, -1);
  int popped = 0;
  while (popped < 2000) {
    if (const vq_sptr<zi_vwr_sample> s = queue->pop()) {
      const int64_t p = s->index / 1000;
      EXPECT_GT(s->index, last[size_t(p)]); // each producer's order holds
      last[size_t(p)] = s->index;
      ++popped;
    }
  }
  for (std::thread &t : producers) t.join();
  EXPECT_TRUE(queue->isEmpty());
}

TEST(PlayerStreamIdentity, EachStreamIsNewAndTheFactoryInternsDescriptors) {
  const vq_sptr<zi_vwr_uid> a = zi_vwr_uid::newStreamUid();
  const vq_sptr<zi_vwr_uid> b = zi_vwr_uid::newStreamUid();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(zi_vwr_uid::counterOf(b.get()), zi_vwr_uid::counterOf(a.get()) + 1);
  EXPECT_EQ(zi_class::create_instance(a->_state()).get(), static_cast<zi_object *>(a.get()));
}

TEST(PlayerPaneZoom, MenuStepsFollowTheTable) {
  VQPlayerViewController pane(nullptr, true);
  VQViewerBase *viewer = pane.viewer();
  viewer->setFormat({1920, 1080});
  QComboBox *menu = pane.zoomPopUp();
  struct Case {
    float from;
    int tag;
    float to;
    int selected;
    QString customTitle;
  } cases[] = {
      {0.03125f, VQPlayerViewController::ZoomIn, 0.0625f, 12, QStringLiteral("6.25 %")},
      {3.0f, VQPlayerViewController::ZoomIn, 4.0f, 12, QStringLiteral("400 %")},
      {4.0f, VQPlayerViewController::ZoomOut, 3.0f, 12, QStringLiteral("300 %")},
      {0.75f, VQPlayerViewController::ZoomOut, 0.5f, 4, {}},
      {0.3f, VQPlayerViewController::ZoomIn, 0.5f, 4, {}},
      {0.0625f, VQPlayerViewController::ZoomOut, 0.03125f, 12, QStringLiteral("3.125 %")},
      // A picture already one pixel high keeps its zoom.
      {1.0f / 1080, VQPlayerViewController::ZoomOut, 1.0f / 1080, 12, {}},
      {0.5f, 7, 2.0f, 7, {}},
  };
  for (const Case &c : cases) {
    viewer->setFit(false);
    viewer->setZoom(c.from);
    pane.changeZoom(c.tag);
    EXPECT_FLOAT_EQ(viewer->zoom(), c.to) << c.from << " tag " << c.tag;
    EXPECT_EQ(menu->currentData().toInt(), c.selected) << c.from << " tag " << c.tag;
    if (!c.customTitle.isEmpty()) {
      EXPECT_EQ(menu->itemText(menu->findData(12)), c.customTitle);
    }
    EXPECT_FALSE(viewer->fit());
  }
  pane.changeZoom(0);
  EXPECT_TRUE(viewer->fit());
  EXPECT_EQ(menu->currentData().toInt(), 11);
}

TEST(PlayerPaneZoom, DragPansByTheMouseMovementAndDoubleClickRecentres) {
  VQPlayerViewController pane(nullptr, true);
  VQViewerBase *viewer = pane.viewer();
  pane.mouseDown({100, 100}, 1, false);
  pane.mouseDragged({130, 90});
  EXPECT_EQ(viewer->center(), QPointF(30, -10));
  EXPECT_EQ(viewer->selectionRect(), QRectF(100, 90, 30, 10));
  pane.mouseUp();
  EXPECT_EQ(viewer->selectionRect(), QRectF());
  viewer->setFit(false);
  viewer->setZoom(2);
  pane.mouseDown({5, 5}, 2, true); // Command held: recentre without fitting
  EXPECT_EQ(viewer->center(), QPointF(0, 0));
  EXPECT_FALSE(viewer->fit());
  pane.mouseDown({5, 5}, 2, false);
  EXPECT_TRUE(viewer->fit());
}

TEST(PlayerTransport, FlagsDecideWhichButtonsWork) {
  VQTransportView transport;
  transport.hideIcons(false);
  transport.setFlag(VQisPlaying, true);
  transport.updateIcons();
  EXPECT_FALSE(transport.stepForwardButton->isEnabled());
  EXPECT_TRUE(transport.playButton->isEnabled());
  EXPECT_EQ(transport.playButton->property("imageName").toString(), "Icon-Transport-Pause-N");
  transport.setFlag(VQisPlaying, false);
  transport.setFlag(VQisStartOfTrack | VQisEndOfTrack, true);
  transport.updateIcons();
  // Both ends set: only the start rule applies.
  EXPECT_FALSE(transport.gotoPrevPOIButton->isEnabled());
  EXPECT_FALSE(transport.stepBackwardButton->isEnabled());
  EXPECT_TRUE(transport.stepForwardButton->isEnabled());
  EXPECT_TRUE(transport.gotoStartButton->isEnabled());
  EXPECT_EQ(transport.stepBackwardButton->property("imageName").toString(), "Icon-Transport-Step-Back-D");
  EXPECT_EQ(transport.printFlags(),
            "transportFlags: '0x00000000c0000000' ( VQisStartOfTrack | VQisEndOfTrack )");
  transport.setFlag(~uint64_t(0), false);
  EXPECT_EQ(transport.printFlags(), "transportFlags: '0x0000000000000000' ( <none> )");
  transport.hideIcons(true);
  EXPECT_TRUE(transport.isHidden() || !transport.gotoEndButton->isVisibleTo(&transport));
}

TEST(PlayerClock, DueFramesFollowTheDisplayTimeInsideTheRange) {
  VQViewerBase viewer;
  VQPlayerBase player(&viewer, true);
  // A new player's run rate is 24 until a start takes the item's rate.
  player.setBgn(2);
  player.setEnd(4);
  // The range rule: past the end wraps to the start, before the start to the end.
  struct {
    int64_t n, reference, expected;
  } wraps[] = {{97, 96, 49}, {96, 95, 96}, {47, 60, 95}, {120, 10, 120}};
  for (const auto &w : wraps) EXPECT_EQ(player.wrapped(w.n, w.reference), w.expected) << w.n;
  // Due indices from display time, from the context's time, mapped into frames 48 to 95.
  player.setContext(VQObject::newWithObject(zi_context::create(nullptr, 2.0, nullptr)));
  const int64_t second = VQDisplayLink::kTimeScale;
  struct {
    int64_t time, expected;
  } due[] = {{0, 48}, {second, 72}, {2 * second, 48}, {3 * second, 72}};
  for (const auto &d : due) EXPECT_EQ(player.sampleIndexForTime(d.time, VQDisplayLink::kTimeScale), d.expected);
}
