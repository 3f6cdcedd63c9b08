// Painting titles. Cairo has no shadows: the glyphs are drawn into a layer whose
// alpha, blurred, masks the shadow colour below them. Cairo's ARGB32 is
// premultiplied, native-endian and top-down; buffers here are RGBA, bottom-up.
#include "vq_text_canvas.h"

#include <cairo.h>
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "vq_text_frame.h"
#include "vq_text_params.h"
#include "vqbase/vq_text.h"

namespace {

constexpr double kMaxBlur = 1000;       // pixels
constexpr double kMaxOffset = 1000000;  // pixels

double finite_or_zero(double v, double limit) { return std::isnan(v) ? 0 : std::clamp(v, -limit, limit); }

double unit(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }

void set_rgba(cairo_t* cr, const double c[4]) { cairo_set_source_rgba(cr, unit(c[0]), unit(c[1]), unit(c[2]), unit(c[3])); }

// One box pass over n samples step apart; outside the line counts as 0.
void box_line(uint8_t* line, int n, int step, int radius, std::vector<uint32_t>& sums) {
  sums.assign(size_t(n) + 1, 0);
  for (int i = 0; i < n; ++i) sums[size_t(i) + 1] = sums[size_t(i)] + line[ptrdiff_t(i) * step];
  const uint32_t width = uint32_t(2 * radius + 1);
  for (int i = 0; i < n; ++i) {
    const int lo = std::max(i - radius, 0), hi = std::min(i + radius + 1, n);
    line[ptrdiff_t(i) * step] = uint8_t((sums[size_t(hi)] - sums[size_t(lo)] + width / 2) / width);
  }
}

// Three box passes each way come close to a Gaussian of that standard deviation.
void blur(uint8_t* plane, int width, int height, int stride, double sigma) {
  const int radius = int(std::lround((std::sqrt(1 + 4 * sigma * sigma) - 1) / 2));
  if (radius < 1) return;
  std::vector<uint32_t> sums;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < height; ++y) box_line(plane + ptrdiff_t(y) * stride, width, 1, radius, sums);
    for (int x = 0; x < width; ++x) box_line(plane + x, height, stride, radius, sums);
  }
}

// The shadow of layer painted on cr: the layer's alpha, blurred, as a mask of colour at offset.
void paint_shadow(cairo_t* cr, cairo_surface_t* layer, const double colour[4], const double offset[2], double radius) {
  const int width = cairo_image_surface_get_width(layer), height = cairo_image_surface_get_height(layer);
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return;
  }
  cairo_surface_flush(layer);
  const uint8_t* from = cairo_image_surface_get_data(layer);
  const int from_stride = cairo_image_surface_get_stride(layer);
  uint8_t* to = cairo_image_surface_get_data(mask);
  const int to_stride = cairo_image_surface_get_stride(mask);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = from + ptrdiff_t(y) * from_stride;
    for (int x = 0; x < width; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, row + 4 * x, 4);
      to[ptrdiff_t(y) * to_stride + x] = uint8_t(pixel >> 24);
    }
  }
  blur(to, width, height, to_stride, radius / 2);
  cairo_surface_mark_dirty(mask);
  set_rgba(cr, colour);
  cairo_mask_surface(cr, mask, offset[0], offset[1]);
  cairo_surface_destroy(mask);
}

// Cairo's native-endian ARGB words, top row first, become RGBA bytes, bottom row
// first: each pair of rows is read once and written once, swapping the red and
// blue bytes of whole words (which the compiler does many pixels at a time).
void convert_row(uint32_t* to, const uint32_t* from, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x) {
    const uint32_t p = from[x];
    to[x] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
  }
}

// convert_row into memory that this thread will not read again: whole 16-byte
// blocks bypass the cache, so the rows are not first read in from memory.
void convert_row_streaming(uint32_t* to, const uint32_t* from, uint32_t width) {
  uint32_t x = 0;
  for (; x < width && (reinterpret_cast<uintptr_t>(to + x) & 15); ++x) convert_row(to + x, from + x, 1);
  const __m128i green_alpha = _mm_set1_epi32(int(0xFF00FF00u)), low = _mm_set1_epi32(0xFF);
  for (; x + 4 <= width; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
    const __m128i red = _mm_and_si128(_mm_srli_epi32(p, 16), low);
    const __m128i blue = _mm_slli_epi32(_mm_and_si128(p, low), 16);
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + x), _mm_or_si128(_mm_and_si128(p, green_alpha), _mm_or_si128(red, blue)));
  }
  convert_row(to + x, from + x, width - x);
}

