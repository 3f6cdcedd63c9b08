// Text parameter keys and the conversions between parameter dictionaries and
// attributed text. Everything a project file holds is read defensively: values
// of the wrong kind act as 0, and nothing here reports failure to the caller.
#include "vqbase/vq_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "vq_text_font.h"
#include "vq_text_params.h"
#include "vqbase/vq_dict_builder.h"

// Turns parameter dictionaries into attributed text and attributed text back into style
// dictionaries. stringFromParams lays attributes down in layers: base attributes over the whole
// text, then the editor's selection, then the styles in array order, each over its own range.
// Values inside a style pass through read_object, which reduces them to a text_object for the as_
// conversions, while top-level parameters are read straight from their zi_value.
// stylesForAttributedString goes the other way and makes one dictionary per run, using the same
// keys.
#define VQ_TEXT_KEY(accessor, literal) \
  const vq_sptr<zi_string>& zi_text::accessor() { VQ_KEY_STRING(literal); }

VQ_TEXT_KEY(kTextKey, "text")
VQ_TEXT_KEY(kFontNameKey, "font name")
VQ_TEXT_KEY(kFontWeightKey, "font weight")
VQ_TEXT_KEY(kFontSizeKey, "font size")
VQ_TEXT_KEY(kAlignmentKey, "alignment")
VQ_TEXT_KEY(kKerningKey, "kerning")
VQ_TEXT_KEY(kLineSpacingKey, "line spacing")
VQ_TEXT_KEY(kParaSpacingKey, "paragraph spacing")
VQ_TEXT_KEY(kFillActiveKey, "fill active")
VQ_TEXT_KEY(kFillColorKey, "fill color")
VQ_TEXT_KEY(kStrokeActiveKey, "outline active")
VQ_TEXT_KEY(kStrokeColorKey, "outline color")
VQ_TEXT_KEY(kStrokeSizeKey, "outline width")
VQ_TEXT_KEY(kBgActiveKey, "bg active")
VQ_TEXT_KEY(kBgColorKey, "bg color")
VQ_TEXT_KEY(kBgPaddingKey, "bg padding")
VQ_TEXT_KEY(kShadowActiveKey, "shadow active")
VQ_TEXT_KEY(kShadowColorKey, "shadow color")
VQ_TEXT_KEY(kShadowOffsetKey, "shadow offset")
VQ_TEXT_KEY(kShadowBlurKey, "shadow blur")
VQ_TEXT_KEY(kTextBoxKey, "text box")
VQ_TEXT_KEY(kStylesKey, "styles")
VQ_TEXT_KEY(kStyleRangeKey, "style range")
VQ_TEXT_KEY(kParagraphStyleKey, "paragraph style")
VQ_TEXT_KEY(kSelectedRangeKey, "selected range")
VQ_TEXT_KEY(kPreviewKey, "preview")
VQ_TEXT_KEY(kTextInfoKey, "text-info")
VQ_TEXT_KEY(kProjectSizeKey, "project size")

#undef VQ_TEXT_KEY

