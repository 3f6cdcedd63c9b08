#include "driver_test_support.h"

QProcessEnvironment xServerDriverEnvironment(const QTemporaryDir &home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The tests' own offscreen and surfaceless settings would hide the X server.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.remove(QStringLiteral("EGL_PLATFORM"));
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  // Sound goes to a file in the test's folder.
  env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
  env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), home.filePath(QStringLiteral("sound.raw")));
  return env;
}
