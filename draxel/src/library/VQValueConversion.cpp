/*
 * Converts an engine object by querying it for one kind after another and recursing into arrays,
 * dictionaries and the state of pins and keyframes; numbers and short vectors end in
 * NSValueFromVQValue. An invalid QVariant means there is no program value, and containers leave
 * such results out. The story pointer is passed down because tags are resolved to nodes through
 * it. The VQMeta readers look up one key and convert without a story, falling back to zero or
 * empty, while assetToDict converts a whole metadata dictionary and then fills in the defaults.
 */
#include "library/VQValueConversion.h"

#include "kit/VQVector.h"
#include "library/VQMediaAssets.h"
#include "library/VQObject.h"
#include "library/VQTagNode.h"
#include "nodes/VQPin.h"
#include "story/VQStory.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_icc.h"
#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_storynode.h"

#include <QtDebug>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {
// Reads count values in their own type T and widens them to double, the form VQVector is built
// from. T must match the value's engine type, which the switch in NSValueFromVQValue ensures.
template <class T> std::vector<double> elements(const zi_value &value, uint64_t count) {
  std::vector<T> raw(count);
  value._copy_values(vq_type_of<T>::value, 0, raw.data(), count);
  return std::vector<double>(raw.begin(), raw.end());
}

// A pin's or keyframe's state dictionary, read as a dictionary.
QVariant stateOf(const zi_instance &instance, VQStory *story) {
  return NSObjectFromVQObject(instance._state(), story);
}

QVariant dictionaryOf(const zi_dict &dict, VQStory *story) {
  QVariantMap map;
  const vq_sptr<zi_array> keys = dict._keys();
  const vq_sptr<zi_array> values = dict._values();
  // Keys and values are parallel arrays paired by index, so without both, or with unequal counts,
  // no pair can be relied on and the map stays empty.
  if (!keys || !values || keys->_count() != values->_count()) return map;
  for (uint64_t i = 0; i < keys->_count(); ++i) {
    const QVariant key = NSObjectFromVQObject(keys->_element(i), story);
    const QVariant value = NSObjectFromVQObject(values->_element(i), story);
    if (!key.isValid()) {
      qWarning("%s error reading entry (key & value not valid)", "NSObjectFromVQObject");
      continue;
    }
    // A value without a program form, such as a colour profile, drops its entry silently. Keys are
    // stored as text, so an integer key 5 becomes "5", and of two keys with the same text the
    // later one wins.
    if (value.isValid()) map.insert(key.toString(), value);
  }
  return map;
}

// The leading number of a text as strtod/strtol read it, but always in the C
// locale (the program runs under the user's locale).
template <class T> T leadingNumber(const QString &text) {
  const QByteArray bytes = text.toUtf8();
  const char *first = bytes.constData();
  const char *last = first + bytes.size();
  while (first < last && std::isspace(static_cast<unsigned char>(*first))) ++first;
  // from_chars accepts neither leading white space nor a plus sign, so both are skipped by hand.
  // For example " +12.5abc" gives 12.5 as a double and 12 as a long; text without a number leaves
  // the initial 0.
  if (first < last && *first == '+') ++first;
  T number{};
  std::from_chars(first, last, number);
  return number;
}

// What the platform's number reading gives: numbers as they are, text read
// from its start, anything else 0.
double numberOf(const QVariant &value) {
  if (value.metaType().id() == QMetaType::QString) return leadingNumber<double>(value.toString());
  bool ok = false;
  const double number = value.toDouble(&ok);
  // A vector counts as no number, whatever the variant's own conversion would give.
  return ok && !VQVector::isVector(value) ? number : 0.0;
}

// A null dictionary reads like a missing key, so the VQMeta readers need no check of their own.
vq_sptr<zi_object> entry(const QString &key, const vq_sptr<zi_dict> &dict) {
  return dict ? dict->_value_for_key(VQEngineString(key)) : nullptr;
}
} // namespace

