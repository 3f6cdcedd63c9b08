// The inspector in the real program under a real X server (xvfb-run): the
// driver imports a movie written here, shows it selected in the library and
// as a clip on a timeline.

#include "draxel_test_paths.h"

#include <QTemporaryDir>

#include "driver_test_support.h"

#include <gtest/gtest.h>

TEST(InspectorAcceptance, ShowsALibraryMovieAndItsClip) {
  const QString missing = missingDriverTools();
  if (!missing.isEmpty())
    GTEST_SKIP() << missing.toStdString();
  QTemporaryDir dir;
  const DriverRun run = runDriverOnBarsMovie(dir, QStringLiteral(VQ_INSPECTOR_DRIVER_PATH), 2, "VQ_INSPECTOR_SCREENSHOTS", 1200000);
  expectDriverPassed(run);
}
