/*
 * Writes a fragment shader for one combination of planes, display transform and texel scale, links
 * it with the shared vertex shader and keeps the program for later pictures. The generated text is
 * itself the lookup key, so a change in any value written into it leads to another program.
 * Programs sit in order of use, and a new one pushes out the one unused longest once the list is
 * full.
 */
#include "viewer/VQPlanesPrograms.h"

#include "vqbase/vq_gl.h"

#include <algorithm>
#include <cstdio>

namespace {
// Layouts, movies and display modes in use at once are few.
constexpr size_t kKeptPrograms = 8;

// Ten significant digits are enough to read back the same float, and the exponent form stays a
// floating-point literal in GLSL: 1 becomes 1.000000000e+00, not an integer.
std::string literal(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9e", double(v));
  return text;
}

std::string fragmentText(const vq_ycbcr::planes &planes, const VQPlanesPrograms::Display &display,
                         std::array<float, 2> texelScale) {
  std::string matrix = "mat3(";
  // GLSL fills a mat3 column by column while display.matrix is stored by rows, so the elements go
  // out as 0, 3, 6, 1, 4, 7, 2, 5, 8.
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) matrix += literal(display.matrix[size_t(3 * row + column)]) + ", ";
  matrix.replace(matrix.size() - 2, 2, ")");
  const auto &o = display.offset;
  // Texture coordinates have row 0 at the bottom, the planes at the top.
  return "#version 330 core\n" + vq_ycbcr::glsl_filtered_conversion(planes) +
         "in vec2 uv;\n"
         "out vec4 color;\n"
         "void main() {\n"
         "  vec2 texel = uv * vec2(" + literal(texelScale[0]) + ", " + literal(texelScale[1]) + ");\n"
         "  vec3 rgb = ycbcr_rgb_filtered(vec2(texel.x, " + literal(float(planes.height)) + " - texel.y));\n"
         "  color = vec4(" + matrix + " * rgb + vec3(" + literal(o[0]) + ", " + literal(o[1]) + ", " +
         literal(o[2]) + "), 1.0);\n"
         "}\n";
}
} // namespace

// A shader that fails to compile is only reported at that point; it then makes the link fail, so
// the link status alone decides the result. The caller owns the program returned.
GLuint VQLinkViewerProgram(QOpenGLExtraFunctions &gl, const QByteArray &vertex, const QByteArray &fragment) {
  auto compile = [&gl](GLenum kind, const QByteArray &source, const char *label) {
    const GLuint shader = gl.glCreateShader(kind);
    const char *text = source.constData();
    gl.glShaderSource(shader, 1, &text, nullptr);
    gl.glCompileShader(shader);
    zgl_print_shader_status(shader, GL_COMPILE_STATUS, label);
    return shader;
  };
  const GLuint vs = compile(GL_VERTEX_SHADER, vertex, "Vertex Shader compile error");
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, "Fragment Shader compile error");
  const GLuint program = gl.glCreateProgram();
  gl.glAttachShader(program, vs);
  gl.glAttachShader(program, fs);
  gl.glLinkProgram(program);
  // Still attached, the shaders are only marked here and go away with the program.
  gl.glDeleteShader(vs);
  gl.glDeleteShader(fs);
  GLint linked = 0;
  gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked) return program;
  // The log belongs to the program, so it is printed before the delete.
  zgl_print_prog_status(program, GL_LINK_STATUS, "viewer program");
  gl.glDeleteProgram(program);
  return 0;
}

GLuint VQPlanesPrograms::programFor(QOpenGLExtraFunctions &gl, const vq_ycbcr::planes &planes,
                                    const Display &display, std::array<float, 2> texelScale) {
  std::string text = fragmentText(planes, display, texelScale);
  for (auto it = programs_.begin(); it != programs_.end(); ++it) {
    if (it->first != text) continue;
    // Moves the match to the end and keeps the others in order: a hit on A in A, B, C leaves B, C,
    // A.
    if (it + 1 != programs_.end()) std::rotate(it, it + 1, programs_.end());
    return programs_.back().second;
  }
  const GLuint program = VQLinkViewerProgram(gl, vertex_, QByteArray::fromStdString(text));
  // A failure is not remembered and costs no kept program; the same text is compiled again on the
  // next call.
  if (!program) return 0;
  // The front entry is the one unused longest. Its name dies here, so callers should ask again for
  // each draw rather than hold on to one.
  if (programs_.size() == kKeptPrograms) {
    gl.glDeleteProgram(programs_.front().second);
    programs_.erase(programs_.begin());
  }
  programs_.emplace_back(std::move(text), program);
  return program;
}

// Clearing the list as well keeps later lookups from returning deleted names; programFor can then
// build afresh.
void VQPlanesPrograms::release(QOpenGLExtraFunctions &gl) {
  for (const auto &[text, program] : programs_) gl.glDeleteProgram(program);
  programs_.clear();
}
