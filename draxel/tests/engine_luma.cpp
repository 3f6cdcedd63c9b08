/*
 * Turns the picture a pin gives at time t into a luma plane, and scores an 8-bit plane against
 * such a reference. VQEngineLuma takes the pin's first object, encodes its image as video, draws
 * it to a pixel buffer and weighs the channels, top row first. It answers an empty vector when a
 * step yields nothing, so check for that before VQLumaPsnr, which indexes the reference without a
 * size test.
 */
#include "engine_luma.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_effect.h"
#include "vqbase/vq_graph.h"
#include "kit/VQVideoEncoding.h"
#include "vqbase/vq_icc.h"
#include "vqbase/vq_image.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_media_keys.h"

#include <cmath>

std::vector<double> VQEngineLuma(const vq_sptr<zi_library> &library, const vq_sptr<zi_object> &pin, double t, int width,
                                 int height) {
  const vq_sptr<zi_context> context = zi_context::create(library, t, nullptr);
  const vq_sptr<zi_value> value = vq_query<zi_pin>(pin)->_value(context);
  vq_sptr<zi_object> element;
  if (value && value->_count()) value->_copy_values(vq_type_objects, 0, &element, 1);
  const vq_sptr<zi_sample> sample = vq_query<zi_sample>(element);
  const vq_sptr<zi_image> image = sample ? sample->_video() : nullptr;
  std::vector<double> luma;
  if (!image) return luma;
  const vq_sptr<zi_image> encoded = VQEncodedAsVideo(image);
  const vq_sptr<zi_pbo> pbo = vq_image_to_pbo(
      encoded.get(), {uint32_t(width), uint32_t(height)},
      vq_dict_of({{MediaVideoBufferFormatKey(), vq_value_of<uint64_t>({vq_pixel_format(0x11, 2, 0)})}}));
  const vq_pixbuf b = pbo ? pbo->_buffer() : vq_pixbuf{};
  // The loops below rely on four bytes a pixel and exactly the requested size.
  if (!b.data || vq_pixel_format_layout(b.format) != 2 || b.width != uint32_t(width) || b.height != uint32_t(height))
    return luma;
  // Rendered rows run bottom up; a buffer handed back as it is says so when its top row comes first.
  const vq_sptr<zi_dict> info = pbo->_info();
  // Stays 0, meaning bottom up, when the buffer carries no orientation.
  uint32_t orientation = 0;
  zi_value::copy_values(info ? info->value_as<zi_value>(MediaVideoOrientationKey()).get() : nullptr, vq_type_uint32, 0,
                        &orientation, 1);
  const bool topDown = orientation == 1;
  luma.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    // With four rows bottom up, output row 0 reads buffer row 3.
    const uint8_t *row = b.data + size_t(topDown ? y : height - 1 - y) * b.row_bytes;
    for (int x = 0; x < width; ++x) {
      const uint8_t *p = row + 4 * x;
      // BT.709 weights on video levels: black gives 16, white 235, kept unrounded; byte 0 is not
      // used.
      luma[size_t(y) * width + x] = 16 + 219 * (0.2126 * p[1] + 0.7152 * p[2] + 0.0722 * p[3]) / 255.0;
    }
  }
  return luma;
}

double VQLumaPsnr(const std::vector<double> &reference, const uint8_t *luma, int width, int height, int stride) {
  double sum = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double d = reference[size_t(y) * width + x] - luma[size_t(y) * stride + x];
      sum += d * d;
    }
  const double mse = sum / (double(width) * height);
  // Identical planes would divide by zero, so they score 99; a mean squared error of 1 scores
  // about 48.13.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}
