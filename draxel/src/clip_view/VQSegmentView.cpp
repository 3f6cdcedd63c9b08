#include "clip_view/VQSegmentView.h"

#include "theme/VQColorAdditions.h"
#include "theme/VQStyleSheet.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

VQSegmentView::VQSegmentView(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void VQSegmentView::setSelected(bool on) {
  if (on == selected_)
    return;
  selected_ = on;
  update();
}

void VQSegmentView::setLocked(bool on) {
  if (on == locked_)
    return;
  locked_ = on;
  update();
}

void VQSegmentView::setBgnOffset(double points) {
  bgnOffset_ = points;
  move(int(std::lround(bgnConstraint + points)), y());
}

void VQSegmentView::setShowAnimation(bool on) {
  if (on == showAnimation_)
    return;
  showAnimation_ = on;
  emit showAnimationChanged(on);
}

void VQSegmentView::setTitle(const QString &title) {
  if (title == title_)
    return;
  title_ = title;
  update();
}

void VQSegmentView::setKind(bool transition, bool disabled) {
  transition_ = transition;
  disabled_ = disabled;
  update();
}

void VQSegmentView::pressAt(QMouseEvent *event) {
  pressed_ = false;
  if (event->button() != Qt::LeftButton)
    return;
  if (!delegate_ || !delegate_->shouldSelect(this)) {
    if (delegate_)
      delegate_->segmentViewPassesPress(this, event);
    return;
  }
  pressed_ = true;
  wasSelectedAtPress_ = selected_;
}

void VQSegmentView::releaseAt(QMouseEvent *) {
  if (!pressed_ || !delegate_)
    return;
  pressed_ = false;
  if (wasSelectedAtPress_) {
    if (delegate_->shouldUnselect(this))
      delegate_->segmentViewDidUnselect(this);
  } else if (delegate_->shouldSelect(this)) {
    delegate_->segmentViewDidSelect(this);
  }
}

void VQSegmentView::mouseDoubleClickEvent(QMouseEvent *event) {
  if (delegate_)
    delegate_->segmentViewPassesPress(this, event);
}

void VQSegmentView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = transition_ ? QColor(92, 84, 140) : QColor(58, 96, 140);
  if (disabled_)
    fill = QColor(70, 70, 74);
  if (selected_)
    fill = fill.lighter(125);
  QPainterPath path;
  path.addRoundedRect(box, 4, 4);
  painter.fillPath(path, fill);
  painter.setPen(QPen(fill.darker(160), 1));
  painter.drawPath(path);
  if (locked_) {
    painter.save();
    painter.setClipPath(path);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 2));
    for (int x = -height(); x < width(); x += 10)
      painter.drawLine(x, height(), x + height(), 0);
    painter.restore();
  }
  painter.setPen(QColor(235, 235, 240));
  QFont font = painter.font();
  font.setPointSizeF(10);
  painter.setFont(font);
  const QRectF text = box.adjusted(6, 3, -6, -3);
  painter.drawText(text, Qt::AlignLeft | Qt::AlignTop,
                   painter.fontMetrics().elidedText(title_, Qt::ElideRight, int(text.width())));
}
