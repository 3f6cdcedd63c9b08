// Closing a project or quitting right after Play stopped the timeline's
// movie, while the player's stop is still queued: the real program under a
// real X server (xvfb-run, xcb, EGL on Mesa) ends cleanly every time, from the
// menu bar and with the shortcuts. Waiting for the stop must not deliver the
// run's last playhead moves to a timeline whose views are already gone.

#include "draxel_test_paths.h"

#include <QTemporaryDir>

#include "driver_test_support.h"

#include <gtest/gtest.h>

TEST(StopThenClose, ClosingOrQuittingAtOnceAfterStopEndsCleanlyEveryTime) {
  const QString missing = missingDriverTools();
  if (!missing.isEmpty())
    GTEST_SKIP() << missing.toStdString();
  QTemporaryDir home;
  const QString movie = home.filePath(QStringLiteral("movie.mov"));
  ASSERT_EQ(writeBarsMovie(movie, 20), QString());
  const struct {
    const char *end, *by;
  } ways[] = {{"close", "key"}, {"quit", "menu"}, {"close", "menu"}, {"quit", "key"}};
  for (int run = 0; run < 12; ++run) {
    const auto &way = ways[run % std::size(ways)];
    const DriverRun driven = runUnderXServer(
        home, QStringLiteral(VQ_STOP_THEN_CLOSE_DRIVER_PATH),
        {"--movie", movie, "--end", QLatin1String(way.end), "--by", QLatin1String(way.by)}, "", 500000);
    SCOPED_TRACE(testing::Message() << "run " << run << ": " << way.end << " by " << way.by);
    expectDriverPassed(driven);
  }
}
