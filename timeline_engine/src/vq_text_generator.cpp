// The text generator: parameters, text box geometry, styles of a range, the
// rendered picture and the graph of a title clip.
#include "vqtimeline/vq_text_generator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "vq_timeline_internal.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqbase/vq_text.h"
#include "vqbase/vq_text_render.h"
#include "vqbase/vq_transform.h"

using namespace vq_timeline;
using G = zi_text_generator;

// Provides a title as a pin: 24 input pins hold its settings, and params evaluates them at a
// context into one dictionary, from which _value draws the picture and the rectangle methods take
// the text box. Styles for parts of the text are laid over those settings, using runs parsed from
// the styles array and kept in a small shared cache. create merges the class defaults, adjusted to
// the project's height, with the caller's dictionary, and create_text_graph puts the generator
// into an effect chain. Pin order is shared state: the key table, the accessors and a few literal
// indexes must agree.
const vq_sptr<zi_string>& G::kClassNameValue() { VQ_KEY_STRING("zi_text_generator"); }
// Apart from the class name, kInputsKey and kTextLocationKey, the keys are zi_text's own, so the
// dictionary made by params can be handed to the text renderer as it is.
const vq_sptr<zi_string>& G::kTextInfoKey() { return zi_text::kTextInfoKey(); }
const vq_sptr<zi_string>& G::kInputsKey() { VQ_KEY_STRING("inputs"); }
const vq_sptr<zi_string>& G::kTextKey() { return zi_text::kTextKey(); }
const vq_sptr<zi_string>& G::kFontNameKey() { return zi_text::kFontNameKey(); }
const vq_sptr<zi_string>& G::kFontWeightKey() { return zi_text::kFontWeightKey(); }
const vq_sptr<zi_string>& G::kFontSizeKey() { return zi_text::kFontSizeKey(); }
const vq_sptr<zi_string>& G::kAlignmentKey() { return zi_text::kAlignmentKey(); }
const vq_sptr<zi_string>& G::kKerningKey() { return zi_text::kKerningKey(); }
const vq_sptr<zi_string>& G::kLineSpacingKey() { return zi_text::kLineSpacingKey(); }
const vq_sptr<zi_string>& G::kParaSpacingKey() { return zi_text::kParaSpacingKey(); }
const vq_sptr<zi_string>& G::kFillActiveKey() { return zi_text::kFillActiveKey(); }
const vq_sptr<zi_string>& G::kFillColorKey() { return zi_text::kFillColorKey(); }
const vq_sptr<zi_string>& G::kStrokeActiveKey() { return zi_text::kStrokeActiveKey(); }
const vq_sptr<zi_string>& G::kStrokeColorKey() { return zi_text::kStrokeColorKey(); }
const vq_sptr<zi_string>& G::kStrokeSizeKey() { return zi_text::kStrokeSizeKey(); }
const vq_sptr<zi_string>& G::kBgActiveKey() { return zi_text::kBgActiveKey(); }
const vq_sptr<zi_string>& G::kBgColorKey() { return zi_text::kBgColorKey(); }
const vq_sptr<zi_string>& G::kBgPaddingKey() { return zi_text::kBgPaddingKey(); }
const vq_sptr<zi_string>& G::kShadowActiveKey() { return zi_text::kShadowActiveKey(); }
const vq_sptr<zi_string>& G::kShadowColorKey() { return zi_text::kShadowColorKey(); }
const vq_sptr<zi_string>& G::kShadowOffsetKey() { return zi_text::kShadowOffsetKey(); }
const vq_sptr<zi_string>& G::kShadowBlurKey() { return zi_text::kShadowBlurKey(); }
const vq_sptr<zi_string>& G::kTextBoxKey() { return zi_text::kTextBoxKey(); }
const vq_sptr<zi_string>& G::kStylesKey() { return zi_text::kStylesKey(); }
const vq_sptr<zi_string>& G::kStyleRangeKey() { return zi_text::kStyleRangeKey(); }
const vq_sptr<zi_string>& G::kSelectedRangeKey() { return zi_text::kSelectedRangeKey(); }
const vq_sptr<zi_string>& G::kPreviewKey() { return zi_text::kPreviewKey(); }
const vq_sptr<zi_string>& G::kProjectSizeKey() { return zi_text::kProjectSizeKey(); }
const vq_sptr<zi_string>& G::kTextLocationKey() { VQ_KEY_STRING("text location"); }

