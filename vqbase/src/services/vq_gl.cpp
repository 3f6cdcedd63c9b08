// GL helpers: error and status printers, texture upload and read-back, the
// pixel format tables, framebuffers with multisample fallback, fences.
#include "vqbase/vq_gl.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "vqbase/vq_port.h"
#include "vqbase/vq_value.h"

namespace {

// Wraps the GL calls for textures, framebuffers and fences, and turns the program's own pixel
// format and sampler codes into GL enums. Pixels go up through zgl_texture_create and come back
// through zgl_texture_readpixels, both using the same format table. For drawing, a framebuffer is
// made and bound by zgl_fbo_create, given storage by zgl_fbo_bgn, copied to a texture by
// zgl_fbo_texture and stripped by zgl_fbo_end, in that order. The functions work on the current
// context and its bindings, and mostly print GL errors instead of returning them.
const char* error_text(GLenum e) {
  switch (e) {
    case GL_INVALID_ENUM: return "invalid enum";
    case GL_INVALID_VALUE: return "invalid value";
    case GL_INVALID_OPERATION: return "invalid operation";
    case GL_OUT_OF_MEMORY: return "out of memory";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "invalid framebuffer operation";
    default: return "unknown error";
  }
}

const char* framebuffer_text(GLenum status) {
  switch (status) {
    case GL_FRAMEBUFFER_UNDEFINED: return "undefined";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "attachment";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "missing attachment";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "draw buffer";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "read buffer";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "multisample";
    case GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS: return "layer targets";
    default: return "unknown error";
  }
}

// Asked once and kept for the process, so the first call needs a current context.
bool has_anisotropy() {
  static const bool has = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                          epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
  return has;
}

// Framebuffer format rows: colour, depth, most samples.
struct fbo_row {
  GLenum color;
  GLenum depth;
  int32_t samples;
};
// Indexed by the row argument of zgl_fbo_bgn, which clamps larger values to the last entry; a
// change in length must be matched there.
constexpr fbo_row kFboRows[7] = {
    {GL_RGBA16F, GL_DEPTH_COMPONENT32F, 8}, {GL_R32F, GL_DEPTH_COMPONENT32F, 4},
    {GL_RGB16F, GL_DEPTH_COMPONENT32F, 8},  {GL_RGB16F, GL_DEPTH_COMPONENT32F, 8},
    {GL_RGB16F, GL_DEPTH_COMPONENT32F, 8},  {GL_RGB16F, GL_DEPTH_COMPONENT32F, 8},
    {GL_RG32F, GL_DEPTH_COMPONENT32F, 4},
};

uint32_t element_size(uint64_t code) { return vq_type_size(vq_pixel_format_type(code)); }

// 16-bit ARGB has no GL upload format: rows become native RGBA once.
bool needs_argb16_conversion(uint64_t code) {
  // Eight-bit layout 2 does not come here, because zgl_gl_format has a packed type for it.
  return vq_pixel_format_layout(code) == 2 && element_size(code) == 2;
}

// The result is tightly packed: padding at the end of the source rows is dropped, so the upload
// must use a row length of 0.
std::vector<uint16_t> argb16_to_rgba(const vq_pixbuf& b) {
  std::vector<uint16_t> out(size_t(b.width) * b.height * 4);
  const bool swap = vq_pixel_format_byte_order(b.format) == 1;
  for (uint32_t j = 0; j < b.height; ++j) {
    const uint8_t* row = b.data + j * b.row_bytes;
    uint16_t* o = out.data() + size_t(j) * b.width * 4;
    for (uint32_t i = 0; i < b.width; ++i) {
      uint16_t argb[4];
      // Copying instead of casting the pointer keeps this valid for rows that are not aligned to
      // two bytes.
      std::memcpy(argb, row + size_t(i) * 8, 8);
      // Swaps the two bytes of each channel, so 0x1234 becomes 0x3412.
      if (swap)
        for (uint16_t& c : argb) c = uint16_t(c << 8 | c >> 8);
      o[i * 4 + 0] = argb[1];
      o[i * 4 + 1] = argb[2];
      o[i * 4 + 2] = argb[3];
      o[i * 4 + 3] = argb[0];
    }
  }
  return out;
}

// Zeros in every texel of the bound texture's level 0.
void clear_texture(GLenum target, GLuint name) {
  // A null pointer makes glClearTexImage fill with zeros. It works by name, while the fallback
  // below needs the texture bound to target.
  if (epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_clear_texture")) {
    glClearTexImage(name, 0, GL_RGBA, GL_FLOAT, nullptr);
    return;
  }
  GLint w = 0, h = 0;
  glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &h);
  // Four floats for each texel. A zero or negative size gives an empty vector, and the upload is
  // then skipped.
  const std::vector<float> zeros(size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * 4, 0.0f);
  // A row length left from another upload would make GL step past the end of the zeros.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (!zeros.empty()) glTexSubImage2D(target, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, zeros.data());
}

}  // namespace

