#pragma once
// What a drop target learns about a drag, as a plain value: built from a Qt
// drop event by the views and made directly by tests, so drag and drop can
// be exercised without a windowing system.

#include "kit/VQModifiers.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

class QDropEvent;
class QMimeData;
class QObject;

struct VQDragInfo {
  quint64 sequenceNumber = 0; // one per drag session
  QPointF location;           // in the target view's coordinates
  QMap<QString, QByteArray> data; // format -> bytes, as offered by the source
  VQModifierFlags modifiers = VQModifierNone;
  QPointer<QObject> source;   // the dragging object when the drag started in this process
  bool fromThisProcess = false;

  QStringList formats() const { return data.keys(); }
  bool hasFormat(const QString &format) const { return data.contains(format); }
  QByteArray dataForFormat(const QString &format) const { return data.value(format); }
  QList<QUrl> fileUrls() const;

  // A new session number for a drag that starts now.
  static quint64 nextSequenceNumber();

  // From a drop or drag event. Our private formats (the program's own
  // reverse-domain types) are kept only when the drag comes from this
  // process; file URLs and standard formats are kept from anywhere.
  static VQDragInfo fromEvent(const QDropEvent &event, quint64 sequenceNumber);
  // The same with the drag's source given: Qt knows it (event.source()) only
  // while a drag of this application is under way.
  static VQDragInfo fromEvent(const QDropEvent &event, quint64 sequenceNumber, QObject *source);
  static VQDragInfo fromMimeData(const QMimeData &mime, bool fromThisProcess);
  static bool isPrivateFormat(const QString &format);
  QMimeData *toMimeData() const; // caller owns
};