vq_sptr<zi_object> G::_query(vq_v2lu id) { return vq_query_as<zi_text_generator, zi_node>(this, id); }

namespace {

vq_rectd rect_of(double x, double y, double w, double h) {
  vq_rectd r;
  vq_rectd_make(&r, x, y, w, h);
  return r;
}

// Fills all count slots with zero first, so a null dictionary, a missing key or a short value
// leaves zeros rather than unset numbers. Callers use this to spot a missing project height.
void doubles_of(const zi_dict* dict, const vq_sptr<zi_string>& key, double* out, unsigned long count) {
  std::fill(out, out + count, 0.0);
  vq_sptr<zi_value> v = dict ? dict->value_as<zi_value>(key) : nullptr;
  if (v) zi_value::copy_values(v.get(), vq_type_float64, 0, out, std::min<unsigned long>(count, v->_count()));
}

vq_sptr<zi_value> color(double r, double g, double b, double a) { return vq_value_of<double>({r, g, b, a}); }
vq_sptr<zi_value> between(double lo, double hi) { return vq_value_of<double>({lo, hi}); }
vq_sptr<zi_value> string_value(const char* s) { return vq_value_of<vq_sptr<zi_string>>({zi_string::create(s)}); }

// Built on the first call and never freed. Being local to the function, it is ready even for the
// class declaration at the end of the file, which runs during static initialisation.
const vq_sptr<zi_dict>& generator_defaults() {
  static const vq_sptr<zi_dict>& defaults = *new vq_sptr<zi_dict>([] {
    // Makes one input pin; the range is left off where a setting has no numeric limits, such as
    // the text or an on/off flag.
    auto pin = [](const vq_sptr<zi_string>& name, const vq_sptr<zi_value>& value,
                  const vq_sptr<zi_value>& range = nullptr) -> vq_sptr<zi_object> {
      return range ? zi_vpin::create(name, value, range) : zi_vpin::create(name, value);
    };
    vq_sptr<zi_array> inputs = vq_array_of({
        pin(G::kTextKey(), string_value("Enter Text Here")),
        pin(G::kFontNameKey(), string_value("Helvetica")),
        pin(G::kFontWeightKey(), string_value("Bold")),
        pin(G::kFontSizeKey(), vq_value_of<double>({120.0}), between(1, 300)),
        pin(G::kFillActiveKey(), vq_value_of<int32_t>({1})),
        pin(G::kFillColorKey(), color(1, 1, 1, 1), between(0, 1)),
        pin(G::kStrokeActiveKey(), vq_value_of<int32_t>({0})),
        pin(G::kStrokeColorKey(), color(0.2, 0, 0.2, 1), between(0, 1)),
        pin(G::kStrokeSizeKey(), vq_value_of<double>({3.0}), between(0, 10)),
        pin(G::kKerningKey(), vq_value_of<double>({1.0}), between(-100, 100)),
        pin(G::kLineSpacingKey(), vq_value_of<double>({1.0}), between(-100, 100)),
        pin(G::kParaSpacingKey(), vq_value_of<double>({1.0}), between(-100, 100)),
        pin(G::kAlignmentKey(), vq_value_of<int32_t>({2})),
        pin(G::kTextBoxKey(), vq_value_of<double>({2.0, 0.5})),
        pin(G::kBgActiveKey(), vq_value_of<int32_t>({0})),
        pin(G::kBgColorKey(), color(0.1, 0.1, 0.1, 1), between(0, 1)),
        pin(G::kBgPaddingKey(), vq_value_of<double>({0.0}), between(0, 100)),
        pin(G::kShadowActiveKey(), vq_value_of<int32_t>({0})),
        pin(G::kShadowColorKey(), color(0.2, 0.2, 0.2, 0.75), between(0, 1)),
        pin(G::kShadowBlurKey(), vq_value_of<double>({4.0}), between(0, 32)),
        pin(G::kShadowOffsetKey(), vq_value_of<double>({4.0, 4.0})),
        pin(G::kStylesKey(), object_value(zi_array::create())),
        pin(G::kSelectedRangeKey(), vq_value_of<uint32_t>({0, 0})),
        pin(G::kPreviewKey(), vq_value_of<int32_t>({0})),
    });
    // The order of the inputs array is free, because the constructor finds its pins by name.
    return vq_dict_of({{zi_instance::kClassNameKey(), G::kClassNameValue()},
                       {zi_pin::kNameKey(), zi_string::create("(zi_sample)output")},
                       {zi_pin::kValueKey(), object_value(zi_sample::empty_sample())},
                       {G::kInputsKey(), inputs}});
  }());
  return defaults;
}

// The pin named name among inputs, else among the class defaults' inputs.
vq_sptr<zi_vpin> input_named(const vq_sptr<zi_array>& inputs, const vq_sptr<zi_string>& name) {
  // A generator's own pin wins; the defaults only fill gaps, so an older or partial inputs array
  // still yields a pin for every known setting. A null inputs array counts as empty.
  for (const vq_sptr<zi_array>& list : {inputs, generator_defaults()->value_as<zi_array>(G::kInputsKey())}) {
    for (uint64_t i = 0, n = list ? list->_count() : 0; i < n; ++i) {
      // Elements that are not value pins, or have no name, are passed over.
      vq_sptr<zi_vpin> pin = vq_query<zi_vpin>(list->_items()[i]);
      vq_sptr<zi_string> pin_name = pin ? pin->_name() : nullptr;
      if (pin_name && zi_string::compare(pin_name.get(), name.get()) == 0) return pin;
    }
  }
  return {};
}

// Reads location and length. A missing or short value leaves zeros, and for_styles_at ignores a
// run of {0, 0}.
vq_char_range style_range(const zi_dict* style) {
  uint32_t r[2] = {0, 0};
  vq_sptr<zi_value> v = style ? style->value_as<zi_value>(G::kStyleRangeKey()) : nullptr;
  if (v) zi_value::copy_values(v.get(), vq_type_uint32, 0, r, std::min<uint64_t>(2, v->_count()));
  return {r[0], r[1]};
}

// A style run and its range; the style is borrowed from the styles array
// (null for an element that is no dictionary).
struct style_run {
  zi_dict* style;
  vq_char_range range;
};

// Every element of styles with its range, in array order.
std::vector<style_run> read_runs(const zi_array* styles) {
  std::vector<style_run> runs;
  const uint64_t n = styles ? styles->_count() : 0;
  runs.reserve(n);
  zi_object* const* items = n ? styles->_items() : nullptr;
  for (uint64_t i = 0; i < n; ++i) {
    // The array holds the element, so the borrowed pointer outlives the query.
    zi_dict* style = vq_query<zi_dict>(items[i]).get();
    runs.push_back({style, style_range(style)});
  }
  return runs;
}

// The runs of the last few style arrays read. Arrays never change, so a
// retained array's runs stay right; an inspector reads a title's style and
// then edits it, passing over the same array each time.
std::shared_ptr<const std::vector<style_run>> cached_runs(const zi_array* styles) {
  struct entry {
    vq_sptr<zi_array> array;
    std::shared_ptr<const std::vector<style_run>> runs;
  };
  constexpr size_t kEntries = 4;
  struct cache {
    std::mutex lock;
    entry recent[kEntries];
    size_t next = 0;
  };
  static cache* const shared = new cache;  // never destroyed: read until the process ends
  {
    const std::lock_guard<std::mutex> hold(shared->lock);
    // The check on runs tells a filled slot from an unused one; without it a null styles pointer
    // would match the null array of an empty slot and return no runs at all.
    for (const entry& e : shared->recent)
      if (e.array.get() == styles && e.runs) return e.runs;
  }
  // The array is read outside the lock so other threads are not held up. Two threads may then read
  // the same array at once, which costs a second slot but gives equal runs.
  auto runs = std::make_shared<const std::vector<style_run>>(read_runs(styles));
  if (!styles) return runs;
  // Holding the array keeps its address from being reused, which is what makes the pointer
  // comparison above a valid test of identity.
  entry made{vq_sptr<zi_array>::borrow(const_cast<zi_array*>(styles)), runs};
  {
    const std::lock_guard<std::mutex> hold(shared->lock);
    // Swapping puts the old entry into made, which outlives the lock. Slots are replaced in turn,
    // so a fifth array takes the place of the first.
    std::swap(shared->recent[shared->next], made);
    shared->next = (shared->next + 1) % kEntries;
  }
  return runs;  // the entry pushed out is released here, outside the lock
}

// Unsigned 32-bit ends, as stored.
bool touches(vq_char_range style, vq_char_range range) {
  // True when either end of range falls within the style, with both borders included. A style at 5
  // of length 5 ends at 10, so a caret {10, 0} still touches it.
  const uint32_t end = style.location + style.length, range_end = range.location + range.length;
  return (style.location <= range.location && range.location <= end) || (style.location <= range_end && range_end <= end);
}

// The generator itself: its members are set in the constructor and the methods shown only read
// them. Changing settings come from evaluating the pins against the context passed in.
class _zi_text_generator final : public zi_text_generator {
 public:
  explicit _zi_text_generator(const vq_sptr<zi_dict>& dict)
      : zi_text_generator(dict),
        info_(dict ? dict->value_as<zi_dict>(kTextInfoKey()) : nullptr),
        inputs_(dict ? dict->value_as<zi_array>(kInputsKey()) : nullptr) {
    // Pins are looked up once here, so each later access is a plain index. Slot i belongs to the
    // key at position i of keys().
    for (size_t i = 0; i < kPins; ++i) pins_[i] = input_named(inputs_, keys()[i]());
  }