// Only rows [first, end) may hold anything: the others are zero, stay zero when
// converted, and are not touched.
void to_bottom_up_rgba(const vq_pixbuf& b, uint32_t first, uint32_t end) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "RGBA bytes are B, G, R, A words here");
  std::vector<uint32_t> spare(b.width);
  auto row = [&](uint32_t y) { return reinterpret_cast<uint32_t*>(b.data + uint64_t(y) * b.row_bytes); };
  auto blank = [&](uint32_t y) { return y < first || y >= end; };
  for (uint32_t top = 0, bottom = b.height - 1; top < bottom; ++top, --bottom) {
    if (blank(top) && blank(bottom)) continue;
    convert_row(spare.data(), row(top), b.width);
    convert_row(row(top), row(bottom), b.width);
    std::memcpy(row(bottom), spare.data(), 4 * uint64_t(b.width));
  }
  if (b.height % 2 && !blank(b.height / 2)) convert_row(row(b.height / 2), row(b.height / 2), b.width);
}

void clear(const vq_pixbuf& b, bool cleared) {
  if (!cleared) std::memset(b.data, 0, b.row_bytes * b.height);
}

// The rows [first, end) of a band, clamped to the buffer; empty when nothing is drawn.
void band_rows(const vq_text_frame::band& drawn, uint32_t height, uint32_t& first, uint32_t& end) {
  first = end = 0;
  if (drawn.top >= drawn.bottom) return;
  first = uint32_t(std::clamp(std::floor(drawn.top), 0.0, double(height)));
  end = uint32_t(std::clamp(std::ceil(drawn.bottom), 0.0, double(height)));
}

struct canvas {
  cairo_surface_t* surface;
  cairo_t* cr;
  explicit canvas(cairo_surface_t* s) : surface(s), cr(cairo_create(s)) {}
  ~canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  bool ok() const { return cairo_status(cr) == CAIRO_STATUS_SUCCESS; }
};

// Glyphs alone touch only their band of rows. The band is drawn a strip of rows
// at a time into one small surface that stays in this thread's cache, and each
// row is then written once into the buffer, converted and flipped. Strips start
// at whole rows, so every glyph falls on the same pixels as in one large surface.
void paint_glyph_band(const vq_pixbuf& b, const vq_text_frame& frame, double pad, bool cleared) {
  const std::vector<vq_text_frame::placed_run> runs = frame.place(pad, pad);
  uint32_t first, end;
  band_rows(vq_text_frame::rows_of(runs), b.height, first, end);
  if (first >= end) return clear(b, cleared);
  constexpr uint64_t kStripBytes = 256 * 1024;
  const uint32_t strip_rows = uint32_t(std::clamp<uint64_t>(kStripBytes / b.row_bytes, 8, end - first));
  canvas strip(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(b.width), int(strip_rows)));
  if (!strip.ok()) return clear(b, cleared);
  // Rows above and below the band, stored bottom-up.
  if (!cleared) {
    std::memset(b.data, 0, (b.height - end) * b.row_bytes);
    std::memset(b.data + uint64_t(b.height - first) * b.row_bytes, 0, first * b.row_bytes);
  }
  uint8_t* pixels = cairo_image_surface_get_data(strip.surface);
  const int stride = cairo_image_surface_get_stride(strip.surface);
  for (uint32_t top = first; top < end; top += strip_rows) {
    const uint32_t rows = std::min(strip_rows, end - top);
    if (top != first) {
      std::memset(pixels, 0, size_t(stride) * rows);
      cairo_surface_mark_dirty(strip.surface);
    }
    cairo_identity_matrix(strip.cr);
    cairo_translate(strip.cr, 0, -double(top));
    vq_text_frame::draw(strip.cr, runs, top, top + rows);
    cairo_surface_flush(strip.surface);
    for (uint32_t y = 0; y < rows; ++y)
      convert_row_streaming(reinterpret_cast<uint32_t*>(b.data + uint64_t(b.height - 1 - top - y) * b.row_bytes),
                            reinterpret_cast<const uint32_t*>(pixels + ptrdiff_t(y) * stride), b.width);
  }
  _mm_sfence();  // the streamed rows are seen before the render is reported done
}

}  // namespace

