#pragma once
// SIGTERM and SIGINT become a Quit on the main thread (documents saved,
// quit recorded) instead of ending the process on the spot.
#include <QObject>

class QSocketNotifier;

class VQSignalQuit : public QObject {
  Q_OBJECT
public:
  explicit VQSignalQuit(QObject *parent = nullptr);
  ~VQSignalQuit() override;

signals:
  void quitRequested();

private:
  QSocketNotifier *notifier_ = nullptr;
};