namespace {

// What a style value reads as: a number, a string, a list of numbers or a colour.
struct text_object {
  // The defaults make a fresh text_object the number 0, which is what read_object returns for
  // anything it can't use.
  enum kind_t { number, string, numbers, colour } kind = number;
  double value = 0;
  std::string text;
  std::vector<double> values;
  vq_text_color color;
};

// Indexed by count - 1, so it serves counts of 1 to 4 only.
const char* const kCountNames[] = {"single", "double", "triple", "quad"};

// Sorts a value by its count and element type. A string is accepted both bare and wrapped in a
// zi_value, and both forms give the same kind.
text_object read_object(const vq_sptr<zi_object>& object) {
  text_object out;
  if (const vq_sptr<zi_string> s = vq_query<zi_string>(object)) {
    out.kind = text_object::string;
    out.text.assign(s->_characters(), s->_length());
    return out;
  }
  const vq_sptr<zi_value> v = vq_query<zi_value>(object);
  if (!v) return out;
  const uint64_t count = v->_count();
  const vq_type type = v->_type();
  // Must come before the type checks: it drops other counts silently and keeps the kCountNames
  // index below within its four entries.
  if (count == 0 || count > 4) return out;
  if (count == 1 && (type == vq_type_int32 || type == vq_type_float64)) {
    out.value = v->element_as<double>(0);
  } else if (count == 1 && type == vq_type_strings) {
    vq_sptr<zi_string> s;
    v->_copy_values(vq_type_strings, 0, &s, 1);
    out.kind = text_object::string;
    // A null string still counts as a string, with empty text.
    if (s) out.text.assign(s->_characters(), s->_length());
  } else if ((count == 2 && (type == vq_type_uint32 || type == vq_type_float64)) ||
             (count == 3 && type == vq_type_float64)) {
    out.kind = text_object::numbers;
    out.values.resize(count);
    // Pairs stored as uint32 are asked for as doubles too, so a style range of {5, 3} arrives as
    // 5.0 and 3.0.
    v->_copy_values(vq_type_float64, 0, out.values.data(), count);
  } else if (count == 4 && type == vq_type_float64) {
    double c[4];
    v->_copy_values(vq_type_float64, 0, c, 4);
    out.kind = text_object::colour;
    out.color = vq_text_color::rgb(c[0], c[1], c[2], c[3]);
  } else {
    vq_message("%s: %s vq_value has unexpected type: %u\n", "readVQObject", kCountNames[count - 1], unsigned(type));
  }
  return out;
}

// Numbers truncate (saturating), strings parse their leading number, the rest is 0.
int64_t as_integer(const text_object& o) {
  // Text after the digits is ignored, so "12pt" gives 12, and text with no leading number gives 0.
  if (o.kind == text_object::string) return std::strtoll(o.text.c_str(), nullptr, 10);
  if (o.kind != text_object::number || std::isnan(o.value)) return 0;
  // Converting a double outside the int64_t range is undefined, so the limits sit just inside it:
  // 2^63 is about 9.22e18.
  if (o.value >= 9.2e18) return INT64_MAX;
  if (o.value <= -9.2e18) return INT64_MIN;
  return int64_t(o.value);
}

// The leading number of a string, read in the C locale whatever the process's locale.
double leading_number(const std::string& s) {
  // from_chars accepts neither leading white space nor a plus sign, so both are stepped over
  // first: " +1.5em" gives 1.5.
  const char* p = s.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
  if (*p == '+') ++p;
  double v = 0;
  // v is left untouched when nothing parses or the number is out of range, so the result is then
  // 0.
  std::from_chars(p, s.c_str() + s.size(), v);
  return v;
}

double as_double(const text_object& o) {
  if (o.kind == text_object::string) return leading_number(o.text);
  return o.kind == text_object::number ? o.value : 0;
}

uint64_t as_unsigned(double v) {
  if (!(v > 0)) return 0;  // NaN too
  // 2^64 is about 1.845e19, so the cast only sees values that fit.
  return v >= 1.8e19 ? UINT64_MAX : uint64_t(v);
}

// Codes above 3 (negative ones too, read as unsigned) mean natural alignment.
int32_t clamp_alignment(int64_t code) { return uint32_t(code) > 3 ? 4 : int32_t(code); }

// Decodes the bytes and encodes them again; bytes that don't survive the round trip unchanged are
// refused.
bool valid_utf8(const char* s, uint64_t n) {
  const vq_attributed_string decoded = vq_attributed_string::from_utf8(s, n);
  return decoded.utf8() == std::string(s, n);
}

// Keeps an absent string apart from an empty one, so that callers can pass a null family or face
// to the font lookup. A missing key, a value of another type and a null string all count as
// absent.
std::optional<std::string> param_string(const zi_dict* params, const vq_sptr<zi_string>& key) {
  const vq_sptr<zi_value> v = params ? params->value_as<zi_value>(key) : vq_sptr<zi_value>();
  if (!v || v->_type() != vq_type_strings) return std::nullopt;
  vq_sptr<zi_string> s;
  v->_copy_values(vq_type_strings, 0, &s, 1);
  if (!s) return std::nullopt;
  return std::string(s->_characters(), s->_length());
}

vq_text_color param_color(const zi_dict* params, const vq_sptr<zi_string>& key) {
  double c[4];
  vq_text_param_doubles(params, key, c, 4);
  return vq_text_color::rgb(c[0], c[1], c[2], c[3]);
}

vq_text_range param_range(const zi_dict* params, const vq_sptr<zi_string>& key) {
  // Zeros make an empty range, which add_selection takes as no selection.
  uint32_t r[2] = {0, 0};
  const vq_sptr<zi_value> v = params ? params->value_as<zi_value>(key) : vq_sptr<zi_value>();
  zi_value::copy_values(v.get(), vq_type_uint32, 0, r, 2);
  return {r[0], r[1]};
}

// The style dictionaries of "styles" (entries that are not dictionaries skipped).
std::vector<vq_sptr<zi_dict>> style_dicts(const zi_dict* params) {
  std::vector<vq_sptr<zi_dict>> out;
  const vq_sptr<zi_value> v = params ? params->value_as<zi_value>(zi_text::kStylesKey()) : vq_sptr<zi_value>();
  const vq_sptr<zi_array> styles = vq_value_object<zi_array>(v);
  // The test for styles inside the loop condition lets a missing or mistyped array give an empty
  // list.
  for (uint64_t i = 0; styles && i < styles->_count(); ++i) {
    if (vq_sptr<zi_dict> style = vq_query<zi_dict>(styles->_element(i))) out.push_back(std::move(style));
  }
  return out;
}

// A style, read: the attributes it sets over its range.
struct style_record {
  vq_text_attributes attributes;
  vq_text_range range;
};

// Walks the keys once, then settles the font and the outline width after the loop, because each
// depends on several keys that may come in any order. Returns nothing when the key and value
// arrays are missing or differ in length, or when no key was readable.
std::optional<style_record> read_style(const zi_dict* style) {
  const vq_sptr<zi_array> keys = style->_keys(), values = style->_values();
  if (!keys || !values || keys->_count() != values->_count()) return std::nullopt;
  // A negative size tells the font lookup that the style named none.
  double size = -1;
  std::optional<std::string> family, face;
  std::optional<vq_paragraph_style> paragraph;
  bool outline_seen = false;
  // A style without a fill flag counts as filled. The outline default has no effect by itself,
  // since it is only consulted once outline_seen is set.
  int64_t outline_active = 1, fill_active = 1;
  style_record record;
  std::map<std::string, text_object> info;
  for (uint64_t i = 0; i < keys->_count(); ++i) {
    const vq_sptr<zi_string> key = vq_query<zi_string>(keys->_element(i));
    // A bad key costs only its own entry; the rest of the style is still read.
    if (!key || !valid_utf8(key->_characters(), key->_length())) {
      vq_message("%s error reading style\n", "readStyles");
      continue;
    }
    const std::string name(key->_characters(), key->_length());
    const text_object value = read_object(values->_element(i));
    // Unrecognised names are kept too, so info is empty only if no key could be read. The outline
    // width is looked up here after the loop.
    info[name] = value;
    const bool is_number = value.kind == text_object::number;
    if (name == "style range") {
      // The numbers kind holds two or three values, so both indexes exist.
      if (value.kind == text_object::numbers) record.range = {as_unsigned(value.values[0]), as_unsigned(value.values[1])};
    } else if (name == "font name") {
      if (value.kind == text_object::string) family = value.text;
    } else if (name == "font weight") {
      if (value.kind == text_object::string) face = value.text;
    } else if (name == "font size") {
      size = as_double(value);
    } else if (name == "alignment") {
      // The paragraph is created by the first of its three keys to appear. A style with none of
      // them leaves it unset, so the base paragraph stays in force.
      if (!paragraph) paragraph.emplace();
      paragraph->alignment = clamp_alignment(as_integer(value));
    } else if (name == "outline active") {
      outline_active = as_integer(value);
      outline_seen = true;
    } else if (name == "fill active") {
      fill_active = as_integer(value);
    } else if (name == "line spacing") {
      if (!paragraph) paragraph.emplace();
      paragraph->line_spacing = as_double(value);
    } else if (name == "paragraph spacing") {
      if (!paragraph) paragraph.emplace();
      paragraph->paragraph_spacing = as_double(value);
    } else if (name == "fill color") {
      if (value.kind == text_object::colour) record.attributes.foreground = value.color;
    } else if (name == "bg color") {
      if (value.kind == text_object::colour) record.attributes.background = value.color;
    } else if (name == "outline color") {
      if (value.kind == text_object::colour) record.attributes.stroke_color = value.color;
    } else if (name == "outline width") {
      if (is_number) record.attributes.stroke_width = value.value;
    } else if (name == "kerning") {
      if (is_number) record.attributes.kern = value.value;
    }
  }
  if (info.empty()) return std::nullopt;
  // A style changes the font only when it names family, face and size.
  record.attributes.font = vq_text_get_font(family ? &*family : nullptr, face ? &*face : nullptr, size);
  record.attributes.paragraph = paragraph;
  // Once the outline flag is present, the width is worked out again and replaces the one stored in
  // the loop, with a missing width counting as 0. Without the flag, a stored width keeps its value
  // and sign.
  if (outline_seen) {
    const auto width = info.find("outline width");
    double w = width == info.end() ? 0 : as_double(width->second);
    if (outline_active == 0) {
      w = 0;
    } else if (w > 0 && fill_active == 1) {
      // A negative stroke width means stroke and fill together, as in NSAttributedString. A width
      // of 3 becomes -3 with fill on, stays 3 with fill active at 0, and becomes 0 when the
      // outline is off.
      w = -w;
    }
    record.attributes.stroke_width = w;
  }
  return record;
}

// The editor's selection: a clear background from the start, grey over the selection.
void add_selection(vq_attributed_string& s, const zi_dict* params) {
  const vq_text_range asked = param_range(params, zi_text::kSelectedRangeKey());
  if (asked.length == 0 || vq_text_param_int(params, zi_text::kPreviewKey()) == 0) return;
  // The location is clamped first so that the subtraction below can't wrap. In a text of length
  // 10, a selection of {8, 5} becomes {8, 2}.
  const uint64_t location = std::min<uint64_t>(asked.location, s.length());
  const vq_text_range selected{location, std::min<uint64_t>(asked.length, s.length() - location)};
  if (selected.location == 0) {
    vq_text_attributes clear;
    clear.background = vq_text_color::grey(0, 0);
    // Laid down before the highlight, which then replaces it over the selection.
    s.add_attributes({0, s.length()}, clear);
  }
  vq_text_attributes highlight;
  highlight.background = vq_text_color::grey(0.75, 0.5);
  s.add_attributes(selected, highlight);
}

// Colour components as stored in a style: grey spreads to RGB; other spaces with
// fewer than three components have no stored form.
std::optional<vq_sptr<zi_value>> stored_color(const vq_text_color& c) {
  if (c.components == 1) return vq_value_of<double>({c.c[0], c.c[0], c.c[0], c.alpha});
  if (c.components >= 3) return vq_value_of<double>({c.c[0], c.c[1], c.c[2], c.alpha});
  return std::nullopt;
}

uint32_t saturated_u32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : uint32_t(v); }