// GL can hold several error flags at once, so it is read until it reports none. Errors raised by
// earlier, unchecked calls are printed under this label too.
uint32_t zgl_print_error(const char* label) {
  uint32_t count = 0;
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
    vq_message("%s: %s %04x\n", label, error_text(e), e);
    ++count;
  }
  return count;
}

namespace {
// Shared by shaders and programs, which differ only in the two GL getters passed in. A nonzero
// status is returned without printing; zero prints the log, cut to the buffer.
template <class GetIv, class GetLog>
int32_t print_status(uint32_t object, uint32_t pname, const char* label, GetIv get_iv, GetLog get_log) {
  GLint status = 0;
  get_iv(object, pname, &status);
  if (status != 0) return status;
  char log[512] = {};
  GLsizei length = 0;
  get_log(object, sizeof log, &length, log);
  vq_message("%s: %s\n", label, log);
  return 0;
}
}  // namespace

int32_t zgl_print_shader_status(uint32_t shader, uint32_t pname, const char* label) {
  return print_status(shader, pname, label, glGetShaderiv, glGetShaderInfoLog);
}

int32_t zgl_print_prog_status(uint32_t program, uint32_t pname, const char* label) {
  return print_status(program, pname, label, glGetProgramiv, glGetProgramInfoLog);
}

// Unlike the two printers above, it prints whatever the status is, so zgl_texture_readpixels calls
// it only after an error has been seen.
uint32_t zgl_print_framebuffer_status(uint32_t target, const char* label) {
  const GLenum status = glCheckFramebufferStatus(target);
  vq_message("%s: %s %04x\n", label, framebuffer_text(status), status);
  return status;
}

// An unknown code gives 0, which is no texture target, so the GL call that receives it raises an
// error for zgl_print_error to show.
uint32_t zgl_target(int32_t target) {
  return target == 0 ? GL_TEXTURE_2D : target == 1 ? GL_TEXTURE_RECTANGLE : 0;
}
// Magnification has no mipmap mode in GL, so filter 2 is plain linear here and differs only in
// zgl_min_filter.
uint32_t zgl_mag_filter(int32_t filter) {
  return filter == 0 ? GL_NEAREST : (filter == 1 || filter == 2) ? GL_LINEAR : 0;
}
uint32_t zgl_min_filter(int32_t filter) {
  return filter == 0 ? GL_NEAREST : filter == 1 ? GL_LINEAR : filter == 2 ? GL_LINEAR_MIPMAP_LINEAR : 0;
}
uint32_t zgl_wrap(int32_t wrap) {
  return wrap == 0 ? GL_CLAMP_TO_BORDER : wrap == 1 ? GL_CLAMP_TO_EDGE : wrap == 2 ? GL_REPEAT : 0;
}

// The new texture is left bound, and callers rely on that to allocate its storage next.
void zgl_texture_gen(uint32_t* name, uint32_t target, int32_t wrap_s, int32_t wrap_t, int32_t filter) {
  glGenTextures(1, name);
  glBindTexture(target, *name);
  zgl_texture_sampling(target, wrap_s, wrap_t, filter);
  zgl_print_error("zgl_texture_gen");
}

// Works on the texture bound to target, not on a name, so the caller must bind first.
void zgl_texture_sampling(uint32_t target, int32_t wrap_s, int32_t wrap_t, int32_t filter) {
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(zgl_mag_filter(filter)));
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(zgl_min_filter(filter)));
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(zgl_wrap(wrap_s)));
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(zgl_wrap(wrap_t)));
  glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_BORDER);
  // Anisotropy belongs to mipmapped sampling: some drivers (llvmpipe) apply it
  // to nearest and plain linear sampling too and blur images drawn at scale 1.
  if (has_anisotropy()) glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, filter >= 2 ? 16.0f : 1.0f);
}

