/*
 * Draws the border, handles, centre circle, crosshair and translation path of the controls with
 * OpenGL 3.3 core programs. prepare builds the programs and vertex arrays in the current context,
 * and setViewport sets the projection and blending; both have to come before the draw calls. A
 * draw call refills a stream buffer, selects a program, sets its uniforms and draws. Except for
 * the crosshair, the CPU sends only points or line ends, and geometry shaders widen them after the
 * model-view transform, so line widths and radii are in view units whatever the zoom. Without a
 * current context the public calls draw nothing.
 */
#include "viewer/VQOSCRenderer.h"

#include "vqbase/vq_gl.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <cmath>
#include <cstring>

#ifndef GL_GEOMETRY_SHADER
#define GL_GEOMETRY_SHADER 0x8DD9
#endif
namespace {
// Sizes in bytes: 128 holds 16 points of two floats, and 192 holds the crosshair's 12 vertices of
// four floats (position and texture coordinate).
constexpr uint32_t kPointBufferBytes = 128, kBorderBufferBytes = 128, kCrossBufferBytes = 192;

// Takes its transform from "model", not from the "modelView" that usePrograms sets, so a caller of
// these programs sets the uniforms itself.
const char *const kPaintVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
uniform mat4 proj;
uniform mat4 model;
out vec2 Texcoord;
void main() {
  Texcoord = texcoord;
  gl_Position = proj * model * vec4(position, 0.0, 1.0);
})";

const char *const kTextureFragment = R"(#version 330 core
in vec2 Texcoord;
uniform sampler2D tex;
out vec4 Color;
void main() { Color = texture(tex, Texcoord); })";

const char *const kColorFragment = R"(#version 330 core
uniform vec4 color;
out vec4 Color;
void main() { Color = color; })";

// Positions pass through untransformed because the geometry stage applies modelView and proj after
// it; applying them here too would transform twice.
const char *const kPassVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); })";

// Shared by the three geometry stages: a strip along a to b between the
// offsets lo and hi across it (texture x 0 on the lo side, 1 on the hi side).
const char *const kStripHelpers = R"(
uniform float lineWidth;
uniform vec4 color;
uniform mat4 modelView;
uniform mat4 proj;
out vec2 TexCoord;
out vec4 Color;
void emitAt(vec2 p, vec2 tc, vec4 c) {
  TexCoord = tc;
  Color = c;
  gl_Position = proj * vec4(p, 0.0, 1.0);
  EmitVertex();
}
void strip(vec2 a, vec2 b, vec2 n, float lo, float hi, vec4 c) {
  emitAt(a + n * lo, vec2(0.0), c);
  emitAt(a + n * hi, vec2(1.0), c);
  emitAt(b + n * lo, vec2(0.0), c);
  emitAt(b + n * hi, vec2(1.0), c);
  EndPrimitive();
}
vec2 placed(vec4 p) {
  vec4 q = modelView * p;
  return q.xy / q.w;
}
vec2 normalOf(vec2 a, vec2 b) {
  vec2 d = b - a;
  float l = length(d);
  d = l > 0.0 ? d / l : vec2(1.0, 0.0);
  return vec2(-d.y, d.x);
}
)";

// Two strips of four vertices make up the 8 allowed. The black one comes first and is half as wide
// again, so it shows as a dark edge around the coloured one: a lineWidth of 2 reaches 3 units to
// each side in black and 2 in colour.
const char *const kLineGeometry = R"(
layout(lines) in;
layout(triangle_strip, max_vertices = 8) out;
void main() {
  vec2 a = placed(gl_in[0].gl_Position), b = placed(gl_in[1].gl_Position);
  vec2 n = normalOf(a, b);
  strip(a, b, n, -1.5 * lineWidth, 1.5 * lineWidth, vec4(0.0, 0.0, 0.0, 1.0));
  strip(a, b, n, -lineWidth, lineWidth, color);
})";

