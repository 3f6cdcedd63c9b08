// Clip views' picture and waveform strips over a movie written at test time
// (one colour per second with a tone): tile layout on the source-time grid,
// requests only for what shows, purging and cancelling on scrolling, results
// arriving late, the strips' opacities and what grab() shows.

#include "clip_view_test_support.h"
#include "library_fixtures.h"
#include "timeline_model_fixtures.h"

#include "browser/VQThumbnailManager.h"
#include "clip_view/VQSegmentThumbnails.h"
#include "clip_view/VQSegmentView.h"
#include "clip_view/VQSegmentViewController.h"
#include "theme/VQColorAdditions.h"
#include "library/VQMediaAssets.h"
#include "timeline_editor/VQTimeToScreenConverter.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tmfix;

// Red, green and blue seconds over a 440 Hz tone.
struct ColourMovie {
  QTemporaryDir dir;
  vq_sptr<zi_asset> asset;
  vq_sptr<zi_library> lib;
  ColourMovie() {
    const QString path = cvfix::writeColourMovie(dir.path(), "64x36");
    if (!path.isEmpty())
      asset = VQAssetFromURL(QUrl::fromLocalFile(path));
    if (asset)
      lib = library({asset});
  }
};

const ColourMovie &movie() {
  static ColourMovie *m = new ColourMovie;
  return *m;
}

// The movie from source `in` placed at track time 0 for `length` seconds.
VQSegmentModelPtr movieSegment(double in = 0, double length = 3) {
  auto segment = std::make_shared<VQSegmentModel>(
      tmfix::segment(0, length, in, in + length, {}, tmfix::clip(movie().asset->_handle(), 0, 3, "Colours")));
  segment->setLibrary(wrap(movie().lib));
  return segment;
}

const auto dominantOfTile = cvfix::dominantPrimary;

char colourAtSecond(double t) { return "rgb"[std::clamp(int(std::floor(t)), 0, 2)]; }

// A clip view in a lane inside a scroll area `viewportWidth` wide.
struct StripFixture {
  QScrollArea scroll;
  QWidget *lane = new QWidget;
  VQTimeToScreenConverter *converter;
  std::unique_ptr<VQSegmentViewController> controller;
  StripFixture(double scale, const VQSegmentModelPtr &segment, int viewportWidth = 400) {
    converter = VQTimeToScreenConverter::newWithScale(scale, 0, 25, lane, lane);
    const int width = int(std::ceil(segment->duration() * scale));
    lane->resize(width + 40, 70);
    scroll.setWidget(lane);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.resize(viewportWidth, 70);
    controller = std::make_unique<VQSegmentViewController>(segment);
    controller->segmentView()->setParent(lane);
    controller->setConverter(converter);
    VQSegmentView *view = controller->segmentView();
    view->setGeometry(int(view->bgnConstraint), 5, int(view->durationConstraint), 60);
    view->show();
    scroll.show();
  }
  VQSegmentThumbnails *tiles() const { return controller->thumbnails(); }
  VQSegmentView *view() const { return controller->segmentView(); }
  void scrollTo(int x) {
    scroll.horizontalScrollBar()->setValue(x);
    lane->move(-x, 0); // without a policy the bar may refuse the value
    QApplication::processEvents();
  }
  int requested(const VQSegmentThumbnailList &list) const {
    return int(std::count_if(list.begin(), list.end(), [](const VQSegmentThumbnailPtr &t) { return t->requested; }));
  }
  bool allVisibleDelivered() const {
    const QRectF visible = tiles()->visibleRect();
    int shown = 0;
    for (const VQSegmentThumbnailPtr &t : tiles()->thumbnails()) {
      if (!tiles()->viewRectForThumbnail(*t).intersects(visible))
        continue;
      if (t->image.isNull())
        return false;
      ++shown;
    }
    return shown > 0;
  }
};

} // namespace

