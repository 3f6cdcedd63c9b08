/*
 * Shows a column of shot marks and turns mouse and key gestures into reports for a delegate,
 * without changing its own list. A new list comes in through setSegments, which hands marks from
 * old segments to new ones for the same shot, keeps the rest as spares and has layoutSegments
 * place whatever lacks a mark. Segment and view point at each other, so both links must change
 * together. A press picks an anchor, moves resize a mark or draw a new one, and the release
 * reports the result and clears the gesture state.
 */
#include "screenplay_editor/VQScreenplayBreakdownView.h"

#include "kit/VQNotificationCenter.h"
#include "library/VQObject.h"
#include "screenplay_editor/VQScreenplayShotInfoPopover.h"
#include "theme/VQStyleSheet.h"

#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <map>
#include <vector>

// Posted by toggle when a click selects a mark; clearing a selection or calling selectSegments
// directly posts nothing.
const QString VQScreenplayBreakdownViewSelectionDidChange = QStringLiteral("VQScreenplayBreakdownViewSelectionDidChange");

namespace {
const QString kHandle = QStringLiteral("handle");

// A null result counts as no shot: such a segment can be found only as itself.
std::shared_ptr<VQObject> handleOf(const VQScreenplaySegmentPtr &segment) {
  return VQObjectFromVariant(segment->info.value(kHandle));
}

// Finds, for a segment, the first of a list that is the segment itself or
// shows the same shot (equal "handle"), without comparing every pair.
class ShotFinder {
public:
  explicit ShotFinder(const QList<VQScreenplaySegmentPtr> &list) : list_(list) {
    // From the end, so the first of equal entries is the one kept.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
      byObject_.insert(list[i].get(), i);
      if (std::shared_ptr<VQObject> handle = handleOf(list[i])) byHandle_.insert(VQObjectKey{std::move(handle)}, i);
    }
  }
  // Takes the lower of two indexes, the segment's own and that of the first entry with its handle.
  // With handles h1, h2, h1 in the list, the third entry has own index 2 and shot index 0, so the
  // first entry is returned.
  VQScreenplaySegmentPtr find(const VQScreenplaySegmentPtr &segment) const {
    qsizetype first = byObject_.value(segment.get(), -1);
    if (std::shared_ptr<VQObject> handle = handleOf(segment)) {
      const qsizetype same = byHandle_.value(VQObjectKey{std::move(handle)}, -1);
      if (same >= 0 && (first < 0 || same < first)) first = same;
    }
    return first >= 0 ? list_[first] : nullptr;
  }

private:
  QList<VQScreenplaySegmentPtr> list_; // shared, not copied
  QHash<const VQScreenplaySegment *, qsizetype> byObject_;
  QHash<VQObjectKey, qsizetype> byHandle_;
};

// The marks placed so far, by left edge and then by top, so a new mark is
// checked only against those beside it and near it vertically.
class PlacedMarks {
public:
  void add(const QRect &frame) {
    Column &column = columns_[frame.left()];
    const auto at = std::lower_bound(column.frames.begin(), column.frames.end(), frame,
                                     [](const QRect &a, const QRect &b) { return a.top() < b.top(); });
    column.frames.insert(at, frame);
    column.tallest = std::max(column.tallest, frame.height());
    widest_ = std::max(widest_, frame.width());
  }
  // Whether a placed mark, grown by margin above and below, meets frame.
  bool touches(const QRect &frame, int margin) const {
    // A mark reaches at most widest_ - 1 pixels right of its left edge. With marks 30 wide and a
    // frame at 105 the scan starts at 76, so a column at 75, which ends at 104, is skipped.
    for (auto it = columns_.lower_bound(frame.left() - widest_ + 1); it != columns_.end() && it->first <= frame.right(); ++it) {
      const Column &column = it->second;
      // No mark in the column is taller than tallest, so one starting above this line ends too
      // high to meet the frame even with the margin.
      const int from = frame.top() - margin - column.tallest;
      auto at = std::lower_bound(column.frames.begin(), column.frames.end(), from,
                                 [](const QRect &a, int top) { return a.top() < top; });
      for (; at != column.frames.end() && at->top() - margin <= frame.bottom(); ++at)
        if (frame.intersects(at->adjusted(0, -margin, 0, margin))) return true;
    }
    return false;
  }

private:
  struct Column {
    std::vector<QRect> frames; // by top
    int tallest = 0;
  };
  std::map<int, Column> columns_;
  int widest_ = 0;
};

