/*
 * Reads and writes an ordered colour list as JSON. The order lives in the key list and the colours
 * in a hash; setColorForKey keeps the two in step, and both reading and writing depend on that.
 */
#include "theme/VQColorList.h"

#include "theme/VQThemeResources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

VQColorList VQColorList::fromFile(const QString &name, const QString &path) {
  VQColorList list(name);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return list;
  // A wrong form at any step gives an empty value for the next one, so the loop simply has nothing
  // to do.
  const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("colors")).toArray();
  for (const QJsonValue &entry : entries) {
    const QJsonObject object = entry.toObject();
    const QString key = object.value(QLatin1String("key")).toString();
    const QColor color = VQThemeResources::colorFromJson(object.value(QLatin1String("color")));
    // Incomplete entries are skipped and the rest kept. A repeated key takes the later colour at
    // the earlier place.
    if (!key.isEmpty() && color.isValid())
      list.setColorForKey(key, color);
  }
  return list;
}

void VQColorList::setColorForKey(const QString &key, const QColor &color) {
  // Must be asked before the insert, which would make every key look known and leave it out of the
  // order.
  if (!colors_.contains(key))
    keys_.append(key);
  colors_.insert(key, color);
}

bool VQColorList::writeToFile(const QString &path) const {
  QJsonArray entries;
  for (const QString &key : keys_)
    entries.append(QJsonObject{{QStringLiteral("key"), key},
                               {QStringLiteral("color"), VQThemeResources::colorToJson(colors_.value(key))}});
  const QJsonObject root{{QStringLiteral("name"), name_}, {QStringLiteral("colors"), entries}};
  // QSaveFile does not create missing folders.
  if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  // The result need not be checked here: QSaveFile remembers a failed write, and commit then
  // returns false and leaves an existing file as it was.
  file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
  return file.commit();
}
