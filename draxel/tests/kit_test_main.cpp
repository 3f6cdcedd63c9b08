// Program tests run inside a QApplication (offscreen), with the shared
// defaults in a temporary file so the user's settings are never touched.

#include "kit/VQDefaults.h"
#include "vq_test_selection.h"

#include "shell/VQStartup.h"
#include "vqbase/vq_device.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  // Anything that still reaches for the user's folders lands in a scratch home.
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit()); // private (0700) like a real one
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  VQStartup::installFontSubstitutions();
  VQDefaults::enterTestMode();
  // Tests reach no outside service: web icons are asked of none unless a
  // test names its own local server. A fetch left waiting on the network
  // held the process at exit, where the shared pool waits for its jobs.
  VQDefaults::standard().registerDefaults(
      {{QStringLiteral("faviconServiceURL"), QString()}, {QStringLiteral("faviconServiceURLAlt"), QString()}});
  ::testing::InitGoogleTest(&argc, argv);
  if (!vq_testing::selectTestsOfSource()) return 1;
  const int status = RUN_ALL_TESTS();
  // A render a test left running (an export stopped mid-frame) must not be
  // drawing while the driver and the display are torn down.
  vq_device_ports_close();
  return status;
}
