/*
 * Keeps a row of picture tiles and a matching row of waveform tiles for the part of a clip near
 * the viewport, and gets their images from VQThumbnailManager. Changes queue work that runs after
 * the current event; a paint that comes first takes the layout over in
 * segmentViewWillDrawThumbnails(), requests images for the tiles in sight and drops those far
 * away. Both rows share indexes, times and places, so code that adds or removes tiles must treat
 * them alike. covered_ holds the source start and length of the rows, and gridOrigin_ the time
 * their steps are counted from.
 */
#include "clip_view/VQSegmentThumbnails.h"

#include "browser/VQThumbnailManager.h"
#include "clip_view/VQSegmentView.h"
#include "timeline_editor/VQTimeToScreenConverter.h"
#include "timeline_model/VQTimelineModel.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QMetaObject>
#include <QScrollBar>

#include <cmath>
#include <utility>

namespace {

constexpr double kNarrowestDrawnClip = 30.0;

bool holds(const VQSegmentThumbnailList &list, const VQSegmentThumbnail *tile) {
  for (const VQSegmentThumbnailPtr &t : list)
    if (t.get() == tile)
      return true;
  return false;
}

} // namespace

VQSegmentThumbnails::VQSegmentThumbnails(QObject *parent) : QObject(parent) {}

VQSegmentThumbnails::~VQSegmentThumbnails() { VQThumbnailManager::sharedInstance().cancelThumbnailsForObject(this); }

// Only stores the colours: request() reads them, so waveforms already delivered keep theirs until
// they are requested again.
void VQSegmentThumbnails::setWaveformColors(const QColor &color, const QColor &background) {
  waveformColor_ = color;
  waveformBackground_ = background;
}

// Points per second of source time. Without a converter it is 0, which the layout takes as a
// reason not to run.
double VQSegmentThumbnails::scale() const { return converter_ ? converter_->durationToLength(1.0) : 0.0; }

void VQSegmentThumbnails::setAspectRatioForFormat(QSize format) {
  if (!view_)
    return;
  const double ratio = format.isEmpty() ? 16.0 / 9.0 : double(format.width()) / double(format.height());
  const double current = view_->thumbnailAspectRatio();
  // An exact comparison is enough to keep the tiles when the format changes but not its shape:
  // 1920 by 1080 gives the same double as 16.0 / 9.0.
  if (ratio == current)
    return;
  view_->setThumbnailAspectRatio(ratio);
  invalidate();
}

void VQSegmentThumbnails::invalidate() {
  // Whatever was deferred is covered by this full relayout.
  owed_ = Owed::Nothing;
  VQThumbnailManager::sharedInstance().cancelThumbnailsForObject(this);
  // A zero span makes layOutTiles() pick a new grid origin from the clip's current in point.
  covered_ = {0, 0};
  thumbnails_.clear();
  audioThumbnails_.clear();
  innerCuts_.reset();
  setNeedsUpdate();
}

namespace {
// Work a clip's tiles asked for, run once the current event is handled.
struct WorkAfterThisEvent {
  QPointer<VQSegmentThumbnails> tiles;
  bool VQSegmentThumbnails::*queued;
  void (VQSegmentThumbnails::*work)();
};

// A zoom asks every clip of the timeline at once: one queued call runs all
// of it in the order asked, instead of one posted event per clip.
std::vector<WorkAfterThisEvent> &workAfterThisEvent() {
  static std::vector<WorkAfterThisEvent> waiting;
  return waiting;
}
} // namespace

void VQSegmentThumbnails::runOnceAfterThisEvent(bool VQSegmentThumbnails::*queued,
                                                void (VQSegmentThumbnails::*work)()) {
  if (this->*queued)
    return;
  this->*queued = true;
  std::vector<WorkAfterThisEvent> &waiting = workAfterThisEvent();
  // Only the first entry of a round posts the call; later ones join the list it will run. The list
  // has no lock, so all callers must be on one thread.
  if (waiting.empty())
    QMetaObject::invokeMethod(QCoreApplication::instance(), &VQSegmentThumbnails::runWorkAfterThisEvent,
                              Qt::QueuedConnection);
  waiting.push_back({this, queued, work});
}

