/*
 * Keeps a text box and an optional pill as child widgets over a filled background. Setting the
 * text, toggling the pill and resizing lead to repositionText, which works out both frames afresh
 * from the current sizes. The children are parented to the label, which owns them, and held in
 * QPointers, so they are tested for null before use.
 */
#include "story_view/VQStoryGroupLabel.h"

#include "theme/VQTextPill.h"
#include "timeline/VQFrames.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPaintEvent>

VQStoryGroupLabel::VQStoryGroupLabel(QWidget *parent) : QWidget(parent) {
  if (!textBox_) setTextBox(new QLabel);
}

void VQStoryGroupLabel::setTextBox(QLabel *box) {
  // Passing the current box again must not delete it; passing null removes the box.
  if (textBox_ && textBox_ != box) delete textBox_;
  textBox_ = box;
  if (!box) return;
  box->setParent(this);
  box->setTextInteractionFlags(Qt::NoTextInteraction);
  box->setAutoFillBackground(false);
  box->setFrameShape(QFrame::NoFrame);
  box->setAlignment(Qt::AlignCenter);
  box->show();
}

void VQStoryGroupLabel::setTextPill(VQTextPill *pill) {
  if (textPill_ && textPill_ != pill) delete textPill_;
  textPill_ = pill;
  if (!pill) return;
  pill->setParent(this);
  pill->setTextInteractionFlags(Qt::NoTextInteraction);
  pill->setFrameShape(QFrame::NoFrame);
  pill->show();
}

QString VQStoryGroupLabel::stringValue() const { return textBox_ ? textBox_->text() : QString(); }

void VQStoryGroupLabel::setStringValue(const QString &text) {
  if (textBox_) textBox_->setText(text);
  repositionText();
}

void VQStoryGroupLabel::ensurePill() {
  if (!textPill_) setTextPill(new VQTextPill);
}

void VQStoryGroupLabel::updateIconWithIndex(const QString &index, const QString &level, const QString &name) {
  ensurePill();
  textPill_->setIndex(index, level, name, false);
  if (!textPill_->isHidden()) repositionText();
}

void VQStoryGroupLabel::setHidesIcon(bool hides) {
  // Hiding a pill that was never made needs no pill.
  if (!textPill_ && hides) return;
  ensurePill();
  textPill_->setHidden(hides);
  repositionText();
}

void VQStoryGroupLabel::repositionText() {
  const double W = width(), H = height();
  const double t = textBox_ ? QFontMetricsF(textBox_->font()).horizontalAdvance(textBox_->text()) + 10 : 10;
  // A hidden pill still takes its width.
  const double p = textPill_ ? textPill_->width() : 0;
  const double q = textPill_ ? textPill_->height() : 0;
  // With W 200, t 80 and p 20, x is 70: the pill spans 50 to 70 and the text 70 to 150, so the
  // pair is centred on 100.
  const double x = W / 2 - (t - p) / 2;
  if (textBox_) VQFrames::setFrame(textBox_, QRectF(x, -2.5, t, H));
  if (textPill_ && !textPill_->isHidden()) {
    const QSize size = textPill_->size();
    VQFrames::setFrame(textPill_, QRectF(x - p, (H - q) / 2, size.width(), size.height()));
  }
  update();
}

void VQStoryGroupLabel::paintEvent(QPaintEvent *event) {
  // A default QColor is invalid, so nothing is filled until a colour is set.
  if (!backgroundColor.isValid()) return;
  QPainter painter(this);
  painter.fillRect(event->rect(), backgroundColor);
}

void VQStoryGroupLabel::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  repositionText();
}
