// The on-screen controls in the real program under a real X server
// (xvfb-run, xcb, EGL on Mesa): the driver imports a movie written here,
// scales it with a corner drag, undoes, and crops it.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "driver_test_support.h"

#include <gtest/gtest.h>

TEST(OSCAcceptance, ScalesUndoesAndCropsAnImportedMovie) {
  if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
    GTEST_SKIP() << "ffmpeg is not installed";
  QTemporaryDir dir;
  const QString movie = dir.filePath(QStringLiteral("movie.mov"));
  QProcess make;
  make.start(QStringLiteral("ffmpeg"),
             {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=2", "-f",
              "lavfi", "-i", "sine=frequency=440:duration=2:sample_rate=48000", "-c:v", "libx264", "-pix_fmt",
              "yuv420p", "-c:a", "aac", "-shortest", movie});
  ASSERT_TRUE(make.waitForFinished(60000));
  ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

  QProcess driver;
  const QProcessEnvironment env = xServerDriverEnvironment(dir);
  driver.setProcessEnvironment(env);
  driver.setProcessChannelMode(QProcess::MergedChannels);
  const QByteArray keep = qgetenv("VQ_OSC_SCREENSHOTS");
  QStringList arguments{"-a", "-s", "-screen 0 1600x1000x24", QStringLiteral(VQ_OSC_DRIVER_PATH), "--movie", movie};
  if (!keep.isEmpty()) arguments << "--out" << QString::fromLocal8Bit(keep);
  driver.start(QStringLiteral("xvfb-run"), arguments);
  ASSERT_TRUE(driver.waitForFinished(120000));
  const QString output = QString::fromLocal8Bit(driver.readAll());
  EXPECT_EQ(driver.exitCode(), 0) << output.toStdString();
  EXPECT_FALSE(output.contains(QStringLiteral("FAILED"))) << output.toStdString();
}
