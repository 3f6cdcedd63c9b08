#pragma once
// Scroll views whose scrollers float over the content: the content always gets
// the whole view, the scrollers stay below a table's header row, appear when
// the user scrolls and fade out shortly after. VQScroller2 is a stand-alone
// thin scroller for other views. Geometry is y-down, as the views are flipped.
// Around an item view (a scroll area of its own) the scrollers drive that
// view's bars, and its header row is the one they stay below.

#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <functional>

class VQScroller : public QScrollBar {
  Q_OBJECT
  Q_PROPERTY(double alphaValue READ alphaValue WRITE setAlphaValue)
public:
  explicit VQScroller(Qt::Orientation orientation, QWidget *parent = nullptr);

  // 0 while a scroll view tiles (the content takes the whole view), else the
  // style's scroll bar extent.
  static int scrollerWidthForControlSize();
  static bool &tiling();

  double alphaValue() const { return alpha_; }
  void setAlphaValue(double alpha);
  const QRect &activeRect() const { return activeRect_; }
  void setActiveRect(const QRect &rect) { activeRect_ = rect; }
  const QRect &inActiveRect() const { return inActiveRect_; }
  void setInActiveRect(const QRect &rect) { inActiveRect_ = rect; }
  // The knob covers the whole track: everything is visible.
  bool knobProportionIsOne() const { return maximum() == minimum(); }

  void fadeIn();
  void fadeOut();
  // A value set by the program: shown again, fading out later.
  void setFloatValue(int value);
  // The part under a point; none while invisible.
  QStyle::SubControl testPart(const QPoint &point) const;
  bool fadeOutScheduled() const { return fadeOutTimer_.isActive(); }

protected:
  void paintEvent(QPaintEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  void animateAlpha(double to, int milliseconds, std::function<void()> done);

  double alpha_ = 0;
  QRect activeRect_, inActiveRect_;
  QTimer fadeOutTimer_;
  QPointer<QPropertyAnimation> animation_;
};

class VQScrollView : public QScrollArea {
  Q_OBJECT
public:
  explicit VQScrollView(QWidget *parent = nullptr);
  virtual void awakeFromNib();

  qint64 headerOffset() const { return headerOffset_; }
  void setHeaderOffset(qint64 offset);
  // The header height of the first table or outline inside, or 0.
  qint64 tableHeaderOffsetFromSuperview() const;
  VQScroller *horizontalScroller() const { return horizontal_; }
  VQScroller *verticalScroller() const { return vertical_; }
  QWidget *cornerLayer() const { return corner_; }

  void tile();

  // What the scrollers move: an item view scrolls itself, other content
  // scrolls with this view.
  QAbstractScrollArea *scrolledArea() const { return followed_ ? followed_.data() : const_cast<VQScrollView *>(this); }

protected:
  void resizeEvent(QResizeEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  bool viewportEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void followDocument();
  void follow(QScrollBar *inner, VQScroller *outer);

  QPointer<QAbstractScrollArea> followed_;
  QList<QMetaObject::Connection> followConnections_;
  qint64 headerOffset_ = 0;
  VQScroller *horizontal_ = nullptr;
  VQScroller *vertical_ = nullptr;
  QWidget *corner_ = nullptr;
};

class VQDarkScrollView : public VQScrollView {
  Q_OBJECT
public:
  using VQScrollView::VQScrollView;
  void awakeFromNib() override;

protected:
  void paintEvent(QPaintEvent *event) override;
};

class VQScroller2 : public QScrollBar {
  Q_OBJECT
public:
  explicit VQScroller2(const QRectF &frame, QWidget *parent = nullptr);
  void setupWithFrame(const QRectF &frame);

  bool isHorizontal = false;
  double radius = 0, thickness = 0;
  QColor colorNormal, colorHover, colorPtr;

protected:
  void paintEvent(QPaintEvent *event) override;
};
