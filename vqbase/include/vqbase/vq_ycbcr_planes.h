// Decoded Y'CbCr pictures on the GPU: the planes as the decoder left them
// (Y, Cb, Cr or Y and interleaved CbCr, 8 to 16 bits), uploaded with
// glTexSubImage2D into two textures kept per context (luma, and chroma in
// pairs), and converted to RGBA in one
// draw into a texture: the matrix and range of the frame, and optionally the
// RGB kept at video range, giving the values the CPU converter writes.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vqbase/vq_host.h"

namespace vq_ycbcr {

struct planes {
  const uint8_t* data[3];
  int row_texels[3];        // row lengths in texels of the plane
  uint32_t width, height;   // of the picture (the luma plane)
  int shift_x, shift_y;     // chroma subsampling, log2
  int count;                // 2: Y and interleaved CbCr, 3: Y, Cb and Cr
  int bytes;                // per sample: 1 or 2 (native order)
  bool cr_first;            // interleaved chroma stored Cr, Cb
  float scale;              // texel value to code value
  float offset[3];          // code values subtracted from Y, Cb, Cr
  float to_rgb[9];          // offset code values to R, G, B (rows)
  float range[2];           // output = range[0] + range[1] x clamped RGB
};

// Draws the converted planes into level 0 of the 2-D texture (its storage
// made, at least the picture's size) with the current context; the texture's
// row 0 is the picture's top row, as an uploaded buffer's. False when the
// texture cannot be drawn into (nothing is changed then).
VQ_EXPORT bool draw_into(const planes& p, uint32_t texture);

// Deletes the plane textures draw_into keeps in the current context; the next
// draw makes them again. For when pictures stop coming (playback ends).
VQ_EXPORT void release_draw_textures();

// GLSL (no version line) declaring the samplers "luma" and "chroma_b" (Cb
// and Cr in pairs) and "vec3 ycbcr_rgb_filtered(vec2 at)": the colour at a point in
// luma texels (row 0 at the top) that bilinear sampling between converted
// texels gives, from one filtered sample of each plane converted once. The
// planes' shape and conversion are written in as constants (a software
// rasteriser runs that several times faster than uniforms): pictures whose
// text is the same share a program.
VQ_EXPORT std::string glsl_filtered_conversion(const planes& p);

// GLSL (no version line) declaring the samplers "luma" and "chroma_b" (Cb
// and Cr in pairs), uniforms named "ycbcr_..." and "vec3 ycbcr_rgb(ivec2 p)": the
// converted colour of luma texel p (row 0 at the top), the values draw_into
// writes before they are stored.
VQ_EXPORT const char* glsl_texel_conversion();
// Sets the conversion uniforms of glsl_texel_conversion() in the (current)
// program.
VQ_EXPORT void set_texel_conversion(const planes& p, uint32_t program);

// Plane textures a drawer keeps, for a program of its own that converts with
// glsl_filtered_conversion() or glsl_texel_conversion(). Made and released
// with a context of the share group current; another context samples them
// after a fence.
class VQ_EXPORT plane_textures {
 public:
  // Uploads the planes as two textures, luma and chroma pairs (storage made
  // again only when their shape changes); false when the planes have no pixels.
  bool upload(const planes& p);
  // Binds the uploaded planes to units first_unit onward and points the
  // program's (current) samplers at them.
  void attach(uint32_t program, int first_unit) const;
  // upload, then attach.
  bool bind(const planes& p, uint32_t program, int first_unit);
  // Unbinds the units attach used.
  void unbind(int first_unit) const;
  void release();
  // The texture names, given up (for deleting elsewhere).
  std::vector<uint32_t> take_names();
  // Textures uploaded: 0 or 2.
  int count() const { return count_; }

 private:
  struct texture {
    uint32_t name = 0;
    int width = 0, height = 0;
    uint32_t internal = 0;
  };
  std::array<texture, 2> textures_{};
  int count_ = 0;
};

// Draws planes already uploaded into the texture, as draw_into(p, texture).
VQ_EXPORT bool draw_into(const plane_textures& uploaded, const planes& p, uint32_t texture);

// A buffer that can hand out its picture as planes instead of pixels.
class source {
 public:
  virtual ~source();
  // Waits for the picture; false when it has no planes (its pixels are the
  // buffer's). The planes stay valid while the buffer lives.
  virtual bool ycbcr_planes(planes* out) = 0;
};

}  // namespace vq_ycbcr
