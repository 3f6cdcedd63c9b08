/*
 * Builds the records that describe inspector controls: a name, a value and a type, plus settings
 * such as limits, options and titles. Some builders store plain values as given; others read a pin
 * at an evaluation context. Where such a pin is animated, several of them also attach a retimer, a
 * function that reads the pin again at a shifted time. timeValues runs that function, and retimed
 * lays its results over a copy of the record.
 */
#include "nodes/VQParam.h"

#include "kit/VQVector.h"
#include "kit/VQVideoFormats.h"
#include "nodes/VQPin.h"

#include <cmath>

namespace K = VQParamKey;

namespace {
// Gives a control without a title of its own the record's name. Only builders that call this have
// the fallback; the others store uiName as it comes, even when empty.
QString orName(const QString &uiName, const QString &name) { return uiName.isEmpty() ? name : uiName; }

QVariantList numbers(std::initializer_list<QVariant> values) { return QVariantList(values); }

// Both flags are written out as false, so a group record states them explicitly.
QVariantMap noGroupHiding() { return {{K::hideActive, false}, {K::hideReset, false}}; }

// The components of a number or vector value, read by their own element type.
std::vector<double> componentsOf(const QVariant &value, int vectorSize) {
  // The result has four elements whatever the size: {5, 7, 9, 1} read with size 2 gives {5, 7, 0,
  // 0}. A size outside 1 to 4 gives four zeros, which also covers the size 0 that
  // VQNode::paramData passes for an input without a value.
  std::vector<double> out(4, 0.0);
  if (vectorSize < 1 || vectorSize > 4)
    return out;
  if (VQVector::isVector(value)) {
    const VQVector vector = value.value<VQVector>();
    for (int i = 0; i < vectorSize; ++i)
      out[size_t(i)] = vector.at(i);
  } else if (vectorSize == 1) {
    // A plain number is used only with size 1: 2.5 becomes {2.5, 0, 0, 0}, but with size 3 it
    // stays all zeros.
    out[0] = value.toDouble();
  }
  return out;
}

// Null pins are skipped, so callers can pass their optional pins unchecked.
bool anyAnimated(std::initializer_list<const VQPinPtr *> pins) {
  for (const VQPinPtr *pin : pins)
    if (*pin && (*pin)->isAnimated())
      return true;
  return false;
}

// The context `delta` seconds later than the one a parameter was built at.
vq_sptr<zi_context> movedBy(const vq_sptr<zi_context> &context, double delta) {
  // A negative delta moves to an earlier time: 10 moved by -2.5 is 7.5.
  return context->_with_time(context->_time() + delta);
}

// For a parameter whose value is its pin's (through `convert`) with the
// pin's keyframe state: reads both again at another time.
void followPin(VQParam &param, const VQPinPtr &pin, const vq_sptr<zi_context> &context,
               std::function<QVariant(const QVariant &)> convert = {}) {
  // A constant pin needs no retimer, as its value does not depend on time; the record then keeps
  // what it was built with.
  if (!pin || !context || !pin->isAnimated())
    return;
  // The captures are copies, so the pin and context outlive the builder's call. Each run counts
  // from the captured build context, so shifts do not add up: running with 1 and then with 2 reads
  // at +1 and at +2.
  param.setRetimer([pin, context, convert](QVariantMap &values, double delta) {
    const vq_sptr<zi_context> at = movedBy(context, delta);
    const QVariant value = pin->valueAt(at);
    // convert has to match the conversion used when the record was built, or a retimed value would
    // change its shape.
    values.insert(K::value, convert ? convert(value) : value);
    values.insert(K::keyFrame, pin->keyFrameAt(at));
  });
}

// name and value from a pin, keyFrame from its state at the context.
VQParamPtr fromPin(const VQPinPtr &pin, const vq_sptr<zi_context> &context) {
  // The type starts as the pin's name in lower case and is replaced by each builder that calls
  // this. Builders that show keyframes set keyFrame themselves.
  return VQParam::paramWithName(pin->name(), pin->valueAt(context));
}

VQParamPtr vectorFromPin(const VQPinPtr &pin, const vq_sptr<zi_context> &context, const QString &uiName, int vectorSize,
                         const QVariant &defaultValue, const QString &type) {
  // The value is stored with four elements at any size, and those past vectorSize are zero. The
  // size is therefore kept beside it as its own entry.
  auto param = VQParam::paramWithName(pin->name(), vector4dValue(pin->valueAt(context), vectorSize));
  param->set(K::type, type);
  param->set(K::uiName, uiName);
  param->set(K::vectorSize, vectorSize);
  param->set(K::defaultValue, defaultValue);
  param->set(K::minValue, -1000000);
  param->set(K::maxValue, 1000000);
  param->set(K::step, 1);
  return param;
}
} // namespace

