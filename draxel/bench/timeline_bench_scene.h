#pragma once
// A timeline tab of 20 tracks x 500 clips and, beside it, a QGraphicsView of
// the same titled boxes at the tab's lane height and pitch, both shown on
// the same offscreen surface: the pair the timeline drawing benchmarks time.

#include "timeline_bench_library.h"
#include "timeline_editor/VQTimelineViewController.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>

struct TimelineBenchScene {
  static constexpr int kTracks = 20;
  static constexpr int kClips = 500;
  static constexpr double kClipSeconds = 2;

  TimelineBenchScene() {
    const auto [library, node] = makeTimelineBenchLibrary(kTracks, kClips, kClipSeconds);
    window.resize(1400, 900);
    tab = VQTimelineViewController::timelineWithNode(VQObject::newWithObject(node), VQObject::newWithObject(library),
                                                     nullptr);
    tab->view()->setParent(&window);
    tab->view()->setGeometry(window.rect());
    other.resize(1400, 900);
    const double width = kClipSeconds * VQTimelineViewController::kDefaultScale;
    for (int t = 0; t < kTracks; ++t)
      for (int i = 0; i < kClips; ++i) {
        auto *box = scene.addRect(i * width, t * 66.0 + 6, width, 52, QPen(QColor(36, 60, 88)), QColor(58, 96, 140));
        auto *title = new QGraphicsSimpleTextItem(QStringLiteral("Take"), box);
        title->setPos(i * width + 6, t * 66.0 + 9);
        title->setBrush(QColor(235, 235, 240));
      }
    reference = new QGraphicsView(&scene, &other);
    reference->setGeometry(other.rect().adjusted(150, 56, 0, 0)); // where the tab's canvas sits
    reference->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    window.show();
    other.show();
    QApplication::processEvents();
  }
  ~TimelineBenchScene() { delete tab; }

  // The pointer over the middle of the tab's canvas, in window coordinates.
  QPointF pointer() { return tab->timelineView()->canvasView()->mapTo(&window, QPointF(600, 300)); }

  // One zoom step of the tab around the pointer, painted with what it leaves
  // for the event loop.
  void zoomTab(bool in) {
    tab->zoomAroundCursor(pointer(), in ? Qt::NoModifier : Qt::AltModifier);
    paint(window);
  }

  // The same step of the reference view around the same point, painted.
  void zoomReference(bool in) {
    const double factor = VQTimelineViewController::zoomFactor;
    const QPointF anchor = reference->mapToScene(QPoint(600, 300));
    reference->scale(in ? factor : 1 / factor, 1);
    reference->centerOn(anchor);
    paint(other);
  }

  static void paint(QWidget &shown) {
    shown.repaint();
    QCoreApplication::sendPostedEvents();
  }

  QWidget window, other;
  QGraphicsScene scene;
  VQTimelineViewController *tab = nullptr;
  QGraphicsView *reference = nullptr;
};