void vq_text_paint(const vq_pixbuf& b, const zi_dict* params, bool cleared) {
  if (!b.data || b.width == 0 || b.height == 0) return;
  const int width = int(b.width), height = int(b.height);
  if (b.row_bytes != uint64_t(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width))) return clear(b, cleared);
  // Pango's font map serves one thread; a title renders on the text port anyway.
  static std::mutex* const one_at_a_time = new std::mutex;  // never destroyed
  std::lock_guard<std::mutex> hold(*one_at_a_time);

  double bg_color[4], shadow_color[4], shadow_offset[2];
  const int32_t bg_active = vq_text_param_int(params, zi_text::kBgActiveKey());
  vq_text_param_doubles(params, zi_text::kBgColorKey(), bg_color, 4);
  const double pad = finite_or_zero(vq_text_param_double(params, zi_text::kBgPaddingKey()), 1e6);
  const int32_t fill_active = vq_text_param_int(params, zi_text::kFillActiveKey());
  const int32_t outline_active = vq_text_param_int(params, zi_text::kStrokeActiveKey());
  const int32_t shadow_active = vq_text_param_int(params, zi_text::kShadowActiveKey());
  vq_text_param_doubles(params, zi_text::kShadowColorKey(), shadow_color, 4);
  vq_text_param_doubles(params, zi_text::kShadowOffsetKey(), shadow_offset, 2);
  shadow_offset[0] = finite_or_zero(shadow_offset[0], kMaxOffset);
  shadow_offset[1] = finite_or_zero(shadow_offset[1], kMaxOffset);
  const double shadow_blur = std::clamp(finite_or_zero(vq_text_param_double(params, zi_text::kShadowBlurKey()), kMaxBlur), 0.0, kMaxBlur);

  const vq_attributed_string text = stringFromParams(vq_sptr<zi_dict>::borrow(const_cast<zi_dict*>(params)));
  const bool draw_twice = (fill_active == 1 && outline_active == 1) || vq_text_has_filled_outline_style(params);

  const vq_text_frame frame(text, width - 2 * pad, height - 2 * pad);
  if (bg_active == 0 && shadow_active != 1) {
    paint_glyph_band(b, frame, pad, cleared);
    return;
  }

  clear(b, cleared);  // transparent unless a background is asked for
  canvas target(cairo_image_surface_create_for_data(b.data, CAIRO_FORMAT_ARGB32, width, height, int(b.row_bytes)));
  if (!target.ok()) return;
  if (bg_active != 0) {
    set_rgba(target.cr, bg_color);
    cairo_set_operator(target.cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(target.cr);
    cairo_set_operator(target.cr, CAIRO_OPERATOR_OVER);
  }

  vq_text_frame::band drawn;
  if (shadow_active == 1) {
    canvas layer(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (layer.ok()) {
      drawn = frame.draw(layer.cr, pad, pad);
      // The shadow lies beside the glyphs, spread by its blur.
      const double spread = 2 * shadow_blur + 2;
      drawn.top = std::min(drawn.top, drawn.top + shadow_offset[1]) - spread;
      drawn.bottom = std::max(drawn.bottom, drawn.bottom + shadow_offset[1]) + spread;
      paint_shadow(target.cr, layer.surface, shadow_color, shadow_offset, shadow_blur);
      // With fill and outline the glyphs go down twice: once above their shadow, once on top.
      for (int i = 0; i < (draw_twice ? 2 : 1); ++i) {
        cairo_set_source_surface(target.cr, layer.surface, 0, 0);
        cairo_paint(target.cr);
      }
    }
  } else {
    drawn = frame.draw(target.cr, pad, pad);
  }
  cairo_surface_flush(target.surface);
  uint32_t first = 0, end = b.height;
  if (bg_active == 0) {
    band_rows(drawn, b.height, first, end);
    if (first >= end) return;  // nothing drawn: all zero either way up
  }
  to_bottom_up_rgba(b, first, end);
}
