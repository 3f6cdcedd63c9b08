// Still images through OpenImageIO; CMYK through LittleCMS.
#include "vq_still_reader.h"

#include "services/vq_jpeg_ink.h"
#include "services/vq_png_head.h"

#include <OpenImageIO/imageio.h>
#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace vq_still {

namespace {

using OIIO::ImageInput;
using OIIO::ImageSpec;
using OIIO::TypeDesc;

std::unique_ptr<ImageInput> open_input(const std::string& path, bool raw_color) {
  if (!png_head_is_sound(path)) return nullptr;
  ImageSpec config;
  // Stored values as they are: premultiplying is done here, in the values' own encoding.
  config.attribute("oiio:UnassociatedAlpha", 1);
  if (raw_color) config.attribute("oiio:RawColor", 1);
  std::unique_ptr<ImageInput> in = ImageInput::open(path, &config);
  if (!in) OIIO::geterror();  // consumed, so that it is not reported later
  return in;
}

bool names_channel(const std::string& name, const char* letter, const char* word) {
  return strcasecmp(name.c_str(), letter) == 0 || strcasecmp(name.c_str(), word) == 0;
}

bool is_lab(const ImageSpec& spec) {
  return (spec.get_int_attribute("tiff:PhotometricInterpretation", -1) == 8 ||
          strcasecmp(spec.get_string_attribute("tiff:ColorSpace").c_str(), "CIELAB") == 0) &&
         (spec.format == TypeDesc::UINT8 || spec.format == TypeDesc::UINT16) && spec.nchannels >= 3;
}

bool is_cmyk(const ImageSpec& spec) {
  return spec.get_int_attribute("tiff:PhotometricInterpretation", -1) == 5 ||
         strcasecmp(spec.get_string_attribute("tiff:ColorSpace").c_str(), "CMYK") == 0 ||
         strcasecmp(spec.get_string_attribute("jpeg:ColorSpace").c_str(), "CMYK") == 0;
}

// The ICC colour space signature of a profile's header (bytes 16..19).
uint32_t color_space_of(const std::string& icc) {
  if (icc.size() < 128) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(icc.data()) + 16;
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

constexpr uint32_t kCmykSignature = 0x434d594b;  // 'CMYK'

std::string icc_of(const ImageSpec& spec) {
  const OIIO::ParamValue* p = spec.find_attribute("ICCProfile");
  if (!p || p->type().basetype != TypeDesc::UINT8) return {};
  return std::string(static_cast<const char*>(p->data()), size_t(p->type().size()));
}

struct channel_map {
  int rgb[3] = {-1, -1, -1};
  int alpha = -1;
};

channel_map map_channels(const ImageSpec& spec) {
  channel_map m;
  static const char* const kLetters[3] = {"R", "G", "B"};
  static const char* const kWords[3] = {"red", "green", "blue"};
  for (int c = 0; c < spec.nchannels; ++c) {
    const std::string& name = c < int(spec.channelnames.size()) ? spec.channelnames[size_t(c)] : std::string();
    for (int i = 0; i < 3; ++i)
      if (m.rgb[i] < 0 && names_channel(name, kLetters[i], kWords[i])) m.rgb[i] = c;
    if (m.alpha < 0 && names_channel(name, "A", "alpha")) m.alpha = c;
  }
  if (m.alpha < 0 && spec.alpha_channel >= 0 && spec.alpha_channel < spec.nchannels) m.alpha = spec.alpha_channel;
  if (m.rgb[0] < 0 || m.rgb[1] < 0 || m.rgb[2] < 0) {
    if (spec.nchannels >= 3 && m.alpha != 0) {
      m.rgb[0] = 0, m.rgb[1] = 1, m.rgb[2] = 2;
    } else {
      // Grey: the first channel that is not alpha, replicated.
      const int grey = m.alpha == 0 ? 1 : 0;
      m.rgb[0] = m.rgb[1] = m.rgb[2] = grey;
      if (m.alpha < 0 && spec.nchannels == 2) m.alpha = 1;
    }
  }
  return m;
}

struct pixel_layout {
  TypeDesc type;
  uint32_t element;      // bytes per component
  int position[4];       // where R, G, B, A go inside a pixel
};

pixel_layout layout_of(layout l) {
  switch (l) {
    case layout::argb8:
      return {TypeDesc::UINT8, 1, {1, 2, 3, 0}};
    case layout::rgba16:
      return {TypeDesc::UINT16, 2, {0, 1, 2, 3}};
    default:
      return {TypeDesc::FLOAT, 4, {0, 1, 2, 3}};
  }
}

template <class T>
bool allocate(std::vector<T>& v, size_t n) {
  try {
    v.resize(n);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Rows of a converted read are decoded in bands of about this many bytes.
constexpr uint64_t kBandBytes = uint64_t(4) << 20;

// Channels [chbegin, chend) of the whole picture in the given type and strides.
// The still library converts a scanline picture through a scratch block sized
// for 64 MB of rows whatever the picture's size; here stored rows are read in
// bands of a few MB (whole strips) and converted band by band. Tiled pictures
// and per-channel formats go through the library's own read.
bool read_image(ImageInput& in, const ImageSpec& spec, int chbegin, int chend, TypeDesc type, void* data,
                OIIO::stride_t xstride = OIIO::AutoStride, OIIO::stride_t ystride = OIIO::AutoStride) {
  if (spec.tile_width > 0 || spec.depth > 1 || !spec.channelformats.empty() || spec.width <= 0 || spec.height <= 0)
    return in.read_image(0, 0, chbegin, chend, type, data, xstride, ystride);
  const int n = chend - chbegin;
  if (xstride == OIIO::AutoStride) xstride = OIIO::stride_t(type.size()) * n;
  if (ystride == OIIO::AutoStride) ystride = xstride * spec.width;
  const uint64_t row_bytes = uint64_t(spec.format.size()) * uint64_t(n) * uint64_t(spec.width);
  const int strip = std::max(1, spec.get_int_attribute("tiff:RowsPerStrip", 64));
  uint64_t rows = std::max<uint64_t>(1, kBandBytes / std::max<uint64_t>(1, row_bytes));
  rows = std::min<uint64_t>((rows + uint64_t(strip) - 1) / uint64_t(strip) * uint64_t(strip), uint64_t(spec.height));
  std::vector<uint8_t> band;
  if (!allocate(band, size_t(rows * row_bytes))) {
    in.errorfmt("no memory for {} rows of {} bytes", rows, row_bytes);
    return false;
  }
  auto* out = static_cast<uint8_t*>(data);
  for (int y = 0; y < spec.height; y += int(rows)) {
    const int count = int(std::min<uint64_t>(rows, uint64_t(spec.height - y)));
    if (!in.read_native_scanlines(0, 0, spec.y + y, spec.y + y + count, spec.z, chbegin, chend, band.data()))
      return false;
    const OIIO::stride_t stored_pixel = OIIO::stride_t(spec.format.size()) * n;
    if (!OIIO::convert_image(n, spec.width, count, 1, band.data(), spec.format, stored_pixel,
                             OIIO::stride_t(row_bytes), OIIO::AutoStride, out + OIIO::stride_t(y) * ystride, type,
                             xstride, ystride, OIIO::AutoStride))
      return false;
  }
  return true;
}

// Spreads n values a pixel, packed at src, into the four-value pixels of the
// block. src may be the block's own tail: pixel k's values are taken before
// anything at or after them is written (the block's pixels are at least as big
// and start no later).
template <class T, int N>
void spread_pixels(const uint8_t* src, uint8_t* block, uint64_t row_bytes, uint32_t width, uint32_t height,
                   const int from[4], const int position[4]) {
  for (uint32_t y = 0; y < height; ++y) {
    T* out = reinterpret_cast<T*>(block + y * row_bytes);
    for (uint32_t x = 0; x < width; ++x, src += N * sizeof(T), out += 4) {
      T in[N];
      std::memcpy(in, src, sizeof in);
      for (int i = 0; i < 4; ++i)
        if (from[i] >= 0) out[position[i]] = in[from[i]];
    }
  }
}

template <class T>
void spread_pixels(const uint8_t* src, uint8_t* block, uint64_t row_bytes, uint32_t width, uint32_t height, int n,
                   const int from[4], const int position[4]) {
  switch (n) {
    case 1:
      return spread_pixels<T, 1>(src, block, row_bytes, width, height, from, position);
    case 2:
      return spread_pixels<T, 2>(src, block, row_bytes, width, height, from, position);
    case 3:
      return spread_pixels<T, 3>(src, block, row_bytes, width, height, from, position);
    default:
      return spread_pixels<T, 4>(src, block, row_bytes, width, height, from, position);
  }
}

// Reads the channels of m into their places. Colour (and alpha) channels within
// four neighbours are read packed into the block's tail in one pass, which the
// reader can copy out as it decoded them, then spread into place; others one
// at a time with strides (also alpha alone, after a colour conversion).
bool read_channels(ImageInput& in, const ImageSpec& spec, const channel_map& m, const pixel_layout& px,
                   uint8_t* block, uint64_t row_bytes, bool with_rgb) {
  const uint64_t stride = 4 * px.element;
  int wanted[4] = {with_rgb ? m.rgb[0] : -1, with_rgb ? m.rgb[1] : -1, with_rgb ? m.rgb[2] : -1, m.alpha};
  int lo = INT32_MAX, hi = -1;
  for (int c : wanted)
    if (c >= 0) lo = std::min(lo, c), hi = std::max(hi, c);
  if (hi < 0) return true;
  const uint32_t width = uint32_t(spec.width), height = uint32_t(spec.height);
  if (with_rgb && hi - lo < 4) {
    const int n = hi - lo + 1;
    const uint64_t packed = uint64_t(n) * px.element * width * height;
    uint8_t* tail = block + row_bytes * height - packed;
    if (!read_image(in, spec, lo, hi + 1, px.type, tail)) return false;
    int from[4];
    for (int i = 0; i < 4; ++i) from[i] = wanted[i] < 0 ? -1 : wanted[i] - lo;
    switch (px.element) {
      case 1:
        spread_pixels<uint8_t>(tail, block, row_bytes, width, height, n, from, px.position);
        break;
      case 2:
        spread_pixels<uint16_t>(tail, block, row_bytes, width, height, n, from, px.position);
        break;
      default:
        spread_pixels<float>(tail, block, row_bytes, width, height, n, from, px.position);
        break;
    }
    return true;
  }
  for (int i = 0; i < 4; ++i) {
    if (wanted[i] < 0) continue;
    if (!read_image(in, spec, wanted[i], wanted[i] + 1, px.type, block + px.position[i] * px.element,
                       OIIO::stride_t(stride), OIIO::stride_t(row_bytes)))
      return false;
  }
  return true;
}

cmsUInt32Number srgb_type_of(layout l) {
  return l == layout::argb8 ? TYPE_ARGB_8 : l == layout::rgba16 ? TYPE_RGBA_16 : TYPE_RGBA_FLT;
}

// A LittleCMS transform from a stored colour space into the block's sRGB layout.
// Alpha is not touched: it is read on its own afterwards.
class to_srgb {
 public:
  to_srgb(cmsHPROFILE source, cmsUInt32Number input, layout l) : source_(source), srgb_(cmsCreate_sRGBProfile()) {
    if (source_ && srgb_) transform_ = cmsCreateTransform(source_, input, srgb_, srgb_type_of(l), INTENT_PERCEPTUAL, 0);
  }
  ~to_srgb() {
    if (transform_) cmsDeleteTransform(transform_);
    if (srgb_) cmsCloseProfile(srgb_);
    if (source_) cmsCloseProfile(source_);
  }
  to_srgb(const to_srgb&) = delete;
  to_srgb& operator=(const to_srgb&) = delete;

  cmsHTRANSFORM get() const { return transform_; }

 private:
  cmsHPROFILE source_;
  cmsHPROFILE srgb_;
  cmsHTRANSFORM transform_ = nullptr;
};

// CMYK values through the embedded profile into sRGB. JPEG ink is read with
// libjpeg: the still library hands it back only as naive RGB.
bool convert_cmyk(ImageInput& in, const std::string& path, const ImageSpec& spec, const std::string& icc, layout l,
                  uint8_t* block, uint64_t row_bytes, std::string* why) {
  const uint32_t width = uint32_t(spec.width), height = uint32_t(spec.height);
  const bool jpeg = std::strcmp(in.format_name(), "jpeg") == 0;
  std::vector<uint16_t> cmyk;
  std::vector<uint8_t> ink;
  if (!(jpeg ? allocate(ink, size_t(width) * height * 4) : allocate(cmyk, size_t(width) * height * 4))) {
    *why = "no memory for the image's ink values";
    return false;
  }
  if (jpeg ? !read_jpeg_ink(path, width, height, ink.data(), why)
           : !read_image(in, spec, 0, 4, TypeDesc::UINT16, cmyk.data()))
    return false;
  const to_srgb t(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())), jpeg ? TYPE_CMYK_8 : TYPE_CMYK_16, l);
  if (!t.get()) {
    *why = "the image's CMYK profile cannot be used";
    return false;
  }
  const void* source = jpeg ? static_cast<const void*>(ink.data()) : cmyk.data();
  cmsDoTransformLineStride(t.get(), source, block, width, height, width * (jpeg ? 4 : 8), cmsUInt32Number(row_bytes), 0, 0);
  return true;
}

// CIELAB as TIFF stores it (L unsigned over 0..100, a and b signed, in 1/256
// steps at 16 bits) into sRGB, from its D50 white.
bool convert_lab(ImageInput& in, const ImageSpec& spec, layout l, uint8_t* block, uint64_t row_bytes) {
  const uint32_t width = uint32_t(spec.width), height = uint32_t(spec.height);
  const bool sixteen = spec.format.size() == 2;
  std::vector<uint16_t> wide;
  std::vector<uint8_t> narrow;
  std::vector<double> lab;
  const size_t values = size_t(width) * height * 3;
  if (!allocate(lab, size_t(width) * 3) || !(sixteen ? allocate(wide, values) : allocate(narrow, values)))
    return false;
  // Raw values: a and b keep their sign bits.
  if (!read_image(in, spec, 0, 3, sixteen ? TypeDesc::UINT16 : TypeDesc::UINT8,
                     sixteen ? static_cast<void*>(wide.data()) : narrow.data()))
    return false;
  const to_srgb t(cmsCreateLab4Profile(nullptr), TYPE_Lab_DBL, l);
  if (!t.get()) return false;
  for (uint32_t y = 0; y < height; ++y) {
    const size_t row = size_t(y) * width * 3;
    for (size_t i = 0; i < size_t(width) * 3; i += 3) {
      if (sixteen) {
        const uint16_t* v = wide.data() + row + i;
        lab[i] = v[0] * (100.0 / 65535.0), lab[i + 1] = int16_t(v[1]) / 256.0, lab[i + 2] = int16_t(v[2]) / 256.0;
      } else {
        const uint8_t* v = narrow.data() + row + i;
        lab[i] = v[0] * (100.0 / 255.0), lab[i + 1] = int8_t(v[1]), lab[i + 2] = int8_t(v[2]);
      }
    }
    cmsDoTransform(t.get(), lab.data(), block + y * row_bytes, width);
  }
  return true;
}

template <class T>
void finish_pixels(uint8_t* block, uint64_t row_bytes, uint32_t width, uint32_t height, const pixel_layout& px,
                   bool has_alpha, bool premultiply, T opaque) {
  for (uint32_t y = 0; y < height; ++y) {
    auto* p = reinterpret_cast<T*>(block + y * row_bytes);
    for (uint32_t x = 0; x < width; ++x, p += 4) {
      T& a = p[px.position[3]];
      if (!has_alpha) {
        a = opaque;
        continue;
      }
      if (!premultiply) continue;
      for (int i = 0; i < 3; ++i) {
        T& c = p[px.position[i]];
        if constexpr (std::is_floating_point_v<T>) {
          c = c * a;
        } else {
          c = T((uint64_t(c) * a + opaque / 2) / opaque);
        }
      }
    }
  }
}

}  // namespace

facts probe(const std::string& path) {
  facts f;
  std::unique_ptr<ImageInput> in = open_input(path, false);
  // Converting Lab to RGB itself, the TIFF reader refuses Lab with alpha: such files open raw.
  if (!in && (in = open_input(path, true)) && !is_lab(in->spec())) in.reset();
  if (!in) return f;
  const ImageSpec& spec = in->spec();
  f.opened = true;
  f.width = spec.width > 0 ? uint32_t(spec.width) : 0;
  f.height = spec.height > 0 ? uint32_t(spec.height) : 0;
  const int bits = spec.get_int_attribute("oiio:BitsPerSample", int(spec.format.size() * 8));
  if (bits > 0) f.bits = uint32_t(bits);
  f.floating = spec.format.is_floating_point();
  f.alpha = map_channels(spec).alpha >= 0;
  const int orientation = spec.get_int_attribute("Orientation", 1);
  if (orientation >= 1 && orientation <= 8) f.orientation = uint32_t(orientation);
  f.icc = icc_of(spec);
  f.cmyk = is_cmyk(spec) && color_space_of(f.icc) == kCmykSignature;
  f.lab = is_lab(spec);
  in->close();
  in->geterror();  // consumed, so that it is not kept or reported later
  return f;
}

bool read_pixels(const std::string& path, const facts& f, layout l, uint8_t* block, uint64_t row_bytes,
                 std::string* why) {
  if (const std::string damage = png_chunk_damage(path); !damage.empty()) {
    *why = "damaged image data: " + damage;
    return false;
  }
  std::unique_ptr<ImageInput> in = open_input(path, f.converted());
  if (!in) {
    *why = "the image file could not be opened again";
    return false;
  }
  const ImageSpec& spec = in->spec();
  if (uint32_t(spec.width) != f.width || uint32_t(spec.height) != f.height) {
    *why = "the image file changed since it was opened";
    return false;
  }
  const pixel_layout px = layout_of(l);
  const channel_map m = map_channels(spec);
  const std::string format = in->format_name();
  // Converted colour spaces: the colour channels first, then any alpha after
  // them. A CMYK JPEG comes back as three channels but is read as ink.
  const int colors = f.cmyk ? 4 : f.lab ? 3 : 0;
  const int stored_colors = f.cmyk && format == "jpeg" ? 3 : colors;
  bool ok;
  if (colors && spec.nchannels >= stored_colors) {
    channel_map alpha_only;
    alpha_only.alpha = spec.nchannels > stored_colors ? (m.alpha >= stored_colors ? m.alpha : stored_colors) : -1;
    ok = (f.cmyk ? convert_cmyk(*in, path, spec, f.icc, l, block, row_bytes, why)
                 : convert_lab(*in, spec, l, block, row_bytes)) &&
         read_channels(*in, spec, alpha_only, px, block, row_bytes, false);
  } else {
    ok = read_channels(*in, spec, m, px, block, row_bytes, true);
  }
  const bool has_alpha = colors ? spec.nchannels > stored_colors : m.alpha >= 0;
  // Alpha was asked for as stored: OpenEXR and most TIFFs store it associated, the rest straight.
  const bool premultiply = format == "openexr"  ? false
                           : format == "tiff" ? spec.get_int_attribute("oiio:UnassociatedAlpha", 0) != 0
                                              : true;
  // A reader that went on past damage (a cut JPEG decodes on as grey) still
  // reports it: the picture is refused rather than half of it shown.
  const std::string damage = in->geterror();
  if (ok && !damage.empty()) ok = false;
  if (!ok) {
    if (why->empty()) *why = damage.empty() ? "the image data could not be read" : "damaged image data: " + damage;
    return false;
  }
  if (has_alpha && !premultiply) return true;  // already final
  switch (l) {
    case layout::argb8:
      finish_pixels<uint8_t>(block, row_bytes, f.width, f.height, px, has_alpha, premultiply, 255);
      break;
    case layout::rgba16:
      finish_pixels<uint16_t>(block, row_bytes, f.width, f.height, px, has_alpha, premultiply, 65535);
      break;
    case layout::rgba_float:
      finish_pixels<float>(block, row_bytes, f.width, f.height, px, has_alpha, premultiply, 1.0f);
      break;
  }
  return true;
}

}  // namespace vq_still
