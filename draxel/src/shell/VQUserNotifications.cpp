/*
 * Sends a note to the desktop over D-Bus, or shows it as a label in a screen corner when the
 * service is not on the bus. The choice is made anew for each note, and both ways use the same
 * body text below the title. The connection is looked up by its name each time, so a changed name
 * takes effect with the next note.
 */
#include "shell/VQUserNotifications.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVariantMap>
#include <QtDebug>

namespace VQUserNotifications {
namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");

QString &connectionName() {
  static QString name;
  return name;
}

QDBusConnection connection() {
  // A name that QDBusConnection does not know gives a disconnected connection, and deliver then
  // falls back to the label.
  return connectionName().isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(connectionName());
}

void showInProgram(const Note &note) {
  qInfo().noquote() << "Notification:" << note.title << '-' << bodyOf(note);
  // Widgets need a QApplication; in a program without one the log line is all that appears.
  if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
    return;
  auto *label = new QLabel;
  label->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
  label->setAttribute(Qt::WA_DeleteOnClose);
  label->setTextFormat(Qt::PlainText);
  label->setText(note.title + QLatin1Char('\n') + bodyOf(note));
  label->setMargin(12);
  label->adjustSize();
  if (QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Sits 16 pixels inside the top right of the area that panels leave free; the width is right
    // only after adjustSize.
    label->move(area.right() - label->width() - 16, area.top() + 16);
  }
  label->show();
  // Nothing else holds the label: closing it after 6 seconds also deletes it, and with the label
  // as context the timer does nothing if it has gone before.
  QTimer::singleShot(6000, label, &QWidget::close);
}
} // namespace

void setConnectionName(const QString &name) { connectionName() = name; }

QString bodyOf(const Note &note) {
  QStringList lines;
  if (!note.subtitle.isEmpty())
    lines << note.subtitle;
  if (!note.informativeText.isEmpty())
    lines << note.informativeText;
  return lines.join(QLatin1Char('\n'));
}

bool deliver(const Note &note) {
  QDBusConnection bus = connection();
  const bool available = bus.isConnected() && bus.interface() &&
                         bus.interface()->isServiceRegistered(kService).value();
  if (!available) {
    showInProgram(note);
    return false;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                                     kService, QStringLiteral("Notify"));
  QVariantMap hints{{QStringLiteral("suppress-sound"), true}};
  // The casts matter, since D-Bus matches argument types exactly. 0 replaces no earlier note, and
  // -1 leaves the display time to the service.
  call << QCoreApplication::applicationName() << quint32(0) << QString() << note.title << bodyOf(note)
       << QStringList() << hints << qint32(-1);
  // Asynchronous: a busy service never stalls the window that reports.
  bus.asyncCall(call);
  // Means the call was sent, not that the note was shown: the reply is not looked at.
  return true;
}

} // namespace VQUserNotifications
