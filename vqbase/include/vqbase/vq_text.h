// Text parameters of titles: the keys of the flat text parameter dictionary and
// the conversions between it and attributed text.
//
// Values are zi_values read through element conversion, so any numeric element
// type is accepted; "styles" is an object value holding a zi_array of style
// dictionaries, "text-info" a zi_dict stored directly.
#pragma once
#include "vqbase/vq_array.h"
#include "vqbase/vq_attributed_string.h"
#include "vqbase/vq_dict.h"

// Holder of the key accessors; each returns a process-wide string (borrowed).
class VQ_EXPORT zi_text {
 public:
  zi_text() = delete;

  static const vq_sptr<zi_string>& kTextKey();            // "text": string
  static const vq_sptr<zi_string>& kFontNameKey();        // "font name": family
  static const vq_sptr<zi_string>& kFontWeightKey();      // "font weight": face inside the family
  static const vq_sptr<zi_string>& kFontSizeKey();        // "font size": f64, points (one point is one pixel)
  static const vq_sptr<zi_string>& kAlignmentKey();       // "alignment": i32, above 3 (or negative) is natural
  static const vq_sptr<zi_string>& kKerningKey();         // "kerning": f64, points
  static const vq_sptr<zi_string>& kLineSpacingKey();     // "line spacing": f64, points
  static const vq_sptr<zi_string>& kParaSpacingKey();     // "paragraph spacing": f64, points
  static const vq_sptr<zi_string>& kFillActiveKey();      // "fill active": i32, 1 keeps glyphs filled under an outline
  static const vq_sptr<zi_string>& kFillColorKey();       // "fill color": f64 x4, sRGB RGBA
  static const vq_sptr<zi_string>& kStrokeActiveKey();    // "outline active": i32
  static const vq_sptr<zi_string>& kStrokeColorKey();     // "outline color": f64 x4
  static const vq_sptr<zi_string>& kStrokeSizeKey();      // "outline width": f64, percent of the font size
  static const vq_sptr<zi_string>& kBgActiveKey();        // "bg active": i32
  static const vq_sptr<zi_string>& kBgColorKey();         // "bg color": f64 x4
  static const vq_sptr<zi_string>& kBgPaddingKey();       // "bg padding": f64, pixels on every side
  static const vq_sptr<zi_string>& kShadowActiveKey();    // "shadow active": i32, exactly 1 draws a shadow
  static const vq_sptr<zi_string>& kShadowColorKey();     // "shadow color": f64 x4
  static const vq_sptr<zi_string>& kShadowOffsetKey();    // "shadow offset": f64 x2, pixels
  static const vq_sptr<zi_string>& kShadowBlurKey();      // "shadow blur": f64, pixels
  static const vq_sptr<zi_string>& kTextBoxKey();         // "text box": f64 x2, text units
  static const vq_sptr<zi_string>& kStylesKey();          // "styles": object value of a zi_array
  static const vq_sptr<zi_string>& kStyleRangeKey();      // "style range": u32 x2, UTF-16 location, length
  static const vq_sptr<zi_string>& kParagraphStyleKey();  // "paragraph style": never stored
  static const vq_sptr<zi_string>& kSelectedRangeKey();   // "selected range": u32 x2
  static const vq_sptr<zi_string>& kPreviewKey();         // "preview": i32, highlights the selection
  static const vq_sptr<zi_string>& kTextInfoKey();        // "text-info": zi_dict
  static const vq_sptr<zi_string>& kProjectSizeKey();     // "project size": f64 x2 inside "text-info"
};

// One style dictionary per attribute run of text, in run order (a new array).
VQ_EXPORT vq_sptr<zi_array> stylesForAttributedString(const vq_attributed_string& text);

// The attributed text a parameter dictionary describes: base attributes over the
// whole text, the selection highlight, then every style in order. Failures are
// logged and skipped; a missing text is empty text, a missing font the system font.
VQ_EXPORT vq_attributed_string stringFromParams(const vq_sptr<zi_dict>& params);
