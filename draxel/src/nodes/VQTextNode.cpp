/*
 * Turns a text generator's pins into inspector records and lays the style of the selected
 * characters over them. paramData opens a reading, then handles the pins in a fixed sequence: find
 * the feeding pin, build a record with a typed builder, add it to the list, and override its value
 * where the selection has a style entry. Pins that are missing simply yield no record. The
 * selection is the state shared between calls, and it is read and written under rangeLock_.
 */
#include "nodes/VQTextNode.h"

#include "kit/VQVector.h"
#include "library/VQTagNode.h"
#include "nodes/VQPin.h"

#include "vqbase/vq_text.h"

namespace K = VQParamKey;

namespace {
using Accessor = vq_sptr<zi_vpin> (zi_text_generator::*)() const;
using G = zi_text_generator;

// One single-number vector row of the text records.
struct NumberRow {
  // A getter rather than a pin, so that one row can serve both to find the feeding pin and to name
  // the style entry that overrides it.
  Accessor pin;
  const char *uiName;
  const char *label;
  double defaultValue;
  int minValue;
  int maxValue;
};

// One colour row: colour and switch pins, defaults of colour, switch and amount.
struct ColourRow {
  Accessor colour;
  Accessor active;
  const char *uiName;
  double r, g, b, a;
  int activeDefault;
  // Still fills the third place of the default list, although colourRow passes no amount pin.
  double amountDefault;
};

// Styles are looked up under the name of the generator's own pin, not that of the pin feeding it.
// A null pin gives a null name, which applyStyle ignores.
vq_sptr<zi_string> ownName(const vq_sptr<zi_vpin> &pin) { return pin ? pin->_name() : nullptr; }
} // namespace

VQParamPtr VQTextNode::group() const { return groupRecord(QStringLiteral("TextGroup"), QStringLiteral("text.group")); }

VQTextNode::Range VQTextNode::selectedRange() const {
  std::lock_guard guard(rangeLock_);
  return selectedRange_;
}

void VQTextNode::setSelectedRange(Range range) { storeSelectedRange(range); }

// Const, so that const methods can store a selection too; the range and its lock are therefore
// mutable.
void VQTextNode::storeSelectedRange(Range range) const {
  std::lock_guard guard(rangeLock_);
  selectedRange_ = range;
}

vq_char_range VQTextNode::selection() const {
  // Copied once, so both halves come from the same selection even if another thread changes it
  // meanwhile. They have to be non-negative and fit in 32 bits.
  const Range range = selectedRange();
  return {uint32_t(range.first), uint32_t(range.second)};
}

// Replaces an entry only when the style holds a value for the pin; otherwise the record keeps what
// its builder read. The type and count describe what the record expects, and a pair not handled
// below changes nothing.
void VQTextNode::applyStyle(const vq_sptr<zi_dict> &style, VQParam &param, const QString &key,
                            const vq_sptr<zi_string> &pinName, int type, int count) {
  const vq_sptr<zi_value> value = style && pinName ? vq_query<zi_value>(style->_value_for_key(pinName)) : nullptr;
  if (!value)
    return;
  if (count == 1 && type == vq_type_int32) {
    param.set(key, value->element_as<int32_t>(0));
  } else if (count == 1 && type == vq_type_float64) {
    param.set(key, value->element_as<double>(0));
  } else if (count == 1 && type == vq_type_strings) {
    vq_sptr<zi_string> text;
    value->_copy_values(vq_type_strings, 0, &text, 1);
    if (text)
      param.set(key, VQQString(text));
  } else if (count == 4 && type == vq_type_float64) {
    double four[4] = {0, 0, 0, 0};
    // Copies at most four elements, so a longer value cannot overrun the array and a shorter one
    // leaves zeros: (3, 5) becomes (3, 5, 0, 0).
    value->_copy_values(vq_type_float64, 0, four, std::min<uint64_t>(value->_count(), 4));
    param.set(key, vector4d(four[0], four[1], four[2], four[3]));
  }
}