void copyFields(VQScreenplaySegment &segment, const QVariantMap &info) {
  segment.desc = info.value(QStringLiteral("description")).toString();
  segment.framing = info.value(QStringLiteral("shot.framing")).toString();
  segment.title = info.value(QStringLiteral("title")).toString();
  segment.lens = info.value(QStringLiteral("shot.lens")).toString();
  segment.movement = info.value(QStringLiteral("shot.movement")).toString();
  segment.placement = info.value(QStringLiteral("shot.placement")).toString();
}
} // namespace

VQScreenplaySegmentPtr VQScreenplaySegment::screenplaySegmentWithStart(double start, double length,
                                                                       const QVariantMap &info) {
  auto segment = std::make_shared<VQScreenplaySegment>();
  segment->updateWithStart(start, length, info);
  return segment;
}

void VQScreenplaySegment::updateWithStart(double start_, double length_, const QVariantMap &info_) {
  start = start_;
  length = length_;
  info = info_;
  // Empty info leaves the text fields as they were; a segment just made, such as one drawn with
  // the mouse, keeps them blank.
  if (!info.isEmpty()) copyFields(*this, info);
}

// Keeps the mark's own flag in step and repaints it. An unchanged value returns early without
// touching the view, so a view taken over from another segment needs its flag set separately.
void VQScreenplaySegment::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  if (view_) {
    view_->selected = selected;
    view_->update();
  }
}

// Sets this side of the link only; the caller sets the view's segment itself.
void VQScreenplaySegment::setView(VQScreenplayShotSegmentView *view) {
  view_ = view;
}

VQScreenplayShotSegmentView::VQScreenplayShotSegmentView(const QRect &frame, QWidget *parent) : QWidget(parent) {
  // The column hit-tests its marks itself.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFrame(frame);
}

// Puts the 15 pixel label band above the content. A start of 100 and a length of 50 at x 75 give a
// frame at 75, 85 sized 30 by 65, which contentFrame turns back into y 100 and height 50.
QRect VQScreenplayShotSegmentView::frameForContentRect(const QRectF &content) {
  const QRectF band(content.x(), content.y() - titleSize().height(), titleSize().width(),
                    content.height() + titleSize().height());
  const QRectF frame = content.width() > 0 ? band.united(content) : band;
  return frame.toRect();
}

// Placement goes through here because it also records a null frame, which layoutSegments takes as
// not placed yet.
void VQScreenplayShotSegmentView::setFrame(const QRect &frame) {
  zeroFrame_ = frame.isNull();
  setGeometry(frame);
}

// A grip 15 wide and 10 high at the bracket's upper end, in the column's coordinates, where the
// mouse is tested. For a mark at 75, 85 it lies at 82, 100, as 15 - 7.5 is cut to 7.
QRect VQScreenplayShotSegmentView::topHandleRect() const {
  const QRect content = contentRect();
  const int cx = content.x() + content.width() / 2;
  return QRect(int(cx - markWidth / 2), content.y(), int(markWidth), 10).translated(pos());
}

// On content under 20 high this overlaps the upper grip, and mousePressEvent tests that one first.
QRect VQScreenplayShotSegmentView::bottomHandleRect() const {
  const QRect content = contentRect();
  const int cx = content.x() + content.width() / 2;
  return QRect(int(cx - markWidth / 2), content.y() + content.height() - 10, int(markWidth), 10).translated(pos());
}