// Fills the polygon as a fan of triangles, then outlines each side with a black and a white strip.
// With 8 sides the fan emits 9 * 3 = 27 vertices and the outline 8 * 8 = 64, 91 in all; 9 sides
// would need 102 and pass the limit of 99. The 1e-4 in the loop conditions keeps rounding from
// dropping the last side. gl_PrimitiveIDIn is the point's index within the draw call, so a
// selected value of -1 matches no handle.
const char *const kHandleGeometry = R"(
layout(points) in;
layout(triangle_strip, max_vertices = 99) out;
uniform int selected;
uniform float handleRadius;
uniform float sides;
const float PI = 3.141592;
void main() {
  vec2 c = placed(gl_in[0].gl_Position);
  float s = 2.0 * PI / max(sides, 3.0);
  vec4 fill = gl_PrimitiveIDIn == selected ? vec4(1.0) : color;
  vec2 prev = vec2(c.x + handleRadius, c.y);
  for (float a = PI / 4.0; a <= 2.0 * PI + PI / 4.0 + 1e-4; a += s) {
    vec2 v = c + handleRadius * vec2(cos(a), sin(a));
    emitAt(c, vec2(0.5), fill);
    emitAt(prev, vec2(0.6), fill);
    emitAt(v, vec2(0.6), fill);
    EndPrimitive();
    prev = v;
  }
  prev = c + handleRadius * vec2(cos(PI / 4.0), sin(PI / 4.0));
  for (float a = PI / 4.0 + s; a <= 2.0 * PI + PI / 4.0 + 1e-4; a += s) {
    vec2 v = c + handleRadius * vec2(cos(a), sin(a));
    vec2 d = normalize(v - prev), n = vec2(-d.y, d.x);
    strip(prev - d * 0.2 * lineWidth, v + d * 0.2 * lineWidth, n, -lineWidth, 0.0, vec4(0.0, 0.0, 0.0, 1.0));
    strip(prev - d * 0.2, v + d * 0.2, n, -0.8, 0.8, vec4(1.0));
    prev = v;
  }
})";

// Each side costs one strip of four vertices, so the 32 sides used by drawCenter fill the limit of
// 128 exactly. The strips run 0.2 * lineWidth past both ends to cover the gaps at the corners.
const char *const kCircleGeometry = R"(
layout(points) in;
layout(triangle_strip, max_vertices = 128) out;
uniform float handleRadius;
uniform float sides;
const float PI = 3.141592;
void main() {
  vec2 c = placed(gl_in[0].gl_Position);
  float s = 2.0 * PI / max(sides, 3.0);
  vec2 prev = c + vec2(handleRadius, 0.0);
  for (float a = s; a <= 2.0 * PI + 1e-4; a += s) {
    vec2 v = c + handleRadius * vec2(cos(a), sin(a));
    vec2 d = normalize(v - prev);
    strip(prev - d * 0.2 * lineWidth, v + d * 0.2 * lineWidth, vec2(-d.y, d.x), -lineWidth, lineWidth, color);
    prev = v;
  }
})";

// Opacity comes from the position across the strip alone: 0 at both edges (x 0 or 1), 0.5 at x
// 0.25 and 1 on the middle line. The alpha of the incoming colour is not used. Handle fills use x
// 0.5 and 0.6, which keeps them nearly opaque.
const char *const kAAFragment = R"(#version 330 core
in vec2 TexCoord;
in vec4 Color;
out vec4 FragColor;
void main() {
  FragColor = vec4(Color.rgb, smoothstep(0.0, 1.0, (0.5 - abs(0.5 - TexCoord.x)) * 2.0));
})";

