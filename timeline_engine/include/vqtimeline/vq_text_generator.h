// The text generator: the head node of a title clip's graph. Its inputs are the
// text and every style setting (each can be edited and keyframed like any effect
// parameter); its picture is the text rendered with the settings in force.
#pragma once
#include "vqbase/vq_effect.h"
#include "vqbase/vq_rect.h"

// A range of characters (UTF-16 units) of a title; ends wrap as 32-bit unsigned numbers.
struct vq_char_range {
  uint32_t location, length;
};

class VQ_EXPORT zi_text_generator : public zi_node {
 public:
  static constexpr vq_v2lu kId{0x1e5784bf32d23046ull, 0x72e29911fc370f9cull};
  static const vq_sptr<zi_string>& kClassNameValue();  // "zi_text_generator"
  static const vq_sptr<zi_string>& kTextInfoKey();     // "text-info"
  static const vq_sptr<zi_string>& kInputsKey();       // "inputs"
  // The text keys (the renderer's own strings).
  static const vq_sptr<zi_string>& kTextKey();
  static const vq_sptr<zi_string>& kFontNameKey();
  static const vq_sptr<zi_string>& kFontWeightKey();
  static const vq_sptr<zi_string>& kFontSizeKey();
  static const vq_sptr<zi_string>& kAlignmentKey();
  static const vq_sptr<zi_string>& kKerningKey();
  static const vq_sptr<zi_string>& kLineSpacingKey();
  static const vq_sptr<zi_string>& kParaSpacingKey();
  static const vq_sptr<zi_string>& kFillActiveKey();
  static const vq_sptr<zi_string>& kFillColorKey();
  static const vq_sptr<zi_string>& kStrokeActiveKey();
  static const vq_sptr<zi_string>& kStrokeColorKey();
  static const vq_sptr<zi_string>& kStrokeSizeKey();
  static const vq_sptr<zi_string>& kBgActiveKey();
  static const vq_sptr<zi_string>& kBgColorKey();
  static const vq_sptr<zi_string>& kBgPaddingKey();
  static const vq_sptr<zi_string>& kShadowActiveKey();
  static const vq_sptr<zi_string>& kShadowColorKey();
  static const vq_sptr<zi_string>& kShadowOffsetKey();
  static const vq_sptr<zi_string>& kShadowBlurKey();
  static const vq_sptr<zi_string>& kTextBoxKey();
  static const vq_sptr<zi_string>& kStylesKey();
  static const vq_sptr<zi_string>& kStyleRangeKey();
  static const vq_sptr<zi_string>& kSelectedRangeKey();
  static const vq_sptr<zi_string>& kPreviewKey();
  static const vq_sptr<zi_string>& kProjectSizeKey();   // "project size", inside "text-info"
  static const vq_sptr<zi_string>& kTextLocationKey();  // "text location": where the title starts

  // The class defaults merged under {"text-info": dict}: the inputs keep their
  // defaults, but for the font size, which follows the height of a "project size".
  static vq_sptr<zi_text_generator> create(const vq_sptr<zi_dict>& dict);
  // Generator, orientation, framing, transform, colour and audio gain in a chain;
  // a "text location" of dict feeds the transform's translation.
  static vq_sptr<zi_graph> create_text_graph(const vq_sptr<zi_dict>& dict);

  explicit zi_text_generator(const vq_sptr<zi_dict>& state) : zi_node(state) {}

  // The renderer's parameters at the context: the 24 inputs' values (null without
  // a context) and "text-info".
  virtual vq_sptr<zi_dict> params(const vq_sptr<zi_context>& context) const = 0;
  // The settings of a character range: the base merged with the styles it touches.
  virtual vq_sptr<zi_dict> style_at(const vq_sptr<zi_context>& context, vq_char_range range) const = 0;
  // The entries keys[0..n) of style_at into values[0..n), read without making the others.
  virtual void style_values_at(const vq_sptr<zi_context>& context, vq_char_range range,
                               const vq_sptr<zi_string>* keys, size_t n, vq_sptr<zi_object>* values) const = 0;
  // The one style of a range (exact, or under a caret); -1: the base settings
  // apply; -2: the range cuts across styles.
  virtual int32_t style_index(const vq_sptr<zi_context>& context, vq_char_range range) const = 0;
  // The text box centred on the origin (x, y, width, height); zeros without a context.
  vq_rectd text_rect(const zi_context* context) const;

  virtual vq_sptr<zi_vpin> text_pin() const = 0;
  virtual vq_sptr<zi_vpin> font_name_pin() const = 0;
  virtual vq_sptr<zi_vpin> font_weight_pin() const = 0;
  virtual vq_sptr<zi_vpin> font_size_pin() const = 0;
  virtual vq_sptr<zi_vpin> alignment_pin() const = 0;
  virtual vq_sptr<zi_vpin> kerning_pin() const = 0;
  virtual vq_sptr<zi_vpin> line_spacing_pin() const = 0;
  virtual vq_sptr<zi_vpin> paragraph_spacing_pin() const = 0;
  virtual vq_sptr<zi_vpin> fill_active_pin() const = 0;
  virtual vq_sptr<zi_vpin> fill_color_pin() const = 0;
  virtual vq_sptr<zi_vpin> outline_active_pin() const = 0;
  virtual vq_sptr<zi_vpin> outline_color_pin() const = 0;
  virtual vq_sptr<zi_vpin> outline_width_pin() const = 0;
  virtual vq_sptr<zi_vpin> bg_active_pin() const = 0;
  virtual vq_sptr<zi_vpin> bg_color_pin() const = 0;
  virtual vq_sptr<zi_vpin> bg_padding_pin() const = 0;
  virtual vq_sptr<zi_vpin> shadow_active_pin() const = 0;
  virtual vq_sptr<zi_vpin> shadow_color_pin() const = 0;
  virtual vq_sptr<zi_vpin> shadow_offset_pin() const = 0;
  virtual vq_sptr<zi_vpin> shadow_blur_pin() const = 0;
  virtual vq_sptr<zi_vpin> text_box_pin() const = 0;
  virtual vq_sptr<zi_vpin> styles_pin() const = 0;
  virtual vq_sptr<zi_vpin> selected_range_pin() const = 0;
  virtual vq_sptr<zi_vpin> preview_pin() const = 0;
  vq_sptr<zi_value> value(const vq_sptr<zi_context>& context) const { return _value(context); }

  vq_sptr<zi_object> _query(vq_v2lu id) override;
};
