#pragma once
// SIGTERM and SIGINT become a Quit on the main thread (documents saved,
// quit recorded) instead of ending the process on the spot.
//
// A session ending does not wait, so the signal handler itself starts a
// watchdog (an alarm): whatever holds the main thread, the process is gone
// once the bound has passed. A project being written when it fires gets
// more time, a few times over; once every project is safe (saved or
// rescued), a quit that still outlasts the bound ends with status 0, since
// nothing is lost by cutting its tidying short.
#include <QObject>

class QSocketNotifier;

class VQSignalQuit : public QObject {
  Q_OBJECT
public:
  static constexpr unsigned DefaultBoundSeconds = 10;
  static constexpr unsigned DefaultSaveGraceSeconds = 10;
  static constexpr int DefaultSaveGraces = 5;

  explicit VQSignalQuit(QObject *parent = nullptr);
  ~VQSignalQuit() override;

  // The watchdog's bound, the time added while a project is being written
  // and how often it is added.
  static void setBounds(unsigned boundSeconds, unsigned saveGraceSeconds, int saveGraces);
  // The quit has put every project somewhere safe: the watchdog may end the
  // process cleanly from now on.
  static void noteProjectsSafe();

signals:
  // Once per run: later signals only meet the watchdog already started.
  void quitRequested();

private:
  QSocketNotifier *notifier_ = nullptr;
};