// Needs the texture bound and level 0 finished, since the smaller levels are computed from it.
// Filters below 2 never sample those levels.
void zgl_texture_map(uint32_t target, int32_t filter) {
  if (filter < 2) return;
  glGenerateMipmap(target);
  zgl_print_error("zgl_texture_map");
}

// A name of 0 makes a new texture of the pixbuf's size; any other name is written into without
// being resized, so its storage must be large enough. The target must also be the one the texture
// was made with. The result is 0 in every case, with GL errors only printed, and the target is
// left unbound.
int zgl_texture_create(uint32_t* name, const vq_pixbuf* pixbuf, const zi_sampler* sampler) {
  const GLenum target = zgl_target(sampler ? sampler->_target() : 0);
  const bool fresh = *name == 0;
  if (fresh) {
    zgl_texture_gen(name, target, sampler ? sampler->_wrap_s() : 0, sampler ? sampler->_wrap_t() : 0,
                    sampler ? sampler->_filter() : 0);
  } else {
    // Reused storage may have been sampled otherwise before.
    glBindTexture(target, *name);
    // Without a sampler the reused texture keeps the sampling it had.
    if (sampler) zgl_texture_sampling(target, sampler->_wrap_s(), sampler->_wrap_t(), sampler->_filter());
  }
  const vq_pixbuf b = pixbuf ? *pixbuf : vq_pixbuf_empty;
  vq_gl_format f = zgl_gl_format(b.format);
  const GLenum internal = zgl_internal_format(sampler ? sampler->_format() : 0);
  const uint32_t bpp = vq_pixel_format_bytes_per_pixel(b.format);
  const void* data = b.data;
  std::vector<uint16_t> converted;
  // Rows are given in pixels; a row size that is no whole number of pixels goes row by row.
  bool by_rows = false;
  if (b.data) {
    // GL's default alignment of 4 would misread tight rows: three pixels of 3 bytes take 9 bytes,
    // but GL would look for the next row at 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (needs_argb16_conversion(b.format)) {
      converted = argb16_to_rgba(b);
      data = converted.data();
      // The converted copy is already in native byte order and has no padding, so neither the
      // source's format nor its row size applies any more.
      f = {GL_RGBA, GL_UNSIGNED_SHORT};
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    } else {
      by_rows = bpp == 0 || b.row_bytes % bpp != 0;
      // A row of 1024 bytes at 4 bytes a pixel gives a row length of 256. A row of 1022 bytes
      // cannot be expressed this way and takes the row by row path.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, by_rows ? 0 : GLint(b.row_bytes / bpp));
      glPixelStorei(GL_UNPACK_SWAP_BYTES, vq_pixel_format_byte_order(b.format) == 1 ? GL_TRUE : GL_FALSE);
    }
  }
  const GLsizei w = GLsizei(b.width), h = GLsizei(b.height);
  // Reused storage without pixels to put in would show what it held before.
  if (!fresh && !b.data) clear_texture(target, *name);
  // For row by row uploads this only allocates the storage, and the loop below fills it.
  if (fresh) glTexImage2D(target, 0, GLint(internal), w, h, 0, f.format, f.type, by_rows ? nullptr : data);
  if (!fresh && !by_rows && b.data) glTexSubImage2D(target, 0, 0, 0, w, h, f.format, f.type, data);
  // Each row is an upload of height 1 from its own address, so GL never needs to know the distance
  // between rows.
  if (by_rows)
    for (GLsizei j = 0; j < h; ++j)
      glTexSubImage2D(target, 0, 0, j, w, 1, f.format, f.type, b.data + size_t(j) * b.row_bytes);
  if (b.data) {
    // Unpack settings belong to the context, not the texture; left set, they would distort the
    // next upload made by other code.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  }
  // Must follow the last write to level 0 and come before the unbind.
  zgl_texture_map(target, sampler ? sampler->_filter() : 0);
  glBindTexture(target, 0);
  zgl_print_error("texture create");
  return 0;
}

// Any target but the rectangle one is fatal, even with no surface. Otherwise it returns 0 and
// leaves name as it was.
int zgl_texture_create_fromsurface(uint32_t* name, void* surface, const zi_sampler* sampler) {
  if (!sampler || sampler->_target() != 1)
    vq_fatal("zgl_texture_create_fromsurface only supports VQ_TARGET_TEXTURE_RECTANGLE\n");
  if (!surface || eglGetCurrentContext() == EGL_NO_CONTEXT) return 0;
  return 0;  // no GPU surfaces exist here, so no surface ever reaches this point
}

