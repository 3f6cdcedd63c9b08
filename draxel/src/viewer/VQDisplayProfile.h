#pragma once
// The display's colour profile: the ICC bytes on the X root window's
// "_ICC_PROFILE" property; empty on other platforms or when none is set.
// The watcher tells when that property is set, replaced or removed.

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QObject>

namespace VQDisplayProfile {
QByteArray rootWindowProfile();
}

class VQDisplayProfileWatcher : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
public:
  // The process's watcher; null without an X11 connection.
  static VQDisplayProfileWatcher *shared();

signals:
  void profileChanged();

protected:
  bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
  VQDisplayProfileWatcher(uint32_t root, uint32_t atom);
  uint32_t root_;
  uint32_t atom_;
};