void VQSegmentThumbnails::runWorkAfterThisEvent() {
  // What the work asks for meanwhile goes to a new round.
  std::vector<WorkAfterThisEvent> round;
  // Swapping empties the shared list, so work that queues more neither disturbs this loop nor goes
  // unposted.
  round.swap(workAfterThisEvent());
  // A paint may have done the work meanwhile: it cleared the flag.
  for (const WorkAfterThisEvent &entry : round)
    if (VQSegmentThumbnails *tiles = entry.tiles.data(); tiles && tiles->*entry.queued) {
      // Cleared before the work runs, so that the work can ask for another turn. It also makes a
      // second entry for the same work in this round a no-op.
      tiles->*entry.queued = false;
      (tiles->*entry.work)();
    }
}

void VQSegmentThumbnails::setNeedsUpdate() {
  runOnceAfterThisEvent(&VQSegmentThumbnails::updateQueued_, &VQSegmentThumbnails::updateThumbnails);
}

// Remembers the strongest work owed until the next settle(): a relayout replaces an update, but an
// update never replaces a relayout.
void VQSegmentThumbnails::deferWork(bool relayout) {
  if (relayout)
    owed_ = Owed::Relayout;
  else if (owed_ == Owed::Nothing)
    owed_ = Owed::Update;
}

void VQSegmentThumbnails::settle() {
  // Emptied first, so the debt is paid once. The work itself is only queued here; a paint that
  // called settle() picks it up through updateQueued_.
  const Owed owed = std::exchange(owed_, Owed::Nothing);
  if (owed == Owed::Relayout)
    invalidate();
  else if (owed == Owed::Update)
    setNeedsUpdate();
}

void VQSegmentThumbnails::setNeedsRefresh() {
  runOnceAfterThisEvent(&VQSegmentThumbnails::refreshQueued_, &VQSegmentThumbnails::refreshThumbnails);
}

void VQSegmentThumbnails::refreshThumbnails() {
  for (const VQSegmentThumbnailPtr &tile : std::as_const(thumbnails_)) {
    // The flag stays set after delivery, so this covers both finished and pending tiles. The old
    // image is kept until the new one arrives, which avoids a blank tile. Waveforms are not asked
    // for again.
    if (!tile->requested)
      continue;
    // The answer for the old picture must not land after the new one.
    if (!tile->uid.isEmpty())
      VQThumbnailManager::sharedInstance().cancelThumbnailWithID(tile->uid, this);
    tile->uid.clear();
    request(tile, false);
  }
}

bool VQSegmentThumbnails::shouldDrawThumbnails() const {
  if (!view_ || view_->width() < kNarrowestDrawnClip)
    return false;
  return !segment_ || !segment_->isTransition();
}

double VQSegmentThumbnails::viewportWidth() const {
  for (QWidget *w = view_ ? view_->parentWidget() : nullptr; w; w = w->parentWidget())
    if (auto *scroll = qobject_cast<QAbstractScrollArea *>(w))
      return scroll->viewport()->width();
  return view_ ? view_->width() : 0;
}

QRectF VQSegmentThumbnails::visibleRect() const {
  if (!view_)
    return {};
  for (QWidget *w = view_->parentWidget(); w; w = w->parentWidget())
    if (auto *scroll = qobject_cast<QAbstractScrollArea *>(w)) {
      QWidget *port = scroll->viewport();
      // The viewport's corner in the view's coordinates; its x grows as the clip is scrolled to
      // the left.
      const QPoint topLeft = view_->mapFrom(port, QPoint(0, 0));
      return QRectF(QRect(topLeft, port->size())).intersected(QRectF(view_->rect()));
    }
  return QRectF(view_->rect());
}