int zgl_texture_delete(uint32_t count, const uint32_t* names) {
  if (count == 0) return 0;
  glDeleteTextures(GLsizei(count), names);
  zgl_print_error("texture delete");
  return 0;
}

// Reads the part of the texture that the pixbuf covers, both placed in one coordinate space, with
// the texture's corner at origin. A framebuffer other than the default one must be bound for
// reading, because the texture is attached to it for the read. With a 100 by 50 texture at (10, 0)
// and a 64 by 64 pixbuf at (0, 0), the common part is {10, 0, 54, 50}.
int zgl_texture_readpixels(uint32_t texture, vq_v2i origin, vq_v2u size, const vq_pixbuf* pixbuf) {
  if (!pixbuf) return 0;
  const vq_recti own{pixbuf->x, pixbuf->y, int32_t(pixbuf->width), int32_t(pixbuf->height)};
  if (texture == 0) {
    vq_pixbuf_clear_rect(pixbuf, &own, 0);
    return 0;
  }
  const vq_recti covered{origin.x, origin.y, int32_t(size.width), int32_t(size.height)};
  vq_recti common;
  if (vq_recti_intersect(&common, &own, &covered) != 0) {
    vq_pixbuf_clear_rect(pixbuf, nullptr, 1);
    return 0;
  }
  // Done before the read, so the pixels read below are not cleared again.
  vq_pixbuf_clear_rect(pixbuf, &common, 1);
  vq_pixbuf view;
  if (vq_pixbuf_subview(&view, pixbuf, &common) != 0) return 0;
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  if (zgl_print_error("texture readpixels framebuffer")) zgl_print_framebuffer_status(GL_READ_FRAMEBUFFER, "read pixels");
  const uint32_t bpp = vq_pixel_format_bytes_per_pixel(view.format);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Rows that are no whole number of pixels apart are read one by one.
  const bool by_rows = bpp == 0 || view.row_bytes % bpp != 0;
  // The counterpart of the unpack row length: GL then skips the padding between the pixbuf's rows
  // and leaves those bytes alone.
  glPixelStorei(GL_PACK_ROW_LENGTH, by_rows ? 0 : GLint(view.row_bytes / bpp));
  glPixelStorei(GL_PACK_SWAP_BYTES, vq_pixel_format_byte_order(view.format) == 1 ? GL_TRUE : GL_FALSE);
  const vq_gl_format f = zgl_gl_format(view.format);
  // Back from the shared space to texels: in the example above, 10 - 10 reads from texel 0.
  const GLint x = common.x - origin.x, y = common.y - origin.y;
  if (by_rows) {
    for (GLint j = 0; j < common.height; ++j)
      glReadPixels(x, y + j, common.width, 1, f.format, f.type, view.data + size_t(j) * view.row_bytes);
  } else {
    glReadPixels(x, y, common.width, common.height, f.format, f.type, view.data);
  }
  // Detached so the caller's framebuffer does not go on referring to a texture that may be deleted
  // or drawn to.
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  zgl_print_error("texture_readpixels");
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
  return 0;
}

// Gives the client side format for uploads and read-backs. An unknown layout or type becomes 0 and
// is left for GL to reject, whereas zgl_internal_format stops the program.
vq_gl_format zgl_gl_format(uint64_t code) {
  GLenum type = 0;
  switch (vq_pixel_format_type(code)) {
    case vq_type_int8: type = GL_BYTE; break;
    case vq_type_int16: type = GL_SHORT; break;
    case vq_type_uint8: type = GL_UNSIGNED_BYTE; break;
    case vq_type_uint16: type = GL_UNSIGNED_SHORT; break;
    case vq_type_f16: type = GL_HALF_FLOAT; break;
    case vq_type_float32: type = GL_FLOAT; break;
    default: break;
  }
  switch (vq_pixel_format_layout(code)) {
    case 1: return {GL_RGBA, type};
    // The packed type puts blue in the highest byte and alpha in the lowest, so on a little-endian
    // machine the bytes lie in memory as alpha, red, green, blue.
    case 2: return {GL_BGRA, vq_pixel_format_type(code) == vq_type_uint8 ? GLenum(GL_UNSIGNED_INT_8_8_8_8) : type};
    case 3: return {GL_BGRA, type};
    case 4: case 5: case 7: return {GL_RED, type};
    case 6: case 8: return {GL_RG, type};
    case 9: return {GL_RGB, type};
    default: return {0, type};
  }
}

