// The program under a real X server (xvfb-run, xcb) with a fresh home: the
// driver starts it as velmora does, creates a project, renames, undoes and
// redoes from the Edit menu, saves and quits; then velmora itself opens the
// saved package, a second process finds its tabs and selection on the screen,
// and SIGTERM ends it cleanly with "running" recorded as NO.

#include "draxel_test_paths.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "driver_test_support.h"

#include <gtest/gtest.h>

TEST(Acceptance, CreateSaveReopenAndQuitOnSigterm) {
  if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  QTemporaryDir home;
  const QString script = home.filePath(QStringLiteral("run.sh"));
  QFile file(script);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"(set -u
home="$1"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_RUNTIME_DIR" "$home/config/Velmora" && chmod 700 "$XDG_RUNTIME_DIR"
# The update check asks a local port that refuses, never the real site.
printf '[General]\nsiteAddress=http://127.0.0.1:9\n' > "$home/config/Velmora/Velmora.ini"
")" VQ_DRIVER_PATH R"(" --scenario "$home" || exit 10
")" VQ_VELMORA_PATH R"(" "$home/B.vqproj" &
pid=$!
shown=1
# Until the window shows what was saved: a loaded machine takes its time.
for i in $(seq 1 600); do
  sleep 0.5
  if ")" VQ_DRIVER_PATH R"(" --sample "$home"; then shown=0; break; fi
done
kill -TERM $pid
wait $pid
echo "velmora-exit=$?"
exit $shown
)");
  file.close();
  QProcess run;
  startXServerRun(run, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1400x900x24"),
                        QStringLiteral("sh"), script, home.path()});
  ASSERT_TRUE(finishXServerRun(run, 900000)) << run.readAll().toStdString();
  const QString out = QString::fromUtf8(run.readAllStandardOutput());
  const QString err = QString::fromUtf8(run.readAllStandardError());
  EXPECT_EQ(run.exitCode(), 0) << out.toStdString() << err.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("velmora-exit=0"))) << out.toStdString() << err.toStdString();
  EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("B.vqproj/library"))));
  QSettings defaults(home.filePath(QStringLiteral("config/Velmora/Velmora.ini")), QSettings::IniFormat);
  EXPECT_EQ(defaults.value(QStringLiteral("running")).toString(), QStringLiteral("false"));
}
