/*
 * Paints check boxes and a slider through the widget style and departs from it in a few places. A
 * mixed check box with its own image gets its indicator from a shared cell function and its label
 * from the style; otherwise the base class paints it whole. The cell function repeats that test
 * itself, so it also accepts plain check boxes.
 */
#include "ui/VQCheckBoxes.h"

#include "theme/VQButtonAdditions.h"
#include "theme/VQColorAdditions.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QStylePainter>

VQCheckBox::VQCheckBox(QWidget *parent) : QCheckBox(parent) {}

void VQCheckBox::setMixedStateImage(const VQImage &image) {
  mixedStateImage_ = image;
  update();
}

void VQCheckBox::paintEvent(QPaintEvent *event) {
  if (checkState() != Qt::PartiallyChecked || mixedStateImage_.isNull()) {
    QCheckBox::paintEvent(event);
    return;
  }
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
  VQCheckBoxCell::drawImage(painter, indicator, this);
  // The option still covers the whole widget here; narrowing it to the contents area keeps the
  // label beside the image instead of on top of it.
  option.rect = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
  painter.drawControl(QStyle::CE_CheckBoxLabel, option);
}

void VQCheckBoxCell::drawImage(QPainter &painter, const QRect &frame, const QCheckBox *view) {
  // The cast gives null for a plain QCheckBox, which then goes to the style.
  const auto *own = qobject_cast<const VQCheckBox *>(view);
  if (own && own->checkState() == Qt::PartiallyChecked && !own->mixedStateImage().isNull()) {
    own->mixedStateImage().draw(painter, QRectF(frame));
    return;
  }
  QStyleOptionButton option;
  option.initFrom(view);
  option.rect = frame;
  // initFrom copies only general widget state such as enabled and focus, so the check state has to
  // be added by hand.
  option.state |= view->checkState() == Qt::Checked          ? QStyle::State_On
                  : view->checkState() == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                              : QStyle::State_Off;
  view->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, view);
}

VQDarkCheckBox::VQDarkCheckBox(QWidget *parent) : QCheckBox(parent) {}

void VQDarkCheckBox::awakeFromNib() {
  QPalette p = palette();
  // Setting the disabled group too keeps the title the same colour when the box is disabled.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    p.setColor(group, QPalette::WindowText, VQAdditionsQuestionable::VQTextNormalAlt());
  setPalette(p);
}

VQEmptyDial::VQEmptyDial(Qt::Orientation orientation, QWidget *parent) : QSlider(orientation, parent) {}

void VQEmptyDial::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks; // the knob is left out
  style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
  VQEmptyDialCell::drawKnob(painter);
}
