/*
 * Keeps the two resource folders in function-local statics, created on first use, and converts
 * colours to and from JSON.
 */
#include "theme/VQThemeResources.h"

#include <QJsonArray>

namespace {
QString &rootSlot() {
  static QString root = QStringLiteral(":/theme");
  return root;
}
QString &imageRootSlot() {
  static QString root = QStringLiteral(":/images");
  return root;
}
} // namespace

namespace VQThemeResources {

QString root() { return rootSlot(); }
void setRoot(const QString &folder) { rootSlot() = folder; }
QString imageRoot() { return imageRootSlot(); }
void setImageRoot(const QString &folder) { imageRootSlot() = folder; }

QString pathOf(const QString &fileName) { return root() + QLatin1Char('/') + fileName; }

QColor colorFromJson(const QJsonValue &value) {
  if (!value.isArray())
    return {};
  const QJsonArray a = value.toArray();
  if (a.size() != 3 && a.size() != 4)
    return {};
  double c[4] = {0, 0, 0, 1};
  for (int i = 0; i < a.size(); ++i) {
    if (!a[i].isDouble())
      return {};
    c[i] = a[i].toDouble();
    // Written as a negated range test so that NaN fails too. [1, 0.5, 0] passes with alpha 1,
    // while [255, 0, 0] gives no colour.
    if (!(c[i] >= 0 && c[i] <= 1))
      return {};
  }
  return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
}

QJsonValue colorToJson(const QColor &color) {
  // Null is not an array, so colorFromJson reads it back as an invalid colour.
  if (!color.isValid())
    return QJsonValue::Null;
  const QColor c = color.toRgb();
  return QJsonArray{c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

} // namespace VQThemeResources
