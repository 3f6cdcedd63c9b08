#pragma once
// Process-wide stash of dragged live objects: the clipboard carries only a
// fresh key per dragged row, and the stash maps the key to the row's objects.
// Entries stay for the life of the process, so deferred import jobs can still
// read a key. Entries are added and read under a lock: import jobs read on
// worker threads while a new drag adds on the main thread.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <mutex>

struct VQDragInfo;

inline const QString VQAssetRefType = QStringLiteral("com.velmora.assetRef");
inline const QString VQTagRefType = QStringLiteral("com.velmora.library.tagRef");
inline const QString VQTimelineSegmentType = QStringLiteral("com.velmora.timeline.segment");
inline const QString VQScreenplayNodeType = QStringLiteral("public.screenplaynode");
inline const QString VQInspectorGroupRefType = QStringLiteral("com.velmora.inspectorGroupRef");
inline const QString VQInspectorItemRefType = QStringLiteral("com.velmora.inspectorItemRef");

class VQDragDropStash {
public:
  static VQDragDropStash &stash();

  // Stores the entry under a new key (upper-case UUID text) and returns the key.
  QString add(const QVariant &entry);
  void insert(const QString &key, const QVariant &entry);
  // The entry, or an invalid QVariant for an unknown key.
  QVariant entry(const QString &key) const;
  qsizetype count() const;

  // A clipboard item's data: the keys as UTF-8 text, one per line.
  static QByteArray itemData(const QStringList &keys);
  static QStringList keysFromData(const QByteArray &data);
  // Entries of the drag's items of one type, in order; items of other
  // processes and keys without an entry are skipped.
  QList<QVariant> entries(const VQDragInfo &drag, const QString &type) const;

private:
  mutable std::mutex lock_;
  QHash<QString, QVariant> dict_;
};
