// Builders of text parameter dictionaries for the text style and rendering tests.
#pragma once
#include <initializer_list>
#include <vector>

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_text.h"

namespace text_fixtures {

inline vq_sptr<zi_object> str(const char* s) { return vq_value_of<vq_sptr<zi_string>>({zi_string::create(s)}); }
inline vq_sptr<zi_object> f64(double v) { return vq_value_of<double>({v}); }
inline vq_sptr<zi_object> f64x2(double a, double b) { return vq_value_of<double>({a, b}); }
inline vq_sptr<zi_object> i32(int32_t v) { return vq_value_of<int32_t>({v}); }
inline vq_sptr<zi_object> rgba(double r, double g, double b, double a) { return vq_value_of<double>({r, g, b, a}); }
inline vq_sptr<zi_object> range(uint32_t location, uint32_t length) {
  return vq_value_of<uint32_t>({location, length});
}

// {key: value...} with later entries winning.
inline vq_sptr<zi_dict> dict(std::initializer_list<vq_dict_entry> entries) { return vq_dict_of(entries); }

// base with entries over it.
inline vq_sptr<zi_dict> with(const vq_sptr<zi_dict>& base, std::initializer_list<vq_dict_entry> entries) {
  return base->_merge(vq_dict_of(entries));
}

// The "styles" entry for these style dictionaries.
inline vq_sptr<zi_object> styles(std::initializer_list<vq_sptr<zi_dict>> list) {
  return vq_object_value(vq_array_from(list));
}

// Text in an installed font, opaque white fill, nothing else.
inline vq_sptr<zi_dict> plain_text(const char* text, double size = 40) {
  return dict({{zi_text::kTextKey(), str(text)},
               {zi_text::kFontNameKey(), str("Liberation Sans")},
               {zi_text::kFontWeightKey(), str("Regular")},
               {zi_text::kFontSizeKey(), f64(size)},
               {zi_text::kFillColorKey(), rgba(1, 1, 1, 1)}});
}

}  // namespace text_fixtures
