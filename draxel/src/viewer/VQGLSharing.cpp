#include "viewer/VQGLSharing.h"

#include "vqbase/vq_device.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

namespace VQGLSharing {

void prepare() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setDepthBufferSize(24);
  QSurfaceFormat::setDefaultFormat(format);
}

bool shareWithEngine() {
  QOpenGLContext *global = QOpenGLContext::globalShareContext();
  auto *egl = global ? global->nativeInterface<QNativeInterface::QEGLContext>() : nullptr;
  if (!egl || !egl->display() || !egl->nativeContext()) return false;
  // A shared display alone shares no textures: the context matters too.
  return vq_device_use_display(egl->display()) == 0 && vq_device_share_with(egl->nativeContext()) == 0;
}

} // namespace VQGLSharing