TEST(ClipViewTileLayout, WholeStepsFromTheStart) {
  struct Case {
    double start, duration, step, scale;
    int count;
    double lastTime, lastWidth;
  } cases[] = {
      {-0.5, 4.0, 0.5, 100, 8, 3.0, 50},  // exact steps
      {-0.5, 4.2, 0.5, 100, 9, 3.5, 50},  // rounded up to whole steps
      {1.0, 0.1, 0.5, 100, 1, 1.0, 50},   // shorter than a step still gets one
      {0, 0, 0.5, 100, 0, 0, 0},          // nothing to cover
      {0, 1, 0, 100, 0, 0, 0},            // no step
      {0, std::nan(""), 0.5, 100, 0, 0, 0},
      {0, INFINITY, 0.5, 100, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.duration);
    const VQSegmentThumbnailList tiles = VQThumbnailsForRange(c.start, c.duration, c.step, c.scale);
    ASSERT_EQ(tiles.size(), c.count);
    if (!c.count)
      continue;
    EXPECT_DOUBLE_EQ(tiles.first()->time, c.start);
    EXPECT_DOUBLE_EQ(tiles.last()->time, c.lastTime);
    EXPECT_DOUBLE_EQ(tiles.last()->width, c.lastWidth);
    for (int i = 1; i < tiles.size(); ++i)
      EXPECT_DOUBLE_EQ(tiles[i]->origin, tiles[i - 1]->origin + tiles[i - 1]->width);
  }
}

TEST(ClipViewTileLayout, ACutInsideAGroupedClipEndsOneTileAndStartsTheNext) {
  // Steps of 0.5 from -0.5; inner cuts at 0.2 (inside a cell), 1.0 (on the
  // grid) and 1.1 and 1.3 (two in one cell); the ends of the inner timeline
  // lie outside and split nothing.
  const VQSegmentThumbnailList tiles = VQThumbnailsForRange(-0.5, 2, 0.5, 100, {-3, 0.2, 1.0, 1.1, 1.3, 9});
  const std::vector<std::pair<double, double>> expected = {
      {-0.5, 0.5}, {0, 0.2}, {0.2, 0.3}, {0.5, 0.5}, {1.0, 0.1}, {1.1, 0.2}, {1.3, 0.2}};
  ASSERT_EQ(size_t(tiles.size()), expected.size());
  double origin = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(tiles[qsizetype(i)]->time, expected[i].first, 1e-9) << i;
    EXPECT_NEAR(tiles[qsizetype(i)]->duration, expected[i].second, 1e-9) << i;
    EXPECT_NEAR(tiles[qsizetype(i)]->width, 100 * expected[i].second, 1e-9) << i;
    EXPECT_NEAR(tiles[qsizetype(i)]->origin, origin, 1e-9) << i;
    origin += tiles[qsizetype(i)]->width;
  }
  // A layout grown at the end splits the same way.
  const VQSegmentThumbnailList back = VQThumbnailsForRange(1.0, 0.5, 0.5, 100, {1.1, 1.3});
  ASSERT_EQ(back.size(), 3);
  EXPECT_NEAR(back[2]->time, 1.3, 1e-9);
}

TEST(ClipViewTileLayout, FirstTileAtAPlaceAlongTheStrip) {
  const VQSegmentThumbnailList tiles = VQThumbnailsForRange(0, 2, 0.5, 100); // 4 tiles of 50
  struct Case {
    double x;
    int index;
  } cases[] = {{-1, -1}, {0, 0}, {49, 0}, {50, 0}, {51, 1}, {199, 3}, {200, 3}, {201, -1}};
  for (const Case &c : cases)
    EXPECT_EQ(VQFirstThumbnailAt(tiles, c.x), c.index) << c.x;
  EXPECT_EQ(VQFirstThumbnailAt({}, 0), -1);
}

TEST(ClipViewStrips, OpacityFollowsTheClipsFlags) {
  struct Case {
    bool locked, disabled, muted, animation;
    double picture, waveform;
  } cases[] = {
      {false, false, false, false, 1.0, 1.0}, {false, false, false, true, 0.25, 0.333},
      {false, false, true, false, 1.0, 0.6},  {false, false, true, true, 0.25, 0.6},
      {false, true, false, false, 0.6, 0.6},  {true, false, false, true, 0.7, 0.7},
      {true, false, true, false, 0.7, 0.3},   {true, true, false, false, 0.3, 0.3},
  };
  for (const Case &c : cases) {
    VQSegmentView view;
    view.setLocked(c.locked);
    view.setKind(false, c.disabled);
    view.setMuted(c.muted);
    view.setShowAnimation(c.animation);
    EXPECT_NEAR(view.pictureAlpha(), c.picture, 1e-9) << c.locked << c.disabled << c.muted << c.animation;
    EXPECT_NEAR(view.waveformAlpha(), c.waveform, 1e-9) << c.locked << c.disabled << c.muted << c.animation;
  }
}

