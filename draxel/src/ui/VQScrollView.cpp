/*
 * Floats scroll bars over scrolled content instead of beside it. The native bars are switched off
 * but still hold range and value; followDocument() picks whose bars count, and follow() links them
 * both ways with the overlay bars. tile() derives an active and a zero-thickness inactive
 * rectangle for each overlay bar from the view size, header offset and range. Wheel events then
 * raise the bars' opacity, a timer waits, and the fade-out ends by moving them to the inactive
 * rectangle. VQScroller2 stands apart: it has no fade and only draws a thinner knob.
 */
#include "ui/VQScrollView.h"

#include "theme/VQColorAdditions.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTreeView>

#include <cmath>

VQScroller::VQScroller(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent) {
  // start() on a running timer restarts it, so the 500 ms count from the latest start.
  fadeOutTimer_.setSingleShot(true);
  fadeOutTimer_.setInterval(500);
  connect(&fadeOutTimer_, &QTimer::timeout, this, &VQScroller::fadeOut);
}

bool &VQScroller::tiling() {
  static bool flag = false; // shared by every scroll view
  return flag;
}

int VQScroller::scrollerWidthForControlSize() {
  return tiling() ? 0 : QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void VQScroller::setAlphaValue(double alpha) {
  alpha_ = alpha;
  update();
}

// No start value is set, so the fade begins at the current alpha. An animation stopped before its
// end emits no finished signal, so the done step of a replaced fade is dropped: a fadeIn() during
// a fadeOut() keeps the bar from being moved to its inactive rectangle.
void VQScroller::animateAlpha(double to, int milliseconds, std::function<void()> done) {
  if (animation_)
    animation_->stop();
  auto *animation = new QPropertyAnimation(this, "alphaValue", this);
  animation->setDuration(milliseconds);
  animation->setEndValue(to);
  if (done)
    connect(animation, &QPropertyAnimation::finished, this, std::move(done));
  animation_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The inactive rectangle has no thickness, so the geometry must be restored before the fade can
// show anything. The timer starts when the fade-in is complete: 100 ms in, 500 ms shown, 250 ms
// out.
void VQScroller::fadeIn() {
  setGeometry(activeRect_);
  animateAlpha(1.0, 100, [this] { fadeOutTimer_.start(); });
  fadeOutTimer_.stop(); // cancels every fade-out scheduled before
}

void VQScroller::fadeOut() {
  // Moved away only at the end, or the knob would vanish instead of fading.
  animateAlpha(0.0, 250, [this] { setGeometry(inActiveRect_); });
}

// The timer runs alongside the fade-in here, so the fade-out begins 500 ms after the call.
// setValue() also scrolls the content, through the connection made in follow().
void VQScroller::setFloatValue(int value) {
  setValue(value);
  animateAlpha(1.0, 100, nullptr);
  fadeOutTimer_.start();
}

QStyle::SubControl VQScroller::testPart(const QPoint &point) const {
  // Only exactly 0 counts as invisible; a bar halfway through a fade still reports its parts.
  if (alpha_ == 0)
    return QStyle::SC_None;
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, point, this);
}

void VQScroller::paintEvent(QPaintEvent *) {
  QStyleOptionSlider option;
  initStyleOption(&option);
  // Insets the style's slider by 4 px on each side: a slider 16 px wide gives a knob of 8 px, and
  // one of 8 px or less leaves nothing to draw.
  const QRectF knob =
      QRectF(style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this))
          .adjusted(4, 4, -4, -4);
  if (knob.isEmpty())
    return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Multiplies with the fill's own alpha of 0.5, so the content shows through the knob even when
  // it is fully faded in.
  painter.setOpacity(alpha_);
  QPainterPath path;
  path.addRoundedRect(knob, 4, 4);
  painter.fillPath(path, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.5f)); // no track
}

void VQScroller::wheelEvent(QWheelEvent *event) {
  fadeIn();
  QScrollBar::wheelEvent(event);
}

void VQScroller::mousePressEvent(QMouseEvent *event) {
  auto *view = qobject_cast<QScrollArea *>(parentWidget());
  if (alpha_ == 0 && view && view->widget()) {
    // Invisible: the click belongs to what lies under it (an item view takes it in its viewport).
    QWidget *document = view->widget();
    if (auto *area = qobject_cast<QAbstractScrollArea *>(document))
      document = area->viewport();
    // Mapped from the global position, as the event's own position is in the bar's coordinates.
    const QPointF at = document->mapFromGlobal(event->globalPosition());
    QMouseEvent passed(event->type(), at, event->globalPosition(), event->button(), event->buttons(),
                       event->modifiers());
    // sendEvent() returns after delivery, so the event can live on the stack.
    QApplication::sendEvent(document, &passed);
    return;
  }
  QScrollBar::mousePressEvent(event);
}

