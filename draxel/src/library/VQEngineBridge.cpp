#include "library/VQEngineBridge.h"

#include "library/VQObject.h"
#include "library/VQTagNode.h"
#include "story/VQStory.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_storynode.h"
#include "vqbase/vq_value.h"

vq_sptr<zi_string> VQEngineString(const QString &text) { return VQEngineStringFrom(text); }

QVariant VQVariantFromEngine(const vq_sptr<zi_object> &object, VQStory *story) {
  if (!object) return QVariant::fromValue(nullptr);
  if (auto s = vq_query<zi_string>(object)) return VQQString(s);
  if (auto value = vq_query<zi_value>(object)) {
    if (value->_count() == 1) {
      switch (value->_type()) {
      case vq_type_float32:
      case vq_type_float64:
      case vq_type_f16:
      case vq_type_f8: return value->element_as<double>(0);
      case vq_type_strings:
      case vq_type_objects: break;
      default: return QVariant::fromValue(value->element_as<long long>(0));
      }
    }
    return VQVariantFromObject(VQObject::newWithObject(object));
  }
  if (auto tag = vq_query<zi_tag>(object)) {
    if (story) return QVariant::fromValue(story->tagWithTag(tag));
    return QVariant::fromValue(VQTagNode::tagWithTag(tag));
  }
  if (auto handle = vq_query<zi_handle>(object)) return QVariant::fromValue(VQHandle::newWithHandle(handle));
  if (auto array = vq_query<zi_array>(object)) {
    QVariantList list;
    for (uint64_t i = 0; i < array->_count(); ++i) list.append(VQVariantFromEngine(array->_element(i), story));
    return list;
  }
  if (auto dict = vq_query<zi_dict>(object)) {
    QVariantMap map;
    const vq_sptr<zi_array> keys = dict->_keys();
    for (uint64_t i = 0; keys && i < keys->_count(); ++i) {
      auto key = vq_query<zi_string>(keys->_element(i));
      if (key) map.insert(VQQString(key), VQVariantFromEngine(dict->_value_for_key(key), story));
    }
    return map;
  }
  return VQVariantFromObject(VQObject::newWithObject(object));
}

double VQNumberFromEngine(const vq_sptr<zi_object> &object) {
  if (auto value = vq_query<zi_value>(object)) {
    if (value->_count() < 1 || value->_type() == vq_type_strings || value->_type() == vq_type_objects) return 0;
    return value->element_as<double>(0);
  }
  if (auto s = vq_query<zi_string>(object)) return QByteArray(s->_characters()).trimmed().toDouble(); // C locale
  return 0;
}

QVariantMap VQAssetToDict(const vq_sptr<zi_asset> &asset, VQStory *story) {
  QVariantMap result;
  if (asset && asset->_meta()) result = VQVariantFromEngine(vq_sptr<zi_object>(asset->_meta()), story).toMap();
  const auto fill = [&result](const char *key, const QVariant &value) {
    if (!result.contains(QLatin1String(key))) result.insert(QLatin1String(key), value);
  };
  fill("level", QStringLiteral("Clip"));
  fill("type", QString());
  fill("url", QString());
  fill("name", QString());
  fill("tags", QVariantList());
  return result;
}