// Only attributes the run has set are written, so read_style leaves the others unset when it reads
// the dictionary back.
vq_sptr<zi_dict> style_of_run(const vq_attributed_string::run& run) {
  const vq_text_attributes& a = run.attributes;
  std::vector<vq_sptr<zi_string>> keys;
  std::vector<vq_sptr<zi_object>> values;
  auto put = [&](const vq_sptr<zi_string>& key, vq_sptr<zi_object> value) {
    keys.push_back(key);
    values.push_back(std::move(value));
  };
  // Written as a uint32 pair, one of the forms read_object accepts as numbers. Larger positions
  // saturate instead of wrapping round to a wrong place.
  put(zi_text::kStyleRangeKey(),
      vq_value_of<uint32_t>({saturated_u32(run.range.location), saturated_u32(run.range.length)}));
  if (a.font) {
    put(zi_text::kFontNameKey(), vq_value_of<vq_sptr<zi_string>>({zi_string::create(a.font->family.c_str())}));
    put(zi_text::kFontWeightKey(), vq_value_of<vq_sptr<zi_string>>({zi_string::create(a.font->face.c_str())}));
    put(zi_text::kFontSizeKey(), vq_value_of<double>({a.font->size}));
  }
  if (a.foreground) {
    if (auto c = stored_color(*a.foreground)) put(zi_text::kFillColorKey(), *c);
  }
  if (a.stroke_color) {
    if (auto c = stored_color(*a.stroke_color)) put(zi_text::kStrokeColorKey(), *c);
  }
  // The sign carries whether the glyphs are filled. No outline flag is written beside it, so
  // read_style takes the width back as it is: -3 stays -3.
  if (a.stroke_width) put(zi_text::kStrokeSizeKey(), vq_value_of<double>({*a.stroke_width}));
  if (a.kern) put(zi_text::kKerningKey(), vq_value_of<double>({*a.kern}));
  if (a.paragraph) put(zi_text::kAlignmentKey(), vq_value_of<int32_t>({a.paragraph->alignment}));
  // Backgrounds are the editor's selection highlight: never stored.
  for (const std::string& name : a.unhandled) vq_message("NSAttributedStringKey %s not handled yet\n", name.c_str());
  // These arrays borrow their pointers from keys and values, which must stay alive until the
  // dictionary is created.
  std::vector<zi_string*> raw_keys;
  std::vector<zi_object*> raw_values;
  for (size_t i = 0; i < keys.size(); ++i) {
    raw_keys.push_back(keys[i].get());
    raw_values.push_back(values[i].get());
  }
  return zi_dict::create(raw_keys.data(), raw_values.data(), raw_keys.size());
}

}  // namespace