void VQScreenplayShotSegmentView::paintEvent(QPaintEvent *) {
  const VQScreenplaySegmentPtr shown = segment.lock();
  // A spare mark waiting to be reused or hidden shows nothing.
  if (!shown) return;
  if (shown && shown->info.contains(QStringLiteral("color")))
    color = shown->info.value(QStringLiteral("color")).value<QColor>();
  QColor ink = VQStyleSheet::fetchNSColor(QStringLiteral("iconBlueText"));
  ink.setAlphaF(0.8f);
  if (selected) ink = color;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF content = contentRect();
  const double cx = content.x() + content.width() / 2, h = markWidth / 2;
  QPainterPath bracket;
  bracket.moveTo(cx - h, content.top() + lineWidth);
  bracket.lineTo(cx + h, content.top() + lineWidth);
  bracket.moveTo(cx - h, content.bottom() - lineWidth);
  bracket.lineTo(cx + h, content.bottom() - lineWidth);
  bracket.moveTo(cx, content.top() + lineWidth);
  bracket.lineTo(cx, content.bottom() - lineWidth);
  painter.strokePath(bracket, QPen(ink, lineWidth));
  const QRectF label = QRectF(titleRect()).adjusted(1, 1, -1, -1);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  painter.drawRoundedRect(label, 2, 2);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(12);
  painter.setFont(font);
  painter.setPen(Qt::white);
  const QRect textRect = titleRect().translated(0, -1);
  const QString prefix = shown ? shown->info.value(QStringLiteral("prefix")).toString() : QString();
  painter.drawText(textRect, Qt::AlignCenter, painter.fontMetrics().elidedText(prefix, Qt::ElideRight, textRect.width()));
}

VQScreenplayBreakdownView::VQScreenplayBreakdownView(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("screenplayBreakdownView"));
  setFocusPolicy(Qt::ClickFocus);
}

bool VQScreenplayBreakdownView::popoverShown() const { return shotInfoPopover && shotInfoPopover->isShown(); }

void VQScreenplayBreakdownView::hideShotInfoPopover() {
  if (delegate) delegate->breakdownViewWantsToHideShotInfoPopover(this);
  if (shotInfoPopover) shotInfoPopover->performClose();
}

// Gives each new segment the mark of the old one for the same shot, then turns the marks nobody
// took into spares. Selection is not carried over, as reloadSegmentViews clears it.
void VQScreenplayBreakdownView::setSegments(const QList<VQScreenplaySegmentPtr> &segments) {
  QList<VQScreenplayShotSegmentView *> dropped;
  // An emptied list carries nothing over.
  const ShotFinder current(segments.isEmpty() ? QList<VQScreenplaySegmentPtr>{} : segments_);
  for (const VQScreenplaySegmentPtr &s : segments) {
    const VQScreenplaySegmentPtr previous = current.find(s);
    VQScreenplayShotSegmentView *view = previous ? previous->view() : nullptr;
    if (!view) continue;
    // The old segment gives the mark up at once, so a second new segment with the same handle
    // finds no view here and gets a mark of its own in layoutSegments.
    previous->setView(nullptr);
    if (previous == s) {
      dropped << view; // passed again as itself: placed afresh
      continue;
    }
    s->setView(view);
    view->segment = s;
    // The shot keeps its column; a changed extent moves the mark to it.
    if (s->start != previous->start || s->length != previous->length)
      view->setFrame(VQScreenplayShotSegmentView::frameForContentRect(QRectF(view->x(), s->start, 0, s->length)));
  }
  for (const VQScreenplaySegmentPtr &current : std::as_const(segments_))
    if (VQScreenplayShotSegmentView *view = current->view()) {
      current->setView(nullptr);
      dropped << view;
    }
  // Dropped marks are kept for the next list: a reload reuses them rather
  // than making and deleting hundreds of widgets. Those left over are hidden
  // once control returns to the event loop; until then they draw nothing.
  for (VQScreenplayShotSegmentView *view : dropped) {
    // Cuts a drag's hold on the mark, which may soon serve another shot that the next mouse move
    // would otherwise resize.
    if (tmpSegment_ && tmpSegment_->view() == view) tmpSegment_->setView(nullptr);
    view->segment.reset();
    view->update();
    spareViews_ << view;
  }
  // The flag allows one queued call at a time, however many lists arrive before it runs.
  if (!dropped.isEmpty() && !hidingSpares_) {
    hidingSpares_ = true;
    QMetaObject::invokeMethod(this, [this] { hideSpareViews(); }, Qt::QueuedConnection);
  }
  if (popoverShown()) {
    const VQScreenplaySegmentPtr shown = shotInfoPopover->representedSegment();
    const VQScreenplaySegmentPtr match = shown ? ShotFinder(segments).find(shown) : nullptr;
    if (match) shotInfoPopover->setRepresentedSegment(match);
    else hideShotInfoPopover();
  }
  segments_ = segments;
  reloadSegmentViews();
}

