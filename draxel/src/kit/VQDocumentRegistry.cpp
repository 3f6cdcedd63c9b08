/*
 * Maps a window's address to its document, together with the two destroyed connections that erase
 * the pair. A lookup climbs from a widget to its window and asks the table; registering again
 * replaces the entry, and a null document just clears it.
 */
#include "kit/VQDocumentRegistry.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace {
struct Entry {
  QPointer<QObject> document;
  QMetaObject::Connection windowGone;
  QMetaObject::Connection documentGone;
};
QHash<const QWidget *, Entry> &entries() {
  static QHash<const QWidget *, Entry> table; // main thread only
  return table;
}
} // namespace

void VQDocumentRegistry::registerWindow(QWidget *window, QObject *document) {
  if (!window) return;
  // The old connections must go first, or the end of a former document would erase the new entry.
  unregisterWindow(window);
  if (!document) return;
  Entry entry;
  entry.document = document;
  entry.windowGone = QObject::connect(window, &QObject::destroyed, [window] { unregisterWindow(window); });
  entry.documentGone = QObject::connect(document, &QObject::destroyed, [window] { unregisterWindow(window); });
  entries().insert(window, entry);
}

void VQDocumentRegistry::unregisterWindow(QWidget *window) {
  auto it = entries().find(window);
  if (it == entries().end()) return;
  QObject::disconnect(it->windowGone);
  QObject::disconnect(it->documentGone);
  entries().erase(it);
}

QObject *VQDocumentRegistry::documentForWidget(const QWidget *widget) {
  if (!widget) return nullptr;
  auto it = entries().constFind(widget->window());
  return it == entries().constEnd() ? nullptr : it->document.data();
}