int32_t vq_text_param_int(const zi_dict* params, const vq_sptr<zi_string>& key) {
  const vq_sptr<zi_value> v = params ? params->value_as<zi_value>(key) : vq_sptr<zi_value>();
  // A null dictionary or missing key gives 0, so flags that are absent read as off.
  return v ? v->element_as<int32_t>(0) : 0;
}

double vq_text_param_double(const zi_dict* params, const vq_sptr<zi_string>& key) {
  double d = 0;
  vq_text_param_doubles(params, key, &d, 1);
  return d;
}

void vq_text_param_doubles(const zi_dict* params, const vq_sptr<zi_string>& key, double* out, unsigned long count) {
  const vq_sptr<zi_value> v = params ? params->value_as<zi_value>(key) : vq_sptr<zi_value>();
  // The static copy_values is called even when the key is missing, with a null value, so there is
  // no separate branch here.
  zi_value::copy_values(v.get(), vq_type_float64, 0, out, count);
}

// Tells the painter whether any style asks for both outline and fill. Both flags must be exactly 1
// in the same style; here a missing fill flag reads as 0, whereas read_style takes it as 1.
bool vq_text_has_filled_outline_style(const zi_dict* params) {
  for (const vq_sptr<zi_dict>& style : style_dicts(params)) {
    const text_object outline = read_object(style->_value_for_key(zi_text::kStrokeActiveKey()));
    const text_object fill = read_object(style->_value_for_key(zi_text::kFillActiveKey()));
    if (as_integer(outline) == 1 && as_integer(fill) == 1) return true;
  }
  return false;
}