void VQScreenplayBreakdownView::hideSpareViews() {
  hidingSpares_ = false;
  // Spares taken for reuse have left the list by now, so only idle marks are hidden.
  for (VQScreenplayShotSegmentView *view : std::as_const(spareViews_)) view->hide();
}

void VQScreenplayBreakdownView::reloadSegmentViews() {
  for (VQScreenplaySegmentPtr &segment : segments_) {
    segment->setSelected(false);
    // A mark handed over may still carry the old segment's flag, and setSelected skips a segment
    // already unselected, so the view is cleared directly.
    if (VQScreenplayShotSegmentView *view = segment->view()) view->selected = false;
  }
  layoutSegments();
  update();
}

// Places segments that have no mark or a null frame, in list order. Marks already placed keep
// their spot but are recorded too, so later ones step around them.
void VQScreenplayBreakdownView::layoutSegments() {
  PlacedMarks placed;
  for (const VQScreenplaySegmentPtr &segment : std::as_const(segments_)) {
    VQScreenplayShotSegmentView *view = segment->view();
    if (!view || view->hasZeroFrame()) {
      // With a first mark at 85 to 149, a second whose frame starts at 155 falls within the 10
      // pixel margin and moves from x 75 to 105; one starting at 160 stays. The step must come to
      // at least 1 whole pixel, or the loop below would not end.
      QRect r = VQScreenplayShotSegmentView::frameForContentRect(QRectF(leftSpacing, segment->start, 0, segment->length));
      // Only the vertical distance counts: marks 30 apart stand side by side.
      while (placed.touches(r, 10)) r.translate(int(intersegmentSpacing), 0);
      if (!view) {
        if (spareViews_.isEmpty()) {
          view = new VQScreenplayShotSegmentView(r, this);
        } else {
          view = spareViews_.takeLast();
          view->setFrame(r);
          view->update();
        }
        view->segment = segment;
        view->selected = segment->isSelected();
        segment->setView(view);
      } else {
        view->setFrame(r);
      }
      // A reused mark may have been hidden, and a child added to a visible parent stays hidden
      // until shown.
      view->show();
    }
    placed.add(view->geometry());
  }
}

void VQScreenplayBreakdownView::selectSegment(const VQScreenplaySegmentPtr &segment) {
  selectSegments({segment}, false);
}

// Null entries are skipped. Posts no notification; toggle does that itself after selecting.
void VQScreenplayBreakdownView::selectSegments(const QList<VQScreenplaySegmentPtr> &segments, bool extendingSelection) {
  if (!extendingSelection)
    for (const VQScreenplaySegmentPtr &segment : std::as_const(segments_)) segment->setSelected(false);
  for (const VQScreenplaySegmentPtr &segment : segments)
    if (segment) segment->setSelected(true);
  for (const VQScreenplaySegmentPtr &segment : std::as_const(segments_))
    if (segment->view()) segment->view()->update();
}

VQScreenplaySegmentPtr VQScreenplayBreakdownView::selectedSegment() const {
  for (const VQScreenplaySegmentPtr &segment : segments_)
    if (segment->isSelected()) return segment;
  return nullptr;
}

