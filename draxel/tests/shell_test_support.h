#pragma once
// Helpers of the shell tests: a recording stand-in for the document side, and
// a private D-Bus session with a notification service of the test's own.
#include "shell/VQShellDocuments.h"

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// Records what the shell asks of the documents; answers from its fields.
class RecordingDocuments : public VQShellDocuments {
public:
  int documentCount() const override { return documents; }
  QStringList recentDocumentPaths() const override { return recent; }
  bool createProject(const QVariantMap &settings, const QString &screenplayPath, const QString &title,
                     QString *error) override;
  bool openProject(const QString &path, QString *error) override;
  bool hasVisibleProjectWindow() const override { return visibleWindow; }
  bool closeAllForQuit() override {
    ++closedForQuit;
    return !refuseQuit;
  }
  bool closeAllWithoutAsking() override {
    ++closedWithoutAsking;
    return true;
  }
  void reopenAutosaved() override {}

  int documents = 0;
  bool visibleWindow = false;
  QStringList recent;
  QString failure; // an error answered by create and open when set
  QList<QVariantMap> created;
  QStringList createdScreenplays;
  QStringList createdTitles;
  QStringList opened;
  int closedForQuit = 0;
  int closedWithoutAsking = 0;
  bool refuseQuit = false; // a project the user keeps open
};

// Installs itself for the scope of a test.
class ScopedDocuments {
public:
  ScopedDocuments() { VQShellDocuments::install(&documents); }
  ~ScopedDocuments() { VQShellDocuments::install(nullptr); }
  RecordingDocuments documents;
};

// The desktop's notification service, answered by the test.
class NotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
  struct Received {
    QString summary;
    QString body;
    QVariantMap hints;
  };
  QList<Received> received;
public slots:
  Q_SCRIPTABLE uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                           const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout);
};

// A private session bus (dbus-daemon) with the service registered on it and
// the program's notifications sent there; everything is undone at the end.
class PrivateSessionBus {
public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  bool isUp() const { return up_; }
  NotificationService service;

private:
  QProcess daemon_;
  bool up_ = false;
};
