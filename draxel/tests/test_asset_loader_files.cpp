// Media files under a URL: the folder walk and the collapsing of numbered
// images into sequences.

#include "browser/VQAssetLoader.h"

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

TEST(AssetLoaderFiles, FolderWalkSkipsHiddenAndCollapsesFrames) {
  QTemporaryDir dir;
  for (const char *name : {"a.0001.exr", "a.0002.exr", "a.0010.exr", "b.mov", ".hidden.mov", "notes.txt",
                           "sub/tone.wav", "sub/still.png", ".secret/c.mov", "plate.dpx"})
    touch(dir, name);
  const QList<QUrl> files = VQAssetLoader::loader().filesAtURL(QUrl::fromLocalFile(dir.path()));
  EXPECT_EQ(relativeNames(dir, files), (QStringList{"b.mov", "sub/tone.wav", "plate.dpx", "sub/still.png", "a.[0001:0010].exr"}));
}

TEST(AssetLoaderFiles, FilesWebAddressesAndNothing) {
  QTemporaryDir dir;
  touch(dir, "clip.mov");
  const QUrl file = QUrl::fromLocalFile(dir.filePath("clip.mov"));
  EXPECT_EQ(VQAssetLoader::loader().filesAtURL(file), QList<QUrl>{file});
  const QUrl web("https://example.com/media/");
  EXPECT_EQ(VQAssetLoader::loader().filesAtURL(web), QList<QUrl>{web});
  const QUrl missing = QUrl::fromLocalFile(dir.filePath("gone"));
  EXPECT_EQ(VQAssetLoader::loader().filesAtURL(missing), QList<QUrl>{missing});
  EXPECT_TRUE(VQAssetLoader::loader().filesAtURL(QUrl()).isEmpty());
  EXPECT_EQ(&VQAssetLoader::loader(), &VQAssetLoader::loader());
}

TEST(AssetLoaderFiles, FolderLinksDoNotLoop) {
  QTemporaryDir dir;
  touch(dir, "x/clip.mov");
  ASSERT_TRUE(QFile::link(dir.path(), dir.filePath("x/up")));
  const QList<QUrl> files = VQAssetLoader::loader().filesAtURL(QUrl::fromLocalFile(dir.path()));
  EXPECT_EQ(relativeNames(dir, files), QStringList{"x/clip.mov"});
}

TEST(AssetLoaderFiles, CollapseRules) {
  const struct {
    QStringList in, out;
  } cases[] = {
      // Any two numbers make a sequence; gaps do not matter.
      {{"/m/s.1.png", "/m/s.2.png", "/m/s.9.png"}, {"/m/s.[1:9].png"}},
      // One numbered file, or one number twice, stays as the first file.
      {{"/m/one.0005.exr"}, {"/m/one.0005.exr"}},
      {{"/m/dup.7.exr", "/m/dup.07.exr"}, {"/m/dup.7.exr"}},
      // Names without a number come first, in order; then one entry per key.
      {{"/m/k.3.tga", "/m/plain.tga", "/m/k.1.tga", "/m/noext", "/m/x.final.tga"},
       {"/m/plain.tga", "/m/noext", "/m/x.final.tga", "/m/k.[1:3].tga"}},
      // A bare number is a frame: its key is the extension.
      {{"/m/0001.exr", "/m/0003.exr"}, {"/m/[0001:0003].exr"}},
      // Frames of the same name in two folders are two sequences.
      {{"/b/f.20.dpx", "/a/f.10.dpx", "/b/f.21.dpx", "/a/f.11.dpx"}, {"/b/f.[20:21].dpx", "/a/f.[10:11].dpx"}},
      // Frame numbers beyond 32 bits still order.
      {{"/m/t.5000000000.exr", "/m/t.4999999999.exr"}, {"/m/t.[4999999999:5000000000].exr"}},
  };
  for (const auto &c : cases) {
    QStringList out;
    for (const QUrl &url : VQAssetLoader::_collapseSequences(urlsOf(c.in))) out << url.toLocalFile();
    EXPECT_EQ(out, c.out) << c.in.join(' ').toStdString();
  }
}
