#pragma once
// The clip view of one segment in a track lane: its bed, its picture and
// waveform strips, its title bar and the drop highlights, placed by its
// begin and width numbers. Clicks go to its delegate, which decides what
// they select.

#include "clip_view/VQSegmentThumbnail.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class VQSegmentView;

class VQSegmentViewDelegate {
public:
  virtual ~VQSegmentViewDelegate() = default;
  virtual bool shouldSelect(VQSegmentView *) { return true; }
  virtual bool shouldUnselect(VQSegmentView *) { return true; }
  virtual void segmentViewDidSelect(VQSegmentView *) {}
  virtual void segmentViewDidUnselect(VQSegmentView *) {}
  // A press the clip does not use (a drag, a double-click) goes on here.
  virtual void segmentViewPassesPress(VQSegmentView *, QMouseEvent *) {}
  // The pointer moved with the button down after a press at `pressAt`
  // (window coordinates); true when a drag of the clip started.
  virtual bool segmentViewDragged(VQSegmentView *, const QPointF & /*pressAt*/, QMouseEvent *) { return false; }
};

// Asked before each paint which tiles to fetch and which to drop.
class VQSegmentViewThumbnailDelegate {
public:
  virtual ~VQSegmentViewThumbnailDelegate() = default;
  virtual void segmentViewWillDrawThumbnails(VQSegmentView *view) = 0;
};

class VQSegmentView : public QWidget {
  Q_OBJECT
public:
  explicit VQSegmentView(QWidget *parent = nullptr);

  // x of the begin and width in the lane, as the controller sets them.
  double bgnConstraint = 0;
  double durationConstraint = 0;
  // The clip fills the frame; the user-interface rectangle is the frame
  // inset by this much.
  static constexpr int uiInset = 0;
  static constexpr double titleBarHeight = 16;

  bool isSelected() const { return selected_; }
  void setSelected(bool on);
  bool isLocked() const { return locked_; }
  void setLocked(bool on);
  bool isDisabled() const { return disabled_; }
  bool isMuted() const { return muted_; }
  void setMuted(bool on);
  bool isTransition() const { return transition_; }
  double bgnOffset() const { return bgnOffset_; }
  void setBgnOffset(double points);
  bool showAnimation() const { return showAnimation_; }
  void setShowAnimation(bool on);
  void hideEdgeView() {}
  QString title() const { return title_; }
  void setTitle(const QString &title);
  void setKind(bool transition, bool disabled);
  VQSegmentViewDelegate *delegate() const { return delegate_; }
  void setDelegate(VQSegmentViewDelegate *delegate) { delegate_ = delegate; }
  void setThumbnailDelegate(VQSegmentViewThumbnailDelegate *delegate) { thumbnailDelegate_ = delegate; }

  // Geometry of the strips, in view coordinates (y down).
  QRectF uiRect() const;
  QRectF vignetteRect() const;
  QSizeF thumbnailSize() const;
  double thumbnailAspectRatio() const { return thumbnailAspectRatio_; }
  void setThumbnailAspectRatio(double ratio) { thumbnailAspectRatio_ = ratio; }
  // The lists the view draws and the strip window it shows of them.
  void setThumbnailLists(const VQSegmentThumbnailList &pictures, const VQSegmentThumbnailList &sounds,
                         const QRectF &window);
  bool hasPictureList() const { return hasPictures_; }
  QRectF vignetteSrcRect() const { return vignetteSrcRect_; }
  // Opacity of each strip from the clip's flags.
  double pictureAlpha() const;
  double waveformAlpha() const;

  // Drop highlights.
  void setShowHighlights(bool on);
  void setHighlightFrame(bool on);
  void setHighlightBgn(bool on);
  void setHighlightEnd(bool on);
  void setReplacementImages(const QList<QImage> &images, bool fromTimeline);

  // Presses handed on by the selection overlay above the box.
  void pressAt(QMouseEvent *event);
  void releaseAt(QMouseEvent *event);
  void dragAt(QMouseEvent *event);

signals:
  void showAnimationChanged(bool on);

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *event) override { pressAt(event); }
  void mouseReleaseEvent(QMouseEvent *event) override { releaseAt(event); }
  void mouseMoveEvent(QMouseEvent *event) override { dragAt(event); }
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  void setFlag(bool &flag, bool on);
  void drawBed(QPainter &painter, const QRectF &r) const;
  void drawStrip(QPainter &painter, const VQSegmentThumbnailList &tiles, double height, const QRectF &dirty,
                 const QColor &background, double alpha) const;
  void drawTitleBar(QPainter &painter, const QRectF &r) const;
  void drawHighlights(QPainter &painter, const QRectF &r) const;

  VQSegmentViewDelegate *delegate_ = nullptr;
  VQSegmentViewThumbnailDelegate *thumbnailDelegate_ = nullptr;
  QString title_;
  bool selected_ = false, locked_ = false, showAnimation_ = false, muted_ = false;
  bool transition_ = false, disabled_ = false;
  bool pressed_ = false, wasSelectedAtPress_ = false;
  QPointF pressAt_; // window coordinates
  bool showHighlights_ = false, highlightFrame_ = false, highlightBgn_ = false, highlightEnd_ = false;
  double bgnOffset_ = 0;
  double thumbnailAspectRatio_ = 0;
  VQSegmentThumbnailList pictures_, sounds_;
  bool hasPictures_ = false;
  QRectF vignetteSrcRect_;
  QList<QImage> replacementImages_;
  bool replacementFromTimeline_ = false;
};

// Draws the images across the rectangle: as tiles of the aspect ratio (16:9
// when it is not positive), cycling through them, or side by side at their
// own widths, each shown without a 5-pixel border.
void VQDrawImageStrip(QPainter &painter, const QList<QImage> &images, bool tiled, const QRectF &rect,
                      double aspectRatio);