QRectF VQSegmentThumbnails::preparedRect() const {
  const QRectF visible = visibleRect();
  if (visible.isEmpty() || !view_)
    return {};
  // One viewport width is added on each side: with a viewport of 800, a visible part from 100 to
  // 900 becomes -700 to 1700. The result may reach past the clip, and wantedSpan() limits it.
  const double grow = viewportWidth();
  return visible.adjusted(-grow, 0, grow, 0);
}

// Gives the source times the tiles should span, on whole grid steps. False means that there is
// nothing to lay out, and the outputs should not be used.
bool VQSegmentThumbnails::wantedSpan(double step, double *a, double *b) const {
  const double s = scale();
  if (!segment_ || !view_ || !(s > 0))
    return false;
  const QRectF prepared = preparedRect();
  if (prepared.isEmpty())
    return false;
  const double uiLeft = view_->uiRect().left();
  const double srcIn = segment_->srcIn();
  // Limited to one step beyond the clip at either end, then rounded outwards to the grid. With the
  // grid origin at 8 and a step of 2, a range of 11 to 15 becomes 10 to 16.
  const double from = std::max(srcIn - step, srcIn + (prepared.left() - uiLeft) / s);
  const double to = std::min(srcIn + segment_->duration() + step, srcIn + (prepared.right() - uiLeft) / s);
  if (!(to > from))
    return false;
  *a = gridOrigin_ + std::floor((from - gridOrigin_) / step) * step;
  *b = gridOrigin_ + std::ceil((to - gridOrigin_) / step) * step;
  return *b > *a;
}

void VQSegmentThumbnails::updateThumbnails() {
  if (layOutTiles())
    view_->update();
}

bool VQSegmentThumbnails::layOutTiles() {
  if (!view_ || !segment_)
    return false;
  const QSizeF size = view_->thumbnailSize();
  const double s = scale();
  if (!(size.width() > 0 && size.height() > 0) || !(s > 0))
    return false;
  if (size != laidOutSize_ && !thumbnails_.isEmpty()) {
    // A taller or shorter track: every tile changes width.
    VQThumbnailManager::sharedInstance().cancelThumbnailsForObject(this);
    thumbnails_.clear();
    audioThumbnails_.clear();
    covered_ = {0, 0};
  }
  laidOutSize_ = size;
  // Source seconds per tile: 120 points wide at 60 points per second makes 2 seconds.
  const double step = size.width() / s;
  // The grid is set only when there are no tiles to match. Later changes of the in point leave it
  // alone, so tiles already fetched keep their times.
  if (covered_ == QPointF(0, 0))
    gridOrigin_ = segment_->srcIn() - step;
  double a = 0, b = 0;
  if (!wantedSpan(step, &a, &b))
    return false;
  // Taken before the lists may be cleared below; the branches that extend the rows need the old
  // span.
  const double haveStart = covered_.x(), haveEnd = covered_.x() + covered_.y();
  const bool empty = thumbnails_.isEmpty();
  if (!empty && (b < haveStart || a > haveEnd)) {
    // A jump past the tiles: start again rather than fill the gap.
    VQThumbnailManager::sharedInstance().cancelThumbnailsForObject(this);
    thumbnails_.clear();
    audioThumbnails_.clear();
  }
  if (thumbnails_.isEmpty()) {
    thumbnails_ = VQThumbnailsForRange(a, b - a, step, s, innerCuts());
    // Separate tile objects, because a picture and a waveform each have their own image and
    // request.
    audioThumbnails_ = VQCopyThumbnails(thumbnails_);
  } else {
    if (haveStart > a) {
      // Whole steps counted back from the existing edge, so that the new tiles end where the old
      // ones begin. From 10 back to 6 with a step of 2 makes two tiles; the 1e-9 keeps a rounding
      // error from making a third.
      const double extra = std::ceil((haveStart - a) / step - 1e-9) * step;
      const VQSegmentThumbnailList front = VQThumbnailsForRange(haveStart - extra, extra, step, s, innerCuts());
      thumbnails_ = front + thumbnails_;
      audioThumbnails_ = VQCopyThumbnails(front) + audioThumbnails_;
    }
    if (b > haveEnd) {
      const double extra = std::ceil((b - haveEnd) / step - 1e-9) * step;
      const VQSegmentThumbnailList back = VQThumbnailsForRange(haveEnd, extra, step, s, innerCuts());
      thumbnails_ += back;
      audioThumbnails_ += VQCopyThumbnails(back);
    }
  }
  covered_ = thumbnails_.isEmpty() ? QPointF(0, 0)
                                   : QPointF(thumbnails_.first()->time,
                                             thumbnails_.last()->time + thumbnails_.last()->duration -
                                                 thumbnails_.first()->time);
  // Cutting goes by tile times, so it can run before the origins are summed again. The renumbering
  // must follow, since new front tiles start at 0 and removed ones leave an offset.
  cutBack(step);
  VQRenumberThumbnails(thumbnails_);
  VQRenumberThumbnails(audioThumbnails_);
  view_->setThumbnailLists(thumbnails_, audioThumbnails_, vignetteSrcRect());
  return true;
}