  vq_sptr<zi_array> _inputs() const override { return inputs_; }

  // Evaluates every pin at the context and adds the text info as the last entry. Without a context
  // the pin entries are null and only the text info is filled.
  vq_sptr<zi_dict> params(const vq_sptr<zi_context>& context) const override {
    zi_string* names[kPins + 1];
    // Owns the evaluated values until the dictionary has been made; names and values are only raw
    // pointers, so dropping this array would leave values dangling.
    vq_sptr<zi_object> held[kPins + 1];
    zi_object* values[kPins + 1];
    for (size_t i = 0; i < kPins; ++i) {
      names[i] = keys()[i]().get();
      held[i] = context && pins_[i] ? context->_value_of(pins_[i].get()) : nullptr;
    }
    names[kPins] = kTextInfoKey().get();
    held[kPins] = info_;
    for (size_t i = 0; i <= kPins; ++i) values[i] = held[i].get();
    return zi_dict::create(names, values, kPins + 1);
  }

  // Returns the index of the style that stands for the range, -1 when the base settings apply, or
  // -2 when no single style describes it.
  int32_t style_index(const vq_sptr<zi_context>& context, vq_char_range range) const override {
    const vq_sptr<zi_array> styles = styles_of(context);
    // The temporary shared pointer lives until the end of this statement, so the runs stay valid
    // throughout the call.
    return index_among(*cached_runs(styles.get()), context, range);
  }

