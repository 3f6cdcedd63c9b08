// SIGTERM with a titled project on a full disk: its change is not lost. The
// program (the acceptance driver, started as velmora starts) saves the
// project on a small disk of its own, the disk fills, the project changes and
// SIGTERM arrives: the change goes to the autosave folder in the home folder,
// stderr says where, and the quit still ends cleanly.

#include "draxel_test_paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "driver_test_support.h"

#include <gtest/gtest.h>

TEST(SignalRescue, SigtermOnAFullDiskKeepsTheTitledProjectsChange) {
  const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
  if (unshare.isEmpty())
    GTEST_SKIP() << "unshare is not installed";
  QTemporaryDir home;
  const QString disk = home.filePath(QStringLiteral("disk"));
  QDir().mkpath(disk);
  // A mount namespace of its own (as root, or in a user namespace): a 512 KB
  // disk for the project folder, gone with the process.
  QProcess probe;
  probe.start(unshare, {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("mount -t tmpfs -o size=512k tmpfs \"$0\""), disk});
  if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
    GTEST_SKIP() << "no disk can be mounted here";

  QProcess run;
  run.setProcessEnvironment(offscreenProgramEnvironment(home.path()));
  run.start(unshare, {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                      QStringLiteral("mount -t tmpfs -o size=512k tmpfs \"$0\" && exec \"$1\" --sigterm \"$0\" full"), disk,
                      QStringLiteral(VQ_DRIVER_PATH)});
  ASSERT_TRUE(run.waitForStarted());
  ASSERT_TRUE(run.waitForFinished(120000));
  const QString err = QString::fromUtf8(run.readAllStandardError());
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << err.toStdString();
  EXPECT_EQ(run.exitCode(), 0) << err.toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("No space left on device"))) << err.toStdString();

  const QDir autosave(home.filePath(QStringLiteral("data/Velmora/Velmora/Autosave")));
  const QStringList kept = autosave.entryList({QStringLiteral("*.vqproj")}, QDir::Dirs);
  ASSERT_EQ(kept.size(), 2) << "the titled project and the untitled one";
  bool titledKept = false;
  for (const QString &name : kept) {
    QFile library(autosave.filePath(name + QStringLiteral("/library")));
    ASSERT_TRUE(library.open(QIODevice::ReadOnly));
    titledKept = titledKept || library.readAll().contains("Titled Rename");
  }
  EXPECT_TRUE(titledKept) << "the titled project's change is in the autosave folder";
  EXPECT_TRUE(err.contains(autosave.path())) << "stderr says where it went: " << err.toStdString();
}
