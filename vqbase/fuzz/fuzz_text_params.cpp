// Text parameter dictionaries as a project file may hold them: any key with any
// kind of value (NaN, infinities, huge numbers, odd strings, nested styles).
// Converts them to attributed text and back, computes the geometry and renders
// the small ones.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_text.h"
#include "vqbase/vq_text_render.h"

namespace {

constexpr uint64_t kMaxRenderedPixels = 256 * 256;

// A cursor over borrowed bytes. Running out is no error: numbers fill up with zeros and texts come
// back short, so input of any length still decodes to a dictionary. p_ never passes end_.
class reader {
 public:
  reader(const uint8_t* bytes, size_t size) : p_(bytes), end_(bytes + size) {}
  bool done() const { return p_ >= end_; }
  uint8_t byte() { return done() ? 0 : *p_++; }
  // Copies bytes because p_ may be unaligned for T. With fewer bytes left than T needs, the rest
  // stays zero: an int32_t read from a last 01 02 gives 0x0201 on a little-endian machine.
  template <class T>
  T number() {
    T v{};
    const size_t n = std::min<size_t>(sizeof(T), size_t(end_ - p_));
    std::memcpy(&v, p_, n);
    p_ += n;
    return v;
  }
  // Takes a length byte and then at most 47 bytes: a length byte of 50 asks for 2. Zero bytes are
  // kept here, but read_value passes c_str(), so its string ends at the first one.
  std::string text() {
    const size_t wanted = byte() % 48;  // read before the bytes left are counted
    const size_t n = std::min<size_t>(wanted, size_t(end_ - p_));
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// The remainder lets every byte name a key: with 27 entries, 27 wraps round to kTextKey.
const vq_sptr<zi_string>& key_of(uint8_t k) {
  static const vq_sptr<zi_string>& (*const keys[])() = {
      zi_text::kTextKey,        zi_text::kFontNameKey,      zi_text::kFontWeightKey,   zi_text::kFontSizeKey,
      zi_text::kAlignmentKey,   zi_text::kKerningKey,       zi_text::kLineSpacingKey,  zi_text::kParaSpacingKey,
      zi_text::kFillActiveKey,  zi_text::kFillColorKey,     zi_text::kStrokeActiveKey, zi_text::kStrokeColorKey,
      zi_text::kStrokeSizeKey,  zi_text::kBgActiveKey,      zi_text::kBgColorKey,      zi_text::kBgPaddingKey,
      zi_text::kShadowActiveKey, zi_text::kShadowColorKey,  zi_text::kShadowOffsetKey, zi_text::kShadowBlurKey,
      zi_text::kTextBoxKey,     zi_text::kStylesKey,        zi_text::kStyleRangeKey,   zi_text::kSelectedRangeKey,
      zi_text::kPreviewKey,     zi_text::kTextInfoKey,      zi_text::kProjectSizeKey,
  };
  return keys[k % (sizeof(keys) / sizeof(keys[0]))]();
}

vq_sptr<zi_dict> read_dict(reader& in, int depth);

// The kind is chosen without regard to the key, so a colour key may get a string. Braced lists
// evaluate left to right, so the same bytes always give the same components.
vq_sptr<zi_object> read_value(reader& in, int depth) {
  switch (in.byte() % 9) {
    case 0: return vq_value_of<int32_t>({in.number<int32_t>()});
    case 1: return vq_value_of<double>({in.number<double>()});
    case 2: return vq_value_of<uint32_t>({in.number<uint32_t>(), in.number<uint32_t>()});
    case 3: return vq_value_of<double>({in.number<double>(), in.number<double>()});
    case 4: return vq_value_of<double>({in.number<double>(), in.number<double>(), in.number<double>(), in.number<double>()});
    case 5: return vq_value_of<vq_sptr<zi_string>>({zi_string::create(in.text().c_str())});
    case 6: return vq_value_of<int16_t>({in.number<int16_t>(), in.number<int16_t>(), in.number<int16_t>()});
    case 7: {
      // Values at depths 0 and 1 may nest and those at depth 2 may not, which bounds the recursion
      // whatever the input.
      if (depth > 1) return nullptr;
      std::vector<vq_sptr<zi_object>> styles;
      for (int n = in.byte() % 4; n > 0; --n) styles.push_back(read_dict(in, depth + 1));
      // These pointers are borrowed; styles must keep its references until the array has retained
      // them.
      std::vector<zi_object*> raw;
      for (const auto& s : styles) raw.push_back(s.get());
      return vq_object_value(zi_array::create(raw.data(), raw.size()));
    }
    default: return depth > 1 ? nullptr : read_dict(in, depth + 1);
  }
}

vq_sptr<zi_dict> read_dict(reader& in, int depth) {
  vq_sptr<zi_dict> dict = zi_dict::create();
  // At most 11 entries, fewer when the bytes run out; empty input gives an empty dictionary.
  for (int n = in.byte() % 12; n > 0 && !in.done(); --n) {
    const vq_sptr<zi_string>& key = key_of(in.byte());
    dict = dict->_merge(vq_dict_of({{key, read_value(in, depth)}}));
  }
  return dict;
}

}  // namespace

// Fontconfig and Pango keep process-wide caches that the leak checker cannot follow.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpangoft2-1.0.so\nleak:libpango-1.0.so\nleak:libpangocairo-1.0.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  reader in(bytes, size);
  const vq_sptr<zi_dict> params = read_dict(in, 0);
  const vq_attributed_string text = stringFromParams(params);
  stylesForAttributedString(text);
  pixelScaleFromParams(params);
  rectFromParams(params);
  const vq_recti r = pixelRectFromParams(params);
  // Widened before multiplying: 65536 by 65536 would wrap to 0 in 32 bits and pass the limit.
  if (uint64_t(r.width) * uint64_t(r.height) <= kMaxRenderedPixels) {
    if (const vq_sptr<zi_pbo> pbo = pboFromParams(params)) pbo->_buffer();
  }
  return 0;
}
