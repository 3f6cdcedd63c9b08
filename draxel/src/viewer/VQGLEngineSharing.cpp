// The engine's side of the sharing, apart from prepare(): the program links
// this with the engine, loaded after its first window.
#include "viewer/VQGLSharing.h"

#include "vqbase/vq_device.h"

#include <QGuiApplication>
#include <QOpenGLContext>

#include <mutex>

namespace VQGLSharing {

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
