// A real drag under a real X server (xvfb-run, xcb): the driver imports a
// movie written here and, with the pointer driven by xdotool, drags its tile
// from the library grid onto the empty space below the timeline's last track.

#include "draxel_test_paths.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include "driver_test_support.h"

#include <gtest/gtest.h>

TEST(TimelineDropAcceptance, ALibraryMovieDroppedBelowTheLastTrackMakesANewTrack) {
  QString missing = missingDriverTools();
  if (missing.isEmpty() && QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
    missing = QStringLiteral("xdotool is not installed");
  if (!missing.isEmpty())
    GTEST_SKIP() << missing.toStdString();
  QTemporaryDir dir;
  const DriverRun run =
      runDriverOnBarsMovie(dir, QStringLiteral(VQ_TIMELINE_DROP_DRIVER_PATH), 2, "VQ_TIMELINE_DROP_SCREENSHOTS", 1200000);
  expectDriverPassed(run);
}