void VQSegmentThumbnails::cutBack(double step) {
  const double s = scale();
  // The prepared area is up to three viewports wide, and rounding to the grid can add a tile on
  // each side. With a viewport of 800 and tiles of 120 nothing is cut up to 2640 points, so tiles
  // just laid out are not removed at once.
  const double limit = 3 * viewportWidth() + 2 * step * s;
  if (!(covered_.y() * s > limit) || !view_)
    return;
  const double uiLeft = view_->uiRect().left();
  const QRectF prepared = preparedRect();
  const double srcIn = segment_->srcIn();
  auto left = [&](const VQSegmentThumbnailPtr &t) { return uiLeft + (t->time - srcIn) * s; };
  // At least one tile is kept, which the first() and last() calls below rely on. Each is purged
  // before it is dropped, so that its request does not go on for nothing.
  while (thumbnails_.size() > 1 && left(thumbnails_.first()) + thumbnails_.first()->width < prepared.left()) {
    purge(thumbnails_.takeFirst());
    purge(audioThumbnails_.takeFirst());
  }
  while (thumbnails_.size() > 1 && left(thumbnails_.last()) > prepared.right()) {
    purge(thumbnails_.takeLast());
    purge(audioThumbnails_.takeLast());
  }
  covered_ = QPointF(thumbnails_.first()->time,
                     thumbnails_.last()->time + thumbnails_.last()->duration - thumbnails_.first()->time);
}

// Which part of the strip shows in the view's vignette, in strip points. viewRectForThumbnail()
// and requestVisible() convert with the same rectangle, so what is requested matches what is
// drawn.
QRectF VQSegmentThumbnails::vignetteSrcRect() const {
  if (!view_ || !segment_ || !converter_ || !(covered_.y() > 0))
    return {};
  const QSizeF size = view_->vignetteRect().size();
  const double tw = view_->thumbnailSize().width();
  const double placed = view_->bgnConstraint + view_->bgnOffset();
  double x = view_->x() + view_->uiInset - placed;
  if (tw > size.width())
    x += (tw - size.width()) * 0.5;
  // The strip starts at the first tile, not at the in point. With tiles from 8 s, an in point of
  // 10 s and 60 points per second, this adds 120 points.
  x += converter_->durationToLength(segment_->srcIn() - covered_.x());
  return {x, 0, size.width(), size.height()};
}

QRectF VQSegmentThumbnails::viewRectForThumbnail(const VQSegmentThumbnail &tile) const {
  if (!view_)
    return {};
  const QRectF window = vignetteSrcRect();
  const QRectF vignette = view_->vignetteRect();
  // A tile at origin 240, with the window at 120 and the vignette at 4, lands at 124.
  return {tile.origin - window.x() + vignette.x(), vignette.y(), tile.width, view_->thumbnailSize().height()};
}

