#include "viewer/VQGLSharing.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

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

} // namespace VQGLSharing
