/*
 * Decodes a CMYK or YCCK JPEG with libjpeg into the caller's buffer of ink bytes. read_jpeg_ink
 * opens the file and hands it to decode, which checks colour space and size before it writes a
 * row. Failures travel through error_manager: a fatal error jumps back into decode, while a
 * warning sets a flag that stops the row loop. After a failure ink may hold part of the picture.
 */
#include "vq_jpeg_ink.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace vq_still {

namespace {

// base must stay the first member: the callbacks get only libjpeg's err pointer and cast it back
// to error_manager.
struct error_manager {
  jpeg_error_mgr base;
  std::jmp_buf escape;
  char message[JMSG_LENGTH_MAX];
  bool damaged;
};

void on_error(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<error_manager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->escape, 1);
}

// Warnings (level -1) are damage: a cut file decodes on as grey.
void on_message(j_common_ptr cinfo, int level) {
  auto* e = reinterpret_cast<error_manager*>(cinfo->err);
  if (level >= 0 || e->damaged) return;
  (*cinfo->err->format_message)(cinfo, e->message);
  e->damaged = true;
}

// No C++ object lives between the jump's setting and its taking.
bool decode(FILE* file, uint32_t width, uint32_t height, uint8_t* ink, error_manager* e) {
  jpeg_decompress_struct cinfo;
  cinfo.err = jpeg_std_error(&e->base);
  e->base.error_exit = on_error;
  e->base.emit_message = on_message;
  e->damaged = false;
  e->message[0] = '\0';
  if (setjmp(e->escape)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  if ((cinfo.jpeg_color_space != JCS_CMYK && cinfo.jpeg_color_space != JCS_YCCK) || cinfo.image_width != width ||
      cinfo.image_height != height) {
    snprintf(e->message, sizeof e->message, "not a CMYK JPEG of the size it had when opened");
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height && !e->damaged) {
    // Widened before multiplying: 40000 x 40000 pixels take 6.4e9 bytes, more than 32 bits can
    // count.
    JSAMPROW row = ink + uint64_t(cinfo.output_scanline) * width * 4;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  // Files written with an Adobe marker store 255 - ink.
  const bool inverted = cinfo.saw_Adobe_marker;
  // Finishing with rows unread is itself a libjpeg error, so a damaged file goes straight to
  // destroy.
  if (!e->damaged) jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (e->damaged) return false;
  if (inverted)
    for (uint64_t i = 0, n = uint64_t(width) * height * 4; i < n; ++i) ink[i] = uint8_t(255 - ink[i]);
  return true;
}

}  // namespace

bool read_jpeg_ink(const std::string& path, uint32_t width, uint32_t height, uint8_t* ink, std::string* why) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *why = "the image file could not be read again";
    return false;
  }
  error_manager e;
  const bool ok = decode(file, width, height, ink, &e);
  std::fclose(file);
  if (!ok) *why = std::string("damaged JPEG data: ") + e.message;
  return ok;
}

}  // namespace vq_still