// Without a retimer the map is empty, which means that nothing in the record changes with time.
QVariantMap VQParam::timeValues(double delta) const {
  QVariantMap values;
  if (retimer_)
    (*retimer_)(values, delta);
  return values;
}

// The record itself is left alone. Only the entries the retimer reports are replaced in the copy,
// so title, limits and type carry over.
VQParamPtr VQParam::retimed(double delta) const {
  auto copy = std::make_shared<VQParam>(*this);
  const QVariantMap values = timeValues(delta);
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    copy->data_.insert(it.key(), it.value());
  return copy;
}

// An invalid value removes the key, so an entry put here is either present with a valid value or
// absent.
void VQParam::put(const QString &key, const QVariant &value) {
  if (value.isValid())
    data_.insert(key, value);
  else
    data_.remove(key);
}

// Without a given type the lower-cased name serves: "Opacity" gets the type "opacity". Many
// builders below overwrite it straight away.
VQParamPtr VQParam::paramWithName(const QString &name, const QVariant &value) {
  return paramWithName(name, value, name.toLower());
}

VQParamPtr VQParam::paramWithName(const QString &name, const QVariant &value, const QString &type) {
  return initWithData({{K::name, name}, {K::value, value}, {K::type, type}});
}

QVariant vector4d(double x, double y, double z, double w) { return VQVector('d', {x, y, z, w}).toVariant(); }

// Any number or vector comes out as a four-element vector of doubles, so code that reads it has
// one shape to handle.
QVariant vector4dValue(const QVariant &value, int vectorSize) {
  return VQVector('d', componentsOf(value, vectorSize)).toVariant();
}

QVariant vector4iValue(const QVariant &value, int vectorSize) {
  std::vector<double> parts = componentsOf(value, vectorSize);
  // Only a plain number of size 1 is cut here: -2.7 gives -2, where rounding down would give -3.
  // Elements of a vector go on to the integer vector as they were read.
  if (vectorSize == 1 && !VQVector::isVector(value))
    parts[0] = std::trunc(value.toDouble()); // cut toward zero, as a C conversion does
  // The element type keeps what fits a 32-bit integer, as the C conversion would.
  return VQVector('i', parts).toVariant();
}

// Keeps the caller's type exactly as given, without lower-casing it.
VQParamPtr typedParam(const QString &name, const QVariant &value, const QString &type, const QString &uiName) {
  auto param = VQParam::paramWithName(name, value, type);
  param->set(K::uiName, orName(uiName, name));
  return param;
}

// Common body of the string builders below, which differ only in the type and in who decides
// "editable".
static VQParamPtr stringOfType(const QString &name, const QVariant &value, bool editable, const QString &uiName,
                               const QString &type) {
  auto param = VQParam::paramWithName(name, value);
  param->set(K::type, type);
  param->set(K::uiName, orName(uiName, name));
  param->set(K::editable, editable);
  return param;
}

VQParamPtr stringParam(const QString &name, const QVariant &value, bool editable, const QString &uiName) {
  return stringOfType(name, value, editable, uiName, QStringLiteral("string"));
}

// Has the same "string" type as stringParam, so only the false "editable" tells the two apart.
VQParamPtr readOnlyStringParam(const QString &name, const QVariant &value, const QString &uiName) {
  return stringOfType(name, value, false, uiName, QStringLiteral("string"));
}

VQParamPtr fancyStringParam(const QString &name, const QVariant &value, bool editable, const QString &uiName) {
  return stringOfType(name, value, editable, uiName, QStringLiteral("fancy-string"));
}

// Value, unit and scale are stored side by side without any conversion, so the value has to be in
// the given unit and scale already.
VQParamPtr timecodeParam(const QString &name, const QVariant &value, const QVariant &labels, const QVariant &timeunit,
                         const QVariant &timescale, int vectorSize, bool editable) {
  auto param = VQParam::paramWithName(name, value);
  param->set(K::type, QStringLiteral("timecode"));
  param->set(K::timeunit, timeunit);
  param->set(K::timescale, timescale);
  param->set(K::vectorSize, vectorSize);
  param->set(K::labels, labels);
  param->set(K::editable, editable);
  return param;
}

