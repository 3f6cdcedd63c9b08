#pragma once
// User notifications through the desktop's notification service
// (org.freedesktop.Notifications). Without the service the text is shown as
// a short note inside the program.
#include <QString>

namespace VQUserNotifications {
struct Note {
  QString title;
  QString subtitle;
  QString informativeText;
};
// Returns false when no service answered and the note was shown in the
// program instead.
bool deliver(const Note &note);
// The bus connection used (a name known to QDBusConnection); the session bus
// unless changed.
void setConnectionName(const QString &name);
// The body sent to the service: subtitle and text, one per line.
QString bodyOf(const Note &note);
} // namespace VQUserNotifications
