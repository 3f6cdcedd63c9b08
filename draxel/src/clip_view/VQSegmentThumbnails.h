#pragma once
// The picture and waveform tiles of one clip view: which stretch of source
// time they cover, which of them are asked for, and what comes back. Tiles
// cover only the prepared window (the visible part of the clip plus one
// viewport width each side) on a grid anchored one step before the clip's
// in-point, so delivered images survive scrolling and trims; lists grow at
// the ends and are cut back once they span more than three viewport widths.

#include "clip_view/VQSegmentThumbnail.h"
#include "clip_view/VQSegmentView.h"
#include "timeline_model/VQSegmentModel.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <optional>
#include <vector>

class VQTimeToScreenConverter;

class VQSegmentThumbnails : public QObject, public VQSegmentViewThumbnailDelegate {
  Q_OBJECT
public:
  explicit VQSegmentThumbnails(QObject *parent = nullptr);
  ~VQSegmentThumbnails() override;

  void setSegment(const VQSegmentModelPtr &segment) { segment_ = segment; }
  void setConverter(VQTimeToScreenConverter *converter) { converter_ = converter; }
  void setView(VQSegmentView *view) { view_ = view; }
  void setWaveformColors(const QColor &color, const QColor &background);

  const VQSegmentThumbnailList &thumbnails() const { return thumbnails_; }
  const VQSegmentThumbnailList &audioThumbnails() const { return audioThumbnails_; }
  // {start, duration} of source time the tiles cover; {0, 0} before the first layout.
  QPointF coveredRange() const { return covered_; }

  // The tile width over height from the project's picture size; a change rebuilds.
  void setAspectRatioForFormat(QSize format);
  // Drops every tile and request, then lays tiles out again after this event.
  void invalidate();
  // Runs `updateThumbnails` once after the current event, however often asked.
  void setNeedsUpdate();
  // A zoom (relayout) or a move while the box is out of sight: the work
  // waits until settle, which the box coming into sight or a paint calls. A
  // zoom of a long timeline then costs the tiles of the boxes in sight only.
  void deferWork(bool relayout);
  void settle();
  void updateThumbnails();
  // Runs `refreshThumbnails` once after the current event, however often asked.
  void setNeedsRefresh();
  // Asks again for every picture tile asked for before (the clip's picture
  // changed); each keeps its old image until the new one arrives.
  void refreshThumbnails();
  bool shouldDrawThumbnails() const;

  // The strip window the view shows, in strip points.
  QRectF vignetteSrcRect() const;
  QRectF viewRectForThumbnail(const VQSegmentThumbnail &tile) const;
  // Asks for the tiles that the view rectangle shows and that have no image yet.
  void requestVisible(const QRectF &rect);
  // Drops images (and cancels requests) of tiles outside the view rectangle.
  void purgeNotVisibleInRect(const QRectF &rect);
  void purgeAll();

  // The clip view's visible part and its prepared window, in view coordinates.
  QRectF visibleRect() const;
  QRectF preparedRect() const;

  // Manager callbacks.
  void thumbnailIsReady(const QVariantMap &result);
  // Before each paint: fetch what shows, drop what left the prepared window,
  // and grow the lists when the window moved past them.
  void segmentViewWillDrawThumbnails(VQSegmentView *view) override;
  void audioThumbnailIsReady(const QVariantMap &result);

private:
  // The work runs after the current event, once however often asked.
  void runOnceAfterThisEvent(bool VQSegmentThumbnails::*queued, void (VQSegmentThumbnails::*work)());
  static void runWorkAfterThisEvent();
  void request(const VQSegmentThumbnailPtr &tile, bool audio);
  void purge(const VQSegmentThumbnailPtr &tile);
  void deliver(const QVariantMap &result, const VQSegmentThumbnailList &list);
  double scale() const;
  double viewportWidth() const;
  // The source-time span [a, b) the prepared window shows of the clip.
  bool wantedSpan(double step, double *a, double *b) const;
  void cutBack(double step);
  // Lays the tiles out for the view's size and zoom; false when there is
  // nothing to lay out (no size, no zoom, nothing of the clip in the window).
  bool layOutTiles();
  // The cuts inside a grouped clip's own timeline, in source time; read
  // once per layout. None for other clips.
  const std::vector<double> &innerCuts();

  VQSegmentModelPtr segment_;
  QPointer<VQTimeToScreenConverter> converter_;
  QPointer<VQSegmentView> view_;
  VQSegmentThumbnailList thumbnails_, audioThumbnails_;
  QPointF covered_{0, 0};
  double gridOrigin_ = 0;
  QSizeF laidOutSize_; // thumbnail size the tiles were made for
  bool updateQueued_ = false, refreshQueued_ = false;
  enum class Owed { Nothing, Update, Relayout } owed_ = Owed::Nothing;
  std::optional<std::vector<double>> innerCuts_;
  QColor waveformColor_, waveformBackground_;
};
