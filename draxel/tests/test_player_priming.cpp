// A still's stream opened before Play, driven under a real X server with
// real GL; SDL's disk audio driver writes into a folder of this test's own.

#include "draxel_test_paths.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include "driver_test_support.h"

#include <gtest/gtest.h>

TEST(PlayerPriming, CasesPassUnderAnXServer) {
  if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  QTemporaryDir dir;
  const DriverRun run = runCasesUnderXServer(dir, QStringLiteral(VQ_PLAYER_PRIMING_DRIVER_PATH), 600000);
  ASSERT_TRUE(run.finished) << run.output.toStdString();
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}
