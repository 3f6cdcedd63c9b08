// The viewer pane with a real movie under a real X server (xvfb-run, xcb,
// EGL on Mesa): the driver imports a movie written here, checks the still
// frame, plays it with sound (SDL's disk driver) and stops.

#include "draxel_test_paths.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "driver_test_support.h"

#include <gtest/gtest.h>

TEST(ViewerAcceptance, ShowsAndPlaysAnImportedMovie) {
  const QString missing = missingDriverTools();
  if (!missing.isEmpty())
    GTEST_SKIP() << missing.toStdString();
  QTemporaryDir dir;
  const DriverRun run = runDriverOnBarsMovie(dir, QStringLiteral(VQ_VIEWER_DRIVER_PATH), 6, "VQ_VIEWER_SCREENSHOTS", 1200000);
  expectDriverPassed(run);
  // Sound reached the device.
  EXPECT_GT(QFile(dir.filePath(QStringLiteral("sound.raw"))).size(), 48000);
}
