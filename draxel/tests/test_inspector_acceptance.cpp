// The inspector in the real program under a real X server (xvfb-run): the
// driver imports a movie written here, shows it selected in the library and
// as a clip on a timeline.

#include <QStandardPaths>
#include <QTemporaryDir>

#include "driver_test_support.h"

#include <gtest/gtest.h>

TEST(InspectorAcceptance, ShowsALibraryMovieAndItsClip) {
  if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
    GTEST_SKIP() << "ffmpeg is not installed";
  QTemporaryDir dir;
  const QString movie = dir.filePath(QStringLiteral("movie.mov"));
  const QString made = writeBarsMovie(movie, 2);
  ASSERT_TRUE(made.isEmpty()) << made.toStdString();
  const DriverRun run = runUnderXServer(dir, QStringLiteral(VQ_INSPECTOR_DRIVER_PATH), {"--movie", movie},
                                        "VQ_INSPECTOR_SCREENSHOTS", 120000);
  ASSERT_TRUE(run.finished) << run.output.toStdString();
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(QStringLiteral("FAILED"))) << run.output.toStdString();
}
