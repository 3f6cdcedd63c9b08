// Byte-level ICC reading and writing: big-endian fields, tag table, tag types.
// Every count read from the bytes is checked against the bytes that remain
// before anything is allocated for it.
#include "services/vq_icc_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <numeric>

#include "vqbase/vq_host.h"

namespace vq_icc {
namespace {

// Bounded big-endian reader; a read past the end sets the error and yields 0.
class reader {
 public:
  // With a null budget decoding is not charged at all, as for the header and the tag table.
  reader(const uint8_t* bytes, size_t size, uint64_t* budget = nullptr)
      : bytes_(bytes), size_(size), budget_(budget) {}

  bool error() const { return error_; }
  void fail() { error_ = true; }
  // Accounts for bytes of decoded values before they are made; false (and
  // the error set) when the budget cannot pay for them.
  bool spend(uint64_t bytes) {
    if (budget_ == nullptr || error_) return !error_;
    if (bytes > *budget_) {
      error_ = true;
      return false;
    }
    *budget_ -= bytes;
    return true;
  }
  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  const uint8_t* bytes() const { return bytes_; }
  size_t remaining() const { return error_ ? 0 : size_ - pos_; }
  // Written as a subtraction so that a huge count cannot wrap; pos_ stays at or below size_
  // because seek() and take() check before moving it.
  bool fits(uint64_t count) const { return !error_ && count <= size_ - pos_; }

  void seek(uint64_t at) {
    if (at > size_) error_ = true;
    else pos_ = size_t(at);
  }
  // Alignment is relative to the start of the reader's bytes, which for an element is the start of
  // its tag: position 13 moves to 16.
  void align4() { seek((uint64_t(pos_) + 3) & ~uint64_t(3)); }
  const uint8_t* take(uint64_t count) {
    if (!fits(count)) {
      error_ = true;
      return nullptr;
    }
    const uint8_t* p = bytes_ + pos_;
    pos_ += size_t(count);
    return p;
  }
  // The width may be at most 8. Since failure gives 0, callers can read several fields in a row
  // and test error() once, but must do so before trusting a count.
  uint64_t be(unsigned width) {
    const uint8_t* p = take(width);
    uint64_t v = 0;
    for (unsigned i = 0; p && i < width; ++i) v = v << 8 | p[i];
    return v;
  }
  uint8_t u8() { return uint8_t(be(1)); }
  uint16_t u16() { return uint16_t(be(2)); }
  uint32_t u32() { return uint32_t(be(4)); }
  uint64_t u64() { return be(8); }
  // The cast to int32_t restores the sign before scaling: 0xFFFF8000 is -32768 and gives -0.5.
  float s15f16() { return float(double(int32_t(u32())) / 65536.0); }
  float u16f16() { return float(double(u32()) / 65536.0); }

 private:
  const uint8_t* bytes_;
  size_t size_;
  uint64_t* budget_;
  size_t pos_ = 0;
  bool error_ = false;
};

// Growable big-endian writer; a failed allocation or an offset beyond 32 bits
// sets the error, after which writes are ignored.
class writer {
 public:
  explicit writer(std::vector<uint8_t>& out) : out_(out) {}

  bool error() const { return error_; }
  void fail() { error_ = true; }
  size_t pos() const { return pos_; }
  void seek(size_t at) { pos_ = at; }

  // Writes at the current position and grows the output only past its end. Bytes already there are
  // overwritten, which is how placeholders are filled in after a seek() back.
  void put(const void* bytes, size_t count) {
    if (error_ || count == 0) return;
    if (pos_ + count > UINT32_MAX) {
      error_ = true;
      return;
    }
    try {
      if (pos_ + count > out_.size()) out_.resize(pos_ + count);
    } catch (const std::bad_alloc&) {
      error_ = true;
      return;
    }
    std::memcpy(out_.data() + pos_, bytes, count);
    pos_ += count;
  }
  void be(uint64_t v, unsigned width) {
    uint8_t b[8];
    for (unsigned i = 0; i < width; ++i) b[i] = uint8_t(v >> (8 * (width - 1 - i)));
    put(b, width);
  }
  void u8(uint64_t v) { be(v, 1); }
  void u16(uint64_t v) { be(v, 2); }
  void u32(uint64_t v) { be(v, 4); }
  void zeros(size_t count) {
    static const uint8_t z[16] = {};
    while (count > 0 && !error_) {
      size_t n = std::min(count, sizeof z);
      put(z, n);
      count -= n;
    }
  }
  // Counts from the start of the whole output: position 13 gets three zeros, position 16 none.
  void pad4() { zeros((4 - pos_ % 4) % 4); }

