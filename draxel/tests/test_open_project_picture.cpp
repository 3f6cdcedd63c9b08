// A project opened from the command line shows the frame under its playhead
// at once: the composed project (two clips, a dissolve, a title, a tone) is
// written, then opened under an X server, and the
// viewer must put a picture on screen with no click and no playhead move.

#include "draxel_test_paths.h"

#include "driver_test_support.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(OpenProjectPicture, TheViewerShowsTheFrameUnderThePlayheadWithoutAClick) {
#if !defined(VQ_OPEN_PROJECT_PICTURE_DRIVER_PATH) || !defined(VQ_COMPOSED_PROJECT_WRITER_PATH)
  GTEST_SKIP() << "the project writer is built with the benchmarks";
#else
  const QString missing = missingDriverTools();
  if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
  QTemporaryDir dir;
  const QString project = dir.filePath(QStringLiteral("composed.vqproj"));
  QProcess write;
  write.setProcessEnvironment(offscreenProgramEnvironment(dir.filePath(QStringLiteral("writer"))));
  write.setProcessChannelMode(QProcess::MergedChannels);
  write.start(QStringLiteral(VQ_COMPOSED_PROJECT_WRITER_PATH), {project});
  ASSERT_TRUE(write.waitForFinished(600000) && write.exitCode() == 0) << write.readAll().toStdString();

  const DriverRun run = runUnderXServer(dir, QStringLiteral(VQ_OPEN_PROJECT_PICTURE_DRIVER_PATH),
                                        {"--project", project}, "VQ_OPEN_PROJECT_PICTURE_SCREENSHOTS", 600000);
  expectDriverPassed(run);
#endif
}
