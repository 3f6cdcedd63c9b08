// A story-arc clip in a real timeline tab: its curve always shows, drawn as
// a glowing line over the plot points in their colours, and a dragged plot
// point goes into the arc asset's metadata as one undo step.

#include "clip_view_test_support.h"
#include "document_test_support.h"
#include "story_test_support.h"

#include "clip_view/VQSegmentViewController.h"
#include "clip_view/VQStoryArcDrawing.h"
#include "document/VQDocument.h"
#include "kit/VQDocumentRegistry.h"
#include "kit/VQUndoManager.h"
#include "library/VQEngineBridge.h"
#include "library/VQLevelDefaults.h"
#include "theme/VQColorAdditions.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_model/VQEngineReading.h"
#include "timeline_model/VQTimelineModel.h"
#include "timeline_model/VQTrackModel.h"

#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_library.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_clip.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Film > Pilot > INT. STUDIO: one story arc four seconds long on the scene's
// track, in a tab 1200 points wide at 300 points a second.
struct ArcProject {
  std::shared_ptr<VQDocument> doc;
  VQTimelineViewController *tab = nullptr;
  QWidget window;

  ArcProject() {
    LibraryBuilder b;
    const QString film = b.add({}, "Film", "Project");
    const QString pilot = b.add(film, "Pilot", "Show");
    const QString scene = b.add(pilot, "INT. STUDIO", "Scene");
    const QString arc = b.add(scene, "Arc", "ArcClip", "arc", zi_asset_loader::default_graph());
    b.setMeta(arc, "story-arc", VQDefaultArcMeta("Arc", 4)->_value_for_key(VQKey("story-arc")));
    b.setMeta(pilot, "timescale", VQEngineString("25"));
    b.use(scene, arc, 4);
    doc = documentWithLibrary(b.build());
    window.resize(1200, 400);
    tab = openSceneTab(*doc, scene, window);
    VQDocumentRegistry::registerWindow(&window, doc.get());
    tab->setScaleX(300);
    QApplication::processEvents();
  }
  VQSegmentModelPtr arcSegment() const { return tab->representedObject()->tracks()[0]->segments()[0]; }
  VQSegmentViewController *controller() const {
    QApplication::processEvents();
    return tab->controllerForSegment(arcSegment());
  }
  // The plot points' times as the library holds them now.
  std::vector<double> plotPointTimes() const {
    const std::shared_ptr<VQObject> pin = arcSegment()->pin();
    const vq_sptr<zi_clip> clip = pin ? vq_query<zi_clip>(pin->base()) : nullptr;
    const std::shared_ptr<VQObject> lib = arcSegment()->libraryObject();
    const vq_sptr<zi_library> library = lib ? vq_query<zi_library>(lib->base()) : nullptr;
    const vq_sptr<zi_asset> asset = clip && library ? library->_asset(clip->_handle()) : nullptr;
    const vq_sptr<zi_animpin> arc =
        asset ? vq_query<zi_animpin>(asset->_meta()->_value_for_key(VQKey("story-arc"))) : nullptr;
    std::vector<double> times;
    for (uint64_t i = 0; arc && i < arc->_keyframes()->_count(); ++i)
      times.push_back(vq_query<zi_keyframe>(arc->_keyframes()->_element(i))->_time());
    return times;
  }
};

bool near(QColor a, QColor b, int tolerance = 40) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < tolerance;
}

} // namespace

TEST(ClipViewStoryArc, PathsStayLeftOfTheLimitAndTheGlowRidesAboveTheLine) {
  QPainterPath line(QPointF(0, 50));
  line.lineTo(50, 10);
  line.lineTo(100, 50);
  line.lineTo(150, 40);
  const QPainterPath limited = VQLimitedPath(line, 100);
  ASSERT_EQ(limited.elementCount(), 2); // the point at the limit is left out
  EXPECT_EQ(QPointF(limited.elementAt(1)), QPointF(50, 10));
  const QPainterPath glow = VQOffsetPath(line, 10, 1000);
  ASSERT_EQ(glow.elementCount(), 4);
  EXPECT_EQ(QPointF(glow.elementAt(0)), QPointF(0, 40));
  // Rising to the right, the normal leans up and left; falling, up and right.
  EXPECT_LT(glow.elementAt(1).x, 50);
  EXPECT_LT(glow.elementAt(1).y, 10);
  EXPECT_GT(glow.elementAt(2).x, 100);
  EXPECT_LT(glow.elementAt(2).y, 50);
}

