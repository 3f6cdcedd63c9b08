// Attributed text: runs of attributes kept as a partition of the text.
#include "vqbase/vq_attributed_string.h"

#include <algorithm>

namespace {

// Converts text between UTF-8 and UTF-16 and keeps its attributes as a sorted list of runs that
// touch end to end and cover the whole text. Adding attributes clamps the range, cuts the runs at
// both of its ends, changes the runs inside and then joins equal neighbours, in that order.
// Lookups search the runs by their start. Malformed input becomes U+FFFD in either direction and
// is not reported as an error.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at s[i]; advances i. Malformed input gives U+FFFD
// and consumes one byte, as a lenient decoder does.
char32_t decode_utf8(const unsigned char* s, uint64_t n, uint64_t& i) {
  // The caller must ensure i < n, since this byte is read before any check.
  const unsigned char b = s[i];
  int extra;
  char32_t cp, min;
  if (b < 0x80) {
    ++i;
    return b;
  } else if ((b & 0xE0) == 0xC0) {
    extra = 1, cp = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2, cp = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3, cp = b & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + extra >= n) {  // truncated sequence
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = cp << 6 | (s[i + k] & 0x3F);
  }
  // Rejects overlong forms, values past Unicode and encoded surrogates. C0 80 decodes to 0, below
  // its minimum of 0x80, so it yields two U+FFFD: one here and one for the stray 80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += extra + 1;
  return cp;
}

// Shifts bind tighter than |, so U+20AC gives E2 82 AC. Surrogates are not checked here; utf8()
// replaces lone ones first.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | cp >> 6);
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | cp >> 12);
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | cp >> 18);
    out += char(0x80 | (cp >> 12 & 0x3F));
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

const vq_text_attributes& no_attributes() {
  static const vq_text_attributes* const none = new vq_text_attributes;  // never destroyed
  return *none;
}

}  // namespace

void vq_text_attributes::add(const vq_text_attributes& other) {
  if (other.font) font = other.font;
  if (other.foreground) foreground = other.foreground;
  if (other.background) background = other.background;
  if (other.stroke_color) stroke_color = other.stroke_color;
  if (other.stroke_width) stroke_width = other.stroke_width;
  if (other.kern) kern = other.kern;
  if (other.paragraph) paragraph = other.paragraph;
  // Names are joined as a set: those already present keep their place and new ones go to the end.
  for (const std::string& name : other.unhandled) {
    if (std::find(unhandled.begin(), unhandled.end(), name) == unhandled.end()) unhandled.push_back(name);
  }
}

vq_attributed_string::vq_attributed_string(std::u16string text) : text_(std::move(text)) {
  // Empty text has no run at all, so run lengths are never zero here and attributes_at needs its
  // own case for it.
  if (!text_.empty()) runs_.push_back({{0, text_.size()}, {}});
}

vq_attributed_string vq_attributed_string::from_utf8(const char* bytes, uint64_t length) {
  std::u16string text;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  for (uint64_t i = 0; s && i < length;) {
    const char32_t cp = decode_utf8(s, length, i);
    if (cp >= 0x10000) {
      // Code points past the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600, which
      // gives D83D and DE00.
      text += char16_t(0xD800 + ((cp - 0x10000) >> 10));
      text += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      text += char16_t(cp);
    }
  }
  return vq_attributed_string(std::move(text));
}

std::string vq_attributed_string::utf8(std::vector<uint32_t>* offsets) const {
  std::string out;
  out.reserve(text_.size());
  // One entry per UTF-16 unit plus one for the end: "a€" gives 0, 1, 4.
  if (offsets) offsets->assign(text_.size() + 1, 0);
  for (size_t i = 0; i < text_.size();) {
    if (offsets) (*offsets)[i] = uint32_t(out.size());
    const char16_t u = text_[i];
    char32_t cp = u;
    size_t units = 1;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text_.size() && text_[i + 1] >= 0xDC00 && text_[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text_[i + 1]) - 0xDC00);
      units = 2;
      // Both halves of a pair map to the first byte of the same character.
      if (offsets) (*offsets)[i + 1] = uint32_t(out.size());
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      cp = kReplacement;
    }
    append_utf8(out, cp);
    i += units;
  }
  if (offsets) (*offsets)[text_.size()] = uint32_t(out.size());
  return out;
}

void vq_attributed_string::split_at(uint64_t index) {
  for (size_t k = 0; k < runs_.size(); ++k) {
    run& r = runs_[k];
    // Both comparisons are strict, so an index on a run boundary or at the end of the text cuts
    // nothing and no empty run appears. Cutting {0, 10} at 4 gives {0, 4} and {4, 6}.
    if (index > r.range.location && index < r.range.location + r.range.length) {
      run tail{{index, r.range.location + r.range.length - index}, r.attributes};
      r.range.length = index - r.range.location;
      // The insertion may move the vector's storage, so r must not be used after it.
      runs_.insert(runs_.begin() + ptrdiff_t(k) + 1, std::move(tail));
      return;
    }
  }
}

void vq_attributed_string::coalesce() {
  std::vector<run> merged;
  merged.reserve(runs_.size());
  for (run& r : runs_) {
    // Adding lengths is enough because neighbouring runs touch; a gap between them would be lost
    // here.
    if (!merged.empty() && merged.back().attributes == r.attributes) {
      merged.back().range.length += r.range.length;
    } else {
      merged.push_back(std::move(r));
    }
  }
  runs_ = std::move(merged);
}

void vq_attributed_string::add_attributes(vq_text_range range, const vq_text_attributes& attributes) {
  const uint64_t start = std::min<uint64_t>(range.location, text_.size());
  // Clamped by subtraction, so a huge length cannot wrap: location 8, length 10 in a text of 10
  // ends at 10.
  const uint64_t end = start + std::min<uint64_t>(range.length, text_.size() - start);
  if (start == end) return;
  split_at(start);
  split_at(end);
  for (run& r : runs_) {
    // After the two cuts each run lies wholly inside or outside the range, so testing its start
    // suffices.
    if (r.range.location >= start && r.range.location < end) r.attributes.add(attributes);
  }
  coalesce();
}

const vq_text_attributes& vq_attributed_string::attributes_at(uint64_t index) const {
  if (runs_.empty()) return no_attributes();
  // Finds the first run starting after index and steps back one: with starts 0, 4 and 9, index 5
  // gives the run at 4. An index past the end gives the last run.
  auto it = std::upper_bound(runs_.begin(), runs_.end(), index,
                             [](uint64_t i, const run& r) { return i < r.range.location; });
  return it == runs_.begin() ? runs_.front().attributes : std::prev(it)->attributes;
}
