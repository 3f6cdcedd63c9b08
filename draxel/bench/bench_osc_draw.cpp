// The transform control's overlay (border, eight handles, centre circle,
// crosshair, translation path) drawn with its GL programs into a 1600 x 900
// framebuffer, per frame after glFinish, against QPainter drawing the same
// antialiased shapes into the same framebuffer. Needs a display with GL
// (run under xvfb-run); skipped without one.

#include "../../vqbase/bench/paired_timing.h"
#include "viewer/VQOSCRenderer.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLPaintDevice>
#include <QOffscreenSurface>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "widget_bench_main.h"

namespace {
using bench::clock_type;
using bench::seconds_since;

// Sets up an offscreen GL context and one framebuffer, then draws the overlay twice per iteration,
// first with VQOSCRenderer and then with QPainter. Both use the same toView mapping, corners and
// handles, and each timed part ends with glFinish(), so the clock covers the drawing itself and
// not just the queuing of commands. The context must stay current from the renderer's prepare() to
// its release().
void BM_TransformOverlayDraw(benchmark::State &state) {
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  QOpenGLContext context;
  context.setFormat(format);
  QOffscreenSurface surface;
  surface.setFormat(format);
  surface.create();
  if (!context.create() || !context.makeCurrent(&surface) || context.format().majorVersion() < 3) {
    state.SkipWithError("no GL 3.3 context here");
    return;
  }
  QOpenGLFramebufferObjectFormat fboFormat;
  // QPainter's GL engine needs a stencil buffer to fill paths and clip, so the framebuffer carries
  // one.
  fboFormat.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
  fboFormat.setSamples(0);
  QOpenGLFramebufferObject fbo(1600, 900, fboFormat);
  fbo.bind();
  QOpenGLExtraFunctions *gl = context.extraFunctions();
  VQOSCRenderer renderer;
  renderer.prepare();
  // Qt applies the last call first: a point is scaled by 200, turned by 20 degrees, then moved to
  // the centre at (800, 450).
  QTransform toView;
  toView.translate(800, 450);
  toView.rotate(20);
  toView.scale(200, 200);
  const double a = 16.0 / 9;
  const std::array<QPointF, 4> corners{QPointF(-a, -1), QPointF(-a, 1), QPointF(a, 1), QPointF(a, -1)};
  // The four corners and the four edge midpoints, in order round the frame. Index 2 is the corner
  // (-a, -1), which the QPainter version fills white.
  std::array<QPointF, 8> handles{QPointF(-a, 1), QPointF(-a, 0), QPointF(-a, -1), QPointF(0, -1),
                                 QPointF(a, -1),  QPointF(a, 0),  QPointF(a, 1),   QPointF(0, 1)};
  const QColor orange(255, 149, 0);
  const QPointF centre(800, 450);
  // Paints into whichever framebuffer is bound, so fbo has to stay bound during the loop.
  QOpenGLPaintDevice device(1600, 900);
  double subject = 0, reference = 0;
  for (auto _ : state) {
    gl->glClear(GL_COLOR_BUFFER_BIT);
    auto t0 = clock_type::now();
    renderer.setViewport({1600, 900});
    renderer.drawBorder(corners, toView, orange);
    renderer.drawHandles(handles, toView, orange, 8, 2);
    renderer.drawCenter(centre, orange);
    renderer.drawCrosshair(centre, 0.5, 5);
    renderer.drawTranslationPath(centre + QPointF(40, 30), centre, orange);
    gl->glFinish();
    subject += seconds_since(t0);

    gl->glClear(GL_COLOR_BUFFER_BIT);
    auto t1 = clock_type::now();
    {
      // The inner scope ends the painter before glFinish(), so its pending drawing is issued in
      // time to be counted.
      QPainter painter(&device);
      painter.setRenderHint(QPainter::Antialiasing);
      QPolygonF border;
      for (const QPointF &p : corners) border << toView.map(p);
      // drawPolyline does not close a shape, so the first corner is added again as a fifth point.
      border << border.first();
      // The 6-wide black line under the 4-wide orange one leaves a dark edge of 1 pixel on each
      // side.
      painter.setPen(QPen(Qt::black, 6));
      painter.drawPolyline(border);
      painter.setPen(QPen(orange, 4));
      painter.drawPolyline(border);
      for (size_t i = 0; i < handles.size(); ++i) {
        QPolygonF octagon;
        const QPointF c = toView.map(handles[i]);
        // Vertices sit 3 pixels from the centre, 45 degrees apart, starting at 45: k = 0 gives
        // about (2.12, 2.12) and k = 1 gives (0, 3).
        for (int k = 0; k < 8; ++k)
          octagon << c + 3.0 * QPointF(std::cos(M_PI / 4 + k * M_PI / 4), std::sin(M_PI / 4 + k * M_PI / 4));
        painter.setPen(QPen(Qt::white, 1.6));
        painter.setBrush(i == 2 ? QColor(Qt::white) : orange);
        painter.drawPolygon(octagon);
      }
      // Without this the circle would be filled with the last handle's orange.
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(orange, 3));
      painter.drawEllipse(centre, 32, 32);
      // The two bars cross in one square pixel at the centre, where the half-transparent black is
      // laid down twice and comes out darker.
      painter.fillRect(QRectF(centre.x() - 0.5, centre.y() - 5, 1, 10), QColor(0, 0, 0, 128));
      painter.fillRect(QRectF(centre.x() - 5, centre.y() - 0.5, 10, 1), QColor(0, 0, 0, 128));
      painter.setPen(QPen(orange, 3));
      painter.drawLine(centre + QPointF(40, 30), centre);
    }
    gl->glFinish();
    reference += seconds_since(t1);
  }
  renderer.release();
  bench::report_pair(state, "control overlay", subject, "QPainter", reference, 1, 1e6, "us");
}
BENCHMARK(BM_TransformOverlayDraw)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
