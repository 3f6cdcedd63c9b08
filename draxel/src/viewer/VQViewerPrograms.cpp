/*
 * Generates GLSL fragment shaders as text, with the numbers of the picture and the display spelled
 * in as literals, and keeps the linked programs in a small cache keyed by that whole text. Both
 * public lookups build their text on every call and pass it to programOf, which returns a match or
 * links and stores a new program. Equal inputs must therefore give equal text, or nothing is
 * reused. The cache owns the program names until it evicts or releases them.
 */
#include "viewer/VQViewerPrograms.h"

#include "vqbase/vq_gl.h"
#include "vqbase/vq_glprogram.h"

#include <algorithm>

namespace {
// Layouts, movies and display modes in use at once are few.
constexpr size_t kKeptPrograms = 8;

std::string matrixLiteral(const std::array<float, 9> &rows) { return vq_glsl_mat3_literal(rows.data()); }

std::string vectorLiteral(const std::array<float, 3> &v) { return vq_glsl_vector_literal({v[0], v[1], v[2]}); }

// With 1080 rows and a vertical scale of 1080, uv.y = 1 samples row 1080 - 1080 = 0.
std::string planesFragmentText(const vq_ycbcr::planes &planes, const VQViewerPrograms::Display &display,
                               std::array<float, 2> texelScale) {
  // Texture coordinates have row 0 at the bottom, the planes at the top.
  return "#version 330 core\n" + vq_ycbcr::glsl_filtered_conversion(planes) +
         "in vec2 uv;\n"
         "out vec4 color;\n"
         "void main() {\n"
         "  vec2 texel = uv * " + vq_glsl_vector_literal({texelScale[0], texelScale[1]}) + ";\n"
         "  vec3 rgb = ycbcr_rgb_filtered(vec2(texel.x, " + vq_glsl_literal(double(planes.height)) + " - texel.y));\n"
         "  color = vec4(" + matrixLiteral(display.matrix) + " * rgb + " + vectorLiteral(display.offset) + ", 1.0);\n"
         "}\n";
}

// Divides by alpha first because the curve applies to unpremultiplied colour; zero alpha takes
// black instead of a division by zero. Each channel picks its own branch: the power curve at or
// above t, the straight line below. The max keeps the base of pow from going negative, where GLSL
// leaves the result undefined.
std::string encodingFragmentText(const VQViewerEncoding &e, const VQViewerPrograms::Display &display) {
  return "#version 330 core\n"
         "in vec2 uv;\n"
         "uniform sampler2D picture;\n"
         "out vec4 color;\n"
         "void main() {\n"
         "  vec4 c = texture(picture, uv);\n"
         "  vec3 s = c.a > 0.0 ? " + matrixLiteral(e.matrix) + " * (c.rgb / c.a) : vec3(0.0);\n"
         "  vec3 curved = (pow(max(s - " + vectorLiteral(e.e) + ", 0.0), " + vectorLiteral(e.invG) + ") - " +
         vectorLiteral(e.b) + ") / " + vectorLiteral(e.a) + ";\n"
         "  vec3 straight = (s - " + vectorLiteral(e.f) + ") * " + vectorLiteral(e.invC) + ";\n"
         "  vec3 encoded = mix(straight, curved, greaterThanEqual(s, " + vectorLiteral(e.t) + ")) * c.a;\n"
         // Premultiplied over the opaque black under every picture: the sum
         // is the colour itself, opaque.
         "  color = vec4(" + matrixLiteral(display.matrix) + " * encoded + " + vectorLiteral(display.offset) +
         " * c.a, 1.0);\n"
         "}\n";
}
} // namespace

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
  // Shaders still attached are only marked for deletion; GL frees them along with the program.
  gl.glDeleteShader(vs);
  gl.glDeleteShader(fs);
  GLint linked = 0;
  gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked) return program;
  zgl_print_prog_status(program, GL_LINK_STATUS, "viewer program");
  gl.glDeleteProgram(program);
  return 0;
}

GLuint VQViewerPrograms::programFor(QOpenGLExtraFunctions &gl, const vq_ycbcr::planes &planes,
                                    const Display &display, std::array<float, 2> texelScale) {
  return programOf(gl, planesFragmentText(planes, display, texelScale));
}

GLuint VQViewerPrograms::encodingProgramFor(QOpenGLExtraFunctions &gl, const VQViewerEncoding &encoding,
                                            const Display &display) {
  return programOf(gl, encodingFragmentText(encoding, display));
}

GLuint VQViewerPrograms::programOf(QOpenGLExtraFunctions &gl, std::string text) {
  for (auto it = programs_.begin(); it != programs_.end(); ++it) {
    if (it->first != text) continue;
    // Moves the hit to the back and keeps the others in order: A B C with a hit on A becomes B C
    // A.
    if (it + 1 != programs_.end()) std::rotate(it, it + 1, programs_.end());
    return programs_.back().second;
  }
  const GLuint program = VQLinkViewerProgram(gl, vertex_, QByteArray::fromStdString(text));
  // A failed link is not stored: it evicts nothing, and the same text is compiled again on the
  // next call.
  if (!program) return 0;
  if (programs_.size() == kKeptPrograms) {
    // The front entry has gone unused the longest. Its name dies here, so a name must not be kept
    // across later lookups.
    gl.glDeleteProgram(programs_.front().second);
    programs_.erase(programs_.begin());
  }
  programs_.emplace_back(std::move(text), program);
  return program;
}

void VQViewerPrograms::release(QOpenGLExtraFunctions &gl) {
  for (const auto &[text, program] : programs_) gl.glDeleteProgram(program);
  programs_.clear();
}
