// A still's stream opened before Play, driven under a real X server with
// real GL; SDL's disk audio driver writes into a folder of this test's own.

#include "draxel_test_paths.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "driver_test_support.h"

#include <gtest/gtest.h>

TEST(PlayerPriming, CasesPassUnderAnXServer) {
  if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  QTemporaryDir dir;
  QProcess driver;
  driver.setProcessEnvironment(xServerDriverEnvironment(dir));
  driver.setProcessChannelMode(QProcess::MergedChannels);
  startXServerRun(driver, {"-a", "-s", "-screen 0 1280x800x24", QStringLiteral(VQ_PLAYER_PRIMING_DRIVER_PATH),
                           "--gtest_brief=1"});
  const bool finished = finishXServerRun(driver, 600000);
  const QString output = QString::fromLocal8Bit(driver.readAll());
  ASSERT_TRUE(finished) << output.toStdString();
  EXPECT_EQ(driver.exitCode(), 0) << output.toStdString();
}
