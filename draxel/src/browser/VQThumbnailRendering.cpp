#include "browser/VQThumbnailRendering.h"

#include "browser/VQBoxAverage.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_effect.h"
#include "kit/VQVideoEncoding.h"
#include "vqbase/vq_icc.h"
#include "vqbase/vq_image_ops.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_pbo.h"
#include "vqbase/vq_pbo_loader.h"
#include "vqbase/vq_string.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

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
  const vq_sptr<zi_image> encoded = VQEncodedAsVideo(vq_sptr<zi_image>::borrow(image));
  const vq_sptr<zi_pbo> pbo = vq_image_to_pbo(
      encoded.get(), {uint32_t(size.width()), uint32_t(size.height())},
      vq_dict_of({{MediaVideoBufferFormatKey(), vq_value_of<uint64_t>({format})}}));
  return imageOfBuffer(pbo, size);
}

} // namespace

namespace {
// A decoded movie frame averaged down to the size on the CPU; null for turned
// or deep pictures, frames that show only part of their buffer and whatever
// is smaller than the size.
QImage averagedDown(const vq_sptr<zi_pbo> &pbo, QSize size, std::optional<vq_v2u> shown = std::nullopt) {
  const vq_sptr<zi_dict> info = pbo ? pbo->_info() : nullptr;
  if (!info || size.isEmpty()) return {};
  // Turned pictures and anything but plain 8-bit pixels take the rendered way.
  const vq_sptr<zi_value> orientation = info->value_as<zi_value>(MediaVideoOrientationKey());
  if (orientation && orientation->element_as<uint32_t>(0) != 1) return {};
  const vq_pixbuf b = pbo->_buffer();
  if (!b.data || b.width < uint32_t(size.width()) || b.height < uint32_t(size.height()) ||
      vq_pixel_format_type(b.format) != 0x11 || vq_pixel_format_layout(b.format) != 2)
    return {};
  if (shown && (shown->width != b.width || shown->height != b.height)) return {};
  // A decoded frame's rows run top down, alpha first.
  return VQBoxAverageArgb(b.data, b.row_bytes, b.width, b.height, size);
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

QImage VQRenderThumbnail(const vq_sptr<zi_image> &image, QSize size) {
  // A frame no effect changed is made smaller on the CPU: uploading the whole
  // frame to the GPU costs more than averaging it down.
  if (const vq_sptr<zi_image_from_pbo> frame = vq_query<zi_image_from_pbo>(image)) {
    const QImage scaled = averagedDown(frame->_pbo(), size, frame->_size());
    if (!scaled.isNull())
      return scaled;
  }
  return VQDrawThumbnail(image, size);
}

QImage VQDrawThumbnail(const vq_sptr<zi_image> &image, QSize size) { return render(image.get(), size); }


QImage VQScaledFrameOfMovie(const QString &path, double time, QSize size) {
  if (size.isEmpty()) return {};
  const vq_sptr<zi_dict> request = vq_dict_of({{MediaPathKey(), zi_string::create(path.toUtf8().constData())},
                                               {MediaTimeKey(), vq_value_of<double>({time})},
                                               {MediaVideoSinglePictureKey(), vq_value_of<uint32_t>({1})}});
  return averagedDown(vq_media_open(request), size);
}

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
