#pragma once
// The viewer's programs for decoded planes: each has the planes' shape and
// conversion, the display's transform and the layout's sampling written in
// as constants, which a software rasteriser runs as fast as a fixed
// conversion. A picture whose text is that of one drawn before reuses its
// program. Made, used and released with the viewer's context current.

#include "vqbase/vq_ycbcr_planes.h"

#include <QByteArray>
#include <QOpenGLExtraFunctions>

#include <array>
#include <string>
#include <vector>

class VQPlanesPrograms {
public:
  // Display colour = matrix (rows) x picture colour + offset.
  struct Display {
    std::array<float, 9> matrix;
    std::array<float, 3> offset;
  };

  explicit VQPlanesPrograms(QByteArray vertexShader) : vertex_(std::move(vertexShader)) {}
  // The program drawing these planes; texelScale takes the quad's texture
  // coordinates to luma texels. 0 when it does not link.
  GLuint programFor(QOpenGLExtraFunctions &gl, const vq_ycbcr::planes &planes, const Display &display,
                    std::array<float, 2> texelScale);
  void release(QOpenGLExtraFunctions &gl);

private:
  QByteArray vertex_;
  std::vector<std::pair<std::string, GLuint>> programs_; // most recently used last
};

// Compiles and links a program of the viewer, printing what went wrong.
GLuint VQLinkViewerProgram(QOpenGLExtraFunctions &gl, const QByteArray &vertex, const QByteArray &fragment);
