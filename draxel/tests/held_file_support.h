#pragma once
// A file whose reading waits until the test releases it: a named pipe that
// no one writes to yet, so a job opening it is held there. Released, it
// answers every reader with a few bytes that are no media, so whatever reads
// it fails; it goes on answering until it is destroyed.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

class HeldFile {
public:
  explicit HeldFile(const QString &path) : path_(path.toLocal8Bit()) { ok_ = ::mkfifo(path_.constData(), 0600) == 0; }
  ~HeldFile() {
    stop_ = true;
    if (writer_.joinable()) {
      writer_.join();
    } else if (ok_) {
      // Never released (a test that stopped early): a reader still held
      // gets the end of the file, so its thread is not stuck for good.
      const int fd = ::open(path_.constData(), O_RDWR | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  }
  HeldFile(const HeldFile &) = delete;
  HeldFile &operator=(const HeldFile &) = delete;
  bool ok() const { return ok_; }
  // Readers answered so far.
  int served() const { return served_; }
  void release() {
    if (writer_.joinable()) return;
    writer_ = std::thread([this] {
      // A reader that has gone already must not end the test with SIGPIPE.
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
      while (!stop_) {
        const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) { // no reader waiting
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          continue;
        }
        (void)!::write(fd, "not media", 9);
        ::close(fd);
        ++served_;
      }
    });
  }

private:
  QByteArray path_;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> served_{0};
  std::thread writer_;
};