 private:
  std::vector<uint8_t>& out_;
  size_t pos_ = 0;
  bool error_ = false;
};

// Rounds to nearest and clamps into [lo, hi].
int64_t fixed(double v, double scale, int64_t lo, int64_t hi) {
  // Clamping happens while the value is still a double, as converting an out-of-range double to an
  // integer is undefined. For s15f16, 1.5 gives 98304, while 40000 would give 2621440000 and is
  // held at INT32_MAX.
  double x = std::nearbyint(v * scale);
  if (!(x >= double(lo))) return lo;  // also NaN
  if (x >= double(hi)) return hi;
  return int64_t(x);
}
uint32_t to_s15f16(float v) { return uint32_t(int32_t(fixed(v, 65536.0, INT32_MIN, INT32_MAX))); }
uint32_t to_u16f16(float v) { return uint32_t(fixed(v, 65536.0, 0, UINT32_MAX)); }

// Parameter counts of the parametric curve function types 0 to 4.
constexpr unsigned kParaCounts[5] = {1, 3, 4, 5, 7};

// A zero width means the type is not an integer array. read_body() divides by this result, so only
// the four types listed here may reach its default case.
unsigned uint_width(uint32_t type) {
  switch (type) {
    case sig("ui08"): return 1;
    case sig("ui16"): return 2;
    case sig("ui32"): return 4;
    case sig("ui64"): return 8;
  }
  return 0;
}

element_ref make(element&& e) {
  try {
    return std::make_shared<const element>(std::move(e));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ---- reading

void read_floats(reader& r, element& e, float (reader::*number)()) {
  // The array has no count of its own and fills the rest of the tag: a 20-byte tag has 12 bytes
  // after its type and reserved fields, so three values. One to three leftover bytes are ignored.
  size_t n = r.remaining() / 4;
  if (!r.spend(uint64_t(n) * sizeof(float))) return;
  e.floats.reserve(n);
  for (size_t i = 0; i < n; ++i) e.floats.push_back((r.*number)());
}

void read_curv(reader& r, element& e) {
  uint32_t count = r.u32();
  // The multiplications are done in 64 bits so that a large count cannot wrap past the check.
  if (!r.fits(uint64_t(count) * 2) || !r.spend(uint64_t(count) * sizeof(float))) return r.fail();
  // No entries mean the identity, kept as gamma 1. A single entry is a gamma in 1/256 steps, so
  // 563 gives 2.19921875. Longer tables are samples scaled to 0..1, so the number of floats tells
  // the two forms apart.
  if (count == 0) e.floats = {1.0f};
  else if (count == 1) e.floats = {float(r.u16() / 256.0)};
  else {
    e.floats.reserve(count);
    for (uint32_t i = 0; i < count; ++i) e.floats.push_back(float(r.u16() / 65535.0));
  }
}

// False when the function type is unknown (no element, not an error).
bool read_para(reader& r, element& e) {
  uint16_t function = r.u16();
  r.u16();
  if (r.error() || function > 4) return false;
  // A truncated curve still returns true from here; the reader's error stays set, and
  // read_element() tests it before making the element.
  for (unsigned i = 0; i < kParaCounts[function]; ++i) e.floats.push_back(r.s15f16());
  return true;
}

std::string read_chars(reader& r, uint64_t count) {
  if (!r.spend(count)) return {};
  const uint8_t* p = r.take(count);
  if (!p) return {};
  // The string ends at the first NUL, yet the position has moved past the full count, so the next
  // field is read from the right place.
  const void* nul = std::memchr(p, 0, size_t(count));
  return std::string(reinterpret_cast<const char*>(p),
                     nul ? static_cast<const uint8_t*>(nul) - p : size_t(count));
}

void read_desc(reader& r, element& e) {
  uint32_t ascii = r.u32();
  e.text = read_chars(r, ascii);
  r.u32();  // Unicode language
  uint32_t unicode = r.u32();
  // The Unicode and ScriptCode texts are stepped over, not kept, but a length that runs past the
  // tag still fails the element.
  r.take(uint64_t(unicode) * 2);
  r.u16();  // ScriptCode code
  r.take(r.u8());
}

// False when no record gave a string.
bool read_mluc(reader& r, element& e) {
  uint32_t count = r.u32();
  uint32_t record_size = r.u32();
  if (r.error() || record_size < 12 || count == 0) return false;
  // Type, reserved field, count and record size have been read without error, so the size is at
  // least 16 and the subtraction cannot wrap.
  if (uint64_t(count) > (r.size() - 16) / record_size) {
    r.fail();
    return false;
  }
  for (uint32_t i = 0; i < count && !r.error(); ++i) {
    // Seeking by the stated record size allows records longer than the 12 bytes read here.
    r.seek(16 + uint64_t(i) * record_size);
    uint16_t language = r.u16(), country = r.u16();
    uint32_t length = r.u32(), offset = r.u32();
    // Offsets count from the start of the tag. A record whose text lies outside it, or is
    // malformed UTF-16, is skipped while the others are kept.
    if (r.error() || uint64_t(offset) + length > r.size()) continue;
    // Up to three UTF-8 bytes for each UTF-16 unit, and the key.
    if (!r.spend(uint64_t(length / 2) * 3 + 16)) return false;
    std::string text;
    if (!utf16be_to_utf8(r.bytes() + offset, length, text)) continue;
    char key[6];
    std::snprintf(key, sizeof key, "%c%c_%c%c", language >> 8 & 0x7f, language & 0x7f, country >> 8 & 0x7f,
                  country & 0x7f);
    e.mluc.emplace_back(key, std::move(text));
  }
  return !e.mluc.empty();
}

void read_data(reader& r, element& e) {
  uint32_t flag = r.u32();
  size_t n = r.remaining();
  // The result can be ignored because a refused charge sets the error, which makes the following
  // take() return null.
  r.spend(n);
  const uint8_t* p = r.take(n);
  if (r.error()) return;
  // kind_of() has set this to data for both forms; a zero flag turns it into text, and
  // write_element() later uses the kind to choose the flag.
  e.k = flag == 0 ? element::kind::text : element::kind::data;
  if (flag == 0) e.text = std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));
  else e.bytes.assign(p, p + n);
}

element_ref read_curve(reader& r);

// Count curves from offset; empty when any of them is not a curve.
curve_set read_curves(reader& r, uint32_t offset, unsigned count) {
  r.seek(offset);
  curve_set set;
  for (unsigned i = 0; i < count; ++i) {
    // Padding is skipped only between curves, so a last curve that ends the tag without padding is
    // still accepted.
    if (i > 0) r.align4();
    element_ref c = read_curve(r);
    if (!c) return {};
    set.push_back(std::move(c));
  }
  return set;
}

void read_clut(reader& r, uint32_t offset, unsigned inputs, unsigned outputs, lut& l) {
  r.seek(offset);
  const uint8_t* grid = r.take(16);
  uint8_t precision = r.u8();
  r.take(3);
  if (r.error()) return;
  // The grid has 16 size bytes, so more inputs would index past it.
  if (inputs > 16) return r.fail();
  if (precision != 1 && precision != 2) {
    vq_message("vq_icc_read_clut: unexpected parameter value\n");
    return;
  }
  // Entries = outputs x product of the grid sizes, bounded by the bytes left.
  uint64_t limit = r.remaining() / precision;
  uint64_t entries = outputs;
  for (unsigned i = 0; i < inputs && entries != 0; ++i) {
    // Dividing the limit first keeps the product from overflowing and never above the limit. With
    // 3 inputs of 17 points, 3 outputs and 2-byte precision, entries go 3, 51, 867, 14739, which
    // needs 29478 bytes.
    if (grid[i] != 0 && entries > limit / grid[i]) return r.fail();
    entries *= grid[i];
  }
  if (entries > limit || !r.spend((16 + entries) * sizeof(float))) return r.fail();
  l.clut.reserve(16 + entries);
  // The 16 grid sizes lead the array as floats, so the table values start at index 16.
  for (unsigned i = 0; i < 16; ++i) l.clut.push_back(float(grid[i]));
  for (uint64_t i = 0; i < entries; ++i)
    l.clut.push_back(precision == 1 ? float(r.u8() / 255.0) : float(r.u16() / 65535.0));
  l.has_clut = true;
}

void read_lut(reader& r, element& e, bool a_to_b) {
  auto l = std::make_shared<lut>();
  l->a_to_b = a_to_b;
  uint8_t in = r.u8(), out = r.u8();
  r.u16();
  uint32_t offsets[5];  // B curves, matrix, M curves, CLUT, A curves
  for (uint32_t& o : offsets) o = r.u32();
  if (r.error()) return;
  // The A side faces the device and the B side the connection space, so which of the two counts is
  // the input depends on the direction.
  l->a_count = a_to_b ? in : out;
  l->b_count = a_to_b ? out : in;
  // An offset of zero means the part is absent, and one at or past the end of the tag is treated
  // the same way instead of failing.
  auto present = [&](int part) { return offsets[part] != 0 && offsets[part] < r.size(); };
  if (present(0)) l->b_curves = read_curves(r, offsets[0], l->b_count);
  if (present(1)) {
    r.seek(offsets[1]);
    for (float& m : l->matrix) m = r.s15f16();
  }
  if (present(2)) l->m_curves = read_curves(r, offsets[2], l->b_count);
  if (present(3)) {
    unsigned inputs = a_to_b ? l->a_count : l->b_count;
    unsigned outputs = a_to_b ? l->b_count : l->a_count;
    read_clut(r, offsets[3], inputs, outputs, *l);
  }
  if (present(4)) l->a_curves = read_curves(r, offsets[4], l->a_count);
  e.lut = std::move(l);
}

// Reads the body after the type signature; false when the type yields no element.
bool read_body(reader& r, element& e) {
  // Rejects types outside kind_of(), which is what keeps the default case below to the ui types.
  // An unknown type returns false without setting the error.
  if (!kind_of(e.type, e.k)) return false;
  r.u32();  // reserved
  switch (e.type) {
    case sig("XYZ "):
    case sig("sf32"): read_floats(r, e, &reader::s15f16); break;
    case sig("uf32"): read_floats(r, e, &reader::u16f16); break;
    case sig("chrm"): {
      uint16_t channels = r.u16();
      r.u16();  // colorant type
      // Each channel is a pair of 4-byte numbers, hence 8 bytes in the tag and two floats in
      // memory.
      if (!r.fits(uint64_t(channels) * 8) || !r.spend(uint64_t(channels) * 2 * sizeof(float))) {
        r.fail();
        break;
      }
      for (unsigned i = 0; i < 2u * channels; ++i) e.floats.push_back(r.u16f16());
      break;
    }
    case sig("curv"): read_curv(r, e); break;
    case sig("para"): return read_para(r, e);
    case sig("dtim"):
      for (int i = 0; i < 6; ++i) e.uints.push_back(r.u16());
      break;
    case sig("sig "): e.uints.push_back(r.u32()); break;
    case sig("text"): e.text = read_chars(r, r.remaining()); break;
    case sig("desc"): read_desc(r, e); break;
    case sig("mluc"): return read_mluc(r, e);
    case sig("data"): read_data(r, e); break;
    case sig("mAB "):
    case sig("mBA "): read_lut(r, e, e.type == sig("mAB ")); break;
    default: {
      unsigned width = uint_width(e.type);
      size_t n = r.remaining() / width;
      if (!r.spend(uint64_t(n) * sizeof(uint64_t))) break;
      e.uints.reserve(n);
      for (size_t i = 0; i < n; ++i) e.uints.push_back(r.be(width));
    }
  }
  return !r.error();
}

// A lut's curves are "curv" or "para" only, read at the reader's position.
element_ref read_curve(reader& r) {
  element e;
  e.type = r.u32();
  // Returning null here does not set the reader's error, so read_curves() drops its set while the
  // rest of the lut is still read.
  if (e.type != sig("curv") && e.type != sig("para")) return nullptr;
  if (!read_body(r, e)) return nullptr;
  return make(std::move(e));
}

// ---- writing

void write_element(writer& w, const element& e);

void write_curves(writer& w, const curve_set& curves) {
  for (const element_ref& c : curves) {
    if (c) write_element(w, *c);
    // Matches the align4() in read_curves(). Elements start on a multiple of 4 in the output, so
    // padding by absolute position also aligns relative to the tag.
    w.pad4();
  }
}

bool is_identity(const float (&m)[12]) {
  static const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (int i = 0; i < 12; ++i)
    if (to_s15f16(m[i]) != to_s15f16(identity[i])) return false;
  return true;
}

// B curves, matrix and M curves; the CLUT and A curves are not written.
void write_lut(writer& w, const lut& l, size_t start) {
  w.u8(l.a_count);
  w.u8(l.b_count);
  w.u16(0);
  // The offsets are known only once the parts are written, so zeros hold their place here. A part
  // that is left out keeps offset 0, which read_lut() takes as absent.
  size_t table = w.pos();
  uint32_t offsets[5] = {};
  w.zeros(sizeof offsets);
  if (!l.b_curves.empty()) {
    offsets[0] = uint32_t(w.pos() - start);
    write_curves(w, l.b_curves);
  }
  if (!l.m_curves.empty()) {
    if (!is_identity(l.matrix)) {
      offsets[1] = uint32_t(w.pos() - start);
      for (float m : l.matrix) w.u32(to_s15f16(m));
    }
    offsets[2] = uint32_t(w.pos() - start);
    write_curves(w, l.m_curves);
  }
  size_t end = w.pos();
  w.seek(table);
  for (uint32_t o : offsets) w.u32(o);
  // Going back to the end matters: whatever is written next would otherwise overwrite the curves,
  // and the element's size would be measured wrongly.
  w.seek(end);
}

void write_mluc(writer& w, const element& e) {
  uint32_t count = uint32_t(e.mluc.size());
  w.u32(count);
  w.u32(12);
  std::vector<std::vector<uint8_t>> strings(count);
  // Strings follow the 16-byte head and the 12-byte records. With two records the first string is
  // at 40; if it has 10 bytes, it is padded to 12 and the second is at 52. This rounding must
  // agree with the pad4() in the loop below.
  uint64_t offset = 16 + uint64_t(count) * 12;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string& key = e.mluc[i].first;
    // A record read without a country (or with a one-letter one) has a key
    // that stops after the underscore: its missing codes are zero bytes.
    const bool coded = key.size() >= 3 && key[2] == '_';
    const std::string codes = coded ? key + std::string(5 - std::min<size_t>(key.size(), 5), '\0') : "en_US";
    utf8_to_utf16be(e.mluc[i].second, strings[i]);
    w.be(uint8_t(codes[0]), 1);
    w.be(uint8_t(codes[1]), 1);
    w.be(uint8_t(codes[3]), 1);
    w.be(uint8_t(codes[4]), 1);
    w.u32(strings[i].size());
    w.u32(offset > UINT32_MAX ? (w.fail(), 0) : offset);
    offset += (strings[i].size() + 3) & ~size_t(3);
  }
  for (const auto& s : strings) {
    w.put(s.data(), s.size());
    w.pad4();
  }
}

void write_element(writer& w, const element& e) {
  element::kind k;
  // An unknown type writes nothing and is not an error, so encode() gives its tag a size of 0.
  if (!kind_of(e.type, k)) {
    vq_warning("unknown type %08x\n", e.type);
    return;
  }
  size_t start = w.pos();
  w.u32(e.type);
  w.u32(0);
  switch (e.type) {
    case sig("XYZ "):
    case sig("sf32"):
      for (float f : e.floats) w.u32(to_s15f16(f));
      break;
    case sig("uf32"):
      for (float f : e.floats) w.u32(to_u16f16(f));
      break;
    case sig("chrm"): {
      // Values go in pairs, so an odd last float is dropped, and the count is capped at what its
      // 16-bit field can hold.
      size_t channels = std::min<size_t>(e.floats.size() / 2, UINT16_MAX);
      w.u16(channels);
      w.u16(0);
      for (size_t i = 0; i < 2 * channels; ++i) w.u32(to_u16f16(e.floats[i]));
      break;
    }
    case sig("curv"):
      if (e.floats.size() <= 1) {
        w.u32(1);
        // An empty curve is written as gamma 1, which is 256 in this format. A curve read with no
        // entries therefore comes back as one entry of the same meaning.
        w.u16(e.floats.empty() ? 256 : fixed(e.floats[0], 256.0, 0, UINT16_MAX));
      } else {
        w.u32(e.floats.size());
        for (float f : e.floats) w.u16(fixed(f, 65535.0, 0, UINT16_MAX));
      }
      break;
    case sig("para"): {
      // The function type is the index of the matching count, so 5 values give type 3. The counts
      // are all different, which makes this unambiguous; any other number of values fails the
      // whole profile.
      const unsigned* type = std::find(std::begin(kParaCounts), std::end(kParaCounts), e.floats.size());
      if (type == std::end(kParaCounts)) return w.fail();
      w.u16(type - kParaCounts);
      w.u16(0);
      for (float f : e.floats) w.u32(to_s15f16(f));
      break;
    }
    case sig("dtim"):
      for (size_t i = 0; i < 6; ++i) w.u16(i < e.uints.size() ? e.uints[i] : 0);
      break;
    case sig("sig "): w.u32(e.uints.empty() ? 0 : e.uints[0]); break;
    case sig("text"): w.put(e.text.c_str(), e.text.size() + 1); break;
    case sig("desc"):
      // The length includes the closing NUL, except that empty text is written as length 0 with no
      // bytes.
      w.u32(e.text.empty() ? 0 : e.text.size() + 1);
      if (!e.text.empty()) w.put(e.text.c_str(), e.text.size() + 1);
      w.u32(0);
      w.u32(0);
      w.u16(0);
      w.u8(0);
      break;
    case sig("mluc"): write_mluc(w, e); break;
    case sig("data"):
      if (e.k == element::kind::data) {
        w.u32(1);
        w.put(e.bytes.data(), e.bytes.size());
      } else {
        w.u32(0);
        w.put(e.text.data(), e.text.size());
      }
      break;
    case sig("mAB "):
    case sig("mBA "):
      if (e.lut) write_lut(w, *e.lut, start);
      break;
    default:
      for (uint64_t v : e.uints) w.be(v, uint_width(e.type));
  }
}

}  // namespace

