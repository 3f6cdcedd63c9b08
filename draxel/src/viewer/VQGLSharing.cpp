#include "viewer/VQGLSharing.h"

#include "vqbase/vq_device.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <mutex>

// Qt's own setter of the context QOpenGLContext::globalShareContext() answers.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace VQGLSharing {

void prepare() {
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setDepthBufferSize(24);
  QSurfaceFormat::setDefaultFormat(format);
  // With the attribute set, QApplication makes the global context as it
  // starts, which loads the GL driver; it leaves one that is already set
  // alone. This one is created on first need (shareWithEngine).
  if (!QOpenGLContext::globalShareContext())
    qt_gl_set_global_share_context(new QOpenGLContext);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

namespace {
bool createGlobalContext() {
  QOpenGLContext *global = QOpenGLContext::globalShareContext();
  if (!global) return false;
  if (global->isValid()) return true;
  global->setFormat(QSurfaceFormat::defaultFormat());
  global->setScreen(QGuiApplication::primaryScreen());
  return global->screen() && global->create();
}

bool handToEngine() {
  if (!createGlobalContext()) return false;
  QOpenGLContext *global = QOpenGLContext::globalShareContext();
  auto *egl = global->nativeInterface<QNativeInterface::QEGLContext>();
  if (!egl || !egl->display() || !egl->nativeContext()) return false;
  // A shared display alone shares no textures: the context matters too.
  return vq_device_use_display(egl->display()) == 0 && vq_device_share_with(egl->nativeContext()) == 0;
}
} // namespace

bool shareWithEngine() {
  static std::once_flag once;
  static bool shared = false;
  std::call_once(once, [] { shared = handToEngine(); });
  return shared;
}

} // namespace VQGLSharing
