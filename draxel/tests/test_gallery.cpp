// The control gallery under a real X server (xvfb-run): its window is
// captured and sampled for the theme's colours.

#include "draxel_test_paths.h"

#include "theme/VQColorAdditions.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "driver_test_support.h"

#include <gtest/gtest.h>

TEST(Gallery, RunsUnderXAndShowsTheDarkTheme) {
  if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  QTemporaryDir dir;
  const QString shot = dir.filePath(QStringLiteral("gallery.png"));
  QProcess gallery;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  gallery.setProcessEnvironment(env);
  startXServerRun(gallery, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 800x600x24"),
                            QStringLiteral(VQ_GALLERY_PATH), QStringLiteral("--screenshot"), shot});
  ASSERT_TRUE(finishXServerRun(gallery, 600000)) << gallery.readAllStandardError().toStdString();
  ASSERT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();
  const QImage image(shot);
  ASSERT_EQ(image.size(), QSize(640, 420));
  // VQ_GALLERY_SCREENSHOT=path keeps a copy to look at.
  const QByteArray keep = qgetenv("VQ_GALLERY_SCREENSHOT");
  if (!keep.isEmpty())
    QFile::copy(shot, QString::fromLocal8Bit(keep));
  using namespace VQAdditionsQuestionable;
  // The window's dark panel, and the outline's header bar.
  EXPECT_EQ(image.pixel(600, 30), VQModalBG().rgb());
  EXPECT_EQ(image.pixel(345 + 130, 60 + 4), VQCenterBarBG().rgb());
  // The dark pop-up button's field.
  EXPECT_EQ(image.pixel(20 + 100, 310 + 3), VQTextEditBG().rgb());
}