VQParamPtr sliderParam(const VQPinPtr &pin, const vq_sptr<zi_context> &context, const QString &uiName,
                       const QVariant &minValue, const QVariant &maxValue, const QVariant &defaultValue,
                       const QString &unit, bool editable) {
  // Without a pin the slider is still built, named after its title and with the value 0, but it
  // gets neither a keyFrame nor a retimer.
  auto param = pin ? fromPin(pin, context) : VQParam::paramWithName(uiName, 0);
  param->set(K::type, QStringLiteral("slider"));
  param->set(K::uiName, uiName);
  param->set(K::defaultValue, defaultValue);
  param->set(K::minValue, minValue);
  param->set(K::maxValue, maxValue);
  param->set(K::step, 0.1);
  param->set(K::unit, unit);
  param->set(K::editable, editable);
  if (pin) {
    // The state at build time; for an animated pin followPin renews it together with the value on
    // each retiming.
    param->set(K::keyFrame, pin->keyFrameAt(context));
    followPin(*param, pin, context);
  }
  return param;
}

VQParamPtr colourDialParam(const VQPinPtr &pin, const vq_sptr<zi_context> &context, const QString &uiName,
                           const QString &label, const QImage &bg, const QVariant &defaultValue) {
  auto param = fromPin(pin, context);
  // The pin's own limits are used only if it has a range; otherwise the dial runs from -2 to 2.
  // The pin must not be null here, unlike in sliderParam.
  const bool ranged = pin->range().isValid();
  param->set(K::type, QStringLiteral("colour-dial"));
  param->set(K::editable, true);
  param->set(K::uiName, uiName);
  param->set(K::labels, QStringList{label});
  param->set(K::bg, bg);
  param->set(K::defaultValue, defaultValue);
  param->set(K::minValue, ranged ? pin->min() : -2.0);
  param->set(K::maxValue, ranged ? pin->max() : 2.0);
  param->set(K::step, 1);
  param->set(K::keyFrame, pin->keyFrameAt(context));
  followPin(*param, pin, context);
  return param;
}

// Joins up to three pins in one record: colour in the first slot, switch in the second, amount in
// the third. The colour pin is required, the other two may be null.
VQParamPtr colourCheckboxSliderParam(const VQPinPtr &switchPin, const VQPinPtr &colourPin, const VQPinPtr &amountPin,
                                     const vq_sptr<zi_context> &context, const QString &uiName, const QString &label) {
  auto param = fromPin(colourPin, context);
  param->set(K::type, QStringLiteral("colour-checkbox-slider"));
  param->set(K::keyFrame, colourPin->keyFrameAt(context));
  param->set(K::editable, true);
  param->set(K::uiName, uiName);
  param->set(K::vectorSize, 4);
  // Written first so that both names exist even when their pins do not; an empty name marks a part
  // that is absent.
  param->set(K::name2, QString(""));
  param->set(K::name3, QString(""));
  if (switchPin) {
    param->set(K::name2, switchPin->name());
    param->set(K::value2, switchPin->valueAt(context));
  }
  // The label, the limits 0 to 100 and the step belong to the amount, so they are set only along
  // with it.
  if (amountPin) {
    param->set(K::name3, amountPin->name());
    param->set(K::value3, amountPin->valueAt(context));
    param->set(K::labels, QStringList{label});
    param->set(K::minValue, 0);
    param->set(K::maxValue, 100);
    param->set(K::step, 0.1);
  }
  // followPin watches a single pin, so this record needs a retimer of its own. One animated pin of
  // the three is enough to attach it, because each value comes from a different pin.
  if (context && anyAnimated({&switchPin, &colourPin, &amountPin}))
    param->setRetimer([switchPin, colourPin, amountPin, context](QVariantMap &values, double delta) {
      // One moved context serves all the reads, so the three values belong to the same moment. The
      // keyFrame follows the colour pin alone.
      const vq_sptr<zi_context> at = movedBy(context, delta);
      values.insert(K::value, colourPin->valueAt(at));
      values.insert(K::keyFrame, colourPin->keyFrameAt(at));
      if (switchPin)
        values.insert(K::value2, switchPin->valueAt(at));
      if (amountPin)
        values.insert(K::value3, amountPin->valueAt(at));
    });
  return param;
}

VQParamPtr dateParam(const QString &name, const QVariant &value, const QString &uiName) {
  auto param = VQParam::paramWithName(name, value);
  param->set(K::type, QStringLiteral("date"));
  param->set(K::editable, true);
  param->set(K::uiName, uiName);
  return param;
}

// Leaves "editable" and the labels to the caller, as VQOrientationNode does when it adds both.
VQParamPtr framingParam(const QString &name, const QVariant &value, const QString &uiName,
                        const QVariant &defaultValue) {
  auto param = VQParam::paramWithName(name, value);
  param->set(K::type, QStringLiteral("framing"));
  param->set(K::uiName, uiName);
  param->set(K::defaultValue, defaultValue);
  return param;
}

