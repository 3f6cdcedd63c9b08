/*
 * Builds the edit-mode pop-up and the zoom controls and decides which of them show. The owner
 * reaches the widgets through the accessors and converts between zoom and slider position with the
 * two static functions. Visibility passes through hideIcons, called at construction, on a
 * sparse-view change and when the pointer enters or leaves in the sparse view.
 */
#include "timeline_editor/VQTimelineUpperRHSIconsView.h"
#include "timeline_editor/VQBarButton.h"

#include "ui/VQUICommonObject.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSlider>
#include <QToolButton>

#include <cmath>

VQTimelineUpperRHSIconsView::VQTimelineUpperRHSIconsView(QWidget *parent) : QWidget(parent) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(2);
  editMode_ = new QComboBox(this);
  editMode_->addItems({QStringLiteral("Select"), QStringLiteral("Razor"), QStringLiteral("Scrub")});
  editMode_->setToolTip(QStringLiteral("Edit Mode"));
  editMode_->setFocusPolicy(Qt::NoFocus);
  palette_ = VQBarButton(QStringLiteral("▤"), QStringLiteral("Show Palette"), this);
  palette_->setCheckable(true);
  zoomOut_ = VQBarButton(QStringLiteral("−"), QStringLiteral("Zoom Out"), this);
  slider_ = new QSlider(Qt::Horizontal, this);
  // From -6644 for a scale of 0.01 to 14873 for 30000.
  slider_->setRange(sliderValueForScale(0.01), sliderValueForScale(30000));
  slider_->setFixedWidth(120);
  slider_->setFocusPolicy(Qt::NoFocus);
  zoomIn_ = VQBarButton(QStringLiteral("+"), QStringLiteral("Zoom In"), this);
  row->addWidget(editMode_);
  row->addWidget(palette_);
  row->addWidget(zoomOut_);
  row->addWidget(slider_);
  row->addWidget(zoomIn_);
  VQUICommonObject::attachTimelineUpperRHSiconsView(this);
  palette_->setChecked(false);
  VQToolTips::updateToggleButton(palette_, QStringLiteral("Hide Palette"), QStringLiteral("Show Palette"));
  hideIcons(VQUICommonObject::isSparse());
}

void VQTimelineUpperRHSIconsView::showEditMode(EditMode mode) {
  // Without the blocker a changed index would make the combo box emit its change signals, as if
  // the user had picked the mode.
  const QSignalBlocker quiet(editMode_);
  editMode_->setCurrentIndex(mode);
}

// The scale must be above zero for the logarithm. A doubling is 1000 steps: 1 gives 0, 2 gives
// 1000, 0.5 gives -1000. Rounding makes the way back approximate: 3 gives 1585, which returns as
// about 3.0001.
int VQTimelineUpperRHSIconsView::sliderValueForScale(double scale) {
  return int(std::lround(std::log2(scale) * 1000));
}

double VQTimelineUpperRHSIconsView::scaleForSliderValue(int value) { return std::exp2(value / 1000.0); }

// The argument governs just the zoom-out button and the slider; the palette button is hidden and
// zoom in shown either way.
void VQTimelineUpperRHSIconsView::hideIcons(bool hide) {
  palette_->hide();
  zoomOut_->setVisible(!hide);
  slider_->setVisible(!hide);
  zoomIn_->show();
}

void VQTimelineUpperRHSIconsView::sparseViewAction(QObject *) { hideIcons(VQUICommonObject::isSparse()); }

void VQTimelineUpperRHSIconsView::enterEvent(QEnterEvent *) {
  if (VQUICommonObject::isSparse())
    hideIcons(false);
}

void VQTimelineUpperRHSIconsView::leaveEvent(QEvent *) {
  if (VQUICommonObject::isSparse())
    hideIcons(true);
}