  // Starts from the base settings and merges each applicable style in array order, so a later
  // style overrides an earlier one.
  vq_sptr<zi_dict> style_at(const vq_sptr<zi_context>& context, vq_char_range range) const override {
    vq_sptr<zi_dict> result = params(context);
    for_styles_at(context, range, [&](zi_dict* style) { result = result->_merge(vq_sptr<zi_dict>::borrow(style)); });
    return result;
  }

  // Gives chosen entries of what style_at would return without building or merging dictionaries.
  // The values array must have room for n results; a null or unknown key gives null unless a style
  // supplies the key.
  void style_values_at(const vq_sptr<zi_context>& context, vq_char_range range, const vq_sptr<zi_string>* keys,
                       size_t n, vq_sptr<zi_object>* values) const override {
    for (size_t k = 0; k < n; ++k) values[k] = base_value(context, keys[k]);
    for_styles_at(context, range, [&](zi_dict* style) {
      // A key the style does not set leaves the value from the base or an earlier style in place.
      for (size_t k = 0; k < n; ++k)
        if (vq_sptr<zi_object> value = keys[k] ? style->_value_for_key(keys[k]) : nullptr) values[k] = value;
    });
  }

  vq_sptr<zi_value> _value(const vq_sptr<zi_context>& context) const override {
    if (!context) return zi_pin::_value(context);
    vq_sptr<zi_dict> dict = context->_dict();
    vq_sptr<zi_array> types = dict ? dict->value_as<zi_array>(MediaTypesKey()) : nullptr;
    // A context that names no media types is served with the default list.
    if (!types) types = vq_media_types_default();
    vq_sptr<zi_dict> entries = zi_dict::create();
    for (uint64_t i = 0; i < types->_count(); ++i) {
      vq_sptr<zi_string> type = vq_query<zi_string>(types->_items()[i]);
      // The text is evaluated and drawn only when video is asked for; a request for other types
      // alone gets a sample with no entries.
      if (type && zi_string::compare(type.get(), MediaTypeVideo().get()) == 0)
        entries = entries->_merge(vq_dict_of({{MediaTypeVideo(), vq_image_from_text(params(context))}}));
    }
    return object_value(zi_sample::create(entries));
  }