// Decides which types both directions accept. A new type needs a case here and in the switches of
// read_body() and write_element(), or it falls into their integer defaults with a width of 0. When
// the result is false, out is left untouched.
bool kind_of(uint32_t type, element::kind& out) {
  switch (type) {
    case sig("XYZ "):
    case sig("sf32"):
    case sig("uf32"):
    case sig("chrm"):
    case sig("curv"):
    case sig("para"): out = element::kind::floats; return true;
    case sig("dtim"):
    case sig("sig "):
    case sig("ui08"):
    case sig("ui16"):
    case sig("ui32"):
    case sig("ui64"): out = element::kind::uints; return true;
    case sig("text"):
    case sig("desc"): out = element::kind::text; return true;
    case sig("mluc"): out = element::kind::mluc; return true;
    case sig("data"): out = element::kind::data; return true;
    case sig("mAB "):
    case sig("mBA "): out = element::kind::lut; return true;
  }
  return false;
}

// The reads follow the header's byte layout, so their order must not change. Short data leaves the
// missing number fields at 0 and returns false; the values are judged separately by
// header_is_usable().
bool read_header(const uint8_t* data, size_t size, header& h, uint32_t& tag_count) {
  reader r(data, size);
  h.size = r.u32();
  h.cmm = r.u32();
  h.version = r.u32();
  h.device_class = r.u32();
  h.colour_space = r.u32();
  h.connection_space = r.u32();
  for (uint16_t& d : h.date) d = r.u16();
  h.magic = r.u32();
  h.platform = r.u32();
  h.flags = r.u32();
  h.manufacturer = r.u32();
  h.model = r.u32();
  h.attributes = r.u64();
  h.intent = r.u32();
  for (int32_t& i : h.illuminant) i = int32_t(r.u32());
  h.creator = r.u32();
  if (const uint8_t* id = r.take(16)) std::memcpy(h.id, id, 16);
  if (const uint8_t* reserved = r.take(28)) std::memcpy(h.reserved, reserved, 28);
  tag_count = r.u32();
  return !r.error();
}

