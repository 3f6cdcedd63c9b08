#include "clip_view/VQSegmentView.h"

#include "clip_view/VQClipBedDrawing.h"
#include "clip_view/VQSegmentEdgeView.h"
#include "theme/VQColorAdditions.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace VQAdditionsQuestionable;

namespace {

constexpr double kDefaultAspect = 16.0 / 9.0;

} // namespace

VQSegmentView::VQSegmentView(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  // The handlers capture this; the tracker is a member, so it does not outlive the view they point
  // to.
  tracker_.setHandlers([this](const VQTrackingArea &area) { handleEntered(area); },
                       [this](const VQTrackingArea &area) { handleExited(area); });
}

// Takes the member itself by reference, so one routine serves the plain on/off setters, and
// setting an unchanged value costs no repaint.
void VQSegmentView::setFlag(bool &flag, bool on) {
  if (on == flag)
    return;
  flag = on;
  update();
}

VQSegmentView::~VQSegmentView() {
  // The edge control lives in the lane, beside this view.
  delete edgeView_;
}

// Writes the members directly instead of going through the setters, so showAnimationChanged is not
// emitted and no repaint is queued here. A new member that describes the clip needs a line here
// too, or its value carries over to the next clip.
void VQSegmentView::clearForReuse() {
  // The edge control was made for this clip's edges.
  delete edgeView_;
  setController(nullptr);
  delegate_ = nullptr;
  thumbnailDelegate_ = nullptr;
  bgnConstraint = durationConstraint = 0;
  holdsTitleBar = false;
  title_.clear();
  titleRightInset_ = 0;
  selected_ = locked_ = showAnimation_ = muted_ = transition_ = disabled_ = false;
  pressed_ = wasSelectedAtPress_ = false;
  showHighlights_ = highlightFrame_ = highlightBgn_ = highlightEnd_ = false;
  bgnOffset_ = 0;
  thumbnailAspectRatio_ = 0;
  pictures_.clear();
  sounds_.clear();
  hasPictures_ = false;
  vignetteSrcRect_ = {};
  replacementImages_.clear();
  replacementFromTimeline_ = false;
  transitionShape_.reset();
  cutFraction_ = 0.5;
  curveInfo_.reset();
  layout_ = {};
  arcPaths_ = {};
  arcImage_ = {};
  hoverIndex_ = selectedIndex_ = curveIndex_ = -1;
  selectedCurves_.clear();
  draggedValue_.reset();
  tracker_.clear();
  trackingAreasDropped_ = false;
  clicks_.reset();
  pointer_.reset();
  curvePress_ = passedPress_ = doublePress_ = false;
  menuHover_ = -1;
  // Only forgets the menu; the pointer does not own it.
  shownMenu_ = nullptr;
}

void VQSegmentView::setSelected(bool on) {
  if (on == selected_)
    return;
  // setFlag does not report whether anything changed, hence the separate test above, which spares
  // an unchanged box the rebuild of its tracking areas.
  setFlag(selected_, on);
  // A selected clip splits its edge zones around the trim handles.
  updateTrackingAreas();
}
void VQSegmentView::setLocked(bool on) { setFlag(locked_, on); }
void VQSegmentView::setMuted(bool on) { setFlag(muted_, on); }
void VQSegmentView::setShowHighlights(bool on) { setFlag(showHighlights_, on); }
void VQSegmentView::setHighlightFrame(bool on) { setFlag(highlightFrame_, on); }
void VQSegmentView::setHighlightBgn(bool on) { setFlag(highlightBgn_, on); }
void VQSegmentView::setHighlightEnd(bool on) { setFlag(highlightEnd_, on); }

// Moves the box sideways without touching bgnConstraint, so an offset of 0 puts it back. With a
// begin of 100.6 and an offset of 0.7 the left edge lands on floor(101.3) = 101. floor also rounds
// negative positions to the left: -0.3 gives -1, where a bare int cast would give 0.
void VQSegmentView::setBgnOffset(double points) {
  bgnOffset_ = points;
  move(int(std::floor(bgnConstraint + points)) - uiInset, y());
}

void VQSegmentView::setShowAnimation(bool on) {
  if (on == showAnimation_)
    return;
  showAnimation_ = on;
  updateTrackingAreas();
  update();
  // Emitted last, so a listener that reads the view back finds the new state and tracking areas.
  emit showAnimationChanged(on);
}

void VQSegmentView::setTitle(const QString &title) {
  if (title == title_)
    return;
  title_ = title;
  update();
}

