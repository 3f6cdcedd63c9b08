#include "viewer/VQViewerSurface.h"

#include <QSurfaceFormat>

VQViewerSurface::VQViewerSurface() {
  setSurfaceType(QSurface::OpenGLSurface);
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  // The playback clock swaps on its own thread and must never block there.
  format.setSwapInterval(0);
  setFormat(format);
  setFlag(Qt::WindowTransparentForInput);
}

void VQViewerSurface::exposeEvent(QExposeEvent *) {
  if (onExpose) onExpose(isExposed());
}

void VQViewerSurface::resizeEvent(QResizeEvent *) {
  if (onResize) onResize();
}