TEST(ClipViewStoryArc, TheArcShowsItsPlotPointsInTheirColours) {
  ArcProject p;
  ASSERT_TRUE(p.tab);
  VQSegmentViewController *c = p.controller();
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->isArc());
  VQSegmentView *view = c->segmentView();
  EXPECT_TRUE(view->showAnimation());
  ASSERT_TRUE(view->curveInfo());
  const VQCurveLayout &layout = view->curveLayout();
  ASSERT_EQ(layout.handles.size(), 4u);
  // The gradient: one stop per plot point, the last below 1.
  const QGradientStops stops = VQStoryArcStops(layout);
  ASSERT_EQ(stops.size(), 4);
  EXPECT_DOUBLE_EQ(stops.last().first, 0.999999);
  const QColor kinds[] = {VQPlotPointColor(0), VQPlotPointColor(1), VQPlotPointColor(2), VQPlotPointColor(3)};
  using namespace VQAdditionsQuestionable;
  const QColor arcColours[] = {VQArcSetup(), VQArcConflict(), VQArcClimax(), VQArcResolution()};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(stops[i].second, arcColours[i]) << i;
  const QImage shot = view->grab().toImage();
  // Markers in their colours (the setup point, under the playhead, is the
  // selected one, and the climax sits under the title bar's shade); the
  // last one, at the clip's end, is not drawn.
  EXPECT_EQ(c->selectedKeyInfo()->index, 0);
  const QColor conflict = shot.pixelColor(layout.handles[1].rect.center().toPoint());
  EXPECT_TRUE(near(conflict, kinds[1])) << conflict.name().toStdString();
  const QColor climax = shot.pixelColor(layout.handles[2].rect.center().toPoint());
  EXPECT_GT(climax.red(), 2 * climax.green()) << climax.name().toStdString();
  const QPoint last = layout.handles[3].rect.center().toPoint();
  EXPECT_FALSE(near(shot.pixelColor(std::min(last.x(), shot.width() - 1), last.y()), kinds[3], 20));
  // Just under the line near the climax, the glow tints the bed toward the climax colour.
  const QPointF top = layout.handles[2].rect.center();
  const QColor below = shot.pixelColor(QPointF(top.x() - 30, top.y() + 8).toPoint());
  const QColor bed = shot.pixelColor(QPoint(int(top.x()) - 30, view->height() - 3));
  EXPECT_NE(below, bed);
}

TEST(ClipViewStoryArc, DraggingAPlotPointIsOneUndoStepOnTheArcAsset) {
  ArcProject p;
  ASSERT_TRUE(p.tab);
  VQSegmentViewController *c = p.controller();
  ASSERT_TRUE(c);
  const std::vector<double> before = p.plotPointTimes();
  ASSERT_EQ(before.size(), 4u);
  QApplication::processEvents();
  const int steps = p.doc->undoManager()->undoCount();
  VQSegmentView *view = c->segmentView();
  const QPointF from = view->curveLayout().handles[1].rect.center();
  const QPointF to = from + QPointF(60, -10);
  qint64 clock = 9000000;
  const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, {});
    event.setTimestamp(quint64(clock += 20));
    QCoreApplication::sendEvent(view, &event);
  };
  send(QEvent::MouseMove, from, {});
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  for (int i = 1; i <= 4; ++i)
    send(QEvent::MouseMove, from + (to - from) * i / 4.0, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, {});
  QApplication::processEvents();
  EXPECT_EQ(p.doc->undoManager()->undoCount(), steps + 1);
  const std::vector<double> after = p.plotPointTimes();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_GT(after[1], before[1] + 0.1);
  p.doc->undoManager()->undo();
  QApplication::processEvents();
  EXPECT_NEAR(p.plotPointTimes()[1], before[1], 1e-9);
}