vq_sptr<zi_array> stylesForAttributedString(const vq_attributed_string& text) {
  std::vector<vq_sptr<zi_dict>> styles;
  for (const vq_attributed_string::run& run : text.runs()) styles.push_back(style_of_run(run));
  return vq_array_from(styles);
}

// Later layers override earlier ones, so the order of the add_attributes calls decides the result.
// params_ref may be null: the helpers check for it, and the text is then empty.
vq_attributed_string stringFromParams(const vq_sptr<zi_dict>& params_ref) {
  const zi_dict* params = params_ref.get();
  const std::string text = param_string(params, zi_text::kTextKey()).value_or(std::string());
  vq_attributed_string s = vq_attributed_string::from_utf8(text.data(), text.size());
  // Measured on the decoded string, not in UTF-8 bytes; the ranges below are checked against this
  // length.
  const uint64_t length = s.length();

  const std::optional<std::string> family = param_string(params, zi_text::kFontNameKey());
  const std::optional<std::string> face = param_string(params, zi_text::kFontWeightKey());
  const double size = vq_text_param_double(params, zi_text::kFontSizeKey());
  const int32_t alignment = clamp_alignment(vq_text_param_int(params, zi_text::kAlignmentKey()));

  double width = 0;
  // With the outline off the width stays 0 whatever size is stored. With it on, a size of 4
  // becomes -4 if fill is also on.
  if (vq_text_param_int(params, zi_text::kStrokeActiveKey()) != 0) {
    width = vq_text_param_double(params, zi_text::kStrokeSizeKey());
    if (width > 0 && vq_text_param_int(params, zi_text::kFillActiveKey()) == 1) width = -width;
  }

  vq_text_attributes base;
  base.foreground = param_color(params, zi_text::kFillColorKey());
  base.stroke_color = param_color(params, zi_text::kStrokeColorKey());
  base.stroke_width = width;
  // Unlike a style, the base must end up with a font, so a failed lookup falls back to the system
  // font at the same size.
  base.font = vq_text_get_font(family ? &*family : nullptr, face ? &*face : nullptr, size)
                  .value_or(vq_text_system_font(size));
  base.kern = vq_text_param_double(params, zi_text::kKerningKey());
  base.paragraph = vq_paragraph_style{alignment, vq_text_param_double(params, zi_text::kLineSpacingKey()),
                                      vq_text_param_double(params, zi_text::kParaSpacingKey())};
  s.add_attributes({0, length}, base);

  // Goes before the styles, so a style with its own background colour covers the highlight over
  // its range.
  add_selection(s, params);

  for (const vq_sptr<zi_dict>& style : style_dicts(params)) {
    std::optional<style_record> record = read_style(style.get());
    if (!record) continue;
    // One alignment holds for the whole text; spacing stays per range.
    if (record->attributes.paragraph) record->attributes.paragraph->alignment = alignment;
    const vq_text_range r = record->range;
    // A range reaching past the end is dropped whole, not shortened: with length 10, {8, 2}
    // applies and {8, 3} doesn't. Subtracting rather than adding keeps a huge stored length from
    // overflowing the test, and the first comparison keeps the subtraction from wrapping.
    if (r.location <= length && r.length <= length - r.location) s.add_attributes(r, record->attributes);
  }
  return s;
}