VQScrollView::VQScrollView(QWidget *parent) : QScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  // The scrollers are children of the area, not of its viewport, so they stay put while the
  // content moves. They and the corner must exist before followDocument() below, which ends in
  // tile(), and tile() uses corner_ without a null check.
  horizontal_ = new VQScroller(Qt::Horizontal, this);
  vertical_ = new VQScroller(Qt::Vertical, this);
  corner_ = new QWidget(this);
  corner_->setAttribute(Qt::WA_TransparentForMouseEvents);
  corner_->setAutoFillBackground(true);
  QPalette p = corner_->palette();
  p.setColor(QPalette::Window, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.5f));
  corner_->setPalette(p);
  corner_->hide();
  headerOffset_ = tableHeaderOffsetFromSuperview();
  followDocument();
}

void VQScrollView::awakeFromNib() { headerOffset_ = tableHeaderOffsetFromSuperview(); }

// Holds until followDocument() takes up another item view, which measures the header again.
void VQScrollView::setHeaderOffset(qint64 offset) {
  headerOffset_ = offset;
  tile();
}

// Takes the content itself if it is an item view, else the first one found among its children. A
// hidden header, or an item view that is neither table nor tree, gives 0.
qint64 VQScrollView::tableHeaderOffsetFromSuperview() const {
  const QWidget *content = widget();
  if (!content)
    return 0;
  const auto *items = qobject_cast<const QAbstractItemView *>(content);
  if (!items)
    items = content->findChild<const QAbstractItemView *>();
  if (const auto *table = qobject_cast<const QTableView *>(items))
    return table->horizontalHeader() && !table->horizontalHeader()->isHidden() ? table->horizontalHeader()->height()
                                                                                : 0;
  if (const auto *tree = qobject_cast<const QTreeView *>(items))
    return tree->header() && !tree->header()->isHidden() ? tree->header()->height() : 0;
  return 0;
}

// Links the overlay bars to the item view's bars, or to this area's own for other content. It may
// be called for every event of the document, so it returns at once when the scrolled area is
// unchanged.
void VQScrollView::followDocument() {
  auto *items = qobject_cast<QAbstractItemView *>(widget());
  QAbstractScrollArea *scrolled = items ? static_cast<QAbstractScrollArea *>(items) : this;
  if (followed_ == scrolled)
    return;
  // Without this the bars of the previous document would go on moving the scrollers.
  for (const QMetaObject::Connection &c : std::as_const(followConnections_))
    disconnect(c);
  followConnections_.clear();
  if (followed_ && followed_ != this)
    followed_->viewport()->removeEventFilter(this);
  // Set before the calls below: they can resize the item view, whose events come back through
  // eventFilter(), which calls here again while the document is not yet the followed one.
  followed_ = scrolled;
  if (items) {
    // The item view fills this view and scrolls itself; its own bars would narrow it.
    setWidgetResizable(true);
    items->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    items->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    items->viewport()->installEventFilter(this); // its wheel events fade the scrollers in
    headerOffset_ = tableHeaderOffsetFromSuperview();
  }
  follow(scrolled->horizontalScrollBar(), horizontal_);
  follow(scrolled->verticalScrollBar(), vertical_);
  tile();
}