TEST(ClipViewStrips, ImageStripCyclesTilesAndCutsTheLast) {
  QList<QImage> images;
  for (QColor colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
    QImage image(32, 18, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    images << image;
  }
  // Aspect 0 means 16:9: tiles of 32 x 18, 2.5 of them across 80 points.
  QImage target(100, 18, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::black);
  {
    QPainter painter(&target);
    VQDrawImageStrip(painter, images, true, QRectF(0, 0, 80, 18), 0);
  }
  EXPECT_GT(qRed(target.pixel(10, 9)), 100);
  EXPECT_GT(qGreen(target.pixel(40, 9)), 100);
  EXPECT_GT(qBlue(target.pixel(70, 9)), 100);
  EXPECT_EQ(target.pixel(85, 9), QColor(Qt::black).rgb()); // the third is cut at half
  // Side by side: each image at its own width, half transparent.
  target.fill(Qt::black);
  {
    QPainter painter(&target);
    VQDrawImageStrip(painter, images, false, QRectF(0, 0, 80, 18), 0);
  }
  EXPECT_NEAR(qRed(target.pixel(10, 9)), 128, 3);
  EXPECT_NEAR(qGreen(target.pixel(40, 9)), 128, 3);
  EXPECT_NEAR(qBlue(target.pixel(70, 9)), 128, 3); // 16 of 32 points fit
}

TEST(ClipViewThumbnailManager, PicturesAndWaveformsOfTheMovieAtTheirTimes) {
  ASSERT_TRUE(movie().asset);
  VQSegmentModelPtr segment = movieSegment();
  auto &manager = VQThumbnailManager::sharedInstance();
  manager.clearCache();
  QObject requester;
  QMap<double, QImage> pictures;
  for (double t : {0.5, 1.5, 2.5}) {
    const QString id = manager.thumbnailForPin(
        segment->pin(), segment->contextForTime(t),
        {{VQThumbnailManagerOptionWidth, 32}, {VQThumbnailManagerOptionHeight, 18}}, &requester,
        [&pictures, t](const QVariantMap &result) {
          pictures[t] = result.value(VQThumbnailManagerResultImage).value<QImage>();
        });
    EXPECT_FALSE(id.isEmpty());
  }
  QImage waveform;
  manager.thumbnailForPin(segment->pin(), segment->contextForTime(0),
                          {{VQThumbnailManagerOptionWidth, 200},
                           {VQThumbnailManagerOptionHeight, 40},
                           {VQThumbnailManagerOptionAudio, true},
                           {VQThumbnailManagerOptionWaveformColor, QColor(Qt::white)},
                           {VQThumbnailManagerOptionWaveformBackgroundColor, QColor(Qt::black)},
                           {VQThumbnailManagerOptionsTimerange, 2.0}},
                          &requester, [&waveform](const QVariantMap &result) {
                            waveform = result.value(VQThumbnailManagerResultImage).value<QImage>();
                          });
  ASSERT_TRUE(spinUntil([&] { return pictures.size() == 3 && !waveform.isNull(); }));
  for (auto it = pictures.begin(); it != pictures.end(); ++it) {
    ASSERT_EQ(it.value().size(), QSize(32, 18));
    EXPECT_EQ(dominantOfTile(it.value().pixel(16, 9)), colourAtSecond(it.key())) << it.key();
  }
  // The generated tone peaks at 1/8: lit rows span an eighth of the height, centred.
  int rows = 0;
  double rowSum = 0;
  for (int y = 0; y < waveform.height(); ++y)
    if (qGray(waveform.pixel(100, y)) > 128) {
      ++rows;
      rowSum += y;
    }
  ASSERT_GT(rows, 0);
  EXPECT_NEAR(rows, waveform.height() / 8.0, 2.5);
  EXPECT_NEAR(rowSum / rows, (waveform.height() - 1) / 2.0, 1.0);
  // A tone fills the waveform along its whole width: bright pixels in most columns.
  int lit = 0;
  for (int x = 0; x < waveform.width(); ++x)
    for (int y = 0; y < waveform.height(); ++y)
      if (qGray(waveform.pixel(x, y)) > 128) {
        ++lit;
        break;
      }
  EXPECT_GT(lit, waveform.width() * 3 / 4);
  EXPECT_EQ(manager.pendingCount(&requester), 0);
}

TEST(ClipViewThumbnailManager, CancelledAndOrphanedRequestsNeverCallBack) {
  ASSERT_TRUE(movie().asset);
  VQSegmentModelPtr segment = movieSegment();
  auto &manager = VQThumbnailManager::sharedInstance();
  manager.clearCache();
  const QVariantMap options{{VQThumbnailManagerOptionWidth, 32}, {VQThumbnailManagerOptionHeight, 18}};
  int calls = 0;
  auto count = [&calls](const QVariantMap &) { ++calls; };
  QObject one, two, three;
  manager.suspendOperations();
  const QString a = manager.thumbnailForPin(segment->pin(), segment->contextForTime(0.2), options, &one, count);
  manager.thumbnailForPin(segment->pin(), segment->contextForTime(0.4), options, &two, count);
  manager.thumbnailForPin(segment->pin(), segment->contextForTime(0.6), options, &two, count);
  manager.thumbnailForPin(segment->pin(), segment->contextForTime(0.8), options, &three, count);
  EXPECT_EQ(manager.pendingCount(&two), 2);
  manager.cancelThumbnailWithID(a, &one);
  manager.cancelThumbnailWithID(a, &two); // not two's: nothing happens
  manager.cancelThumbnailsForObject(&two);
  EXPECT_EQ(manager.pendingCount(&one), 0);
  EXPECT_EQ(manager.pendingCount(&two), 0);
  manager.resumeOperations();
  ASSERT_TRUE(spinUntil([&] { return calls == 1; }));
  QApplication::processEvents();
  EXPECT_EQ(calls, 1); // only three's
  // Nothing to draw: no id and no call.
  EXPECT_TRUE(manager.thumbnailForPin(nullptr, segment->contextForTime(0), options, &one, count).isEmpty());
  EXPECT_TRUE(manager.thumbnailForPin(segment->pin(), segment->contextForTime(0), {}, &one, count).isEmpty());
}

TEST(ClipViewThumbnailStrip, OnlyThePreparedWindowIsLaidOutAndOnlyWhatShowsIsAsked) {
  ASSERT_TRUE(movie().asset);
  VQThumbnailManager::sharedInstance().clearCache();
  // 3 s at 2000 points a second: a 6000-point clip behind a 400-point viewport.
  StripFixture f(2000, movieSegment());
  ASSERT_TRUE(spinUntil([&] { return f.allVisibleDelivered(); }));
  const double tileWidth = f.view()->thumbnailSize().width();
  ASSERT_GT(tileWidth, 0);
  const VQSegmentThumbnailList &tiles = f.tiles()->thumbnails();
  // The window is the viewport plus one viewport on each side, clipped to the clip.
  EXPECT_LE(tiles.size(), int(std::ceil(800 / tileWidth)) + 2);
  EXPECT_EQ(f.tiles()->audioThumbnails().size(), tiles.size());
  // The grid starts one step before the in-point.
  const double step = tileWidth / 2000;
  EXPECT_NEAR(tiles.first()->time, -step, 1e-9);
  const QRectF visible = f.tiles()->visibleRect();
  for (const VQSegmentThumbnailPtr &tile : tiles)
    if (tile->requested) {
      EXPECT_TRUE(f.tiles()->viewRectForThumbnail(*tile).intersects(visible)) << tile->time;
    }
  EXPECT_GT(f.requested(tiles), 0);

  // Scroll to the middle (1.5 s in): the old tiles' requests go, the new ones come.
  f.scrollTo(3000);
  ASSERT_TRUE(spinUntil([&] { return f.allVisibleDelivered(); }));
  const VQSegmentThumbnailList &after = f.tiles()->thumbnails();
  EXPECT_GT(after.first()->time, 1.0);
  EXPECT_LE(f.tiles()->coveredRange().y() * 2000, 3 * 400 + 2 * tileWidth + 1e-6);
  // What grab() shows matches the movie at each visible tile's time.
  const QRectF shown = f.tiles()->visibleRect();
  const QImage shot = f.view()->grab().toImage();
  const double ratio = shot.width() / double(f.view()->width());
  int checked = 0;
  for (const VQSegmentThumbnailPtr &tile : after) {
    const QRectF r = f.tiles()->viewRectForThumbnail(*tile);
    const double frac = tile->time - std::floor(tile->time);
    if (r.left() < shown.left() || r.right() > shown.right() || frac < 0.05 || frac > 0.95)
      continue;
    const QPoint p(int(r.center().x() * ratio), int(30 * ratio));
    EXPECT_EQ(dominantOfTile(shot.pixel(p)), colourAtSecond(tile->time)) << tile->time;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(ClipViewThumbnailStrip, ALateResultAfterInvalidationChangesNothing) {
  ASSERT_TRUE(movie().asset);
  StripFixture f(100, movieSegment());
  ASSERT_TRUE(spinUntil([&] { return !f.tiles()->thumbnails().isEmpty(); }));
  const VQSegmentThumbnailPtr old = f.tiles()->thumbnails().first();
  f.controller->invalidateThumbnails();
  EXPECT_TRUE(f.tiles()->thumbnails().isEmpty());
  QImage late(8, 8, QImage::Format_ARGB32);
  late.fill(Qt::yellow);
  old->image = QImage();
  f.tiles()->thumbnailIsReady(
      {{VQThumbnailManagerResultImage, late},
       {VQThumbnailManagerResultOptions, QVariantMap{{VQThumbnailManagerOptionUserInfo, QVariant::fromValue(old)}}}});
  EXPECT_TRUE(old->image.isNull());
  ASSERT_TRUE(spinUntil([&] { return f.allVisibleDelivered(); }));
  for (const VQSegmentThumbnailPtr &tile : f.tiles()->thumbnails())
    EXPECT_NE(tile, old);
}

TEST(ClipViewStrips, DropHighlightsDrawOneBarOrTheFrame) {
  VQSegmentView view;
  view.resize(200, 60);
  const QColor selection = VQAdditionsQuestionable::VQTimelineSelectionColor();
  auto near = [&](QRgb pixel) {
    const QColor c(pixel);
    return std::abs(c.red() - selection.red()) < 40 && std::abs(c.green() - selection.green()) < 40 &&
           std::abs(c.blue() - selection.blue()) < 40;
  };
  auto shot = [&] { return view.grab().toImage().scaled(200, 60); };
  EXPECT_FALSE(near(shot().pixel(2, 30)));
  view.setShowHighlights(true);
  view.setHighlightBgn(true);
  view.setHighlightEnd(true); // with both, only the begin bar
  QImage image = shot();
  EXPECT_TRUE(near(image.pixel(2, 30)));
  EXPECT_FALSE(near(image.pixel(197, 30)));
  EXPECT_FALSE(near(image.pixel(2, 5))); // the bar keeps 10 points from the ends
  view.setHighlightBgn(false);
  image = shot();
  EXPECT_TRUE(near(image.pixel(197, 30)));
  EXPECT_FALSE(near(image.pixel(2, 30)));
  view.setHighlightEnd(false);
  view.setHighlightFrame(true);
  image = shot();
  EXPECT_TRUE(near(image.pixel(100, 1)));
  EXPECT_TRUE(near(image.pixel(1, 30)));
  EXPECT_FALSE(near(image.pixel(100, 30)));
}

TEST(ClipViewThumbnailStrip, ScrollingAwayCancelsTheRequestsItLeavesBehind) {
  ASSERT_TRUE(movie().asset);
  auto &manager = VQThumbnailManager::sharedInstance();
  manager.suspendOperations(); // requests stay pending until the end
  StripFixture f(2000, movieSegment());
  ASSERT_TRUE(spinUntil([&] { return f.requested(f.tiles()->thumbnails()) > 0; }));
  const VQSegmentThumbnailList first = f.tiles()->thumbnails();
  const int pendingBefore = manager.pendingCount(f.tiles());
  EXPECT_EQ(pendingBefore, f.requested(first) + f.requested(f.tiles()->audioThumbnails()));
  f.scrollTo(4000);
  ASSERT_TRUE(spinUntil([&] { return f.tiles()->thumbnails().first()->time > 1.5; }));
  // Tiles left behind lost their requests; only the new visible ones wait.
  for (const VQSegmentThumbnailPtr &tile : first)
    if (tile->time < 1.0) {
      EXPECT_FALSE(tile->requested) << tile->time;
      EXPECT_TRUE(tile->uid.isEmpty()) << tile->time;
    }
  EXPECT_EQ(manager.pendingCount(f.tiles()),
            f.requested(f.tiles()->thumbnails()) + f.requested(f.tiles()->audioThumbnails()));
  manager.resumeOperations();
  EXPECT_TRUE(spinUntil([&] { return f.allVisibleDelivered(); }));
}

// A box zoomed out below the width that shows tiles draws its bed, not the
// black behind tiles it no longer shows.
TEST(ClipViewThumbnailStrip, ABoxZoomedOutTooNarrowForTilesShowsItsBed) {
  ASSERT_TRUE(movie().asset);
  StripFixture f(100, movieSegment());
  ASSERT_TRUE(spinUntil([&] { return f.allVisibleDelivered(); }));
  f.view()->setGeometry(f.view()->x(), 5, 21, 60);
  QApplication::processEvents();
  const QImage shot = f.view()->grab().toImage();
  const QPoint belowTheTitle(shot.width() / 2, shot.height() * 3 / 4);
  EXPECT_EQ(QColor(shot.pixel(belowTheTitle)).rgb(), VQAdditionsQuestionable::VQTrackBed().rgb());
}