  vq_rectd _output_rect(vq_rectd rect, const vq_sptr<zi_context>& context) const override {
    if (!context) return rect;
    vq_sptr<zi_dict> p = params(context);
    double pad = 0, box[2], size[2];
    doubles_of(p.get(), kBgPaddingKey(), &pad, 1);
    doubles_of(p.get(), kTextBoxKey(), box, 2);
    doubles_of(info_.get(), kProjectSizeKey(), size, 2);
    // Converts padding from project pixels to units in which the frame is 2 high, taking 1080
    // lines when the height is missing. At 1080, a padding of 54 becomes 0.1.
    const double k = 2.0 / (size[1] != 0 ? size[1] : 1080.0);
    // The box is centred on the origin and grows by the padding on each side. The default 2 by 0.5
    // box with 0.1 of padding gives x -1.1, y -0.35, width 2.2 and height 0.7. The incoming rect
    // plays no part once there is a context.
    return rect_of(-box[0] / 2 - pad * k, -box[1] / 2 - pad * k, std::max(box[0] + 2 * pad * k, 0.0),
                         std::max(box[1] + 2 * pad * k, 0.0));
  }

  // The accessors index pins_ directly, so their numbers must follow keys(). styles_of and
  // text_length also use 21 and 0 literally; a reordering has to change all of them together.
  vq_sptr<zi_vpin> text_pin() const override { return pins_[0]; }
  vq_sptr<zi_vpin> font_name_pin() const override { return pins_[1]; }
  vq_sptr<zi_vpin> font_weight_pin() const override { return pins_[2]; }
  vq_sptr<zi_vpin> font_size_pin() const override { return pins_[3]; }
  vq_sptr<zi_vpin> alignment_pin() const override { return pins_[4]; }
  vq_sptr<zi_vpin> kerning_pin() const override { return pins_[5]; }
  vq_sptr<zi_vpin> line_spacing_pin() const override { return pins_[6]; }
  vq_sptr<zi_vpin> paragraph_spacing_pin() const override { return pins_[7]; }
  vq_sptr<zi_vpin> fill_active_pin() const override { return pins_[8]; }
  vq_sptr<zi_vpin> fill_color_pin() const override { return pins_[9]; }
  vq_sptr<zi_vpin> outline_active_pin() const override { return pins_[10]; }
  vq_sptr<zi_vpin> outline_color_pin() const override { return pins_[11]; }
  vq_sptr<zi_vpin> outline_width_pin() const override { return pins_[12]; }
  vq_sptr<zi_vpin> bg_active_pin() const override { return pins_[13]; }
  vq_sptr<zi_vpin> bg_color_pin() const override { return pins_[14]; }
  vq_sptr<zi_vpin> bg_padding_pin() const override { return pins_[15]; }
  vq_sptr<zi_vpin> shadow_active_pin() const override { return pins_[16]; }
  vq_sptr<zi_vpin> shadow_color_pin() const override { return pins_[17]; }
  vq_sptr<zi_vpin> shadow_offset_pin() const override { return pins_[18]; }
  vq_sptr<zi_vpin> shadow_blur_pin() const override { return pins_[19]; }
  vq_sptr<zi_vpin> text_box_pin() const override { return pins_[20]; }
  vq_sptr<zi_vpin> styles_pin() const override { return pins_[21]; }
  vq_sptr<zi_vpin> selected_range_pin() const override { return pins_[22]; }
  vq_sptr<zi_vpin> preview_pin() const override { return pins_[23]; }