void VQScreenplayBreakdownView::showInfo(const VQScreenplaySegmentPtr &segment) {
  if (!shotInfoPopover) return;
  shotInfoPopover->setRepresentedSegment(segment);
  if (VQScreenplayShotSegmentView *view = segment ? segment->view() : nullptr)
    shotInfoPopover->showRelativeToRect(view->titleRect(), view);
}

void VQScreenplayBreakdownView::removeSegment(const VQScreenplaySegmentPtr &segment) {
  if (delegate && segment) delegate->breakdownViewDidRemoveSegments(this, {segment});
}

void VQScreenplayBreakdownView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // The column itself, a band beside the text as wide as its marks.
  double right = leftSpacing + VQScreenplayShotSegmentView::titleSize().width();
  for (const VQScreenplaySegmentPtr &segment : segments_)
    if (segment->view()) right = std::max(right, double(segment->view()->geometry().right() + 1));
  // Reaches 6 pixels past the marks on both sides. With one mark at 75 the band runs from 69 to
  // 111; a second at 105 extends it to 141.
  painter.fillRect(QRectF(leftSpacing - 6, 0, right - leftSpacing + 12, height()), QColor(0, 0, 0, 48));
  if (tmpSegmentRect_.isNull()) return;
  const QRectF r = tmpSegmentRect_;
  const double w = 3;
  QPainterPath path;
  path.moveTo(r.left(), r.top() + w);
  path.lineTo(r.right(), r.top() + w);
  path.moveTo(r.left(), r.bottom() - w);
  path.lineTo(r.right(), r.bottom() - w);
  path.moveTo(r.center().x(), r.top() + w);
  path.lineTo(r.center().x(), r.bottom() - w);
  painter.strokePath(path, QPen(palette().color(QPalette::WindowText), w));
}

// Decides what a drag will do. A press on a grip stores the segment and anchors at the opposite
// end; a press elsewhere, even in a mark's middle, anchors at the pointer for drawing a new shot.
void VQScreenplayBreakdownView::mousePressEvent(QMouseEvent *event) {
  const QPointF p = event->position();
  if (popoverShown()) hideShotInfoPopover();
  segmentOrigin_ = p;
  isCreatingShot_ = isEditingShot_ = false;
  for (const VQScreenplaySegmentPtr &segment : std::as_const(segments_)) {
    VQScreenplayShotSegmentView *view = segment->view();
    if (!view || !view->geometry().contains(p.toPoint())) continue;
    const QRect content = view->contentFrame();
    if (view->topHandleRect().contains(p.toPoint())) {
      tmpSegment_ = segment;
      // The fixed end: with content from 100 to 150, the upper grip anchors at 150, so a move to
      // 80 gives an extent of 80 to 150.
      segmentOrigin_ = QPointF(content.x(), content.y() + content.height());
    } else if (view->bottomHandleRect().contains(p.toPoint())) {
      tmpSegment_ = segment;
      segmentOrigin_ = QPointF(content.x(), content.y());
    }
    break;
  }
  event->accept();
}

void VQScreenplayBreakdownView::mouseMoveEvent(QMouseEvent *event) {
  const QPointF p = event->position(), o = segmentOrigin_;
  // Minimum and absolute value keep the height positive when the pointer crosses the anchor:
  // anchor 150 and pointer 170 give start 150, length 20.
  const QRectF r(o.x(), qMin(p.y(), o.y()), segmentWidth, qAbs(p.y() - o.y()));
  if (tmpSegment_) {
    isEditingShot_ = true;
    if (VQScreenplayShotSegmentView *view = tmpSegment_->view()) {
      view->setFrame(VQScreenplayShotSegmentView::frameForContentRect(r));
      view->update();
    }
  } else if (p.y() - o.y() > 12 || p.y() - o.y() < -12) {
    // Drawing starts past 12 pixels: a press at 200 starts at 213, not 212, so a slightly shaky
    // click stays a click.
    isCreatingShot_ = true;
    // Repaints both the old outline and the new, so it must run before tmpSegmentRect_ changes.
    update(r.united(tmpSegmentRect_).toAlignedRect().adjusted(-3, -3, 3, 3));
    tmpSegmentRect_ = r;
  }
  event->accept();
}

