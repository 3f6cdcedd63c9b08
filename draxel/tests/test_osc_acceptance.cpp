// The on-screen controls in the real program under a real X server
// (xvfb-run, xcb, EGL on Mesa): the driver imports a movie written here,
// scales it with a corner drag, undoes, crops it, and types into a title.

#include "draxel_test_paths.h"

#include <QTemporaryDir>

#include "driver_test_support.h"

#include <gtest/gtest.h>

TEST(OSCAcceptance, ScalesUndoesAndCropsAnImportedMovie) {
  const QString missing = missingDriverTools();
  if (!missing.isEmpty())
    GTEST_SKIP() << missing.toStdString();
  QTemporaryDir dir;
  const DriverRun run = runDriverOnBarsMovie(dir, QStringLiteral(VQ_OSC_DRIVER_PATH), 2, "VQ_OSC_SCREENSHOTS", 1200000);
  expectDriverPassed(run);
}
