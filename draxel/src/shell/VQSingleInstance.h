#pragma once
// One process per session: the first start listens on a local socket in
// $XDG_RUNTIME_DIR; a later start hands its arguments to it and exits.
#include <QObject>
#include <QStringList>

class QLocalServer;

class VQSingleInstance : public QObject {
  Q_OBJECT
public:
  // serverName: a socket file name inside the runtime folder.
  explicit VQSingleInstance(const QString &serverName = defaultServerName(), QObject *parent = nullptr);
  ~VQSingleInstance() override;

  static QString defaultServerName();
  // The socket's full path.
  QString serverPath() const;
  // True when a running instance took the arguments (this start should exit).
  bool handOff(const QStringList &arguments, int timeoutMs = 2000) const;
  // Starts listening; false when the socket cannot be made.
  bool listen();

signals:
  // Arguments of a later start: package paths, or none (a reopen).
  void argumentsReceived(const QStringList &arguments);

private:
  QString path_;
  QLocalServer *server_ = nullptr;
};