// QTransform's rows are the columns of the matrix GLSL expects, so writing them out in turn gives
// column-major order, with the translation in elements 12 to 14. Upload it without transposing.
std::array<float, 16> modelViewMatrix(const QTransform &t) {
  return {float(t.m11()), float(t.m12()), 0, 0, float(t.m21()), float(t.m22()), 0, 0,
          0, 0, 1, 0, float(t.dx()), float(t.dy()), 0, 1};
}
constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
} // namespace

// Null when no context is current. buildProgram, writeBuffer and usePrograms use the result
// unchecked, so their callers have to test it first.
QOpenGLExtraFunctions *VQOSCRenderer::gl() const {
  QOpenGLContext *context = QOpenGLContext::currentContext();
  return context ? context->extraFunctions() : nullptr;
}

// Needs a current context. A null geometry source leaves that stage out. Compile and link status
// are only handed to the print helpers; the program's name is returned in either case.
uint32_t VQOSCRenderer::buildProgram(const char *vertex, const char *geometry, const char *fragment) {
  QOpenGLExtraFunctions *f = gl();
  auto compile = [f](GLenum kind, const char *source, const char *label) {
    const GLuint shader = f->glCreateShader(kind);
    f->glShaderSource(shader, 1, &source, nullptr);
    f->glCompileShader(shader);
    zgl_print_shader_status(shader, GL_COMPILE_STATUS, label);
    return shader;
  };
  QByteArray geometryText;
  const GLuint program = f->glCreateProgram();
  const GLuint vs = compile(GL_VERTEX_SHADER, vertex, "vertex");
  GLuint gs = 0;
  if (geometry) {
    // The body follows the helpers it calls; its layout lines stay global.
    geometryText = QByteArray("#version 330 core\n") + kStripHelpers + geometry;
    gs = compile(GL_GEOMETRY_SHADER, geometryText.constData(), "geometry");
  }
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, "fragment");
  f->glAttachShader(program, vs);
  if (gs) f->glAttachShader(program, gs);
  f->glAttachShader(program, fs);
  f->glLinkProgram(program);
  zgl_print_prog_status(program, GL_LINK_STATUS, "prog");
  // The linked program no longer needs the shader objects; GL frees an attached one when the
  // program itself is deleted.
  for (GLuint shader : {vs, gs, fs})
    if (shader) f->glDeleteShader(shader);
  return program;
}

void VQOSCRenderer::prepare() {
  QOpenGLExtraFunctions *f = gl();
  if (!f) return;
  // Frees what an earlier call made, so preparing again does not leak programs and buffers.
  release();
  paint_ = buildProgram(kPaintVertex, nullptr, kTextureFragment);
  fill_ = buildProgram(kPaintVertex, nullptr, kColorFragment);
  aaLines_ = buildProgram(kPassVertex, kLineGeometry, kAAFragment);
  aaPoly_ = buildProgram(kPassVertex, kHandleGeometry, kAAFragment);
  aaCircle_ = buildProgram(kPassVertex, kCircleGeometry, kAAFragment);
  // As large as the biggest buffer, since glBufferData reads the full byte count from it; a larger
  // buffer constant needs a larger array here.
  const std::array<char, 192> zeros{};
  // Leaves the new vertex array and its buffer bound. The index buffers and the second attribute
  // set up after a call rely on that, because GL records them in the bound vertex array.
  auto makeArray = [&](GLuint &vao, GLuint &vbo, uint32_t bytes, GLsizei stride) {
    f->glGenVertexArrays(1, &vao);
    f->glBindVertexArray(vao);
    f->glGenBuffers(1, &vbo);
    f->glBindBuffer(GL_ARRAY_BUFFER, vbo);
    f->glBufferData(GL_ARRAY_BUFFER, bytes, zeros.data(), GL_STREAM_DRAW);
    f->glEnableVertexAttribArray(0);
    f->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
  };
  makeArray(geomVao_, geomVbo_, kPointBufferBytes, 0);
  makeArray(borderVao_, borderVbo_, kBorderBufferBytes, 0);
  // Repeating corner 0 closes the outline: five indices drawn as a line strip give four segments.
  const uint32_t borderIndices[5] = {0, 1, 2, 3, 0};
  f->glGenBuffers(1, &borderEbo_);
  f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, borderEbo_);
  f->glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof borderIndices, borderIndices, GL_STATIC_DRAW);
  makeArray(crossVao_, crossVbo_, kCrossBufferBytes, 16);
  f->glEnableVertexAttribArray(1);
  // Each crosshair vertex takes 16 bytes, with the texture coordinate 8 bytes in, after the two
  // position floats.
  f->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void *>(uintptr_t(8)));
  // Two triangles for each arm (bottom, right, top, left) and two for the middle square, whose
  // corners are vertices 8 to 11. The pieces share edges but do not overlap, so the
  // half-transparent colour is not blended twice in the middle.
  const uint32_t crossIndices[30] = {0, 1, 9, 0, 9, 8, 2, 3, 10, 2, 10, 9, 4, 5, 11,
                                     4, 11, 10, 6, 7, 8, 6, 8, 11, 8, 9, 11, 9, 10, 11};
  f->glGenBuffers(1, &crossEbo_);
  f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, crossEbo_);
  f->glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof crossIndices, crossIndices, GL_STATIC_DRAW);
  // Unbound so that later index buffer bindings elsewhere do not change the crosshair's array.
  f->glBindVertexArray(0);
  zgl_print_error("prepare osc");
}

