// The viewer pane with a real movie under a real X server (xvfb-run, xcb,
// EGL on Mesa): the driver imports a movie written here, checks the still
// frame, plays it with sound (SDL's disk driver) and stops.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "driver_test_support.h"

#include <gtest/gtest.h>

TEST(ViewerAcceptance, ShowsAndPlaysAnImportedMovie) {
  if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
    GTEST_SKIP() << "ffmpeg is not installed";
  QTemporaryDir dir;
  const QString movie = dir.filePath(QStringLiteral("movie.mov"));
  const QString made = writeBarsMovie(movie, 6);
  ASSERT_TRUE(made.isEmpty()) << made.toStdString();
  const DriverRun run = runUnderXServer(dir, QStringLiteral(VQ_VIEWER_DRIVER_PATH), {"--movie", movie},
                                        "VQ_VIEWER_SCREENSHOTS", 240000);
  ASSERT_TRUE(run.finished) << run.output.toStdString();
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(QStringLiteral("FAILED"))) << run.output.toStdString();
  // Sound reached the device.
  EXPECT_GT(QFile(dir.filePath(QStringLiteral("sound.raw"))).size(), 48000);
}