 private:
  static constexpr size_t kPins = 24;
  using key_fn = const vq_sptr<zi_string>& (*)();
  // The pins' keys in field order (the accessors above follow it).
  static const key_fn* keys() {
    // The table holds the key functions, not the strings, so each string is fetched when it is
    // needed.
    static const key_fn order[kPins] = {
        kTextKey,          kFontNameKey,     kFontWeightKey,   kFontSizeKey,       kAlignmentKey,  kKerningKey,
        kLineSpacingKey,   kParaSpacingKey,  kFillActiveKey,   kFillColorKey,      kStrokeActiveKey, kStrokeColorKey,
        kStrokeSizeKey,    kBgActiveKey,     kBgColorKey,      kBgPaddingKey,      kShadowActiveKey, kShadowColorKey,
        kShadowOffsetKey,  kShadowBlurKey,   kTextBoxKey,      kStylesKey,         kSelectedRangeKey, kPreviewKey};
    return order;
  }

  // One entry of params without making the others.
  vq_sptr<zi_object> base_value(const vq_sptr<zi_context>& context, const vq_sptr<zi_string>& key) const {
    // A null or unknown key gives null. For the rest the result follows the same conditions as
    // params, so both agree on every key.
    if (!key) return nullptr;
    if (zi_string::compare(key.get(), kTextInfoKey().get()) == 0) return info_;
    for (size_t i = 0; i < kPins; ++i)
      if (zi_string::compare(key.get(), keys()[i]().get()) == 0)
        return context && pins_[i] ? context->_value_of(pins_[i].get()) : nullptr;
    return nullptr;
  }

  // Calls apply with each style a range's settings take, in the order they
  // override the base and each other.
  template <class Apply>
  void for_styles_at(const vq_sptr<zi_context>& context, vq_char_range range, Apply apply) const {
    // One read of the runs serves the index and the styles.
    const vq_sptr<zi_array> styles = styles_of(context);
    // Holding the shared pointer keeps the runs alive if another thread pushes them out of the
    // cache meanwhile. The styles inside them are borrowed, so the array above must be held as
    // well.
    const std::shared_ptr<const std::vector<style_run>> read = cached_runs(styles.get());
    const std::vector<style_run>& runs = *read;
    const int32_t index = index_among(runs, context, range);
    // Base settings only, so no style is applied.
    if (index == -1) return;
    // A selection no single style describes takes the settings found at its start. With styles {0,
    // 5} and {5, 5}, the range {3, 4} touches both, but reduced to {3, 0} it touches only the
    // first.
    if (index == -2) range.length = 0;
    for (const style_run& run : runs) {
      const vq_char_range s = run.range;
      // Skips runs with an empty range at 0, which is also how a missing range reads, and elements
      // that are no dictionary. An exact match does not narrow the loop: neighbours that touch the
      // range apply too, in their array order.
      if ((s.location != 0 || s.length != 0) && touches(s, range) && run.style) apply(run.style);
    }
  }

