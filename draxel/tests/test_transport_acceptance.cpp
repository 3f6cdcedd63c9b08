// The viewer's transport, full screen and on-screen control edges in the real
// program under a real X server (xvfb-run, xcb, EGL on Mesa): the driver
// presses the buttons, runs the Playback menu and leaves full screen with
// Escape, over a movie written here.

#include <QTemporaryDir>

#include "driver_test_support.h"

#include <gtest/gtest.h>

TEST(TransportAcceptance, ButtonsMenuFullScreenAndHandlesActOnTheShownMovieAndTimeline) {
  const QString missing = missingDriverTools();
  if (!missing.isEmpty())
    GTEST_SKIP() << missing.toStdString();
  QTemporaryDir dir;
  const DriverRun run =
      runDriverOnBarsMovie(dir, QStringLiteral(VQ_TRANSPORT_DRIVER_PATH), 3, "VQ_TRANSPORT_SCREENSHOTS", 300000);
  expectDriverPassed(run);
}
