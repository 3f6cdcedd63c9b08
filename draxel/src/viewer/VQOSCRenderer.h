#pragma once
// The GL side of the on-screen controls: five small programs whose geometry
// stages widen lines, handles and the centre circle on the GPU from one
// point or segment each, and the buffers they stream into. Every call runs
// with the viewer's GL context current.

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QTransform>

#include <array>
#include <cstdint>

class QOpenGLExtraFunctions;

class VQOSCRenderer {
public:
  VQOSCRenderer() = default;
  VQOSCRenderer(const VQOSCRenderer &) = delete;
  VQOSCRenderer &operator=(const VQOSCRenderer &) = delete;

  // Builds programs and buffers (again: the old ones go first).
  void prepare();
  bool isPrepared() const { return aaLines_ != 0; }
  // Deletes the GL names (context current); abandon forgets them.
  void release();
  void abandon();

  void setViewport(const QSizeF &size);
  // Graph-space points under modelView; the others in view points.
  void drawBorder(const std::array<QPointF, 4> &corners, const QTransform &modelView, const QColor &color);
  void drawHandles(const std::array<QPointF, 8> &points, const QTransform &modelView, const QColor &color,
                   double sides, int selected);
  void drawCenter(const QPointF &centre, const QColor &color);
  void drawCrosshair(const QPointF &centre, double halfWidth, double armLength);
  void drawTranslationPath(const QPointF &from, const QPointF &to, const QColor &color);

private:
  struct Program;
  QOpenGLExtraFunctions *gl() const;
  uint32_t buildProgram(const char *vertex, const char *geometry, const char *fragment);
  void writeBuffer(uint32_t vbo, uint32_t size, const float *data, uint32_t count);
  void usePrograms(uint32_t program, const QTransform &modelView, const QColor &color);
  void drawPoints(uint32_t program, const float *xy, int count, const QTransform &modelView, const QColor &color,
                  float lineWidth, float radius, float sides, int selected);

  std::array<float, 16> proj_{};
  uint32_t paint_ = 0, fill_ = 0, aaLines_ = 0, aaPoly_ = 0, aaCircle_ = 0;
  uint32_t geomVao_ = 0, geomVbo_ = 0;
  uint32_t borderVao_ = 0, borderVbo_ = 0, borderEbo_ = 0;
  uint32_t crossVao_ = 0, crossVbo_ = 0, crossEbo_ = 0;
};