  // The index rule of style_index over runs already read.
  int32_t index_among(const std::vector<style_run>& runs, const vq_sptr<zi_context>& context,
                      vq_char_range range) const {
    int32_t overlapping = -1;
    for (size_t i = 0; i < runs.size(); ++i) {
      const vq_char_range s = runs[i].range;
      // An exact match wins at once, even over styles that touched the range earlier in the list.
      if (s.location == range.location && s.length == range.length) return static_cast<int32_t>(i);
      // Keeps overwriting, so the last touching style is the one a caret reports.
      if (touches(s, range)) overlapping = static_cast<int32_t>(i);
    }
    // A caret takes the style it touches, while a selection that touches styles without matching
    // one is mixed.
    if (overlapping >= 0) return range.length == 0 ? overlapping : -2;
    // Here nothing touches the range. With no styles and a text of length 12, a selection of
    // length 12 gives -1 and one of length 5 gives -2. The text is evaluated only for a non-empty
    // range, as the first test settles a caret.
    if (range.length == 0 || range.length == text_length(context)) return -1;
    return -2;
  }

  // Slot 21 is the styles pin. Null means no styles, which cached_runs turns into an empty list.
  vq_sptr<zi_array> styles_of(const vq_sptr<zi_context>& context) const {
    return context && pins_[21] ? vq_value_object<zi_array>(context->_value_of(pins_[21].get())) : nullptr;
  }

  // Length of the text in UTF-16 units, as style ranges count.
  uint32_t text_length(const vq_sptr<zi_context>& context) const {
    vq_sptr<zi_value> v = context && pins_[0] ? context->_value_of(pins_[0].get()) : nullptr;
    // Checking type and count first means the copy below reads one string that is there; anything
    // else counts as empty text.
    if (!v || v->_type() != vq_type_strings || v->_count() == 0) return 0;
    vq_sptr<zi_string> s;
    v->_copy_values(vq_type_strings, 0, &s, 1);
    return s ? static_cast<uint32_t>(s->_length()) : 0;
  }

  // The dictionary given to create, stored under kTextInfoKey; _output_rect reads the project size
  // from it.
  vq_sptr<zi_dict> info_;
  // Null when the dictionary has no inputs; pins_ is then filled from the defaults.
  vq_sptr<zi_array> inputs_;
  // One pin for each key, in the order of keys().
  vq_sptr<zi_vpin> pins_[kPins];
};

}  // namespace

// The text box without background padding, centred on the origin: the default box gives (-1,
// -0.25, 2, 0.5). A null context gives an empty rectangle, whereas _output_rect returns its
// argument.
vq_rectd zi_text_generator::text_rect(const zi_context* context) const {
  if (!context) return rect_of(0, 0, 0, 0);
  double box[2];
  vq_sptr<zi_context> held = vq_sptr<zi_context>::borrow(const_cast<zi_context*>(context));
  doubles_of(params(held).get(), kTextBoxKey(), box, 2);
  return rect_of(-box[0] / 2, -box[1] / 2, std::max(box[0], 0.0), std::max(box[1], 0.0));
}

