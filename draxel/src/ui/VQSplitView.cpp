/*
 * Splitters with a divider drawn from the style sheet, and a titled one whose first divider is a
 * header bar with a disclosure control and a status button. Painting the header works out the
 * rectangles of both controls and registers them with the tracker. The tracker's enter and exit
 * calls keep handleId_ on the control under the pointer, and mouseDown() and mouseUp() act on that
 * id. What these two return decides whether the handle passes the event on to the normal splitter
 * drag.
 */
#include "ui/VQSplitView.h"

#include "theme/VQColorAdditions.h"
#include "theme/VQImageAdditions.h"
#include "theme/VQStyleSheet.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

const QString VQSplitViewDisclosureHandle = QStringLiteral("VQSplitViewDisclosureHandle");
const QString VQSplitViewStatusHandle = QStringLiteral("VQSplitViewStatusHandle");

namespace {
// Both handle ids start with this, and a match means that the pointer is over a control; the id of
// a new control needs the same prefix.
const QLatin1String kHandlePrefix("VQSplitView");

class PlainHandle : public QSplitterHandle {
public:
  PlainHandle(Qt::Orientation orientation, VQSplitView *parent) : QSplitterHandle(orientation, parent) {}

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    // The cast holds because the constructor accepts only a VQSplitView as parent.
    static_cast<VQSplitView *>(splitter())->drawDividerInRect(painter, QRectF(rect()), splitter()->indexOf(this));
  }
};

// The header divider forwards its pointer events to the split view; a press on
// one of its controls never starts a drag.
class TitledHandle : public PlainHandle {
public:
  TitledHandle(Qt::Orientation orientation, VQTitledSplitView *parent) : PlainHandle(orientation, parent) {
    // Without tracking, move events come only while a button is down and hovering would go
    // unnoticed.
    setMouseTracking(true);
  }

protected:
  VQTitledSplitView *view() const { return static_cast<VQTitledSplitView *>(splitter()); }
  // Handle 1 lies between the first two panes; QSplitter keeps handle 0 hidden.
  bool isHeader() const { return splitter()->indexOf(const_cast<TitledHandle *>(this)) == 1; }
  void mouseMoveEvent(QMouseEvent *event) override {
    // The view is told first, as the move can change the handle id tested next.
    if (isHeader())
      view()->mouseMoved(event->position());
    if (!isHeader() || !view()->handleId().startsWith(kHandlePrefix))
      QSplitterHandle::mouseMoveEvent(event);
  }
  void leaveEvent(QEvent *event) override {
    if (isHeader())
      view()->mouseLeft();
    QSplitterHandle::leaveEvent(event);
  }
  void mousePressEvent(QMouseEvent *event) override {
    if (!isHeader() || !view()->mouseDown())
      QSplitterHandle::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (!isHeader() || !view()->mouseUp())
      QSplitterHandle::mouseReleaseEvent(event);
  }
};
} // namespace

VQSplitView::VQSplitView(Qt::Orientation orientation, QWidget *parent) : QSplitter(orientation, parent) {
  setHandleWidth(int(std::lround(dividerThickness())));
}

void VQSplitView::setDividerSize(double size) {
  dividerSize_ = size;
  setHandleWidth(int(std::lround(dividerThickness())));
}

double VQSplitView::dividerThickness() const {
  // A size of 0 means that none was set and the style sheet decides.
  return dividerSize_ != 0 ? dividerSize_ : double(VQStyleSheet::fetchNSNumber(QStringLiteral("dividerSize")));
}

void VQSplitView::drawDividerInRect(QPainter &painter, const QRectF &rect, int) {
  painter.fillRect(rect, VQStyleSheet::fetchNSColor(QStringLiteral("dividerColor")));
}

QSplitterHandle *VQSplitView::createHandle() { return new PlainHandle(orientation(), this); }

VQTitledSplitView::VQTitledSplitView(QWidget *parent) : VQSplitView(Qt::Vertical, parent) {
  tracker_.setHandlers([this](const VQTrackingArea &area) { mouseEntered(area); },
                       [this](const VQTrackingArea &area) { mouseExited(area); });
}

QSplitterHandle *VQTitledSplitView::createHandle() { return new TitledHandle(orientation(), this); }