void VQSegmentView::setKind(bool transition, bool disabled) {
  if (transition == transition_ && disabled == disabled_)
    return;
  transition_ = transition;
  disabled_ = disabled;
  update();
}

void VQSegmentView::setTransitionShape(const std::optional<VQTransitionShape> &shape, double cutFraction) {
  // Two empty shapes count as equal, and the !shape test keeps the comparison from dereferencing
  // them. cutX is left out because paintEvent computes it afresh from cutFraction_.
  const bool same = shape.has_value() == transitionShape_.has_value() &&
                    (!shape || (shape->kind == transitionShape_->kind && shape->ease == transitionShape_->ease &&
                                shape->curve == transitionShape_->curve)) &&
                    cutFraction == cutFraction_;
  if (same)
    return;
  transitionShape_ = shape;
  cutFraction_ = cutFraction;
  update();
}

void VQSegmentView::setReplacementImages(const QList<QImage> &images, bool fromTimeline) {
  replacementImages_ = images;
  replacementFromTimeline_ = fromTimeline;
  update();
}

QRectF VQSegmentView::uiRect() const { return QRectF(rect()).adjusted(uiInset, uiInset, -uiInset, -uiInset); }

QRectF VQSegmentView::vignetteRect() const { return uiRect(); }

// Both sides are whole points: a 55-point-high box at the default 16:9 gives floor(97.78) = 97 by
// 55. A ratio of 0 means none has been set.
QSizeF VQSegmentView::thumbnailSize() const {
  const double h = std::floor(uiRect().height());
  const double a = thumbnailAspectRatio_ == 0 ? kDefaultAspect : thumbnailAspectRatio_;
  return {std::floor(a * h), h};
}

// Lists and window belong together, since drawStrip places each tile relative to the window's x.
// No repaint is queued here; a caller outside a paint has to ask for one.
void VQSegmentView::setThumbnailLists(const VQSegmentThumbnailList &pictures, const VQSegmentThumbnailList &sounds,
                                      const QRectF &window) {
  pictures_ = pictures;
  sounds_ = sounds;
  hasPictures_ = true;
  vignetteSrcRect_ = window;
}

// Locked gives 0.7, disabled 0.6 and both 0.3. A shown curve dims the pictures to 0.25, but only
// when neither flag is set.
double VQSegmentView::pictureAlpha() const {
  double alpha = locked_ ? 0.7 : 1.0;
  if (disabled_)
    alpha -= 0.4;
  if (!locked_ && !disabled_ && showAnimation_)
    alpha = 0.25;
  return alpha;
}

// Muted and disabled share one reduction, so a clip that is both still gets 0.6, or 0.3 when
// locked as well.
double VQSegmentView::waveformAlpha() const {
  double alpha = locked_ ? 0.7 : 1.0;
  if (disabled_ || muted_)
    alpha -= 0.4;
  if (!locked_ && !disabled_ && !muted_ && showAnimation_)
    alpha = 0.333;
  return alpha;
}

void VQSegmentView::paintEvent(QPaintEvent *event) {
  // Must come before the lists are read below, as the delegate may fetch or drop tiles at this
  // point.
  if (thumbnailDelegate_)
    thumbnailDelegate_->segmentViewWillDrawThumbnails(this);
  QPainter painter(this);
  const QRectF r = uiRect();
  const QRectF dirty = QRectF(event->rect());
  drawBed(painter, r);
  if (!replacementImages_.isEmpty()) {
    VQDrawImageStrip(painter, replacementImages_, !replacementFromTimeline_, dirty.intersected(r),
                     thumbnailAspectRatio_);
  } else if (!transition_) {
    const double height = thumbnailSize().height();
    if (!pictures_.isEmpty())
      drawStrip(painter, pictures_, height, dirty, Qt::black, pictureAlpha());
    if (!sounds_.isEmpty()) {
      // The waveform has the full height until at least one picture has arrived, then shrinks to
      // the bottom third, over the pictures: 20 of 60 points.
      const bool anyPicture = std::any_of(pictures_.begin(), pictures_.end(),
                                          [](const VQSegmentThumbnailPtr &t) { return !t->image.isNull(); });
      drawStrip(painter, sounds_, anyPicture ? height / 3.0 : height, dirty, QColor(), waveformAlpha());
    }
  }
  if (transition_ && transitionShape_) {
    // Works on a copy, so the stored shape stays independent of the box's width. A fraction of 0.5
    // in a box 200 wide puts the cut 100 points from its left edge.
    VQTransitionShape shape = *transitionShape_;
    shape.cutX = r.x() + cutFraction_ * r.width();
    VQDrawTransition(painter, shape, r, height());
  }
  if (showAnimation_ && curveInfo_) {
    drawRange(painter);
    // An arc whose path is still empty falls through to the ordinary curve drawing.
    if (curveInfo_->isArc && !layout_.arcPath.isEmpty()) {
      drawStoryArc(painter);
    } else {
      drawCurve(painter);
      drawKeyFrames(painter);
    }
  }
  drawTitleBar(painter, r);
  if (showHighlights_)
    drawHighlights(painter, r);
}