bool header_is_usable(const header& h, uint32_t tag_count, size_t size) {
  // The min() keeps the subtraction from wrapping for data shorter than the header: the room is
  // then 0 and even one 12-byte entry does not fit. The stated size must equal the real one, so
  // trailing bytes are refused.
  return tag_count != 0 && uint64_t(tag_count) * 12 <= size - std::min(size, kHeaderSize + 4) &&
         h.size == size && h.magic == sig("acsp");
}

std::vector<tag_entry> read_table(const uint8_t* data, size_t size, uint32_t tag_count) {
  reader r(data, size);
  r.seek(kHeaderSize + 4);
  // Only the table itself is checked here, before its memory is allocated; where the entries point
  // is checked by read_elements().
  if (!r.fits(uint64_t(tag_count) * 12)) return {};
  std::vector<tag_entry> table(tag_count);
  for (tag_entry& t : table) {
    t.signature = r.u32();
    t.offset = r.u32();
    t.size = r.u32();
  }
  return table;
}

// Null with error false means a tag that is merely not understood, while error true means damaged
// data. The budget is reduced in place, so consecutive calls draw on the same amount.
element_ref read_element(const uint8_t* tag, size_t size, bool& error, uint64_t& budget) {
  try {
    reader r(tag, size, &budget);
    element e;
    e.type = r.u32();
    bool has_value = !r.error() && read_body(r, e);
    error = r.error();
    return has_value && !error ? make(std::move(e)) : nullptr;
  } catch (const std::bad_alloc&) {
    error = true;  // sizes are bounded by the tag, but memory may still run out
    return nullptr;
  }
}

