// Attributed text: UTF-16 text with ranged attributes (font, colours, stroke,
// kerning, paragraph style). Titles are described by text parameter dictionaries;
// this is the form in which their text is edited, laid out and converted to and
// from the program's text documents. Ranges count UTF-16 code units.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vqbase/vq_host.h"

struct vq_text_range {
  uint64_t location = 0;
  uint64_t length = 0;
  bool operator==(const vq_text_range&) const = default;
};

// A colour as its maker gave it: the components of its own colour space
// (1 grey, 3 RGB, 4 CMYK...) and alpha. Engine-made colours are sRGB or grey.
struct vq_text_color {
  uint32_t components = 3;
  double c[4] = {0, 0, 0, 0};
  double alpha = 1;

  static vq_text_color rgb(double red, double green, double blue, double alpha) {
    return {3, {red, green, blue, 0}, alpha};
  }
  static vq_text_color grey(double white, double alpha) { return {1, {white, 0, 0, 0}, alpha}; }
  bool operator==(const vq_text_color&) const = default;
};

// A font by family, face (style name inside the family) and size in points.
struct vq_text_font {
  std::string family;
  std::string face;
  double size = 0;
  bool operator==(const vq_text_font&) const = default;
};

// Alignment codes: 0 left, 1 right, 2 centre, 3 justified, 4 natural.
// Lines always wrap at word boundaries.
struct vq_paragraph_style {
  int32_t alignment = 4;
  double line_spacing = 0;       // extra space between the lines of a paragraph, points
  double paragraph_spacing = 0;  // space after the paragraph, points
  bool operator==(const vq_paragraph_style&) const = default;
};

// The attributes of a run. A stroke width is a percentage of the font size:
// positive strokes only, negative strokes and fills, 0 fills only.
struct vq_text_attributes {
  std::optional<vq_text_font> font;
  std::optional<vq_text_color> foreground;
  std::optional<vq_text_color> background;
  std::optional<vq_text_color> stroke_color;
  std::optional<double> stroke_width;
  std::optional<double> kern;  // extra space after each character, points
  std::optional<vq_paragraph_style> paragraph;
  // Names of further attributes the text carries that the engine does not handle.
  std::vector<std::string> unhandled;

  bool operator==(const vq_text_attributes&) const = default;
  // Takes every attribute other sets, keeping the rest.
  VQ_EXPORT void add(const vq_text_attributes& other);
};

class VQ_EXPORT vq_attributed_string {
 public:
  struct run {
    vq_text_range range;
    vq_text_attributes attributes;
  };

  vq_attributed_string() = default;
  explicit vq_attributed_string(std::u16string text);
  // Text from UTF-8; malformed sequences become U+FFFD.
  static vq_attributed_string from_utf8(const char* bytes, uint64_t length);

  const std::u16string& text() const { return text_; }
  uint64_t length() const { return text_.size(); }
  // The text as UTF-8 (unpaired surrogates become U+FFFD). With offsets, also the
  // byte offset of every UTF-16 unit, plus one entry for the end.
  std::string utf8(std::vector<uint32_t>* offsets = nullptr) const;

  // Sets attributes over the part of range inside the text, attribute by attribute.
  void add_attributes(vq_text_range range, const vq_text_attributes& attributes);
  // Maximal runs of equal attributes covering the whole text, in order.
  const std::vector<run>& runs() const { return runs_; }
  // The attributes at a UTF-16 index (the last run's past the end; none for empty text).
  const vq_text_attributes& attributes_at(uint64_t index) const;

 private:
  void split_at(uint64_t index);
  void coalesce();

  std::u16string text_;
  std::vector<run> runs_;  // empty exactly when the text is
};