// A click on a selected mark only clears it; on another it selects that one alone and posts the
// notification.
void VQScreenplayBreakdownView::toggle(const VQScreenplaySegmentPtr &segment) {
  if (segment->isSelected()) {
    segment->setSelected(false);
    return;
  }
  selectSegment(segment);
  VQNotificationCenter::defaultCenter().post(VQScreenplayBreakdownViewSelectionDidChange, this);
}

void VQScreenplayBreakdownView::mouseReleaseEvent(QMouseEvent *event) {
  const QPointF p = event->position(), o = segmentOrigin_;
  if (isCreatingShot_) {
    const VQScreenplaySegmentPtr drawn =
        VQScreenplaySegment::screenplaySegmentWithStart(qMin(p.y(), o.y()), qAbs(p.y() - o.y()));
    if (delegate) delegate->breakdownViewDidAddSegment(this, drawn);
    // The repaint runs later, after resetGesture has cleared the rectangle, so it wipes the
    // outline.
    update(tmpSegmentRect_.toAlignedRect().adjusted(-3, -3, 3, 3));
  } else if (isEditingShot_) {
    const VQScreenplaySegmentPtr edited = tmpSegment_;
    if (VQScreenplayShotSegmentView *view = edited->view()) {
      const QRect cf = view->contentFrame();
      const VQScreenplaySegmentPtr extent = VQScreenplaySegment::screenplaySegmentWithStart(cf.y(), cf.height(), edited->info);
      if (delegate) {
        // If the delegate passes a new list holding this shot, setSegments moves the mark to the
        // new segment, edited has no view left and the new extent stands.
        delegate->breakdownViewDidEditSegment(this, extent);
        // An edit not taken returns the mark to its recorded extent.
        if (VQScreenplayShotSegmentView *still = edited->view())
          still->setFrame(VQScreenplayShotSegmentView::frameForContentRect(
              QRectF(still->x(), edited->start, segmentWidth, edited->length)));
      }
    }
  } else {
    // A press without a drag, grips included, ends here as a click. The label also shows the info,
    // the rest of the mark closes the popover, and a mark not hit is deselected.
    update();
    // The list may change under a delegate call: walk a copy.
    const QList<VQScreenplaySegmentPtr> segments = segments_;
    for (const VQScreenplaySegmentPtr &segment : segments) {
      VQScreenplayShotSegmentView *view = segment->view();
      const QPoint at = p.toPoint();
      if (view && view->titleRect().translated(view->pos()).contains(at)) {
        toggle(segment);
        showInfo(segment);
      } else if (view && view->geometry().contains(at)) {
        if (popoverShown()) hideShotInfoPopover();
        toggle(segment);
      } else {
        segment->setSelected(false);
      }
      if (view) view->update();
    }
  }
  resetGesture();
  event->accept();
}

// Must run when a gesture ends: a leftover tmpSegment_ would turn the next drag into a resize, and
// a leftover rectangle would stay painted.
void VQScreenplayBreakdownView::resetGesture() {
  isCreatingShot_ = isEditingShot_ = false;
  segmentOrigin_ = QPointF();
  tmpSegment_.reset();
  tmpSegmentRect_ = QRectF();
}

namespace {
bool isDeleteKey(const QKeyEvent *event) {
  return event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
}
} // namespace

bool VQScreenplayBreakdownView::event(QEvent *event) {
  // The delete keys are the column's while it has focus, not the window's Delete item's.
  if (event->type() == QEvent::ShortcutOverride && isDeleteKey(static_cast<QKeyEvent *>(event))) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void VQScreenplayBreakdownView::keyPressEvent(QKeyEvent *event) {

  // The key is consumed even with nothing selected, so it does not travel on to the parent widget.
  if (isDeleteKey(event)) {
    if (const VQScreenplaySegmentPtr segment = selectedSegment()) removeSegment(segment);
    return;
  }
  QWidget::keyPressEvent(event);
}
