#include "browser/VQThumbnailRendering.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_effect.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

vq_sptr<zi_sample> sampleAt(const vq_sptr<zi_pin> &pin, const vq_sptr<zi_context> &context) {
  const vq_sptr<zi_value> value = pin && context ? pin->_value(context) : nullptr;
  if (!value || value->_count() == 0)
    return nullptr;
  vq_sptr<zi_object> element;
  value->_copy_values(vq_type_objects, 0, &element, 1);
  return vq_query<zi_sample>(element);
}

vq_sptr<zi_value> rgbaOf(const QColor &color) {
  const QColor c = color.toRgb();
  return vq_value_of<float>({float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF())});
}

// RGBA rows bottom up, as the engine lays them out: 8-bit, half or full
// floats (an image already at that size comes back as its own buffer).
QImage imageOfBuffer(const vq_sptr<zi_pbo> &pbo, QSize size) {
  const vq_pixbuf b = pbo ? pbo->_buffer() : vq_pixbuf{};
  if (!b.data || b.width != uint32_t(size.width()) || b.height != uint32_t(size.height()))
    return {};
  QImage::Format format;
  size_t pixelBytes;
  switch (vq_pixel_format_type(b.format)) {
  case 0x11: format = QImage::Format_RGBA8888_Premultiplied, pixelBytes = 4; break;
  case 0x22: format = QImage::Format_RGBA16FPx4, pixelBytes = 8; break;
  case 0x24: format = QImage::Format_RGBA32FPx4, pixelBytes = 16; break;
  default: return {};
  }
  QImage out(size, format);
  const size_t rowBytes = size_t(b.width) * pixelBytes;
  // At its own size a picture comes back as its media's buffer, which may
  // hold its 8-bit pixels alpha first.
  const bool alphaFirst = pixelBytes == 4 && vq_pixel_format_layout(b.format) == 2;
  for (uint32_t y = 0; y < b.height; ++y) {
    uchar *line = out.scanLine(int(b.height - 1 - y));
    const uint8_t *row = b.data + y * b.row_bytes;
    if (!alphaFirst) {
      std::memcpy(line, row, std::min<size_t>(rowBytes, b.row_bytes));
      continue;
    }
    for (uint32_t x = 0; x < b.width; ++x) {
      const uint8_t *argb = row + x * 4;
      uchar *rgba = line + x * 4;
      rgba[0] = argb[1], rgba[1] = argb[2], rgba[2] = argb[3], rgba[3] = argb[0];
    }
  }
  return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage render(zi_image *image, QSize size) {
  if (!image || size.isEmpty())
    return {};
  const uint64_t format = vq_pixel_format(0x11, 1, 0);
  const vq_sptr<zi_pbo> pbo = vq_image_to_pbo(
      image, {uint32_t(size.width()), uint32_t(size.height())},
      vq_dict_of({{MediaVideoBufferFormatKey(), vq_value_of<uint64_t>({format})}}));
  return imageOfBuffer(pbo, size);
}

} // namespace

vq_sptr<zi_image> VQThumbnailPictureOf(const vq_sptr<zi_pin> &pin, const vq_sptr<zi_context> &context) {
  const vq_sptr<zi_sample> sample = sampleAt(pin, context);
  return sample ? sample->_video() : nullptr;
}

vq_sptr<zi_sound> VQThumbnailSoundOf(const vq_sptr<zi_pin> &pin, const vq_sptr<zi_context> &context,
                                     double seconds) {
  // No span, or one of no finite length, has no waveform to draw.
  if (!pin || !context || !(seconds > 0) || !std::isfinite(seconds))
    return nullptr;
  // The media answer a time range in the context for sound longer than a frame.
  const double range[2] = {context->_time(), seconds};
  vq_sptr<zi_dict> dict = vq_dict_of({{MediaTimeRangeKey(), zi_value::create(vq_type_float64, range, 2)},
                                      {MediaTypesKey(), vq_array_of({MediaTypeAudio()})}});
  if (const vq_sptr<zi_dict> own = context->_dict())
    dict = own->_merge(dict);
  const vq_sptr<zi_sample> sample = sampleAt(pin, zi_context::create(context->_catalog(), context->_time(), dict));
  return sample ? sample->_audio() : nullptr;
}

QImage VQRenderThumbnail(const vq_sptr<zi_image> &image, QSize size) { return render(image.get(), size); }

QImage VQRenderWaveform(const vq_sptr<zi_sound> &sound, QSize size, const QColor &color,
                        const QColor &background) {
  if (!sound || size.isEmpty())
    return {};
  const vq_sptr<zi_dict> options = vq_dict_of({{zi_sound::kWaveformColorKey(), rgbaOf(color)},
                                               {zi_sound::kWaveformBackgroundColorKey(), rgbaOf(background)}});
  const vq_sptr<zi_image> image =
      zi_sound::waveform(sound, {uint32_t(size.width()), uint32_t(size.height())}, options);
  return render(image.get(), size);
}