// Returns the header to its starting state: status on, no control under the pointer, and a height
// of 120 for the first reopening. Images that were set earlier are kept.
void VQTitledSplitView::awakeFromNib() {
  disclosureRect_ = statusRect_ = QRectF();
  handleId_.clear();
  pressed_ = hovered_ = false;
  previousHeight_ = 120.0;
  status_ = 1;
  if (statusImageOn_.isNull())
    statusImageOn_ = VQImage::imageNamed(QStringLiteral("MenuOnStateTemplate"));
  if (statusImageOff_.isNull())
    statusImageOff_ = VQImage::imageNamed(QStringLiteral("MenuMixedStateTemplate"));
  if (statusImageMixed_.isNull())
    statusImageMixed_ = VQImage::imageNamed(QStringLiteral("MenuMixedStateTemplate"));
}

void VQTitledSplitView::setStatus(qint32 status) {
  status_ = status;
  // The handle is null while there are fewer than two panes.
  if (QSplitterHandle *header = handle(1))
    header->update();
}

void VQTitledSplitView::setDividerTitle(const QString &title) {
  dividerTitle_ = title;
  if (QSplitterHandle *header = handle(1))
    header->update();
}

bool VQTitledSplitView::lowerPaneClosed() const {
  if (count() < 2)
    return false;
  // A pane counts as closed when it was collapsed, hidden or laid out without height; with fewer
  // than two panes nothing is closed.
  return sizes().value(1) == 0 || widget(1)->isHidden() || widget(1)->height() == 0;
}

// Runs during painting, so the tracking areas are rebuilt only when a rectangle has really
// changed.
void VQTitledSplitView::takeRect(QRectF &slot, const QRectF &rect) {
  if (rect == slot)
    return;
  slot = rect;
  updateTrackingAreas();
}

void VQTitledSplitView::drawDividerInRect(QPainter &painter, const QRectF &r, int index) {
  if (index != 1) {
    VQSplitView::drawDividerInRect(painter, r, index);
    return;
  }
  VQImage::imageNamed(QStringLiteral("HeaderBGFlipped-N")).draw(painter, r);
  if (dividerTitle_.isEmpty())
    return;
  QFont font = QApplication::font();
  font.setPixelSize(13);
  const QFontMetricsF metrics(font);
  const QSizeF title = metrics.size(Qt::TextSingleLine, dividerTitle_);
  // With no title, or a header too low for it, the controls are left out as well.
  if (r.height() < title.height())
    return;
  painter.setFont(font);
  painter.setPen(VQAdditionsQuestionable::headerTextColor());
  // The 42 px leave room for the status button at 6 to 22 and the open or close image at 24 to 40.
  painter.drawText(QRectF(QPointF(r.x() + 42, r.y() + 3), title), Qt::AlignLeft | Qt::AlignTop, dividerTitle_);
  drawPaneOpenCloseInRect(painter, r);
  drawStatusButtonInRect(painter, r);
}

void VQTitledSplitView::drawPaneOpenCloseInRect(QPainter &painter, const QRectF &r) {
  const bool closed = lowerPaneClosed();
  // Both images are needed; if either is missing the triangle is drawn for both states.
  if (paneOpen_.isNull() || paneClosed_.isNull()) {
    drawDisclosureTriangleInRect(painter, r, closed);
    return;
  }
  takeRect(disclosureRect_, QRectF(r.x() + 24, r.y() + (r.height() - 16) / 2, 16, 16));
  const VQImage &image = closed ? paneClosed_ : paneOpen_;
  VQAdditions::drawInRect(image, painter, disclosureRect_, VQAdditionsQuestionable::normalGrey());
}

void VQTitledSplitView::drawDisclosureTriangleInRect(QPainter &painter, const QRectF &r, bool paneClosed) {
  using namespace VQAdditionsQuestionable;
  const bool highlighted = handleId_ == VQSplitViewDisclosureHandle && (hovered_ || pressed_);
  painter.setBrush(highlighted ? pressedGrey() : normalGrey());
  const double right = r.x() + r.width();
  takeRect(disclosureRect_, QRectF(right - 12, r.y() + 4, 6, r.height() - 8));
  const double mid = r.y() + r.height() / 2;
  // Closed points left, open points down. In a header 200 wide and 20 high the closed triangle is
  // (196, 4), (188, 10), (196, 16) and the open one (188, 6), (192, 14), (196, 6).
  if (paneClosed)
    drawTrianglePoint(painter, {right - 4, r.y() + 4}, {right - 12, mid}, {right - 4, r.y() + r.height() - 4});
  else
    drawTrianglePoint(painter, {right - 12, mid - 4}, {right - 8, mid + 4}, {right - 4, mid - 4});
}

