/*
 * Converts project settings between a plain map of texts and the engine dictionary kept in the
 * package. Reading takes whatever string entries the dictionary has, writing gives exactly the
 * fixed keys, and overDefaults() lays stored texts over the defaults. Each conversion builds a new
 * object and leaves its input alone.
 */
#include "document/VQProjectSettings.h"

#include "library/VQObject.h"
#include "library/VQTagNode.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict.h"
#include "vqbase/vq_string.h"

#include <QCollator>
#include <QVariantList>
#include <QtDebug>

#include <algorithm>
#include <vector>

std::shared_ptr<VQProjectSettings> VQProjectSettings::initWithSettings(QVariantMap settings) {
  return std::make_shared<VQProjectSettings>(std::move(settings));
}

std::shared_ptr<VQProjectSettings> VQProjectSettings::initWithVQObject(const std::shared_ptr<VQObject> &object) {
  return std::make_shared<VQProjectSettings>(object);
}

std::shared_ptr<VQProjectSettings> VQProjectSettings::defaultSettings() { return initWithSettings(defaultDict()); }

std::shared_ptr<VQProjectSettings> VQProjectSettings::overDefaults(const std::shared_ptr<VQObject> &stored) {
  QVariantMap settings = defaultSettings()->dict();
  // Both maps are copied out, because dict() returns a reference into an object that ends with its
  // statement.
  const QVariantMap read = VQProjectSettings(stored).dict();
  // A stored title "Film" replaces "Untitled", while an empty audio format leaves "Stereo". Keys
  // outside the fixed seven are taken over too; vqdict() leaves them out.
  for (auto it = read.begin(); it != read.end(); ++it)
    if (!it.value().toString().isEmpty()) settings.insert(it.key(), it.value());
  return initWithSettings(settings);
}

// "Show • Scene • Shot" becomes "Show/Scene/Shot" and then "Project/Show/Scene/Shot"; text already
// in that form comes back unchanged.
QString VQProjectSettings::normalizedStructure(const QString &text) {
  QString structure = text;
  structure.replace(QStringLiteral(" \u2022 "), QStringLiteral("/"));
  if (!structure.startsWith(QStringLiteral("Project/"))) structure.prepend(QStringLiteral("Project/"));
  return structure;
}

std::shared_ptr<VQObject> VQProjectSettings::vqdict() const {
  // These own the strings: the raw pointers given to create() are good only while both vectors
  // live.
  std::vector<vq_sptr<zi_string>> names, texts;
  std::vector<zi_string *> keyPtrs;
  std::vector<zi_object *> valuePtrs;
  for (const QString &key : keys()) {
    names.push_back(VQEngineStringFrom(key));
    const QVariant value = dict_.value(key);
    // A key without a value still gets an entry, so keys and values stay paired by index.
    texts.push_back(value.isValid() ? VQEngineStringFrom(value.toString()) : zi_string::create(nullptr));
  }
  for (size_t i = 0; i < names.size(); ++i) {
    keyPtrs.push_back(names[i].get());
    valuePtrs.push_back(texts[i].get());
  }
  return VQObject::newWithObject(zi_dict::create(keyPtrs.data(), valuePtrs.data(), keyPtrs.size()));
}

VQProjectSettings::VQProjectSettings(const std::shared_ptr<VQObject> &object) {
  const vq_sptr<zi_dict> dict = object ? vq_query<zi_dict>(object->base()) : vq_sptr<zi_dict>();
  if (!dict) return;
  const vq_sptr<zi_array> names = dict->_keys();
  const vq_sptr<zi_array> values = dict->_values();
  const uint64_t count = names ? names->_count() : 0;
  // Names and values are paired by index, so with unequal counts nothing is read.
  if (count != (values ? values->_count() : 0)) return;
  for (uint64_t i = 0; i < count; ++i) {
    const vq_sptr<zi_string> key = vq_query<zi_string>(names->_element(i));
    if (!key) continue;
    const vq_sptr<zi_object> value = values->_element(i);
    if (!value) continue;
    const vq_sptr<zi_string> text = vq_query<zi_string>(value);
    if (!text) {
      qWarning("error reading entry for key: %s", key->_characters());
      continue;
    }
    dict_.insert(VQQString(key), VQQString(text));
  }
}
