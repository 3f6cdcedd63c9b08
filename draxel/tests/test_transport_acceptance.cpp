// The viewer's transport, full screen and on-screen control edges in the real
// program under a real X server (xvfb-run, xcb, EGL on Mesa): the driver
// presses the buttons, runs the Playback menu and leaves full screen with
// Escape, over a movie written here; once more with a window manager, which
// sizes and places the full-screen window and its panel after they are shown.

#include "draxel_test_paths.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include "driver_test_support.h"

#include <gtest/gtest.h>

TEST(TransportAcceptance, ButtonsMenuFullScreenAndHandlesActOnTheShownMovieAndTimeline) {
  const QString missing = missingDriverTools();
  if (!missing.isEmpty())
    GTEST_SKIP() << missing.toStdString();
  QTemporaryDir dir;
  const DriverRun run =
      runDriverOnBarsMovie(dir, QStringLiteral(VQ_TRANSPORT_DRIVER_PATH), 3, "VQ_TRANSPORT_SCREENSHOTS", 1800000);
  expectDriverPassed(run);
}

TEST(TransportAcceptance, FullScreenAndTheTransportHoldUnderAWindowManager) {
  const QString missing = missingDriverTools();
  if (!missing.isEmpty())
    GTEST_SKIP() << missing.toStdString();
  const QString manager = QStandardPaths::findExecutable(QStringLiteral("openbox"));
  if (manager.isEmpty())
    GTEST_SKIP() << "openbox is not installed";
  QTemporaryDir dir;
  const DriverRun run = runDriverOnBarsMovie(dir, QStringLiteral(VQ_TRANSPORT_DRIVER_PATH), 3,
                                             "VQ_TRANSPORT_MANAGED_SCREENSHOTS", 1800000, manager);
  expectDriverPassed(run);
}
