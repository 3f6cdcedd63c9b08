// The viewer's pictures and playback of a coded 1080p movie with real GL on
// Mesa under a real X server: the driver's cases run under xvfb-run, with
// SDL's disk audio driver writing into a folder of this test's own.

#include "draxel_test_paths.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include "driver_test_support.h"

#include <gtest/gtest.h>

TEST(PlayerWithGL, ViewerAndPlaybackCasesPassUnderAnXServer) {
  if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  QTemporaryDir dir;
  const DriverRun run = runCasesUnderXServer(dir, QStringLiteral(VQ_PLAYER_DRIVER_PATH), 1500000);
  ASSERT_TRUE(run.finished) << run.output.toStdString();
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}
