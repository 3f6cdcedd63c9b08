// Painting titles. Cairo has no shadows: the glyphs are drawn into a layer whose
// alpha, blurred, masks the shadow colour below them. Cairo paints the buffer
// in place: its rows are given to cairo from the last one up (a negative
// stride), so the picture lands bottom-up, and its colours are given with red
// and blue exchanged (vq_text_rgba.h), so the bytes land in RGBA order.
#include "vq_text_canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "vq_text_frame.h"
#include "vq_text_params.h"
#include "vq_text_rgba.h"
#include "vqbase/vq_text.h"

namespace {

constexpr double kMaxBlur = 1000;       // pixels
constexpr double kMaxOffset = 1000000;  // pixels

double finite_or_zero(double v, double limit) { return std::isnan(v) ? 0 : std::clamp(v, -limit, limit); }

double unit(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }

void set_rgba(cairo_t* cr, const double c[4]) { vq_text_set_source_rgba(cr, unit(c[0]), unit(c[1]), unit(c[2]), unit(c[3])); }

// The rounded mean of a window of samples, (total + window / 2) / window, with a
// multiplication in place of the division (which was most of a shadow's cost).
// Windows stay below 2^11 samples (blur <= kMaxBlur), so totals stay below 2^20
// and the product's error, under 2^-20, never reaches the next whole number,
// at least 1 / window away: the quotient is exact.
class window_mean {
 public:
  explicit window_mean(uint32_t window) : half_(window / 2), factor_((uint64_t(1) << 40) / window + 1) {}
  uint8_t operator()(uint32_t total) const { return uint8_t((uint64_t(total + half_) * factor_) >> 40); }

 private:
  uint32_t half_;
  uint64_t factor_;
};

// One box pass over n samples step apart; outside the line counts as 0.
void box_line(uint8_t* line, int n, int step, int radius, std::vector<uint32_t>& sums) {
  sums.assign(size_t(n) + 1, 0);
  for (int i = 0; i < n; ++i) sums[size_t(i) + 1] = sums[size_t(i)] + line[ptrdiff_t(i) * step];
  const window_mean mean(uint32_t(2 * radius + 1));
  for (int i = 0; i < n; ++i) {
    const int lo = std::max(i - radius, 0), hi = std::min(i + radius + 1, n);
    line[ptrdiff_t(i) * step] = mean(sums[size_t(hi)] - sums[size_t(lo)]);
  }
}

// box_line down every column at once, walking the rows in memory order (a
// column at a time strides through the whole plane for every sample): a running
// sum per column gives each result the same window total.
void box_columns(uint8_t* plane, int width, int height, int stride, int radius, std::vector<uint32_t>& sums,
                 std::vector<uint8_t>& out) {
  sums.assign(size_t(width), 0);
  out.resize(size_t(width) * size_t(height));
  const window_mean mean(uint32_t(2 * radius + 1));
  auto row = [&](int y) { return plane + ptrdiff_t(y) * stride; };
  for (int y = 0; y < std::min(radius, height); ++y)
    for (int x = 0; x < width; ++x) sums[size_t(x)] += row(y)[x];
  for (int y = 0; y < height; ++y) {
    if (y + radius < height)
      for (int x = 0; x < width; ++x) sums[size_t(x)] += row(y + radius)[x];
    if (y - radius - 1 >= 0)
      for (int x = 0; x < width; ++x) sums[size_t(x)] -= row(y - radius - 1)[x];
    uint8_t* to = out.data() + ptrdiff_t(y) * width;
    for (int x = 0; x < width; ++x) to[x] = mean(sums[size_t(x)]);
  }
  for (int y = 0; y < height; ++y) std::memcpy(row(y), out.data() + ptrdiff_t(y) * width, size_t(width));
}

// Three box passes each way come close to a Gaussian of that standard deviation.
void blur(uint8_t* plane, int width, int height, int stride, double sigma) {
  const int radius = int(std::lround((std::sqrt(1 + 4 * sigma * sigma) - 1) / 2));
  if (radius < 1) return;
  std::vector<uint32_t> sums;
  std::vector<uint8_t> out;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < height; ++y) box_line(plane + ptrdiff_t(y) * stride, width, 1, radius, sums);
    box_columns(plane, width, height, stride, radius, sums, out);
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

void clear(const vq_pixbuf& b, bool cleared) {
  if (!cleared) std::memset(b.data, 0, b.row_bytes * b.height);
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

}  // namespace

void vq_text_paint(const vq_pixbuf& b, const zi_dict* params, bool cleared) {
  if (!b.data || b.width == 0 || b.height == 0) return;
  const int width = int(b.width), height = int(b.height);
  if (b.row_bytes != uint64_t(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width))) return clear(b, cleared);
  // A title renders on the text port; the lock keeps out the line metrics' callers.
  std::lock_guard<std::mutex> hold(vq_text_frame::pango_lock());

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
  clear(b, cleared);  // transparent unless a background is asked for
  uint8_t* const top_row = b.data + uint64_t(b.height - 1) * b.row_bytes;
  canvas target(cairo_image_surface_create_for_data(top_row, CAIRO_FORMAT_ARGB32, width, height, -int(b.row_bytes)));
  if (!target.ok()) return;
  if (bg_active != 0) {
    set_rgba(target.cr, bg_color);
    cairo_set_operator(target.cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(target.cr);
    cairo_set_operator(target.cr, CAIRO_OPERATOR_OVER);
  }

  if (shadow_active == 1) {
    canvas layer(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (layer.ok()) {
      frame.draw(layer.cr, pad, pad);
      paint_shadow(target.cr, layer.surface, shadow_color, shadow_offset, shadow_blur);
      // With fill and outline the glyphs go down twice: once above their shadow, once on top.
      for (int i = 0; i < (draw_twice ? 2 : 1); ++i) {
        cairo_set_source_surface(target.cr, layer.surface, 0, 0);
        cairo_paint(target.cr);
      }
    }
  } else {
    frame.draw(target.cr, pad, pad);
  }
  cairo_surface_flush(target.surface);
}