void VQSegmentThumbnails::requestVisible(const QRectF &rect) {
  if (rect.isEmpty() || !shouldDrawThumbnails())
    return;
  const QRectF window = vignetteSrcRect();
  // The reverse of viewRectForThumbnail(): from a view position to a strip position.
  const int first = VQFirstThumbnailAt(thumbnails_, rect.x() - view_->vignetteRect().x() + window.x());
  if (first < 0)
    return;
  for (int i = first; i < thumbnails_.size(); ++i) {
    const QRectF tileRect = viewRectForThumbnail(*thumbnails_[i]);
    // Tiles run from left to right, so none after this one can be in sight.
    if (tileRect.left() > rect.right())
      break;
    if (!tileRect.intersects(rect))
      continue; // the first tile may only touch the rectangle
    for (bool audio : {false, true}) {
      const VQSegmentThumbnailPtr &tile = audio ? audioThumbnails_[i] : thumbnails_[i];
      // A missing image alone is not enough: a request may still be running, and each paint comes
      // through here.
      if (tile->image.isNull() && !tile->requested)
        request(tile, audio);
    }
  }
}

void VQSegmentThumbnails::request(const VQSegmentThumbnailPtr &tile, bool audio) {
  if (!segment_ || !view_)
    return;
  tile->requested = true;
  const QSizeF size = view_->thumbnailSize();
  const double ratio = view_->devicePixelRatioF();
  // Sizes are asked for in device pixels: a height of 40 at a ratio of 2 becomes 80.
  QVariantMap options{{VQThumbnailManagerOptionHeight, std::round(size.height() * ratio)},
                      {VQThumbnailManagerOptionUserInfo, QVariant::fromValue(tile)}};
  if (audio) {
    // A waveform is made for the tile's own width, which a cut may have narrowed, while a picture
    // has the full thumbnail width. A sliver of 0.3 points would round to 0 and is raised to 1
    // pixel.
    options.insert(VQThumbnailManagerOptionWidth, std::max(1.0, std::round(tile->width * ratio)));
    options.insert(VQThumbnailManagerOptionAudio, true);
    options.insert(VQThumbnailManagerOptionWaveformColor, waveformColor_);
    options.insert(VQThumbnailManagerOptionWaveformBackgroundColor, waveformBackground_);
    options.insert(VQThumbnailManagerOptionsTimerange, tile->duration);
  } else {
    options.insert(VQThumbnailManagerOptionWidth, std::round(size.width() * ratio));
    options.insert(VQThumbnailManagerOptionsPriority, 0);
  }
  // The answer can arrive after this object is gone, so the callback holds a guarded pointer.
  QPointer<VQSegmentThumbnails> self = this;
  tile->uid = VQThumbnailManager::sharedInstance().thumbnailForPin(
      segment_->pin(), segment_->contextForTime(tile->time - segment_->srcIn()), options, this,
      [self, audio](const QVariantMap &result) {
        if (!self)
          return;
        if (audio)
          self->audioThumbnailIsReady(result);
        else
          self->thumbnailIsReady(result);
      });
}

void VQSegmentThumbnails::thumbnailIsReady(const QVariantMap &result) { deliver(result, thumbnails_); }

void VQSegmentThumbnails::audioThumbnailIsReady(const QVariantMap &result) { deliver(result, audioThumbnails_); }

void VQSegmentThumbnails::deliver(const QVariantMap &result, const VQSegmentThumbnailList &list) {
  const QImage image = result.value(VQThumbnailManagerResultImage).value<QImage>();
  const VQSegmentThumbnailPtr tile = result.value(VQThumbnailManagerResultOptions)
                                         .toMap()
                                         .value(VQThumbnailManagerOptionUserInfo)
                                         .value<VQSegmentThumbnailPtr>();
  // Late results of tiles dropped since are ignored.
  if (image.isNull() || !tile || !holds(list, tile.get()))
    return;
  tile->image = image;
  if (!view_)
    return;
  view_->setThumbnailLists(thumbnails_, audioThumbnails_, vignetteSrcRect());
  // Only this tile's place is repainted, not the whole clip.
  view_->update(viewRectForThumbnail(*tile).toAlignedRect());
}