// The element type picks the row and the layout picks the column, so vq_type_f16 with layout 6
// gives GL_RG16F. A pair not in the table is fatal.
uint32_t zgl_internal_format(uint64_t code) {
  // Columns: layouts 1-3, layouts 4/5/7, layouts 6/8, layout 9.
  static constexpr struct {
    uint32_t type;
    GLenum formats[4];
  } kTable[] = {
      {vq_type_uint8, {GL_RGBA8, GL_R8, GL_RG8, GL_RGB8}},
      {vq_type_uint16, {GL_RGBA16, GL_R16, GL_RG16, GL_RGB16}},
      {vq_type_int8, {GL_RGBA8_SNORM, GL_R8_SNORM, GL_RG8_SNORM, GL_RGB8_SNORM}},
      {vq_type_int16, {GL_RGBA16_SNORM, GL_R16_SNORM, GL_RG16_SNORM, GL_RGB16_SNORM}},
      {vq_type_f16, {GL_RGBA16F, GL_R16F, GL_RG16F, GL_RGB16F}},
      {vq_type_float32, {GL_RGBA32F, GL_R32F, GL_RG32F, GL_RGB32F}},
  };
  int column = -1;
  switch (vq_pixel_format_layout(code)) {
    case 1: case 2: case 3: column = 0; break;
    case 4: case 5: case 7: column = 1; break;
    case 6: case 8: column = 2; break;
    case 9: column = 3; break;
    default: break;
  }
  for (const auto& row : kTable)
    if (column >= 0 && row.type == vq_pixel_format_type(code)) return row.formats[column];
  vq_fatal("invalid internal format\n");
}

// Stays bound for both drawing and reading; zgl_fbo_bgn attaches its buffers to whatever
// framebuffer is bound.
int zgl_fbo_create(uint32_t* name) {
  glGenFramebuffers(1, name);
  glBindFramebuffer(GL_FRAMEBUFFER, *name);
  zgl_print_error("fbo create");
  return 0;
}

namespace {
// A sample count of 0 gives ordinary storage, so one call serves both cases. The caller owns the
// returned name.
GLuint make_renderbuffer(GLenum format, int32_t samples, GLsizei w, GLsizei h) {
  GLuint rb = 0;
  glGenRenderbuffers(1, &rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  zgl_print_error("fbo createbuffer");
  return rb;
}
}  // namespace

// Attaches fresh colour and depth buffers to the bound framebuffer, sized by the sampler's
// rectangle, and hands their names to the caller, who passes them to zgl_fbo_end. Without a
// current port it returns 22 and leaves both outputs untouched.
int zgl_fbo_bgn(uint32_t row, const zi_sampler* sampler, int32_t samples, uint32_t* color, uint32_t* depth) {
  if (vq_port_current() == nullptr) {
    vq_error("fbo_bgn: no current port\n");
    return 22;
  }
  const fbo_row& r = kFboRows[std::min<uint32_t>(row, 6)];
  const vq_recti rect = sampler ? sampler->_rect() : vq_recti{0, 0, 0, 0};
  const GLsizei w = rect.width, h = rect.height;
  // The table caps the request, and the loop then halves it until the driver accepts. For row 1, a
  // request for 16 becomes 4, and the tries are 4, 2 and finally no multisampling.
  const int32_t wanted = std::min(r.samples, samples);
  int32_t s = wanted;
  GLuint c = 0, d = 0;
  GLenum status = 0;
  for (;;) {
    // One sample asked means none: drivers round 1 up to their smallest multisample count.
    const int32_t count = s >= 2 ? s : 0;
    c = make_renderbuffer(r.color, count, w, h);
    d = make_renderbuffer(r.depth, count, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, c);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, d);
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // The try without multisampling is the last, whatever its status, so the loop ends and c and d
    // always name live buffers.
    if (s < 2 || status == GL_FRAMEBUFFER_COMPLETE) break;
    // The refused buffers are detached and deleted before the next try, otherwise each round would
    // leak a pair.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &c);
    glDeleteRenderbuffers(1, &d);
    s >>= 1;
  }
  // An incomplete framebuffer is only reported: the names are still handed out and the result is
  // still 0.
  if (status != GL_FRAMEBUFFER_COMPLETE)
    vq_error("fbo status: %x\n", status);
  else if (s < wanted)
    vq_error("fbo sampling rate reduced to %d\n", s);
  if (s >= 2)
    glEnable(GL_MULTISAMPLE);
  else
    glDisable(GL_MULTISAMPLE);
  glViewport(0, 0, w, h);
  *color = c;
  *depth = d;
  zgl_print_error("fbo_bgn");
  return 0;
}