void VQTitledSplitView::drawStatusButtonInRect(QPainter &painter, const QRectF &r) {
  takeRect(statusRect_, QRectF(r.x() + 6, r.y() + (r.height() - 16) / 2, 16, 16));
  // Any other status draws no image, yet the button's rectangle stays registered and can be
  // clicked.
  const VQImage *image = status_ == 1    ? &statusImageOn_
                         : status_ == 0  ? &statusImageOff_
                         : status_ == -1 ? &statusImageMixed_
                                         : nullptr;
  if (image)
    VQAdditions::drawInRect(*image, painter, statusRect_, VQAdditionsQuestionable::headerTextColor());
}

void VQTitledSplitView::drawTrianglePoint(QPainter &painter, const QPointF &p1, const QPointF &p2,
                                          const QPointF &p3) {
  QPainterPath path(p1);
  path.lineTo(p2);
  path.lineTo(p3);
  path.closeSubpath();
  painter.setRenderHint(QPainter::Antialiasing);
  // Filled with the brush the caller has set on the painter, without an outline.
  painter.fillPath(path, painter.brush());
}

void VQTitledSplitView::updateTrackingAreas() {
  tracker_.clear();
  // A rectangle without height belongs to a control that has not been drawn yet.
  if (disclosureRect_.height() > 0)
    tracker_.addArea(disclosureRect_, VQSplitViewDisclosureHandle);
  if (statusRect_.height() > 0)
    tracker_.addArea(statusRect_, VQSplitViewStatusHandle);
}

void VQTitledSplitView::setDividerCursor(bool arrow) {
  QSplitterHandle *header = handle(1);
  if (!header)
    return;
  if (arrow)
    header->setCursor(Qt::ArrowCursor);
  else
    header->setCursor(orientation() == Qt::Vertical ? Qt::SplitVCursor : Qt::SplitHCursor);
}

void VQTitledSplitView::mouseEntered(const VQTrackingArea &area) {
  handleId_ = area.userInfo.toString();
  if (handleId_.startsWith(kHandlePrefix)) {
    setDividerCursor(true);
    hovered_ = true;
    if (QSplitterHandle *header = handle(1))
      header->update();
  }
}

void VQTitledSplitView::mouseExited(const VQTrackingArea &) {
  // Tested before the id is cleared, since the prefix tells whether the arrow cursor was set.
  if (handleId_.startsWith(kHandlePrefix))
    setDividerCursor(false);
  handleId_.clear();
  hovered_ = false;
  if (QSplitterHandle *header = handle(1))
    header->update();
}

// True over a control, which makes the handle swallow the press so that no drag starts.
bool VQTitledSplitView::mouseDown() {
  pressed_ = true;
  if (QSplitterHandle *header = handle(1))
    header->update();
  return handleId_.startsWith(kHandlePrefix);
}

// Acts on the control under the pointer at release; a pointer that has left it has had its id
// cleared by mouseExited(), and then nothing is toggled.
bool VQTitledSplitView::mouseUp() {
  pressed_ = false;
  bool handled = true;
  if (handleId_ == VQSplitViewDisclosureHandle) {
    if (count() >= 2) {
      if (widget(1)->height() > 0 && sizes().value(1) > 0) {
        // Remembers the upper pane's height, which is also the divider's position: closing at 300
        // moves the divider to the far end of its range, and the next click brings it back to 300.
        previousHeight_ = widget(0)->height();
        int min = 0, max = 0;
        getRange(1, &min, &max);
        moveSplitter(max, 1);
      } else {
        moveSplitter(int(std::lround(previousHeight_)), 1);
      }
    }
  } else if (handleId_ == VQSplitViewStatusHandle) {
    // Off becomes on; on and mixed both become off. The new status is stored before the delegate
    // hears of it.
    status_ = status_ == 0 ? 1 : 0;
    if (delegate_)
      delegate_->splitView(this, status_);
  } else {
    // Not on a control: the splitter must see the release to end its own drag.
    handled = false;
  }
  // Cleared only now, as the branches above read it.
  handleId_.clear();
  hovered_ = false;
  setDividerCursor(false);
  if (QSplitterHandle *header = handle(1))
    header->update();
  return handled;
}