void VQSegmentThumbnails::purge(const VQSegmentThumbnailPtr &tile) {
  // The tile keeps its time and place and loses only its image. Clearing the request lets
  // requestVisible() ask again when the tile comes back into sight.
  tile->image = QImage();
  if (tile->requested && !tile->uid.isEmpty()) {
    VQThumbnailManager::sharedInstance().cancelThumbnailWithID(tile->uid, this);
    tile->uid.clear();
    tile->requested = false;
  }
}

// An empty rectangle, which preparedRect() returns when nothing is in sight, touches no tile and
// so purges them all.
void VQSegmentThumbnails::purgeNotVisibleInRect(const QRectF &rect) {
  for (const VQSegmentThumbnailList *list : {&thumbnails_, &audioThumbnails_})
    for (const VQSegmentThumbnailPtr &tile : *list)
      if (!viewRectForThumbnail(*tile).intersects(rect) && (tile->requested || !tile->image.isNull()))
        purge(tile);
}

void VQSegmentThumbnails::purgeAll() {
  for (const VQSegmentThumbnailList *list : {&thumbnails_, &audioThumbnails_})
    for (const VQSegmentThumbnailPtr &tile : *list)
      purge(tile);
}

void VQSegmentThumbnails::segmentViewWillDrawThumbnails(VQSegmentView *view) {
  if (view != view_)
    return;
  // Has to come before updateQueued_ is read, since it may set that flag for work deferred until
  // now.
  settle();
  // Tiles owed to a box in sight are laid out for this paint rather than
  // after it: a zoom paints its boxes once, with their tiles. A box too
  // narrow for tiles lays them out when a paint shows them.
  bool layOut = std::exchange(updateQueued_, false);
  if (!shouldDrawThumbnails()) {
    purgeAll();
    // Without tiles the strip would paint black over the bed.
    view_->setThumbnailLists({}, {}, vignetteSrcRect());
    return;
  }
  const QSizeF size = view_->thumbnailSize();
  const double s = scale();
  if (size.width() > 0 && s > 0) {
    double a = 0, b = 0;
    const double step = size.width() / s;
    // New tile sizes need a layout even if the covered span would do.
    const bool stale = thumbnails_.isEmpty() || size != laidOutSize_;
    // Scrolling inside the covered span costs no layout; the 1e-9 keeps rounding errors from
    // causing one at each paint.
    if (wantedSpan(step, &a, &b) &&
        (stale || a < covered_.x() - 1e-9 || b > covered_.x() + covered_.y() + 1e-9))
      layOut = true;
  }
  if (layOut) {
    // Tiles the new layout leaves behind lose their requests first.
    purgeNotVisibleInRect(preparedRect());
    // updateThumbnails() is not used here, as it would ask for another paint from within this one.
    layOutTiles();
  }
  view_->setThumbnailLists(thumbnails_, audioThumbnails_, vignetteSrcRect());
  // Images are requested only for what is in sight, but kept for the wider prepared area, so
  // scrolling back a little needs no new request.
  requestVisible(visibleRect());
  purgeNotVisibleInRect(preparedRect());
}

const std::vector<double> &VQSegmentThumbnails::innerCuts() {
  if (innerCuts_)
    return *innerCuts_;
  // Stored empty before anything is read, so a clip that is no group, or has no usable inner
  // timeline, is not examined again until invalidate() resets it. That reset also ends the life of
  // the returned reference.
  innerCuts_.emplace();
  if (!segment_ || !segment_->isGroup())
    return *innerCuts_;
  const VQTimelineModelPtr inner = VQTimelineModel::newWithHandle(segment_->handleObject(), segment_->libraryObject());
  if (inner && inner->end() > inner->bgn())
    *innerCuts_ = inner->timestampsOfInterestForRange(inner->bgn(), inner->end());
  return *innerCuts_;
}
