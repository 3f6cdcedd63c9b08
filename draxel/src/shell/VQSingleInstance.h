#pragma once
// One process per session: the first start listens on a local socket in
// $XDG_RUNTIME_DIR; a later start hands its arguments to it and exits. A lock
// file beside the socket, held by the listening copy (and let go with it
// however it ends), settles starts that race: exactly one listens, and a socket that answers is never taken over.
// Plain Unix-domain sockets: the hand-off runs before the first window, and
// needs nothing of a network library.
#include <QObject>
#include <QStringList>

#include <memory>

class VQFileLock;
class QSocketNotifier;

class VQSingleInstance : public QObject {
  Q_OBJECT
public:
  enum class Start {
    Listening, // this copy is the one; later starts reach it
    HandedOff, // a running copy took the arguments: this start ends
    Alone,     // neither could be done: run without taking later starts
  };
  enum class HandOff { Delivered, NoListener };

  // A declared message longer than this is refused.
  static constexpr qint64 MaxMessageBytes = 64 * 1024;

  // serverName: a socket file name inside the runtime folder.
  explicit VQSingleInstance(const QString &serverName = defaultServerName(), QObject *parent = nullptr);
  ~VQSingleInstance() override;

  static QString defaultServerName();
  // The socket's full path.
  QString serverPath() const;

  // Hands the arguments to the running copy, or becomes it. A copy that is
  // starting (it holds the lock but does not listen yet) is waited for up
  // to waitMs.
  Start claim(const QStringList &arguments, int waitMs = 10000);
  // Sends the arguments (paths made absolute here) to a listening copy.
  // Once connected the message is delivered even when the copy is too busy
  // to answer within timeoutMs: it reads it when it can.
  HandOff handOff(const QStringList &arguments, int timeoutMs = 2000) const;
  // Takes the lock and listens; false when another copy holds the lock or
  // answers on the socket, or the socket cannot be made.
  bool listen();
  bool isListening() const;

signals:
  // Arguments of a later start: package paths, or none (a reopen).
  void argumentsReceived(const QStringList &arguments);

private:
  void stopListening();
  void acceptConnections();
  void readFrom(int connection, QSocketNotifier *notifier, QByteArray &received);

  QString path_;
  std::unique_ptr<VQFileLock> lock_;
  int listener_ = -1;
  QSocketNotifier *accepting_ = nullptr;
};