namespace {
// The default font size, 120 at 1080 lines, follows the project's height: the
// text box is a part of the frame, so a new title fits it in any format.
vq_sptr<zi_dict> defaults_for_project(const vq_sptr<zi_dict>& dict) {
  constexpr double kSizeAt1080 = 120.0;
  double size[2];
  doubles_of(dict.get(), G::kProjectSizeKey(), size, 2);
  const vq_sptr<zi_dict>& defaults = generator_defaults();
  // Written as a negated comparison so that NaN is caught along with zero, negative and missing
  // heights. These, infinite heights and exactly 1080 use the shared defaults unchanged.
  if (!(size[1] > 0) || !std::isfinite(size[1]) || size[1] == 1080.0) return defaults;
  // 720 lines give 80 and 2160 give 240. At 3840 the result would be 427, so it is held to 300,
  // the upper limit of the pin's own range.
  const double font = std::clamp(std::round(kSizeAt1080 * size[1] / 1080.0), 1.0, 300.0);
  const vq_sptr<zi_array> inputs = defaults->value_as<zi_array>(G::kInputsKey());
  if (!inputs) return defaults;
  std::vector<vq_sptr<zi_object>> items;
  // Collects references to the default pins in a local list, so replacing one leaves the shared
  // array as it was.
  for (uint64_t i = 0; i < inputs->_count(); ++i) items.push_back(vq_sptr<zi_object>::borrow(inputs->_items()[i]));
  for (vq_sptr<zi_object>& item : items) {
    const vq_sptr<zi_pin> pin = vq_query<zi_pin>(item);
    // Only the font size pin is replaced, and it keeps its range; the other pins are the same
    // objects the defaults hold.
    if (pin && pin->_name() && zi_string::compare(pin->_name().get(), G::kFontSizeKey().get()) == 0)
      item = zi_vpin::create(G::kFontSizeKey(), vq_value_of<double>({font}), pin->_range());
  }
  // The array is created from raw pointers, so items must stay alive until that call has returned.
  std::vector<zi_object*> raw;
  for (const vq_sptr<zi_object>& item : items) raw.push_back(item.get());
  return defaults->_merge(vq_dict_of({{G::kInputsKey(), zi_array::create(raw.data(), raw.size())}}));
}
}  // namespace

vq_sptr<zi_text_generator> zi_text_generator::create(const vq_sptr<zi_dict>& dict) {
  // The caller's dictionary goes in whole under one key. Its entries do not become input values;
  // its project size only sets the default font size.
  return vq_new<_zi_text_generator>(defaults_for_project(dict)->_merge(vq_dict_of({{kTextInfoKey(), dict}})));
}

// Builds the generator, places it in an effect chain and returns the chain's graph, or null if
// either step fails.
vq_sptr<zi_graph> zi_text_generator::create_text_graph(const vq_sptr<zi_dict>& dict) {
  vq_sptr<zi_text_generator> generator = create(dict);
  if (!generator) return {};
  vq_sptr<zi_imgfx_node> nodes[5];
  vq_sptr<zi_mgraph> editing = effect_chain(generator, nodes);
  if (!editing) return {};
  vq_sptr<zi_value> location = dict ? dict->value_as<zi_value>(kTextLocationKey()) : nullptr;
  // effect_chain fills nodes, and the one at index 2 is asked for the translation input. Without a
  // stored location the input is not looked up and the chain stays as built.
  vq_sptr<zi_vpin> translation = location ? nodes[2]->_input_named(zi_xform_node::kTranslationKey()) : nullptr;
  if (translation) {
    // Sets the location at time 0. If that yields a pin, it still has to be connected to the
    // translation input, which the next step does through the editing graph.
    vq_sptr<zi_pin> constant =
        translation->_set_value(zi_context::create(nullptr, vq_timestamp(0.0), nullptr), location);
    if (constant) editing->_connect(constant, translation);
  }
  return editing->_graph();
}

namespace {
// Runs when the program's statics are initialised, and declares the class by name with its parent
// and defaults. Only this side effect matters; the variable itself is never read.
[[maybe_unused]] const bool declared = [] {
  vq_class_declare<_zi_text_generator>("zi_text_generator", "zi_pin", generator_defaults());
  return true;
}();
}  // namespace