VQParamPtr menuParam(const QString &name, const QVariant &value, const QString &uiName,
                     const QStringList &valueOptions) {
  auto param = VQParam::paramWithName(name, value);
  param->set(K::type, QStringLiteral("menu"));
  param->set(K::uiName, uiName);
  param->set(K::valueOptions, valueOptions);
  return param;
}

VQParamPtr menuIconButtonParam(const QString &name, const QVariant &value, const QString &uiName,
                               const QStringList &valueOptions, const QVariant &defaultValue) {
  // menuParam writes the type "menu", so the type has to be replaced after this call, not before
  // it.
  auto param = menuParam(name, value, uiName, valueOptions);
  param->set(K::type, QStringLiteral("menu-icon-button"));
  param->set(K::defaultValue, defaultValue);
  return param;
}

// Both pins are required. The family fills name and value, the weight name2 and value2, so an edit
// can address either pin by its own name.
VQParamPtr fontMenuParam(const VQPinPtr &familyPin, const VQPinPtr &weightPin, const vq_sptr<zi_context> &context,
                         const QString &uiName) {
  auto param = fromPin(familyPin, context);
  param->set(K::type, QStringLiteral("font-menu"));
  param->set(K::uiName, uiName);
  param->set(K::name2, weightPin->name());
  param->set(K::value2, weightPin->valueAt(context));
  return param;
}

// A record with a rating as its second value.
static VQParamPtr rated(const QString &name, const QVariant &value, const QString &type, const QVariant &rating) {
  auto param = VQParam::paramWithName(name, value);
  param->set(K::type, type);
  param->set(K::name2, QStringLiteral("rating"));
  param->set(K::value2, rating);
  return param;
}

VQParamPtr indexRatingParam(const QString &name, const QVariant &value, const QVariant &rating) {
  return rated(name, value, QStringLiteral("index-rating"), rating);
}

VQParamPtr indexVersionRatingParam(const QString &name, const QVariant &value, const QVariant &version,
                                   const QVariant &rating, const QStringList &valueOptions) {
  // rated puts the rating in the second slot, which the version then takes over while the rating
  // moves to the third. Code that looks for the rating must go by the type: slot 2 for
  // "index-rating" and "menu-rating", slot 3 here.
  auto param = rated(name, value, QStringLiteral("index-version-rating"), rating);
  param->set(K::valueOptions, valueOptions);
  param->set(K::name2, QStringLiteral("version"));
  param->set(K::value2, version);
  param->set(K::name3, QStringLiteral("rating"));
  param->set(K::value3, rating);
  return param;
}

VQParamPtr menuRatingParam(const QString &name, const QVariant &value, const QVariant &rating,
                           const QStringList &valueOptions) {
  auto param = rated(name, value, QStringLiteral("menu-rating"), rating);
  param->set(K::valueOptions, valueOptions);
  return param;
}

VQParamPtr plotPointParam(const QString &uiName, const QVariant &value, const QVariant &value2, const QVariant &labels,
                          const QVariant &value3) {
  // The record is named by the text of value3, which is also stored unchanged under its own key.
  auto param = VQParam::paramWithName(value3.toString(), value);
  param->set(K::type, QStringLiteral("plot-point"));
  param->set(K::editable, true);
  param->set(K::uiName, uiName);
  param->set(K::value2, value2);
  param->set(K::value3, value3);
  param->set(K::labels, labels);
  // The value passed in doubles as the default, so the default is the point as it stood when the
  // record was built.
  param->set(K::defaultValue, value);
  param->set(K::minValue, 0);
  param->set(K::maxValue, 100);
  param->set(K::step, 1);
  param->set(K::unit, QStringLiteral("percent"));
  return param;
}

// Token and tag records share this body and differ only in their type.
static VQParamPtr editableOptions(const QString &name, const QVariant &value, const QStringList &valueOptions,
                                  const QString &type) {
  auto param = VQParam::paramWithName(name, value);
  param->set(K::type, type);
  param->set(K::editable, true);
  param->set(K::valueOptions, valueOptions);
  return param;
}

VQParamPtr tokenParam(const QString &name, const QVariant &value, const QStringList &valueOptions) {
  return editableOptions(name, value, valueOptions, QStringLiteral("token"));
}

VQParamPtr tagParam(const QString &name, const QVariant &value, const QStringList &valueOptions) {
  return editableOptions(name, value, valueOptions, QStringLiteral("tag"));
}