void VQScrollView::follow(QScrollBar *inner, VQScroller *outer) {
  {
    // The first copy is silent, so taking over the state of a new document does not look like
    // scrolling.
    const QSignalBlocker blocker(outer);
    outer->setRange(inner->minimum(), inner->maximum());
    outer->setPageStep(inner->pageStep());
    outer->setSingleStep(inner->singleStep());
    outer->setValue(inner->value());
  }
  followConnections_ << connect(inner, &QScrollBar::rangeChanged, outer, [this, inner, outer](int min, int max) {
    outer->setRange(min, max);
    // A slider has no signal for a changed page or single step, so both are read again with each
    // new range.
    outer->setPageStep(inner->pageStep());
    outer->setSingleStep(inner->singleStep());
    // A range that becomes empty, or stops being so, moves the scroller between its two
    // rectangles.
    tile();
  });
  followConnections_ << connect(inner, &QScrollBar::valueChanged, outer, [outer](int value) {
    // Keeps the value from being sent straight back to the inner bar. The knob still moves, as a
    // scroll bar repaints without its signals.
    const QSignalBlocker blocker(outer);
    outer->setValue(value);
  });
  followConnections_ << connect(outer, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
}

bool VQScrollView::eventFilter(QObject *watched, QEvent *event) {
  // The area filters its document's events from setWidget on: the first one
  // (showing, laying out) comes before anything is drawn.
  if (watched == widget() && watched != followed_)
    followDocument();
  // An item view takes wheel events in its own viewport, so they are seen here; the event is not
  // consumed and the view still scrolls itself.
  if (event->type() == QEvent::Wheel && followed_ && followed_ != this && watched == followed_->viewport()) {
    horizontal_->fadeIn();
    vertical_->fadeIn();
  }
  return QScrollArea::eventFilter(watched, event);
}

void VQScrollView::tile() {
  if (!horizontal_ || !vertical_)
    return;
  VQScroller::tiling() = true;
  // The content takes the whole view; nothing else to lay out here.
  VQScroller::tiling() = false;
  const int wV = VQScroller::scrollerWidthForControlSize();
  const int wH = VQScroller::scrollerWidthForControlSize();
  const QRect B = rect();
  const int h = int(headerOffset_);
  // With a 300 x 200 view, 16 px bars and a 24 px header, the horizontal bar gets (0, 184, 300,
  // 16) and the vertical one (284, 24, 16, 176). Their inactive rectangles lie on the edges, (0,
  // 200, 300, 0) and (300, 24, 0, 176).
  horizontal_->setActiveRect(QRect(B.x(), B.y() + B.height() - wH, B.width(), wH));
  horizontal_->setInActiveRect(QRect(B.x(), B.y() + B.height(), B.width(), 0));
  vertical_->setActiveRect(QRect(B.width() - wV, h, wV, B.height() - h));
  vertical_->setInActiveRect(QRect(B.width(), h, 0, B.height() - h));
  for (VQScroller *scroller : {horizontal_, vertical_})
    scroller->setGeometry(scroller->knobProportionIsOne() ? scroller->inActiveRect() : scroller->activeRect());
  // Keeps the scrollers above the viewport, which covers the same area.
  horizontal_->raise();
  vertical_->raise();
  // layout: the corner square shows only with both scrollers.
  corner_->setGeometry(horizontal_->x() + horizontal_->width(), horizontal_->y(), vertical_->width(),
                       horizontal_->height());
  corner_->setVisible(horizontal_ && vertical_ && corner_->width() > 0 && corner_->height() > 0);
}

void VQScrollView::resizeEvent(QResizeEvent *event) {
  QScrollArea::resizeEvent(event);
  tile();
}

void VQScrollView::wheelEvent(QWheelEvent *event) {
  horizontal_->fadeIn();
  vertical_->fadeIn();
  QScrollArea::wheelEvent(event); // always scrolls; only the fade needs the scrollers
}

bool VQScrollView::viewportEvent(QEvent *event) {
  // A document set or taken (setWidget is not virtual): follow the right bars.
  // A new document is parented before it becomes the widget: look once it is.
  if (event->type() == QEvent::ChildRemoved)
    followDocument();
  else if (event->type() == QEvent::ChildAdded)
    QMetaObject::invokeMethod(this, &VQScrollView::followDocument, Qt::QueuedConnection);
  if (event->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent *>(event));
    return event->isAccepted();
  }
  return QScrollArea::viewportEvent(event);
}

// Starts the vertical scroller at the top edge whatever header is inside, and tiles again.
void VQDarkScrollView::awakeFromNib() { setHeaderOffset(0); }

void VQDarkScrollView::paintEvent(QPaintEvent *event) {
  VQScrollView::paintEvent(event);
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(VQAdditionsQuestionable::VQTextEditStroke(), 0.5));
  // The inset is half the pen width, so the whole 0.5 px stroke falls inside the viewport.
  painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(0.25, 0.25, -0.25, -0.25), 3.0, 3.0);
}

VQScroller2::VQScroller2(const QRectF &frame, QWidget *parent)
    : QScrollBar(frame.height() > 0 && frame.width() > frame.height() ? Qt::Horizontal : Qt::Vertical, parent) {
  setGeometry(frame.toRect());
  setupWithFrame(frame);
}

// Must agree with the orientation chosen in the constructor: the style places the slider by
// orientation(), while paintEvent() sizes the knob by isHorizontal. A square frame counts as
// vertical.
void VQScroller2::setupWithFrame(const QRectF &f) {
  isHorizontal = f.height() > 0 && f.width() > f.height();
  // A 16 px wide vertical bar gives 6.4, rounded up to 7, and a radius of 3.5; the radius stops
  // growing at 8, for a thickness of 16.
  thickness = std::ceil(float(0.4 * (isHorizontal ? f.height() : f.width())));
  radius = std::min(8.0, thickness / 2);
  colorNormal = VQAdditionsQuestionable::VQScrollerKnobNormal();
  colorHover = VQAdditionsQuestionable::VQScrollerKnobHover();
  colorPtr = colorNormal;
}

void VQScroller2::paintEvent(QPaintEvent *) {
  if (isHidden())
    return;
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect slot = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
  // Hover is worked out at paint time from the cursor, so the colour changes with the next
  // repaint.
  colorPtr = slot.contains(mapFromGlobal(QCursor::pos())) ? colorHover : colorNormal;
  const QRectF K = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
  const QSizeF size = isHorizontal ? QSizeF(K.width(), thickness) : QSizeF(thickness, K.height());
  // Keeps the slider's length and centre but uses the thinner cross size: a 16 x 50 slider with
  // thickness 7 gives a 7 x 50 knob, 4.5 px in from each side.
  const QRectF knob(K.center() - QPointF(size.width() / 2, size.height() / 2), size);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(knob, radius, radius);
  painter.fillPath(path, colorPtr);
}
