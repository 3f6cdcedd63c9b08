/*
 * Holds dragged objects in a locked map and lets only their text keys travel with the drag. add
 * makes a key, itemData packs keys into lines, and entries reverses this by parsing the lines and
 * looking up each key.
 */
#include "library/VQDragDropStash.h"

#include "kit/VQDragInfo.h"

#include <QUuid>

VQDragDropStash &VQDragDropStash::stash() {
  static VQDragDropStash instance; // thread-safe first use
  return instance;
}

QString VQDragDropStash::add(const QVariant &entry) {
  const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  insert(key, entry);
  return key;
}

void VQDragDropStash::insert(const QString &key, const QVariant &entry) {
  std::lock_guard<std::mutex> guard(lock_);
  dict_.insert(key, entry);
}

QVariant VQDragDropStash::entry(const QString &key) const {
  std::lock_guard<std::mutex> guard(lock_);
  return dict_.value(key);
}

qsizetype VQDragDropStash::count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return dict_.size();
}

QByteArray VQDragDropStash::itemData(const QStringList &keys) { return keys.join(QLatin1Char('\n')).toUtf8(); }

QStringList VQDragDropStash::keysFromData(const QByteArray &data) {
  QStringList keys;
  for (const QByteArray &line : data.split('\n')) {
    const QString key = QString::fromUtf8(line).trimmed();
    if (!key.isEmpty()) keys.append(key);
  }
  return keys;
}

QList<QVariant> VQDragDropStash::entries(const VQDragInfo &drag, const QString &type) const {
  QList<QVariant> result;
  // Keys have meaning only in the process that stored them, so a foreign drag is turned away
  // before its data is parsed.
  if (!drag.fromThisProcess || !drag.hasFormat(type)) return result;
  for (const QString &key : keysFromData(drag.dataForFormat(type))) {
    // entry() locks for each key; holding the non-recursive lock_ around this loop would deadlock.
    const QVariant found = entry(key);
    if (found.isValid()) result.append(found);
  }
  return result;
}
