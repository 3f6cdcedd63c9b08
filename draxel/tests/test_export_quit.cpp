// SIGTERM while a movie is being exported: the run (the export driver,
// started as velmora starts, under an X server) ends on its own with status
// 0, and neither the movie nor its hidden partial file is left in the
// export's folder.

#include "draxel_test_paths.h"

#include "driver_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

TEST(ExportQuitProcess, SigtermDuringAnExportLeavesNoPartialMovie) {
  const QString missing = missingDriverTools();
  if (!missing.isEmpty())
    GTEST_SKIP() << missing.toStdString();
  QTemporaryDir home;
  const QString movie = home.filePath(QStringLiteral("Bars.mov"));
  // Long enough to be still exporting when a loaded machine sends the signal.
  ASSERT_EQ(writeBarsMovie(movie, 120), QString());
  offscreenProgramEnvironment(home.path());
  const QString script = home.filePath(QStringLiteral("runs.sh"));
  QFile file(script);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Each run waits for the export to be under way, then a different while
  // longer, so the signal lands at different points of the writing.
  file.write(R"(set -u
home="$1"; movie="$2"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
export SDL_AUDIODRIVER=dummy
for i in 1 2 3; do
  out="$home/out$i"; mkdir -p "$out"
  export XDG_DATA_HOME="$home/data$i"
  ")" VQ_EXPORT_DRIVER_PATH R"(" --sigterm-export "$movie" "$out" > "$home/run$i.log" 2>&1 &
  pid=$!
  until grep -q -e "export under way" -e "export did not start" "$home/run$i.log"; do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  sleep $(( i - 1 ))
  sent=$(date +%s%N)
  kill -TERM $pid
  wait $pid
  status=$?
  echo "run $i exit=$status after $(( ($(date +%s%N) - sent) / 1000000 )) ms"
  grep -h -e "export did not start" -e "FAILED" "$home/run$i.log"
  for left in $(ls -A "$out"); do echo "run $i left $left"; done
done
)");
  file.close();
  QProcess runs;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("EGL_PLATFORM"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  runs.setProcessEnvironment(env);
  runs.setProcessChannelMode(QProcess::MergedChannels);
  startXServerRun(runs, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1600x1000x24"),
                         QStringLiteral("sh"), script, home.path(), movie});
  const bool finished = finishXServerRun(runs, 1800000);
  const QString out = QString::fromUtf8(runs.readAll());
  ASSERT_TRUE(finished) << out.toStdString();
  // The time from the signal to the end of each run, for the log.
  std::printf("%s", qPrintable(out));
  EXPECT_EQ(out.count(QStringLiteral("exit=0")), 3) << out.toStdString();
  EXPECT_FALSE(out.contains(QStringLiteral("left"))) << out.toStdString();
  EXPECT_FALSE(out.contains(QStringLiteral("did not start")) || out.contains(QStringLiteral("FAILED")))
      << out.toStdString();
}