// A name given as 0 is looked up from the bound framebuffer, so a caller that kept no names can
// still end it. The lookups must come before the detaching, after which the names could no longer
// be found.
int zgl_fbo_end(uint32_t color, uint32_t depth) {
  GLint attached = 0;
  if (color == 0) {
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    color = GLuint(attached);
  }
  if (depth == 0) {
    // Cleared so that a failed query cannot leave the colour buffer's name to be taken for the
    // depth buffer's.
    attached = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    depth = GLuint(attached);
  }
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
  if (color) glDeleteRenderbuffers(1, &color);
  if (depth) glDeleteRenderbuffers(1, &depth);
  zgl_print_error("fbo_end");
  return 0;
}

// Copies the colour of the bound draw framebuffer into a texture, resolving multisampling on the
// way, since a multisampled renderbuffer cannot be sampled as a texture. A name of 0 makes the
// texture; an existing one is used at the size it has.
int zgl_fbo_texture(uint32_t* name, const zi_sampler* sampler) {
  const vq_recti rect = sampler ? sampler->_rect() : vq_recti{0, 0, 0, 0};
  const GLsizei w = rect.width, h = rect.height;
  const int32_t filter = sampler ? sampler->_filter() : 0;
  if (*name == 0) {
    zgl_texture_gen(name, GL_TEXTURE_2D, sampler ? sampler->_wrap_s() : 0, sampler ? sampler->_wrap_t() : 0, filter);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(zgl_internal_format(sampler ? sampler->_format() : 0)), w, h, 0, GL_RGBA,
                 GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // Must be read before zgl_fbo_create, which replaces the binding.
  GLint remembered = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &remembered);
  uint32_t resolve = 0;
  zgl_fbo_create(&resolve);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *name, 0);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) vq_message("fbo not complete: 0x%0x\n", status);
  // Only the read side goes back to the source, which leaves the temporary framebuffer as the
  // target of the blit.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(remembered));
  status = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) vq_message("fbo not complete: 0x%0x\n", status);
  zgl_print_error("fbo texture 1");
  // Source and target rectangles are equal because GL does not scale while it resolves samples.
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  zgl_print_error("fbo texture 2");
  // Puts both the draw and the read binding on the source framebuffer, so drawing can go on there.
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(remembered));
  zgl_print_error("fbo texture");
  glDeleteFramebuffers(1, &resolve);
  zgl_print_error("fbo delete");
  // The blit changed level 0 only, so the smaller levels must be rebuilt after each copy.
  if (filter >= 2) {
    glBindTexture(GL_TEXTURE_2D, *name);
    glGenerateMipmap(GL_TEXTURE_2D);
    zgl_print_error("mipmap");
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  return 0;
}

// The flush sends the fence to the GPU. Without it, another context could wait for a fence still
// sitting in this one's command queue.
void* zgl_fence_create() {
  GLsync sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
  zgl_print_error("zgl_fence_create");
  return sync;
}

// Makes the GPU hold back later commands of this context; the calling thread does not block,
// unlike in zgl_fence_finish.
void zgl_fence_wait(void* sync) {
  glWaitSync(static_cast<GLsync>(sync), 0, GL_TIMEOUT_IGNORED);
  zgl_print_error("zgl_fence_wait");
}

// Blocks the calling thread until the fence is reached, in waits of 100 ms (the timeout is in
// nanoseconds). A failed wait also ends the loop, so returning does not prove that the GPU is
// done.
void zgl_fence_finish(void* sync) {
  if (!sync) return;
  GLenum status = GL_TIMEOUT_EXPIRED;
  while (status == GL_TIMEOUT_EXPIRED)
    status = glClientWaitSync(static_cast<GLsync>(sync), GL_SYNC_FLUSH_COMMANDS_BIT, 100'000'000);
  zgl_print_error("zgl_fence_finish");
}

// GL puts off the deletion while a wait on the fence is still pending, so it may directly follow
// zgl_fence_wait.
void zgl_fence_delete(void* sync) {
  glDeleteSync(static_cast<GLsync>(sync));
  zgl_print_error("zgl_fence_delete");
}