VQParamList VQTextNode::paramData(const QVariantMap &metadata) const {
  const auto reading = beginReading(metadata, true);
  VQParamList result;
  const vq_sptr<zi_text_generator> node = this->node();
  if (!reading || !node)
    return result;
  // A reference into the reading, which must therefore stay alive until the last record is built.
  const vq_sptr<zi_context> &context = reading->evaluation;
  const auto pinOf = [&](Accessor accessor) { return feedingPin((node.get()->*accessor)()); };
  const auto add = [&](const VQParamPtr &record) {
    // Overwrites the editable flag given to a builder, such as the true passed for the text record
    // below.
    record->set(K::editable, reading->editable);
    record->setParentName(name());
    result << record;
  };

  if (const VQPinPtr text = pinOf(&G::text_pin)) {
    auto record = fancyStringParam(text->name(), text->valueAt(context), true, QString(""));
    record->set(K::value2, QVariant::fromValue(stringFromParams(node->params(context))));
    add(record);
  }
  // Fetched once for the whole selection, so the overrides below all describe the same characters.
  const vq_sptr<zi_dict> style = node->style_at(context, selection());
  const auto override = [&](VQParam &record, const QString &key, Accessor accessor, int type, int count) {
    applyStyle(style, record, key, ownName((node.get()->*accessor)()), type, count);
  };

  const VQPinPtr family = pinOf(&G::font_name_pin), weight = pinOf(&G::font_weight_pin);
  if (family && weight) {
    // One record covers two pins, with the family in value and the weight in value2, so it is made
    // only when both exist.
    auto record = fontMenuParam(family, weight, context, QStringLiteral("Font"));
    add(record);
    // Works after add because the list shares the record through its pointer.
    override(*record, K::value, &G::font_name_pin, vq_type_strings, 1);
    override(*record, K::value2, &G::font_weight_pin, vq_type_strings, 1);
  }
  if (const VQPinPtr size = pinOf(&G::font_size_pin)) {
    // The title's own size is its default: it follows the project's format.
    const vq_sptr<zi_value> own = node->font_size_pin() ? node->font_size_pin()->_value(nullptr) : nullptr;
    // Falls back to 120 when the generator's own size pin is missing or has no elements.
    const double made = own && own->_count() > 0 ? own->element_as<double>(0) : 120.0;
    auto record = vector4iParam(size, context, QStringLiteral("Size"), 1, vector4d(made, made, made, made));
    record->set(K::labels, QStringList{QStringLiteral("Size")});
    record->set(K::minValue, 1);
    record->set(K::maxValue, 1000);
    add(record);
    override(*record, K::value, &G::font_size_pin, vq_type_float64, 1);
  }

  const auto colourRow = [&](const ColourRow &row) {
    const VQPinPtr colour = pinOf(row.colour), active = pinOf(row.active);
    if (!colour || !active)
      return;
    auto record = colourCheckboxSliderParam(active, colour, nullptr, context, QString::fromUtf8(row.uiName),
                                            QStringLiteral("None"));
    // The order is fixed: colour, switch, amount. Outline, for example, gives (0.2, 0, 0.2, 1), 0
    // and 4.0.
    record->set(K::defaultValue,
                QVariantList{vector4d(row.r, row.g, row.b, row.a), row.activeDefault, row.amountDefault});
    add(record);
    override(*record, K::value, row.colour, vq_type_float64, 4);
    override(*record, K::value2, row.active, vq_type_int32, 1);
  };
  const auto numberRow = [&](const NumberRow &row) {
    const VQPinPtr pin = pinOf(row.pin);
    if (!pin)
      return;
    const double d = row.defaultValue;
    // The single default is repeated in all four places of the vector. Shadow Blur gives (4, 4, 4,
    // 4) with a vector size of 1, limits of 0 and 100 and steps of 0.1.
    auto record = vector4dParam(pin, context, QString::fromUtf8(row.uiName), 1, vector4d(d, d, d, d));
    record->set(K::labels, QStringList{QString::fromUtf8(row.label)});
    record->set(K::minValue, row.minValue);
    record->set(K::maxValue, row.maxValue);
    record->set(K::step, 0.1);
    add(record);
    override(*record, K::value, row.pin, vq_type_float64, 1);
  };

  // After the name come the four colour components, the switch default and the amount default.
  // Fill is the only row whose switch is on by default.
  colourRow({&G::fill_color_pin, &G::fill_active_pin, "Fill", 1, 1, 1, 1, 1, 0});
  colourRow({&G::outline_color_pin, &G::outline_active_pin, "Outline", 0.2, 0, 0.2, 1, 0, 4.0});
  numberRow({&G::outline_width_pin, "Outline Size", "Width", 3, 0, 100});
  numberRow({&G::kerning_pin, "Kerning", "Spacing", 1, -100, 400});
  numberRow({&G::line_spacing_pin, "Line", "Spacing", 1, -200, 400});
  numberRow({&G::paragraph_spacing_pin, "Paragraph", "Spacing", 1, 0, 400});
  if (const VQPinPtr alignment = pinOf(&G::alignment_pin))
    add(segmentedParam(alignment, context, QStringLiteral("Alignment")));
  if (const VQPinPtr box = pinOf(&G::text_box_pin)) {
    auto record = vector4dParam(box, context, QStringLiteral("Text Box"), 2, VQVector('d', {0.0, 1.0}).toVariant());
    record->set(K::labels, QStringList{QStringLiteral("width"), QStringLiteral("height")});
    // Both axes use the height, so equal numbers mean equal lengths whatever the aspect ratio. A
    // frame 1080 high gives 540 for each. No style override follows for the box.
    const double half = reading->frame.height() / 2;
    record->set(K::scale, QVariantList{half, half});
    add(record);
  }
  colourRow({&G::bg_color_pin, &G::bg_active_pin, "Background", 0.1, 0.1, 0.1, 1, 0, 0.0});
  numberRow({&G::bg_padding_pin, "BG Padding", "Size", 0, 0, 100});
  colourRow({&G::shadow_color_pin, &G::shadow_active_pin, "Shadow", 0.2, 0.2, 0.2, 0.75, 0, 0.0});
  numberRow({&G::shadow_blur_pin, "Shadow Blur", "Size", 4, 0, 100});
  if (const VQPinPtr offset = pinOf(&G::shadow_offset_pin)) {
    auto record = vector4dParam(offset, context, QStringLiteral("Shadow Offset"), 2, vector4d(4, 4, 4, 4));
    record->set(K::labels, QStringList{QStringLiteral("x"), QStringLiteral("y")});
    add(record);
    // Asks for four doubles although two are shown, because applyStyle handles vectors only at
    // that count; elements the style lacks become zero.
    override(*record, K::value, &G::shadow_offset_pin, vq_type_float64, 4);
  }
  return result;
}
