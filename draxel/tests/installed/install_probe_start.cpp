// Preloaded into an installed velmora (LD_PRELOAD) by the installed-program
// test. Its only job is to wait until the program has loaded its project
// side, then load the scenario (VQ_INSTALL_PROBE_SCENARIO), whose references
// into the program and the project module bind only once both are loaded,
// and run it on the main thread. It uses nothing of the program itself, so
// the program starts as it does without it.
#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace {
bool projectSideLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libvqproject.so");
}

void runScenario() {
  const QByteArray path = qgetenv("VQ_INSTALL_PROBE_SCENARIO");
  void *scenario = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
  auto run = scenario ? reinterpret_cast<void (*)()>(dlsym(scenario, "vq_install_probe_run")) : nullptr;
  if (!run) {
    std::fprintf(stderr, "FAILED: the probe's scenario cannot be loaded: %s\n", dlerror());
    std::fflush(stderr);
    _exit(3);
  }
  run();
}

void watchForProjectSide() {
  if (qEnvironmentVariableIsEmpty("VQ_INSTALL_PROBE_SCENARIO"))
    return;
  auto *poll = new QTimer(QCoreApplication::instance());
  QObject::connect(poll, &QTimer::timeout, [poll] {
    if (!projectSideLoaded())
      return;
    poll->stop();
    poll->deleteLater();
    runScenario();
  });
  poll->start(50);
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForProjectSide)