void VQSegmentView::drawBed(QPainter &painter, const QRectF &r) const { drawPlainBed(painter, r, transition_, disabled_); }

// Static and fed only by its arguments, so a bed can be painted without a view and still match the
// one drawn here.
void VQSegmentView::drawPlainBed(QPainter &painter, const QRectF &r, bool transition, bool disabled) {
  QColor fill = transition ? QColor(86, 78, 130) : VQTrackBed();
  if (disabled)
    fill = fill.darker(130);
  VQDrawClipBed(painter, r, fill);
}

void VQSegmentView::drawStrip(QPainter &painter, const VQSegmentThumbnailList &tiles, double height,
                              const QRectF &dirty, const QColor &background, double alpha) const {
  const QRectF vignette = vignetteRect();
  const double thumbHeight = thumbnailSize().height();
  // Written as negated comparisons so that NaN is turned away along with zero and negative
  // heights.
  if (!(height > 0) || !(thumbHeight > 0))
    return;
  // Both strips sit on the bottom edge of the vignette.
  const QRectF strip(vignette.left(), vignette.bottom() - height, vignette.width(), height);
  const QRectF clip = strip.intersected(dirty);
  if (clip.isEmpty())
    return;
  painter.save();
  painter.setClipRect(clip);
  if (background.isValid())
    painter.fillRect(clip, background);
  painter.setOpacity(std::clamp(alpha, 0.0, 1.0));
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (const VQSegmentThumbnailPtr &tile : tiles) {
    // A tile at strip point 300 with the window starting at 250 is drawn 50 points into the
    // vignette.
    const double x = vignette.left() + tile->origin - vignetteSrcRect_.x();
    // Stopping here relies on the list being sorted by rising origin; an out-of-order tile would
    // hide those after it.
    if (x > clip.right())
      break;
    if (x + tile->width < clip.left() || tile->image.isNull())
      continue;
    // Image pixels per strip point, measured against the full tile height even for the one-third
    // waveform, which is therefore squeezed vertically while its time scale holds. A
    // 120-pixel-high image for 60-point tiles gives 2, so a tile 107 wide reads 214 pixels. If the
    // image has only 200, it is drawn 100 wide, not stretched.
    const double s = tile->image.height() / thumbHeight;
    const QRectF source(0, 0, std::min(tile->width * s, double(tile->image.width())), tile->image.height());
    painter.drawImage(QRectF(x, strip.top(), source.width() / s, height), tile->image, source);
  }
  painter.restore();
}

void VQSegmentView::setTitleRightInset(double inset) {
  if (inset == titleRightInset_)
    return;
  titleRightInset_ = inset;
  update();
}

void VQSegmentView::drawTitleBar(QPainter &painter, const QRectF &r) const {
  if (r.width() < narrowestTitledWidth)
    return;
  // The early returns below each need their own restore to balance this save.
  painter.save();
  const QRectF bar(r.left(), r.top(), r.width(), std::min(titleBarHeight, r.height()));
  painter.fillRect(bar.adjusted(1, 1, -1, 0), QColor(0, 0, 0, 110));
  if (locked_) {
    painter.setClipRect(r);
    painter.setPen(QPen(QColor(0, 0, 0, 70), 2));
    // Diagonals climb to the right by the box's height, so they start that far left of the box to
    // cover its top-left corner; the clip cuts off the overhang.
    for (double x = r.left() - r.height(); x < r.right(); x += 10)
      painter.drawLine(QPointF(x, r.bottom()), QPointF(x + r.height(), r.top()));
  }
  QFont font = painter.font();
  font.setPointSizeF(8.5);
  painter.setFont(font);
  painter.setPen(selected_ ? QColor(255, 255, 255) : QColor(220, 220, 226));
  // A transition's bar shows its kind in its pop-up instead.
  if (transition_) {
    painter.restore();
    return;
  }
  // A bar 100 wide with 30 points of buttons leaves 100 - 10 - 30 = 60 for the title.
  const QRectF text = bar.adjusted(5, 0, -5 - titleRightInset_, 0);
  if (text.width() < 4) {
    painter.restore();
    return;
  }
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(title_, Qt::ElideRight, int(text.width())));
  painter.restore();
}

