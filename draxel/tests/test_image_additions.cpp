// Image services: tinting, named images, PNG saving, and file and web icons
// with their cache (web icons from a server on 127.0.0.1).

#include "kit/VQDefaults.h"
#include "kit_test_support.h"
#include "theme/VQImageAdditions.h"
#include "theme_test_support.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace VQAdditions;

namespace {
// A red disc with soft edges on transparency.
QImage redDisc(int side) {
  // The ellipse is inset by 2 on each side, so at side 32 it spans 2 to 30 and the corners stay
  // fully transparent. Alpha 200 instead of 255 makes even the middle see-through, so a tint that
  // forced full opacity would show.
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(255, 0, 0, 200));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QRectF(2, 2, side - 4, side - 4));
  return image;
}

// Draws over opaque white, so tint and coverage can both be read from one pixel: where the image
// covers nothing, white remains. The painter is ended before the return because the image must not
// be handed out while it is still being painted on.
QImage drawnOnWhite(const VQImage &image, const QColor &tint) {
  QImage canvas(32, 32, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  drawInRect(image, painter, QRectF(0, 0, 32, 32), tint);
  painter.end();
  return canvas;
}

// The host of the page address takes the place of %1 in each template, as the request paths in the
// tests show. The defaults are shared, so a test that loads web icons has to call this with the
// addresses of its own server before its first icon.
void useFaviconServices(const QString &first, const QString &second) {
  VQDefaults::standard().registerDefaults(
      {{QStringLiteral("faviconServiceURL"), first}, {QStringLiteral("faviconServiceURLAlt"), second}});
}
} // namespace

TEST(ImageAdditions, TintingKeepsCoverageAndReplacesColour) {
  VQImage image = VQImage::fromImage(redDisc(32));
  image.setTemplate(true);
  const VQImage blue = _tintedImageWithColor(image, Qt::blue);
  EXPECT_TRUE(blue.isTemplate());
  // Both images are taken out of the premultiplied format before comparing. There a full blue at
  // alpha 200 is stored as 200 and would fail the check for at least 250; unpremultiplied it reads
  // as 255.
  const QImage before = image.toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage after = blue.toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(after.size(), before.size());
  int painted = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
      ASSERT_EQ(qAlpha(b), qAlpha(a)) << x << "," << y;
      // Faint edge pixels are left out of the colour check, because dividing by a small alpha
      // magnifies rounding: at alpha 16 one stored step is about 16 levels of colour. Their alpha
      // is still compared above.
      if (qAlpha(a) > 16) {
        ++painted;
        EXPECT_LE(qRed(b), 2);
        EXPECT_GE(qBlue(b), 250);
      }
    }
  // Keeps the loop from passing on an empty image. A disc of radius 14 covers about 615 pixels, so
  // 400 leaves ample room for the edge.
  EXPECT_GT(painted, 400);
}

TEST(ImageAdditions, OnlyTemplateImagesDrawTinted) {
  VQImage image = VQImage::fromImage(redDisc(32));
  // The image is not a template yet, so the blue tint has to be ignored. Red at alpha 200 over
  // white keeps red at 255 and leaves blue at about 55, hence the limits 240 and 80.
  const QRgb plain = drawnOnWhite(image, Qt::blue).pixel(16, 16);
  EXPECT_GT(qRed(plain), 240);
  EXPECT_LT(qBlue(plain), 80);
  image.setTemplate(true);
  // The same drawing with only the flag changed: the two channels swap, with blue at about 255 and
  // red at about 55.
  const QRgb tinted = drawnOnWhite(image, Qt::blue).pixel(16, 16);
  EXPECT_LT(qRed(tinted), 80);
  EXPECT_GT(qBlue(tinted), 240);
  EXPECT_EQ(drawnOnWhite(image, Qt::blue).pixel(0, 0), qRgb(255, 255, 255)); // uncovered stays
}

TEST(ImageAdditions, NamedImagesComeFromTheImageFolder) {
  const VQImage action = VQImage::imageNamed(QStringLiteral("ActionTemplate"));
  ASSERT_FALSE(action.isNull());
  EXPECT_TRUE(action.isTemplate());
  EXPECT_EQ(action.size(), QSizeF(16, 16));
  const VQImage folder = VQImage::imageNamed(QStringLiteral("FileFolder"));
  ASSERT_FALSE(folder.isNull());
  EXPECT_FALSE(folder.isTemplate());
  // The drawing is rendered at the pixel size asked for here.
  EXPECT_EQ(folder.toImage(QSize(64, 64)).size(), QSize(64, 64));
  // An unknown name and SVG text that does not parse both end in a null image, so callers test
  // isNull() and need no other error path.
  EXPECT_TRUE(VQImage::imageNamed(QStringLiteral("NoSuchImage")).isNull());
  EXPECT_TRUE(VQImage::fromSvg("<svg nonsense").isNull());
}

TEST(ImageAdditions, SavesPngAtItsSizeInPointsOrNothing) {
  QTemporaryDir dir;
  VQImage image = VQImage::imageNamed(QStringLiteral("FileVideo"));
  // A size that is not square shows whether width and height are both taken from the image's size
  // and in the right order.
  image.setSize(QSizeF(20, 10));
  const QString path = dir.filePath(QStringLiteral("icon.png"));
  savePNGatPath(image, path);
  const QImage read(path);
  EXPECT_EQ(read.size(), QSize(20, 10));
  // Saving reports no result to the caller. A folder that is missing is not created, and the only
  // trace of the failure is that no file exists.
  savePNGatPath(image, dir.filePath(QStringLiteral("missing/folder/icon.png")));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing/folder/icon.png"))));
  savePNGatPath(VQImage(), dir.filePath(QStringLiteral("none.png")));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.png"))));
}

