/*
 * Turns SIGTERM and SIGINT into one Qt signal and bounds how long the quit may then take. The
 * signal handler sets an alarm and writes a byte to a socket pair; a notifier on the other end
 * wakes the event loop, which emits quitRequested() outside signal context. If the alarm fires
 * first, its handler grants more time, exits with 0 or lets SIGALRM kill the process. The state is
 * file-wide because signal handlers get no object.
 */
#include "shell/VQSignalQuit.h"

#include "kit/VQPackageStore.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

// Read and written from signal handlers: lock-free atomics only.
std::atomic<unsigned> quitBoundSeconds{VQSignalQuit::DefaultBoundSeconds};
std::atomic<unsigned> saveGraceSeconds{VQSignalQuit::DefaultSaveGraceSeconds};
std::atomic<int> saveGracesLeft{VQSignalQuit::DefaultSaveGraces};
std::atomic<bool> watchdogArmed{false};
std::atomic<bool> projectsSafe{false};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void writeToStandardError(const char *text, size_t length) {
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, length);
}

void onQuitSignal(int) {
  // Only async-signal-safe work here: start the watchdog, wake the event loop.
  const int savedErrno = errno;
  // Only the first signal sets the alarm; setting it again would push the deadline back.
  if (!watchdogArmed.exchange(true))
    ::alarm(quitBoundSeconds.load());
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = savedErrno;
}

void onWatchdog(int) {
  // fetch_sub returns the count before the subtraction, so 5 graces allow five extensions and the
  // sixth alarm goes on to end the process. With the defaults that is at most 10 + 5 * 10 = 60
  // seconds.
  if (VQPackageStore::writesInProgress() > 0 && saveGracesLeft.fetch_sub(1) > 0) {
    static const char note[] = "quit: a project is still being written; waiting for it\n";
    writeToStandardError(note, sizeof note - 1);
    ::alarm(saveGraceSeconds.load());
    return;
  }
  if (projectsSafe.load()) {
    static const char note[] = "quit: every project was kept; ending what is left of the quit\n";
    writeToStandardError(note, sizeof note - 1);
    ::_exit(0);
  }
  // SIGALRM is blocked while its handler runs, so the raised one kills the process on return and
  // the parent sees a death by signal.
  static const char note[] = "quit: the quit did not finish in time; ending it\n";
  writeToStandardError(note, sizeof note - 1);
  ::signal(SIGALRM, SIG_DFL);
  ::raise(SIGALRM);
}
} // namespace

void VQSignalQuit::setBounds(unsigned boundSeconds, unsigned graceSeconds, int graces) {
  quitBoundSeconds = boundSeconds;
  saveGraceSeconds = graceSeconds;
  saveGracesLeft = graces;
}

void VQSignalQuit::noteProjectsSafe() { projectsSafe = true; }

VQSignalQuit::VQSignalQuit(QObject *parent) : QObject(parent) {
  // Without the pair no handlers are installed, and the signals keep their earlier effect.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
    return;
  ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], buffer, sizeof buffer);
    // One quit per run: a second signal, maybe read from an event loop the
    // quit itself turns, must not start closing the projects again.
    notifier_->setEnabled(false);
    emit quitRequested();
  });
  struct sigaction action = {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  struct sigaction watchdog = {};
  watchdog.sa_handler = onWatchdog;
  sigemptyset(&watchdog.sa_mask);
  watchdog.sa_flags = SA_RESTART;
  ::sigaction(SIGALRM, &watchdog, nullptr);
}

// The handlers go before the descriptors they write to. SIGALRM keeps its handler, so an alarm
// already running still bounds the rest of the quit.
VQSignalQuit::~VQSignalQuit() {
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  if (signalPipe[0] >= 0) {
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
  }
}