// Requires a pin, whose name stands in for an empty title. The options are not set here.
VQParamPtr segmentedParam(const VQPinPtr &pin, const vq_sptr<zi_context> &context, const QString &uiName) {
  auto param = fromPin(pin, context);
  param->set(K::type, QStringLiteral("segmented"));
  param->set(K::editable, true);
  param->set(K::uiName, orName(uiName, pin->name()));
  return param;
}

VQParamPtr scriptParam(const QString &name, const QVariant &value) {
  auto param = VQParam::paramWithName(name, value);
  param->set(K::type, QStringLiteral("script"));
  param->set(K::editable, false);
  return param;
}

VQParamPtr frameRateParam(const QString &name, const QVariant &value, const QVariant &editable, bool withCustom) {
  auto param = VQParam::paramWithName(name, value);
  // A local copy, so adding "Custom" for one record leaves the list of rates unchanged for the
  // next.
  QStringList rates = VQVideoFrameRateStrings();
  if (withCustom)
    rates << QStringLiteral("Custom");
  param->set(K::type, QStringLiteral("timescale"));
  param->set(K::editable, editable);
  param->set(K::uiName, QStringLiteral("Frame Rate"));
  param->set(K::valueOptions, rates);
  return param;
}

VQParamPtr videoFormatParam(const QString &name, const QVariant &value, const QString &uiName,
                            const QVariant &editable) {
  auto param = VQParam::paramWithName(name, value);
  param->set(K::type, QStringLiteral("video-format"));
  param->set(K::uiName, uiName);
  param->set(K::editable, editable);
  return param;
}

// For a value without a pin: limits and step equal those of vectorFromPin, but there is no
// keyFrame and no retimer, so retiming leaves the value alone.
VQParamPtr staticVector4dParam(const QString &name, const QVariant &value, const QString &uiName, int vectorSize,
                               const QVariant &defaultValue) {
  auto param = VQParam::paramWithName(name, vector4dValue(value, vectorSize));
  param->set(K::type, QStringLiteral("vector4d"));
  param->set(K::uiName, uiName);
  param->set(K::vectorSize, vectorSize);
  param->set(K::defaultValue, defaultValue);
  param->set(K::minValue, -1000000);
  param->set(K::maxValue, 1000000);
  param->set(K::step, 1);
  return param;
}

VQParamPtr vector4dParam(const VQPinPtr &pin, const vq_sptr<zi_context> &context, const QString &uiName, int vectorSize,
                         const QVariant &defaultValue) {
  auto param = vectorFromPin(pin, context, uiName, vectorSize, defaultValue, QStringLiteral("vector4d"));
  // Four ones at any vectorSize, matching the four elements of the value.
  param->set(K::scale, numbers({1, 1, 1, 1}));
  param->set(K::keyFrame, pin->keyFrameAt(context));
  // Uses the same conversion and size as the first reading, so a retimed value keeps its
  // four-element form.
  followPin(*param, pin, context, [vectorSize](const QVariant &value) { return vector4dValue(value, vectorSize); });
  return param;
}

VQParamPtr vector4iParam(const VQPinPtr &pin, const vq_sptr<zi_context> &context, const QString &uiName, int vectorSize,
                         const QVariant &defaultValue) {
  auto param = vectorFromPin(pin, context, uiName, vectorSize, defaultValue, QStringLiteral("vector4i"));
  param->set(K::keyFrame, pin->keyFrameAt(context));
  followPin(*param, pin, context, [vectorSize](const QVariant &value) { return vector4dValue(value, vectorSize); });
  return param;
}

VQParamPtr rectParam(const VQPinPtr &pin, const vq_sptr<zi_context> &context, const QString &uiName,
                     const QVariant &defaultValue) {
  // Takes limits, keyFrame and retimer from the vector record and replaces just the type. The
  // retimer writes only value and keyFrame, so "rect" survives retiming.
  auto param = vector4dParam(pin, context, uiName, 4, defaultValue);
  param->set(K::type, QStringLiteral("rect"));
  return param;
}

// A group has no pin to read, so its value is simply true. The type and layout are the caller's
// choice.
VQParamPtr groupParam(const QString &name, const QString &type, const QString &layout) {
  auto param = VQParam::paramWithName(name, true);
  param->set(K::type, type);
  param->set(K::layout, layout);
  param->set(K::groupInfo, noGroupHiding());
  return param;
}

// Rows and columns are stored as given; nothing here checks them against the number of controls
// placed in the grid.
VQParamPtr gridGroupParam(const QString &name, int rows, int columns) {
  auto param = groupParam(name, QStringLiteral("group"), K::grid);
  param->set(K::rows, rows);
  param->set(K::columns, columns);
  return param;
}
