// Byte-level ICC profile reading and writing over plain values. The engine's
// profile objects convert between these values and engine values; everything
// here works on untrusted bytes and never reads outside the span it is given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vq_icc {

constexpr uint32_t sig(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}

constexpr size_t kHeaderSize = 128;
constexpr size_t kFlagsOffset = 44;
constexpr size_t kIntentOffset = 64;
constexpr size_t kIdOffset = 84;

struct header {
  uint32_t size = 0;
  uint32_t cmm = 0;
  uint32_t version = 0;
  uint32_t device_class = 0;
  uint32_t colour_space = 0;
  uint32_t connection_space = 0;
  uint16_t date[6] = {};  // year, month, day, hours, minutes, seconds
  uint32_t magic = 0;     // "acsp"
  uint32_t platform = 0;
  uint32_t flags = 0;
  uint32_t manufacturer = 0;
  uint32_t model = 0;
  uint64_t attributes = 0;
  uint32_t intent = 0;
  int32_t illuminant[3] = {};
  uint32_t creator = 0;
  uint8_t id[16] = {};
  uint8_t reserved[28] = {};
};

struct tag_entry {
  uint32_t signature = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};

struct element;
using element_ref = std::shared_ptr<const element>;
using curve_set = std::vector<element_ref>;  // empty: no curves

// A lutAtoB ("mAB ") or lutBtoA ("mBA ") element. For lutAtoB the A side is
// the input, for lutBtoA the output.
struct lut {
  bool a_to_b = true;
  uint8_t a_count = 0;
  uint8_t b_count = 0;
  curve_set b_curves;
  float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // 3x3 row by row, then offsets
  curve_set m_curves;
  bool has_clut = false;
  std::vector<float> clut;  // 16 grid sizes, then the entries scaled to 0..1
  curve_set a_curves;
};

// One tagged element: its type signature and the value that type carries.
struct element {
  enum class kind : uint8_t { floats, uints, text, mluc, data, lut };
  uint32_t type = 0;
  kind k = kind::floats;
  std::vector<float> floats;    // XYZ, sf32, uf32, chrm, curv, para
  std::vector<uint64_t> uints;  // dtim, sig, ui08..ui64
  std::string text;             // text, desc, data with a text flag
  std::vector<uint8_t> bytes;   // data with a binary flag
  std::vector<std::pair<std::string, std::string>> mluc;  // "en_US" -> UTF-8, record order
  std::shared_ptr<const vq_icc::lut> lut;
};

// The value kind a type signature carries; false for types this codec does not know.
bool kind_of(uint32_t type, element::kind& out);

// Header and tag count. Returns false when the bytes cannot hold them.
bool read_header(const uint8_t* data, size_t size, header& out, uint32_t& tag_count);
// True when the tag table can be read: count > 0, table inside the data,
// size field equal to the length, "acsp" signature.
bool header_is_usable(const header& h, uint32_t tag_count, size_t size);
std::vector<tag_entry> read_table(const uint8_t* data, size_t size, uint32_t tag_count);

// Reads every tag's element, in table order (null where a type is unknown).
// Tags at one offset share an element. Returns false when a tag cannot be
// read, or when the values decoded would outgrow a small multiple of the
// profile's size: tags that overlap, or records that name one string many
// times, would otherwise make a small file decode to gigabytes.
bool read_elements(const uint8_t* data, size_t size, const std::vector<tag_entry>& table,
                   std::vector<element_ref>& out);

// Bytes of values a profile of size bytes may decode to.
inline uint64_t decode_budget(size_t size) { return uint64_t(size) * 8 + 65536; }

// One element from the bytes of a tag (the type signature first). Null with
// error set when the bytes are malformed or the values would take more than
// budget bytes (what they take is subtracted); null without error for
// unknown types.
element_ref read_element(const uint8_t* tag, size_t size, bool& error, uint64_t& budget);

// Feeds the bytes over which the profile ID is computed: the whole profile
// with flags, rendering intent and ID taken as zero.
template <class Feed>
void for_each_id_piece(const uint8_t* data, size_t size, Feed feed) {
  static const uint8_t zeros[16] = {};
  size_t pos = 0;
  for (auto [at, len] : {std::pair<size_t, size_t>{kFlagsOffset, 4}, {kIntentOffset, 4}, {kIdOffset, 16}}) {
    if (at + len > size) break;
    feed(data + pos, at - pos);
    feed(zeros, len);
    pos = at + len;
  }
  if (pos < size) feed(data + pos, size - pos);
}

// One entry of a profile to encode; tags that hold the same element object
// (or the same raw bytes) are written once and share its offset.
struct tag_to_write {
  uint32_t signature = 0;
  element_ref value;  // null: the raw bytes, or size 0 and a warning without them
  // A tag read from a profile whose type this codec does not know: its bytes,
  // written back unchanged.
  const uint8_t* raw = nullptr;
  size_t raw_size = 0;
};

// The header fields that say what a profile describes.
struct profile_kind {
  uint32_t device_class = sig("scnr");
  uint32_t colour_space = sig("RGB ");
  uint32_t connection_space = sig("XYZ ");
};

// Encodes the header (fixed but for the kind), tag table and elements. The
// profile ID is left zero (the caller digests and stores it). False on a
// write error.
bool encode_profile(const std::vector<tag_to_write>& tags, const profile_kind& kind, std::vector<uint8_t>& out);

// Strict conversions used by "mluc"; false on malformed input (the output then
// holds what was converted before the fault).
bool utf16be_to_utf8(const uint8_t* bytes, size_t length, std::string& out);
bool utf8_to_utf16be(const std::string& text, std::vector<uint8_t>& out);

}  // namespace vq_icc