QVariant NSValueFromVQValue(const vq_sptr<zi_value> &value) {
  if (!value) return {};
  const uint32_t type = value->_type();
  const uint64_t count = value->_count();
  // One to four components have a program form. Any other count gives an invalid value, whereas an
  // unexpected type further down gives a valid 0 and a warning.
  if (count < 1 || count > 4) return {};
  if (count == 1) {
    switch (type) {
    case vq_type_int32: return QVariant(value->element_as<int>(0));
    case vq_type_int64: return QVariant(value->element_as<long long>(0));
    case vq_type_uint32: return QVariant(value->element_as<unsigned int>(0));
    case vq_type_uint64: return QVariant(value->element_as<unsigned long long>(0));
    case vq_type_float32: return QVariant(value->element_as<float>(0));
    case vq_type_float64: return QVariant(value->element_as<double>(0));
    case vq_type_strings: {
      // Starts as null, which VQQString turns into empty text if nothing is copied into it.
      vq_sptr<zi_string> text;
      value->_copy_values(vq_type_strings, 0, &text, 1);
      return VQQString(text);
    }
    default:
      qWarning("%s found a vq_value with an unexpected type: %u", "NSValueFromVQValue", type);
      return QVariant(0);
    }
  }
  // The letter given to VQVector records the element type, since the components themselves all
  // arrive as doubles.
  switch (type) {
  case vq_type_int32: return VQVector('i', elements<int>(*value, count)).toVariant();
  case vq_type_int64: return VQVector('q', elements<long long>(*value, count)).toVariant();
  case vq_type_float32: return VQVector('f', elements<float>(*value, count)).toVariant();
  case vq_type_float64: return VQVector('d', elements<double>(*value, count)).toVariant();
  case vq_type_uint32:
    // Unsigned 32-bit vectors are accepted only as pairs; three of them leave the switch and end
    // in the warning and 0.
    if (count == 2) return VQVector('I', elements<unsigned int>(*value, count)).toVariant();
    break;
  default: break;
  }
  qWarning("%s found a vq_value with an unexpected type: %u size: %lu", "NSValueFromVQValue", type,
           static_cast<unsigned long>(count));
  return QVariant(0);
}

// The first matching kind decides the result. Containers call back into this function for each
// element, so nesting is followed to any depth.
QVariant NSObjectFromVQObject(const vq_sptr<zi_object> &object, VQStory *story) {
  if (!object) return {};
  if (auto text = vq_query<zi_string>(object)) return VQQString(text);
  if (auto value = vq_query<zi_value>(object)) return NSValueFromVQValue(value);
  if (auto array = vq_query<zi_array>(object)) {
    QVariantList list;
    for (uint64_t i = 0; i < array->_count(); ++i) {
      const QVariant element = NSObjectFromVQObject(array->_element(i), story);
      // Elements without a program value are left out, so later ones move up: text, a colour
      // profile and a number give a list of two. Indices into the result need not match the engine
      // array.
      if (element.isValid()) list.append(element);
    }
    return list;
  }
  if (auto dict = vq_query<zi_dict>(object)) return dictionaryOf(*dict, story);
  if (auto pin = vq_query<zi_pin>(object))
    return QVariant::fromValue(VQPin::initWithPin(pin, stateOf(*pin, story).toMap()));
  if (auto keyframe = vq_query<zi_keyframe>(object)) return stateOf(*keyframe, story);
  if (auto tag = vq_query<zi_tag>(object)) {
    // Tag nodes belong to a story, which maps the engine tag to its node; without one no node can
    // be given and the tag becomes an invalid value.
    if (story) return QVariant::fromValue(story->tagWithTag(tag));
    qWarning("warning: attempting to initialise tag without story");
    return {};
  }
  if (auto handle = vq_query<zi_handle>(object)) return QVariant::fromValue(VQHandle::newWithHandle(handle));
  // Colour profiles are a known kind without a program form, so they are passed over without the
  // warning for unknown objects.
  if (vq_query<zi_icc_profile>(object)) return {};
  qWarning("%s unknown vq_object", "NSObjectFromVQObject");
  return {};
}

