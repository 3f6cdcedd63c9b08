#pragma once
// Helpers for the theme tests: a scratch resource folder for the theme, the
// warnings logged while a test runs, and a small HTTP server on 127.0.0.1.

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>

// A resource folder for the theme; the theme is pointed at it on creation.
// Call before anything of the theme is first used (each test runs alone).
class ThemeResourceFolder {
public:
  ThemeResourceFolder();
  // The program's own files, copied in.
  void copyShipped(const QString &fileName);
  void writeColors(const QJsonObject &assets);     // Colors.json
  void writeStyleSheet(const QJsonObject &fields); // StyleSheet.json with one style sheet
  QString path() const { return dir_.path(); }
  QStringList entries() const;

private:
  QTemporaryDir dir_;
};

// Collects qWarning lines from creation to destruction.
class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  QStringList lines() const;
  int count(const QString &line) const { return int(lines().count(line)); }
  void clear();
};

// Compares two colours' RGBA numbers within one 16-bit step.
bool sameRgba(const QColor &a, const QColor &b, double tolerance = 1.0 / 65535);
QColor rgba(double r, double g, double b, double a = 1.0);

// Serves fixed answers by path on 127.0.0.1, on a thread of its own so a test
// may block its main thread on a request.
class LocalHttpServer {
public:
  struct Answer {
    int status = 200;
    QByteArray body;
    bool silent = false; // reads the request and never answers
  };
  LocalHttpServer();
  ~LocalHttpServer();
  void setAnswer(const QString &path, const Answer &answer);
  quint16 port() const { return port_; }
  QString url(const QString &path) const;
  int requestsFor(const QString &path) const;

  struct State;

private:
  std::shared_ptr<State> state_;
  QThread thread_;
  quint16 port_ = 0;
};

// PNG bytes of a filled square.
QByteArray pngBytes(int side, const QColor &color);
QByteArray pngBytes(QSize size, const QColor &color);
