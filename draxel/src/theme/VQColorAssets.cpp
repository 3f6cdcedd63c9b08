/*
 * Loads the colour assets into a hash at the first look-up and answers from it afterwards.
 */
#include "theme/VQColorAssets.h"

#include "theme/VQThemeResources.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
QHash<QString, QColor> loadAssets() {
  QHash<QString, QColor> assets;
  QFile file(VQThemeResources::pathOf(QStringLiteral("Colors.json")));
  if (!file.open(QIODevice::ReadOnly))
    return assets;
  // Malformed JSON, or a root that is no object, yields an empty object and so no assets.
  const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    const QColor color = VQThemeResources::colorFromJson(it.value());
    // An entry that cannot be read as a colour is left out, so it looks the same as a missing
    // asset to callers.
    if (color.isValid())
      assets.insert(it.key(), color);
  }
  return assets;
}
} // namespace

namespace VQColorAssets {
QColor named(const QString &name) {
  static const QHash<QString, QColor> assets = loadAssets();
  return assets.value(name);
}
} // namespace VQColorAssets