void VQSegmentView::drawHighlights(QPainter &painter, const QRectF &r) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = VQTimelineSelectionColor();
  if (highlightFrame_) {
    QPainterPath frame;
    frame.addRoundedRect(r.adjusted(1, 1, -1, -1), 5, 5);
    painter.setPen(QPen(color, 3));
    painter.drawPath(frame);
  }
  if (highlightBgn_ || highlightEnd_) {
    // If both ends are flagged, only the begin bar is drawn.
    const double x = highlightBgn_ ? r.left() : r.right() - 5;
    QPainterPath bar;
    bar.addRoundedRect(QRectF(x, r.top() + 10, 5, r.height() - 20), 2, 2);
    painter.fillPath(bar, color);
  }
  painter.restore();
}

void VQDrawImageStrip(QPainter &painter, const QList<QImage> &images, bool tiled, const QRectF &rect,
                      double aspectRatio) {
  if (images.isEmpty())
    return;
  painter.save();
  painter.setOpacity(0.5);
  if (tiled) {
    const double a = aspectRatio > 0 ? aspectRatio : kDefaultAspect;
    const double tileWidth = a * rect.height();
    // Number of tiles including a partial last one. A 250 by 45 rectangle at 16:9 has tiles 80
    // wide, so n is 3.125: three whole tiles, then one 10 wide showing the left eighth of its
    // image. A rectangle without height gives 0 and draws nothing.
    const double n = tileWidth > 0 ? rect.width() / tileWidth : 0;
    double x = rect.x();
    for (int f = 0; n > f; ++f) {
      const QImage &image = images[f % images.size()];
      const double fraction = std::min(1.0, n - f);
      const QRectF dest(x, rect.y(), fraction * tileWidth, rect.height());
      const QRectF source(0, 0, image.width() * fraction, image.height());
      painter.drawImage(dest, image, source);
      x += dest.width();
    }
  } else {
    double x = rect.x(), remaining = rect.width();
    for (const QImage &image : images) {
      // Limits each image to the space left: three 100-pixel images in 250 points get 100, 100 and
      // 50, and any further ones get 0.
      const double width = std::max(0.0, std::min(remaining, double(image.width())));
      painter.drawImage(QRectF(x, rect.y(), width, rect.height()), image,
                        QRectF(image.rect()).adjusted(5, 5, -5, -5));
      x += width;
      remaining -= width;
    }
  }
  painter.restore();
}

void VQSegmentView::drawStoryArc(QPainter &painter) {
  // The rendered arc is kept between paints and redone only when missing or of another size. Code
  // that changes arcPaths_ or layout_ must therefore clear arcImage_, or the old arc stays on
  // screen.
  if (arcImage_.isNull() || arcImage_.size() != size())
    arcImage_ = VQRenderStoryArc(arcPaths_, VQStoryArcStops(layout_), size());
  painter.drawImage(0, 0, arcImage_);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Our own plot-point markers: a disc in the point's colour, ringed in
  // white, brighter when selected; none that would reach the right edge.
  for (int i = 0; i < numberOfHandles(); ++i) {
    const QRectF marker = layout_.handles[size_t(i)].rect.adjusted(-3, -3, 3, 3);
    if (!(marker.right() < width()))
      continue;
    const QColor colour = VQPlotPointColor(plotPointTypeForHandle(i));
    const bool selected = i == selectedIndex_;
    painter.setPen(QPen(selected ? QColor(Qt::white) : QColor(235, 235, 235), selected ? 2.5 : 1.5));
    painter.setBrush(selected ? colour.lighter(140) : colour);
    painter.drawEllipse(marker.adjusted(1, 1, -1, -1));
  }
  painter.restore();
  // Drawn after all markers so that neighbours do not cover them, the hovered handle on top; -1
  // means there is none.
  if (selectedIndex_ >= 0)
    drawHandle(painter, selectedIndex_, true);
  if (hoverIndex_ >= 0)
    drawHandle(painter, hoverIndex_, false);
}
