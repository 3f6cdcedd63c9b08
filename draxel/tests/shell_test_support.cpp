/*
 * Document requests are answered from memory: a refused one hands back the preset error and
 * records nothing, an accepted one is appended to lists the test reads and raises the document
 * count. Notifications travel over a real bus instead: a daemon started for the test, one
 * connection exporting the recording service and another through which the program sends. A failed
 * start leaves the constructor early, so isUp() has to be checked first.
 */
#include "shell_test_support.h"

#include "shell/VQUserNotifications.h"

#include <QDBusConnectionInterface>

bool RecordingDocuments::createProject(const QVariantMap &settings, const QString &screenplayPath,
                                       const QString &title, QString *error) {
  if (!failure.isEmpty()) {
    if (error)
      *error = failure;
    return false;
  }
  created << settings;
  createdScreenplays << screenplayPath;
  createdTitles << title;
  ++documents;
  return true;
}

bool RecordingDocuments::openProject(const QString &path, QString *error) {
  if (!failure.isEmpty()) {
    if (error)
      *error = failure;
    return false;
  }
  opened << path;
  ++documents;
  return true;
}

uint NotificationService::Notify(const QString &, uint, const QString &, const QString &summary,
                                  const QString &body, const QStringList &, const QVariantMap &hints, int) {
  received.append({summary, body, hints});
  // Counted after the append, so the first id is 1 and a reply is never 0.
  return uint(received.size());
}

namespace {
const QString kServiceConnection = QStringLiteral("velmora-test-notification-service");
const QString kClientConnection = QStringLiteral("velmora-test-notification-client");
} // namespace

PrivateSessionBus::PrivateSessionBus() {
  // Without forking, the daemon stays this object's child, so terminate() reaches it; its address
  // arrives on standard output.
  daemon_.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
  if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000))
    return;
  const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();
  QDBusConnection server = QDBusConnection::connectToBus(address, kServiceConnection);
  QDBusConnection client = QDBusConnection::connectToBus(address, kClientConnection);
  if (!server.isConnected() || !client.isConnected())
    return;
  // The object is exported before the name is claimed, so whoever finds the name also finds Notify
  // behind it.
  server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                        QDBusConnection::ExportScriptableSlots);
  up_ = server.registerService(QStringLiteral("org.freedesktop.Notifications"));
  VQUserNotifications::setConnectionName(kClientConnection);
}

PrivateSessionBus::~PrivateSessionBus() {
  VQUserNotifications::setConnectionName(QString());
  QDBusConnection::disconnectFromBus(kClientConnection);
  QDBusConnection::disconnectFromBus(kServiceConnection);
  daemon_.terminate();
  daemon_.waitForFinished(2000);
}