bool read_elements(const uint8_t* data, size_t size, const std::vector<tag_entry>& table,
                   std::vector<element_ref>& out) {
  std::vector<uint32_t> order(table.size());
  std::iota(order.begin(), order.end(), 0u);
  // Sorting by offset puts tags that share bytes next to each other, so comparing with the
  // previous one is enough to find them. The indices are sorted, not the table, so that results
  // land in table order.
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return table[a].offset < table[b].offset; });
  out.assign(table.size(), nullptr);
  // One budget covers the whole profile. Tags at different offsets may overlap and are decoded
  // separately, so bounding each tag alone would not bound the total.
  uint64_t budget = decode_budget(size);
  const tag_entry* previous = nullptr;
  element_ref shared;
  for (uint32_t index : order) {
    const tag_entry& t = table[index];
    if (previous && t.offset == previous->offset) {
      // Tags at one offset must agree on the size. Three curve tags with equal offset and size are
      // decoded once and share the element, even when that element is null.
      if (t.size != previous->size) return false;
    } else {
      if (uint64_t(t.offset) + t.size > size) return false;
      bool error = false;
      shared = read_element(data + t.offset, t.size, error, budget);
      if (error) return false;
    }
    out[index] = shared;
    previous = &t;
  }
  return true;
}

namespace {

bool encode(const std::vector<tag_to_write>& tags, const profile_kind& kind, std::vector<uint8_t>& out) {
  out.clear();
  // Keeps the header and the 12-byte entries together within 32 bits before any of them is
  // written.
  if (tags.size() > (UINT32_MAX - kHeaderSize) / 12) return false;
  writer w(out);
  w.u32(0);  // size, filled in last
  w.u32(0);
  w.u32(0x04200000);
  w.u32(kind.device_class);
  w.u32(kind.colour_space);
  w.u32(kind.connection_space);
  for (uint16_t d : {2015, 7, 14, 8, 0, 0}) w.u16(d);
  w.u32(sig("acsp"));
  w.zeros(4 * 4 + 8);  // platform, flags, manufacturer, model, attributes
  w.u32(1);            // relative colorimetric
  // D50 as s15f16 numbers: 63190 / 65536 is about 0.9642, then 1, then about 0.8249.
  for (uint32_t d50 : {63190u, 65536u, 54061u}) w.u32(d50);
  w.u32(0);
  w.zeros(16 + 28);  // profile ID, reserved
  w.u32(tags.size());
  w.zeros(tags.size() * 12);

  std::vector<tag_entry> table(tags.size());
  // The key is the address, not the content: tags with the same element or raw pointer share one
  // stored copy, while equal bytes at two addresses are written twice.
  std::map<const void*, tag_entry> written;  // by element, or by raw bytes
  for (size_t i = 0; i < tags.size(); ++i) {
    table[i].signature = tags[i].signature;
    const element* e = tags[i].value.get();
    const void* key = e ? static_cast<const void*>(e) : tags[i].raw;
    // A tag with neither an element nor raw bytes keeps its table entry, with size 0, so the tag
    // count written above stays right.
    if (!key) {
      vq_warning("unknown type %08x\n", 0u);
      table[i].offset = uint32_t(w.pos());
      continue;
    }
    auto found = written.find(key);
    if (found == written.end()) {
      tag_entry placed{0, uint32_t(w.pos()), 0};
      if (e) write_element(w, *e);
      else w.put(tags[i].raw, tags[i].raw_size);
      // The size is taken before padding, so the table states the true length while the next
      // element still starts on a multiple of 4.
      placed.size = uint32_t(w.pos() - placed.offset);
      w.pad4();
      found = written.emplace(key, placed).first;
    }
    table[i].offset = found->second.offset;
    table[i].size = found->second.size;
  }
  // The total must be taken before seeking back, since pos() follows the writer and not the end of
  // the output.
  size_t total = w.pos();
  w.seek(kHeaderSize + 4);
  for (const tag_entry& t : table) {
    w.u32(t.signature);
    w.u32(t.offset);
    w.u32(t.size);
  }
  w.seek(0);
  w.u32(total);
  // One check at the end is enough because the writer ignores writes after its first error. On
  // false, out may hold a partial profile.
  return !w.error();
}

}  // namespace

