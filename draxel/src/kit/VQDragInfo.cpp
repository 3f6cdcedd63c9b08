/*
 * Copies a drag's formats and event details into a plain value, and turns such a value back into
 * mime data. Both event overloads end in the mime data copy, where the private formats of foreign
 * drags are dropped.
 */
#include "kit/VQDragInfo.h"

#include <QDropEvent>
#include <QMimeData>

#include <atomic>

namespace {
const QString kUriList = QStringLiteral("text/uri-list");
} // namespace

quint64 VQDragInfo::nextSequenceNumber() {
  static std::atomic<quint64> counter{0};
  // Counting up before returning makes 1 the first number, so the default 0 is never handed out
  // until the counter wraps.
  return ++counter;
}

bool VQDragInfo::isPrivateFormat(const QString &format) {
  return format.startsWith(QLatin1String("com.velmora.")) || format == QLatin1String("public.screenplaynode");
}

QList<QUrl> VQDragInfo::fileUrls() const {
  QList<QUrl> urls;
  const QList<QByteArray> lines = data.value(kUriList).split('\n');
  for (QByteArray line : lines) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#'))
      continue;
    const QUrl url = QUrl::fromEncoded(line);
    if (url.isLocalFile())
      urls << url;
  }
  return urls;
}

VQDragInfo VQDragInfo::fromMimeData(const QMimeData &mime, bool fromThisProcess) {
  VQDragInfo info;
  info.fromThisProcess = fromThisProcess;
  for (const QString &format : mime.formats())
    if (fromThisProcess || !isPrivateFormat(format))
      info.data.insert(format, mime.data(format));
  return info;
}

VQDragInfo VQDragInfo::fromEvent(const QDropEvent &event, quint64 sequenceNumber) {
  // Qt gives a source only for drags that started in this application.
  return fromEvent(event, sequenceNumber, event.source());
}

VQDragInfo VQDragInfo::fromEvent(const QDropEvent &event, quint64 sequenceNumber, QObject *source) {
  VQDragInfo info = event.mimeData() ? fromMimeData(*event.mimeData(), source != nullptr) : VQDragInfo();
  // Set again here because an event without mime data skips the copy that sets it.
  info.fromThisProcess = source != nullptr;
  info.source = source;
  info.sequenceNumber = sequenceNumber;
  info.location = event.position();
  info.modifiers = vqModifierFlagsFromQt(event.modifiers());
  return info;
}

QMimeData *VQDragInfo::toMimeData() const {
  auto *mime = new QMimeData;
  for (auto it = data.begin(); it != data.end(); ++it)
    mime->setData(it.key(), it.value());
  return mime;
}
