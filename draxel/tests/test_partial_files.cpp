// Partial files (a movie being exported, under a hidden name beside its
// destination) never outlive the program: those still open when it ends are
// removed then, and those a killed run left are removed at the next start.

#include "export/VQMovieWriter.h"
#include "kit/VQPartialFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
QString touchPartial(const QString &path, int secondsAgo) {
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write("partial movie");
  file.flush(); // or closing would stamp the file again
  file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
  return path;
}

struct PartialStateScope {
  explicit PartialStateScope(const QString &file) { VQPartialFiles::setStateFile(file); }
  ~PartialStateScope() { VQPartialFiles::setStateFile(QString()); }
};
} // namespace

TEST(PartialFiles, NamesFollowThePatternAndOnlyThoseAreSwept) {
  const QString sibling = VQPartialFiles::siblingFor("/movies/Velmora-Movie.mov");
  EXPECT_TRUE(sibling.startsWith("/movies/.Velmora-Movie.mov.")) << sibling.toStdString();
  EXPECT_TRUE(VQPartialFiles::isPartialName(QFileInfo(sibling).fileName()));
  for (const char *other : {"Velmora-Movie.mov", ".Velmora-Movie.mov.part", ".a.0123456789abcdeg.part",
                            ".a.0123456789abcdef.part.mov", "a.0123456789abcdef.part"})
    EXPECT_FALSE(VQPartialFiles::isPartialName(other)) << other;
}

TEST(PartialFiles, LeftoversOfAKilledRunGoAtTheNextStart) {
  QTemporaryDir dir;
  PartialStateScope state(dir.filePath("state"));
  const QString movies = dir.filePath("Videos"), elsewhere = dir.filePath("Exports");
  QDir().mkpath(movies);
  QDir().mkpath(elsewhere);
  // A run begins a movie elsewhere and is killed: the folder was noted.
  const QString killed = VQPartialFiles::siblingFor(elsewhere + "/Cut.mov");
  VQPartialFiles::track(killed);
  VQPartialFiles::untrack(killed); // as if the process were gone
  touchPartial(killed, 3600);
  const QString old = touchPartial(VQPartialFiles::siblingFor(movies + "/Velmora-Movie.mov"), 3600);
  const QString live = touchPartial(VQPartialFiles::siblingFor(movies + "/Other.mov"), 0);
  const QString finished = touchPartial(movies + "/Velmora-Movie.mov", 3600);
  const QString lookalike = touchPartial(movies + "/.notes.part", 3600);

  EXPECT_EQ(VQPartialFiles::removeLeftovers({movies}), 2);
  EXPECT_FALSE(QFileInfo::exists(killed));
  EXPECT_FALSE(QFileInfo::exists(old));
  EXPECT_TRUE(QFileInfo::exists(live)) << "may be another copy's export in progress";
  EXPECT_TRUE(QFileInfo::exists(finished));
  EXPECT_TRUE(QFileInfo::exists(lookalike));
}

TEST(PartialFiles, AMovieWriterLeavesNoPartialFileBehind) {
  QTemporaryDir dir;
  PartialStateScope state(dir.filePath("state"));
  const QString abandoned = VQPartialFiles::siblingFor(dir.filePath("Abandoned.mov"));
  {
    VQMovieWriter writer(abandoned);
    touchPartial(abandoned, 0); // what the encoder had written so far
  }
  EXPECT_FALSE(QFileInfo::exists(abandoned)) << "a writer let go unfinished removes its file";

  // A quit that cuts an export short: the process ends with the writer alive.
  const QString cut = VQPartialFiles::siblingFor(dir.filePath("Cut.mov"));
  auto *writer = new VQMovieWriter(cut);
  touchPartial(cut, 0);
  VQPartialFiles::removeTracked();
  EXPECT_FALSE(QFileInfo::exists(cut));
  delete writer;
}