// The writer catches its own failed growth; this handler covers the tables, map and strings
// allocated around it.
bool encode_profile(const std::vector<tag_to_write>& tags, const profile_kind& kind, std::vector<uint8_t>& out) {
  try {
    return encode(tags, kind, out);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool utf16be_to_utf8(const uint8_t* bytes, size_t length, std::string& out) {
  out.clear();
  // An odd last byte is ignored.
  size_t units = length / 2;
  for (size_t i = 0; i < units; ++i) {
    uint32_t c = uint32_t(bytes[2 * i]) << 8 | bytes[2 * i + 1];
    // A low surrogate is valid only after a high one, and that case is consumed below. On false,
    // out keeps what was converted so far.
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= units) return false;
      uint32_t low = uint32_t(bytes[2 * i + 2]) << 8 | bytes[2 * i + 3];
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // Each surrogate carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, which
      // is written as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18);
      out += char(0x80 | (c >> 12 & 0x3F));
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return true;
}

bool utf8_to_utf16be(const std::string& text, std::vector<uint8_t>& out) {
  out.clear();
  auto unit = [&](uint32_t u) {
    out.push_back(uint8_t(u >> 8));
    out.push_back(uint8_t(u));
  };
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    uint8_t b = s[i];
    // Counts the continuation bytes announced by the lead byte; 4 marks a byte that cannot start a
    // character.
    unsigned extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 4;
    if (extra == 4 || i + extra >= n) return false;
    // The mask keeps the lead byte's payload: 5 bits with one continuation byte, 4 with two, 3
    // with three.
    uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (unsigned k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      c = c << 6 | (s[i + k] & 0x3F);
    }
    static const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
    // Rejects characters coded longer than necessary, such as C0 80 for 0, as well as surrogates
    // and values above 0x10FFFF. Whatever passes fits one unit or one surrogate pair.
    if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace vq_icc