void VQOSCRenderer::release() {
  QOpenGLExtraFunctions *f = gl();
  if (!f) {
    // GL names cannot be deleted without a current context, so they are just forgotten.
    abandon();
    return;
  }
  for (uint32_t *program : {&paint_, &fill_, &aaLines_, &aaPoly_, &aaCircle_})
    if (*program) f->glDeleteProgram(*program);
  for (uint32_t *vao : {&geomVao_, &borderVao_, &crossVao_})
    if (*vao) f->glDeleteVertexArrays(1, vao);
  for (uint32_t *buffer : {&geomVbo_, &borderVbo_, &borderEbo_, &crossVbo_, &crossEbo_})
    if (*buffer) f->glDeleteBuffers(1, buffer);
  abandon();
}

// Drops the names without any GL call. The zeroed programs also make the draw methods return early
// until prepare runs again.
void VQOSCRenderer::abandon() {
  paint_ = fill_ = aaLines_ = aaPoly_ = aaCircle_ = 0;
  geomVao_ = geomVbo_ = borderVao_ = borderVbo_ = borderEbo_ = crossVao_ = crossVbo_ = crossEbo_ = 0;
}

// Orthographic: left 0, right w, bottom 0, top h, near -1, far 10; row by row.
void VQOSCRenderer::setViewport(const QSizeF &size) {
  // An empty or negative size counts as 1, which avoids dividing by zero.
  const float w = size.width() > 0 ? float(size.width()) : 1.f, h = size.height() > 0 ? float(size.height()) : 1.f;
  // At a width of 800, x = 0 maps to -1 and x = 800 to 800 * 2 / 800 - 1 = 1. The z = 0 of the
  // drawings maps to -9/11, inside the clip range. The rows are stored in reading order, so
  // uploads pass GL_TRUE to transpose them.
  proj_ = {2 / w, 0, 0, -1, 0, 2 / h, 0, -1, 0, 0, -2.f / 11, -9.f / 11, 0, 0, 0, 1};
  if (QOpenGLExtraFunctions *f = gl()) {
    f->glEnable(GL_BLEND);
    // Alpha has its own factors so that drawing over an opaque picture keeps it opaque: a source
    // alpha of 0.5 over 1 gives 0.5 + 0.5 * 1 = 1, where GL_SRC_ALPHA would give 0.75.
    f->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
}

// size is the whole buffer in bytes and count the number of floats to write; anything beyond size
// is cut off.
void VQOSCRenderer::writeBuffer(uint32_t vbo, uint32_t size, const float *data, uint32_t count) {
  QOpenGLExtraFunctions *f = gl();
  f->glBindBuffer(GL_ARRAY_BUFFER, vbo);
  // Fresh storage on each write lets draws already queued keep the old contents, which matters
  // because handles, centre and path share geomVbo_ within a frame.
  f->glBufferData(GL_ARRAY_BUFFER, size, nullptr, GL_STREAM_DRAW);
  const uint32_t bytes = std::min<uint32_t>(size, count * sizeof(float));
  void *mapped = f->glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
  if (!mapped) return;
  std::memcpy(mapped, data, bytes);
  f->glUnmapBuffer(GL_ARRAY_BUFFER);
}

void VQOSCRenderer::usePrograms(uint32_t program, const QTransform &modelView, const QColor &color) {
  QOpenGLExtraFunctions *f = gl();
  // glUniform calls act on the program in use, so this has to come before them.
  f->glUseProgram(program);
  const std::array<float, 16> mv = modelViewMatrix(modelView);
  f->glUniformMatrix4fv(f->glGetUniformLocation(program, "modelView"), 1, GL_FALSE, mv.data());
  f->glUniformMatrix4fv(f->glGetUniformLocation(program, "proj"), 1, GL_TRUE, proj_.data());
  f->glUniform4f(f->glGetUniformLocation(program, "color"), color.redF(), color.greenF(), color.blueF(),
                 color.alphaF());
}

// Sends count points, each of which the geometry stage turns into a whole shape; the buffer holds
// at most 16. Uniforms that a program lacks, such as "selected" in the circle program, have
// location -1, which GL ignores.
void VQOSCRenderer::drawPoints(uint32_t program, const float *xy, int count, const QTransform &modelView,
                               const QColor &color, float lineWidth, float radius, float sides, int selected) {
  QOpenGLExtraFunctions *f = gl();
  if (!f || !program) return;
  writeBuffer(geomVbo_, kPointBufferBytes, xy, uint32_t(count * 2));
  usePrograms(program, modelView, color);
  f->glUniform1f(f->glGetUniformLocation(program, "lineWidth"), lineWidth);
  f->glUniform1f(f->glGetUniformLocation(program, "handleRadius"), radius);
  f->glUniform1f(f->glGetUniformLocation(program, "sides"), sides);
  f->glUniform1i(f->glGetUniformLocation(program, "selected"), selected);
  f->glBindVertexArray(geomVao_);
  f->glDrawArrays(GL_POINTS, 0, count);
}

// The corners must follow one another around the rectangle, as the line strip joins them in array
// order; modelView takes them to view space.
void VQOSCRenderer::drawBorder(const std::array<QPointF, 4> &corners, const QTransform &modelView,
                               const QColor &color) {
  QOpenGLExtraFunctions *f = gl();
  if (!f || !aaLines_) return;
  float xy[8];
  for (size_t i = 0; i < 4; ++i) {
    xy[2 * i] = float(corners[i].x());
    xy[2 * i + 1] = float(corners[i].y());
  }
  writeBuffer(borderVbo_, kBorderBufferBytes, xy, 8);
  usePrograms(aaLines_, modelView, color);
  f->glUniform1f(f->glGetUniformLocation(aaLines_, "lineWidth"), 2.0f);
  f->glBindVertexArray(borderVao_);
  f->glDrawElements(GL_LINE_STRIP, 5, GL_UNSIGNED_INT, nullptr);
  zgl_print_error("draw border");
}

void VQOSCRenderer::drawHandles(const std::array<QPointF, 8> &points, const QTransform &modelView,
                                const QColor &color, double sides, int selected) {
  float xy[16];
  for (size_t i = 0; i < 8; ++i) {
    xy[2 * i] = float(points[i].x());
    xy[2 * i + 1] = float(points[i].y());
  }
  // selected is an index into points, and that handle is filled white. The radius of 3 view units
  // does not grow with modelView.
  drawPoints(aaPoly_, xy, 8, modelView, color, 2.0f, 3.0f, float(sides), selected);
  zgl_print_error("draw handles");
}

void VQOSCRenderer::drawCenter(const QPointF &centre, const QColor &color) {
  const float xy[2] = {float(centre.x()), float(centre.y())};
  // The centre is already in view space, hence the identity transform. The circle has a radius of
  // 32 and 32 sides, the most its shader can emit.
  drawPoints(aaCircle_, xy, 1, QTransform(), color, 1.5f, 32.0f, 32.0f, -1);
  zgl_print_error("draw center");
}

void VQOSCRenderer::drawCrosshair(const QPointF &c, double hw, double l) {
  QOpenGLExtraFunctions *f = gl();
  if (!f || !fill_ || l <= 0) return;
  const double cx = c.x(), cy = c.y();
  // hw is half an arm's thickness and l its reach from the centre. For c = (100, 50), hw = 0.5 and
  // l = 5, the bottom arm ends at (99.5, 45) and (100.5, 45). The order must match the index list
  // in prepare.
  const double v[12][2] = {{cx - hw, cy - l}, {cx + hw, cy - l}, {cx + l, cy - hw}, {cx + l, cy + hw},
                           {cx + hw, cy + l}, {cx - hw, cy + l}, {cx - l, cy + hw}, {cx - l, cy - hw},
                           {cx - hw, cy - hw}, {cx + hw, cy - hw}, {cx + hw, cy + hw}, {cx - hw, cy + hw}};
  // The texture coordinates stay 0, as the plain colour shader does not read them.
  float data[48] = {};
  for (int i = 0; i < 12; ++i) {
    data[4 * i] = float(v[i][0]);
    data[4 * i + 1] = float(v[i][1]);
  }
  writeBuffer(crossVbo_, kCrossBufferBytes, data, 48);
  f->glUseProgram(fill_);
  f->glUniformMatrix4fv(f->glGetUniformLocation(fill_, "proj"), 1, GL_TRUE, proj_.data());
  f->glUniformMatrix4fv(f->glGetUniformLocation(fill_, "model"), 1, GL_FALSE, kIdentity.data());
  f->glUniform4f(f->glGetUniformLocation(fill_, "color"), 0, 0, 0, 0.5f);
  f->glBindVertexArray(crossVao_);
  f->glDrawElements(GL_TRIANGLES, 30, GL_UNSIGNED_INT, nullptr);
  f->glBindVertexArray(0);
  f->glBindTexture(GL_TEXTURE_2D, 0);
  zgl_print_error("draw crosshair");
}

// Both ends are in view space. The line is drawn first and a small octagon on top of it marks the
// "to" end.
void VQOSCRenderer::drawTranslationPath(const QPointF &from, const QPointF &to, const QColor &color) {
  const float line[4] = {float(from.x()), float(from.y()), float(to.x()), float(to.y())};
  QOpenGLExtraFunctions *f = gl();
  if (!f || !aaLines_) return;
  writeBuffer(geomVbo_, kPointBufferBytes, line, 4);
  usePrograms(aaLines_, QTransform(), color);
  f->glUniform1f(f->glGetUniformLocation(aaLines_, "lineWidth"), 1.5f);
  f->glBindVertexArray(geomVao_);
  f->glDrawArrays(GL_LINES, 0, 2);
  zgl_print_error("draw path");
  const float origin[2] = {float(to.x()), float(to.y())};
  // This refills the buffer the line was just drawn from, which is fine because writeBuffer gives
  // it new storage. With -1 as selected, the marker takes the given colour instead of white.
  drawPoints(aaPoly_, origin, 1, QTransform(), color, 2.0f, 1.5f, 8.0f, -1);
  zgl_print_error("draw origin");
}
