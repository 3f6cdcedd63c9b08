// The viewer's pictures and playback of a coded 1080p movie with real GL on
// Mesa under a real X server: the driver's cases run under xvfb-run, with
// SDL's disk audio driver writing into a folder of this test's own.

#include "draxel_test_paths.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "driver_test_support.h"

#include <gtest/gtest.h>

TEST(PlayerWithGL, ViewerAndPlaybackCasesPassUnderAnXServer) {
  if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  QTemporaryDir dir;
  QProcess driver;
  driver.setProcessEnvironment(xServerDriverEnvironment(dir));
  driver.setProcessChannelMode(QProcess::MergedChannels);
  startXServerRun(driver, {"-a", "-s", "-screen 0 1280x800x24", QStringLiteral(VQ_PLAYER_DRIVER_PATH), "--gtest_brief=1"});
  const bool finished = finishXServerRun(driver, 1500000);
  const QString output = QString::fromLocal8Bit(driver.readAll());
  ASSERT_TRUE(finished) << output.toStdString();
  EXPECT_EQ(driver.exitCode(), 0) << output.toStdString();
}
