// Media files under a dropped URL: the folder walk, the kinds asked for, and
// numbered stills folded into sequences (per folder; movies never fold).

#include "library/VQAssetLoader.h"
#include "library/VQMediaFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
void touch(const QTemporaryDir &dir, const QString &relative) {
  const QString path = dir.filePath(relative);
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

QStringList relativeNames(const QTemporaryDir &dir, const QList<QUrl> &urls) {
  QStringList names;
  for (const QUrl &url : urls) names << QDir(dir.path()).relativeFilePath(url.toLocalFile());
  return names;
}

QList<QUrl> urlsOf(const QStringList &paths) {
  QList<QUrl> urls;
  for (const QString &path : paths) urls << QUrl::fromLocalFile(path);
  return urls;
}
} // namespace

TEST(MediaFilesAtURL, FolderWalkSkipsHiddenEntriesAndFoldsStills) {
  QTemporaryDir dir;
  for (const char *name : {"a.0001.exr", "a.0002.exr", "a.0010.exr", "b.mov", ".hidden.mov", "notes.txt",
                           "sub/tone.wav", "sub/still.png", "sub/.dot.png", ".secret/c.mov", "plate.dpx",
                           "take.001.mov", "take.002.mov"})
    touch(dir, name);
  ASSERT_TRUE(QFile::link(dir.path(), dir.filePath("sub/up"))); // a link back up is not followed
  const QUrl folder = QUrl::fromLocalFile(dir.path());
  const QStringList all{"b.mov", "plate.dpx", "sub/still.png", "sub/tone.wav", "take.001.mov", "take.002.mov",
                        "a.[0001:0010].exr"};
  EXPECT_EQ(relativeNames(dir, mediaFilesAtURL(folder)), all);
  EXPECT_EQ(relativeNames(dir, VQAssetLoader::loader().filesAtURL(folder)), all) << "the loader walks the same way";
  EXPECT_EQ(relativeNames(dir, mediaFilesAtURL(folder, {VQTypeImage, VQTypeFolder})),
            (QStringList{"plate.dpx", "sub/still.png", "a.[0001:0010].exr"}));
  EXPECT_EQ(relativeNames(dir, mediaFilesAtURL(folder, {VQTypeAudiovisualContent})),
            (QStringList{"b.mov", "sub/tone.wav", "take.001.mov", "take.002.mov"}));
}

TEST(MediaFilesAtURL, SingleFilesWebAddressesAndNothing) {
  QTemporaryDir dir;
  touch(dir, "clip.mov");
  touch(dir, "readme.txt");
  const QUrl file = QUrl::fromLocalFile(dir.filePath("clip.mov"));
  EXPECT_EQ(mediaFilesAtURL(file), QList<QUrl>{file});
  EXPECT_TRUE(mediaFilesAtURL(QUrl::fromLocalFile(dir.filePath("readme.txt"))).isEmpty()) << "no media file";
  EXPECT_TRUE(mediaFilesAtURL(QUrl::fromLocalFile(dir.filePath("gone.mov"))).isEmpty());
  EXPECT_TRUE(mediaFilesAtURL(QUrl("https://example.com/a.mov")).isEmpty());
  EXPECT_TRUE(mediaFilesAtURL(QUrl::fromLocalFile(dir.path()), {}).isEmpty()) << "no kinds asked";
  EXPECT_TRUE(isMediaFile(QUrl::fromLocalFile(dir.path()), {VQTypeFolder}));
  EXPECT_FALSE(isMediaFile(file, {VQTypeImage}));

  // The loader's imports take any address that is not a folder as it is.
  const QUrl web("https://example.com/media/");
  EXPECT_EQ(VQAssetLoader::loader().filesAtURL(web), QList<QUrl>{web});
  EXPECT_EQ(VQAssetLoader::loader().filesAtURL(file), QList<QUrl>{file});
  EXPECT_TRUE(VQAssetLoader::loader().filesAtURL(QUrl()).isEmpty());
}

TEST(MediaFilesAtURL, CollapseTable) {
  const struct {
    QStringList in, out;
  } cases[] = {
      {{"/m/a.0001.png", "/m/a.0002.png", "/m/a.0010.png", "/m/b.png"}, {"/m/b.png", "/m/a.[0001:0010].png"}},
      // One numbered file, or one number twice, stays as the first file met.
      {{"/m/x.0005.tif"}, {"/m/x.0005.tif"}},
      {{"/m/x.5.tif", "/m/x.05.tif"}, {"/m/x.5.tif"}},
      // Numbered movies are separate files: read as stills they would be lost.
      {{"/m/clip.001.mov", "/m/clip.002.mov"}, {"/m/clip.001.mov", "/m/clip.002.mov"}},
      {{"/m/tone.1.wav", "/m/tone.2.wav", "/m/raw.1.dpx", "/m/raw.2.dpx"},
       {"/m/tone.1.wav", "/m/tone.2.wav", "/m/raw.[1:2].dpx"}},
      // Names without a number pass unchanged, first and in order.
      {{"/m/k.3.tga", "/m/plain.tga", "/m/k.1.tga", "/m/noext", "/m/take.final.png", "/m/s.1e5.png", "/m/s.-3.png"},
       {"/m/plain.tga", "/m/noext", "/m/take.final.png", "/m/s.1e5.png", "/m/s.-3.png", "/m/k.[1:3].tga"}},
      // A bare number is a frame: its key is the extension.
      {{"/m/0001.exr", "/m/0003.exr"}, {"/m/[0001:0003].exr"}},
      // Equal names in two folders are two sequences, each in its own folder.
      {{"/b/f.20.dpx", "/a/f.10.dpx", "/b/f.21.dpx", "/a/f.11.dpx"}, {"/b/f.[20:21].dpx", "/a/f.[10:11].dpx"}},
      // Frame numbers beyond 64 bits still order as numbers.
      {{"/m/t.5000000000.exr", "/m/t.4999999999.exr"}, {"/m/t.[4999999999:5000000000].exr"}},
      {{"/m/u.100000000000000000000.exr", "/m/u.99999999999999999999.exr", "/m/u.0100000000000000000001.exr"},
       {"/m/u.[99999999999999999999:0100000000000000000001].exr"}},
      {{}, {}},
  };
  for (const auto &c : cases) {
    QStringList out;
    for (const QUrl &url : collapseImageSequences(urlsOf(c.in))) out << url.toLocalFile();
    EXPECT_EQ(out, c.out) << c.in.join(' ').toStdString();
  }
}