TEST(ImageAdditions, FileIconsByKind) {
  QTemporaryDir dir;
  QFile text(dir.filePath(QStringLiteral("notes.txt")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("hello\n");
  text.close();
  const VQImage icon = imagePreviewOfFile(QUrl::fromLocalFile(text.fileName()), QSizeF(160, 90), false);
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.size(), QSizeF(32, 32)); // its own size unless asked as an icon
  // The folder itself is the second kind of file. With the last argument true the icon takes the
  // size asked for, while the call above with false ignored 160 by 90.
  const VQImage sized = imagePreviewOfFile(QUrl::fromLocalFile(dir.path()), QSizeF(42, 42), true);
  ASSERT_FALSE(sized.isNull());
  EXPECT_EQ(sized.size(), QSizeF(42, 42));
  // Folder and text icons are different drawings.
  EXPECT_NE(icon.toImage(), sized.toImage(QSize(32, 32)));
  EXPECT_TRUE(imagePreviewOfFile(QUrl(), QSizeF(42, 42), false).isNull());
}

TEST(ImageAdditions, QuickIconGivesTheStandByFirstThenTheCachedIcon) {
  QTemporaryDir dir;
  // The movie is never written to disk, so the icon has to be found without reading any contents.
  const QUrl url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("clip.mov")));
  const VQImage standBy = VQImage::imageNamed(QStringLiteral("ActionTemplate"));
  int calls = 0;
  bool onMainThread = false;
  // The handler refers to locals of this test, so the test must not end before the call has come.
  const auto handler = [&] {
    ++calls;
    onMainThread = QThread::currentThread() == qApp->thread();
  };
  // Images are told apart by name: the first answer must be the stand-by, since the real icon is
  // not loaded yet.
  const VQImage first = quickIconForFile(url, standBy, handler);
  EXPECT_EQ(first.name(), standBy.name());
  ASSERT_TRUE(spinUntil([&] { return calls > 0; }));
  // One more turn of the event loop gives a wrongly repeated call the chance to arrive before the
  // count is checked.
  vqTurnEventLoop();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(onMainThread);
  const VQImage second = quickIconForFile(url, standBy, handler);
  EXPECT_FALSE(second.isNull());
  EXPECT_NE(second.name(), standBy.name());
  EXPECT_EQ(second.size(), QSizeF(32, 32));
  // An empty address gives a null image and not the stand-by.
  EXPECT_TRUE(quickIconForFile(QUrl(), standBy, handler).isNull());
}

TEST(ImageAdditions, FaviconFallsBackToTheSecondServiceAndIsCached) {
  LocalHttpServer server;
  // Only the second service gets an answer; the path of the first is left without one, so the
  // server replies 404 there.
  server.setAnswer(QStringLiteral("/b/example.org"), {200, pngBytes(16, Qt::green)});
  useFaviconServices(server.url(QStringLiteral("/a/%1")), server.url(QStringLiteral("/b/%1")));
  const QUrl site(QStringLiteral("https://example.org/some/page?q=1"));
  // This call waits for the network: the icon it returns already comes from the second service,
  // after the first has failed.
  const VQImage icon = imagePreviewOfFile(site, QSizeF(42, 42), false);
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.size(), QSizeF(16, 16));
  EXPECT_EQ(server.requestsFor(QStringLiteral("/a/example.org")), 1); // the 404
  EXPECT_EQ(server.requestsFor(QStringLiteral("/b/example.org")), 1);
  // Now a quick icon is served from the cache without a request.
  const VQImage quick = quickIconForFile(site, VQImage(), nullptr);
  // The stand-by passed in is null, so an image that is not null can only be the cached one.
  EXPECT_FALSE(quick.isNull());
  EXPECT_EQ(server.requestsFor(QStringLiteral("/a/example.org")), 1);
}

TEST(ImageAdditions, FailedFaviconsAreNotCachedAndOversizedRepliesAreRefused) {
  LocalHttpServer server;
  // 2 << 20 is 2097152 bytes. Both services answer with status 200, so the failure has to be
  // noticed from the reply itself and not from the status.
  server.setAnswer(QStringLiteral("/a/example.net"), {200, QByteArray(2 << 20, 'x')});
  server.setAnswer(QStringLiteral("/b/example.net"), {200, QByteArray("not an image")});
  useFaviconServices(server.url(QStringLiteral("/a/%1")), server.url(QStringLiteral("/b/%1")));
  const QUrl site(QStringLiteral("http://example.net/"));
  const VQImage standBy = VQImage::imageNamed(QStringLiteral("ActionTemplate"));
  int calls = 0;
  EXPECT_EQ(quickIconForFile(site, standBy, [&] { ++calls; }).name(), standBy.name());
  // A request to the second service shows that the first reply was turned down.
  ASSERT_TRUE(spinUntil([&] { return server.requestsFor(QStringLiteral("/b/example.net")) == 1; }));
  // The second try must go out to the services again, so the count for the second one reaches 2.
  // Had the failure been remembered, it would stay at 1.
  EXPECT_EQ(quickIconForFile(site, standBy, [&] { ++calls; }).name(), standBy.name());
  ASSERT_TRUE(spinUntil([&] { return server.requestsFor(QStringLiteral("/b/example.net")) == 2; }));
  // The loads end after their last request; the server must outlive them.
  ASSERT_TRUE(spinUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
  // Lets anything the finished loads have queued for this thread run, so that a wrong call of the
  // handler would be counted.
  vqTurnEventLoop();
  EXPECT_EQ(calls, 0) << "no icon, no news: telling would only bring the next request";
}
