#pragma once
// The viewer's programs for played pictures: decoded planes, and composites
// still to encode into the video's colours. Each has its numbers (the planes'
// shape and conversion, the encoding, the display's transform, the layout's
// sampling) written in as constants, which a software rasteriser runs two to
// three times faster than the same program reading uniforms. A picture whose
// text is that of one drawn before reuses its program. Made, used and
// released with the viewer's context current.

#include "viewer/VQViewerEncoding.h"

#include "vqbase/vq_ycbcr_planes.h"

#include <QByteArray>
#include <QOpenGLExtraFunctions>

#include <array>
#include <string>
#include <vector>

class VQViewerPrograms {
public:
  // Display colour = matrix (rows) x picture colour + offset x alpha (planes
  // are opaque).
  struct Display {
    std::array<float, 9> matrix;
    std::array<float, 3> offset;
  };

  explicit VQViewerPrograms(QByteArray vertexShader) : vertex_(std::move(vertexShader)) {}
  // The program drawing these planes; texelScale takes the quad's texture
  // coordinates to luma texels. 0 when it does not link.
  GLuint programFor(QOpenGLExtraFunctions &gl, const vq_ycbcr::planes &planes, const Display &display,
                    std::array<float, 2> texelScale);
  // The program drawing a premultiplied composite in the working space
  // encoded as its own pass would have left it over nothing, then shown
  // opaque. 0 when it does not link.
  GLuint encodingProgramFor(QOpenGLExtraFunctions &gl, const VQViewerEncoding &encoding, const Display &display);
  void release(QOpenGLExtraFunctions &gl);

private:
  GLuint programOf(QOpenGLExtraFunctions &gl, std::string text);

  QByteArray vertex_;
  std::vector<std::pair<std::string, GLuint>> programs_; // most recently used last
};

// Compiles and links a program of the viewer, printing what went wrong.
GLuint VQLinkViewerProgram(QOpenGLExtraFunctions &gl, const QByteArray &vertex, const QByteArray &fragment);