QVariantMap &VQAssetDictDefaults(QVariantMap &dict) {
  // Built once, on the first call. Flags, version and rating are text while times and volume are
  // doubles, so readers of the dictionary must expect both.
  static const std::pair<const char *, QVariant> defaults[] = {
      {"name", QString()},          {"start", 0.0},           {"end", 0.0},
      {"file-duration", 0.0},       {"file-size", QString()}, {"file-created", QString()},
      {"file-modified", QString()}, {"timescale", 0.0},       {"scrub-time", 0.0},
      {"version", QStringLiteral("0")}, {"tags", QVariantList()}, {"rating", QStringLiteral("0")},
      {"enabled", QStringLiteral("1")}, {"muted", QStringLiteral("0")}, {"locked", QStringLiteral("0")},
      {"omitted", QStringLiteral("0")}, {"volume", 0.0},       {"url", QString()},
      {"level", QStringLiteral("Clip")}, {"type", QString()},  {"notes", QString()}};
  for (const auto &[key, value] : defaults)
    if (!dict.contains(QLatin1String(key))) dict.insert(QLatin1String(key), value);
  return dict;
}

std::optional<QVariantMap> assetToDict(const vq_sptr<zi_asset> &asset, VQStory *story) {
  QVariantMap result;
  if (asset) {
    const vq_sptr<zi_dict> meta = asset->_meta();
    // An asset without metadata is told apart from a null asset: the first returns no dictionary,
    // the second goes on to the defaults.
    if (!meta) return std::nullopt;
    result = NSObjectFromVQObject(meta, story).toMap();
  }
  if (!story && !result.value(QStringLiteral("tags")).toList().isEmpty())
    qWarning("VQAsset.assetToDict warning: story is nil, problematic since asset has tags");
  // The function returns a reference to the local map, but the optional is built from a copy of
  // it, so nothing refers to the local after the return.
  return VQAssetDictDefaults(result);
}

// Accepts numbers and numeric text alike, so 2.5 and "2.5 s" both give 2.5; a missing key or any
// other kind gives 0.
double VQMetaDouble(const QString &key, const vq_sptr<zi_dict> &dict) {
  const vq_sptr<zi_object> value = entry(key, dict);
  return value ? numberOf(NSObjectFromVQObject(value, nullptr)) : 0.0;
}

int32_t VQMetaInt(const QString &key, const vq_sptr<zi_dict> &dict) {
  const vq_sptr<zi_object> object = entry(key, dict);
  if (!object) return 0;
  const QVariant value = NSObjectFromVQObject(object, nullptr);
  if (value.metaType().id() == QMetaType::QString) {
    // Text is read directly as an integer, so reading stops at a point or an exponent: "12.9"
    // gives 12 and "1e3" gives 1.
    const long number = leadingNumber<long>(value.toString());
    return int32_t(std::clamp<long>(number, INT_MIN, INT_MAX));
  }
  // Truncated toward zero as C does; out of range saturates rather than wrapping.
  const double number = numberOf(value);
  // NaN must go first, because clamp would let it through and converting it to an integer is
  // undefined. After that -2.9 becomes -2 and 1e12 becomes INT_MAX.
  if (std::isnan(number)) return 0;
  return int32_t(std::clamp<double>(std::trunc(number), INT_MIN, INT_MAX));
}

// Only a stored string counts; a number under the key is not turned into text but gives an empty
// string.
QString VQMetaString(const QString &key, const vq_sptr<zi_dict> &dict) {
  const auto text = vq_query<zi_string>(entry(key, dict));
  return text ? VQQString(text) : QString();
}

// Converted without a story, so tags nested in the dictionary are left out with a warning.
QVariantMap VQMetaDictionary(const QString &key, const vq_sptr<zi_dict> &dict) {
  const auto value = vq_query<zi_dict>(entry(key, dict));
  return value ? NSObjectFromVQObject(value, nullptr).toMap() : QVariantMap();
}
