/*
 * Fills a small form from one shot segment and writes the user's edits back into that same
 * segment. Showing a segment sets the controls while a loading flag is up, which keeps the change
 * handler from writing half-loaded values back. A user's edit copies the whole form into the
 * segment and then calls the store callback. The anchor view and rectangle are remembered when the
 * popover is shown, so its place can be worked out again after the view has moved.
 */
#include "screenplay_editor/VQScreenplayShotInfoPopover.h"

#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

namespace {
QComboBox *choiceField(const QStringList &values, QWidget *parent) {
  auto *box = new QComboBox(parent);
  box->setEditable(true);
  box->addItems(values);
  return box;
}

// An empty value shows as "None". A value the list lacks is appended before it is chosen, and it
// stays in the list for segments shown later.
void showValue(QComboBox *box, const QString &value) {
  const QString shown = value.isEmpty() ? QStringLiteral("None") : value;
  if (box->findText(shown) < 0) box->addItem(shown);
  box->setCurrentText(shown);
}
} // namespace

VQScreenplayShotInfoPopover::VQScreenplayShotInfoPopover(QWidget *parent) : QFrame(parent) {
  setObjectName(QStringLiteral("shotInfoPopover"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  auto *form = new QFormLayout(this);
  framingField = choiceField({"None", "Extreme Wide", "Wide", "Full", "Medium Wide", "Medium", "Medium Close-Up",
                              "Close-Up", "Extreme Close-Up", "Insert", "Two Shot", "Over the Shoulder", "Point of View"},
                             this);
  movementField = choiceField({"None", "Static", "Pan", "Tilt", "Dolly", "Truck", "Crane", "Zoom", "Handheld",
                               "Steadicam", "Tracking"},
                              this);
  placementField = choiceField({"None", "Eye Level", "High Angle", "Low Angle", "Overhead", "Dutch Angle",
                                "Ground Level"},
                               this);
  lensField = choiceField({"None", "Wide Angle", "Normal", "Telephoto", "Macro", "Fisheye", "Anamorphic"}, this);
  descriptionField = new QLineEdit(this);
  intensityField = new QSlider(Qt::Horizontal, this);
  intensityField->setRange(0, 100);
  form->addRow(tr("Framing"), framingField);
  form->addRow(tr("Movement"), movementField);
  form->addRow(tr("Angle"), placementField);
  form->addRow(tr("Lens"), lensField);
  form->addRow(tr("Description"), descriptionField);
  form->addRow(tr("Intensity"), intensityField);
  // textActivated comes from the user's choice and not from setCurrentText, so filling the form
  // does not report an edit here.
  for (QComboBox *box : {framingField, movementField, placementField, lensField})
    connect(box, &QComboBox::textActivated, this, [this] { controlChanged(); });
  connect(descriptionField, &QLineEdit::editingFinished, this, [this] { controlChanged(); });
  connect(intensityField, &QSlider::sliderReleased, this, [this] { controlChanged(); });
  hide();
}

void VQScreenplayShotInfoPopover::setRepresentedSegment(const VQScreenplaySegmentPtr &segment) {
  segment_ = segment;
  if (!segment) return;
  loading_ = true;
  showValue(framingField, segment->framing);
  showValue(movementField, segment->movement);
  showValue(placementField, segment->placement);
  showValue(lensField, segment->lens);
  descriptionField->setText(segment->desc);
  const QVariant intensity =
      segment->intensity.isValid() ? segment->intensity : segment->info.value(QStringLiteral("intensity"));
  // The stored fraction is held to 0..1 and becomes a whole percentage: 0.456 shows as 46, 1.7 as
  // 100, and a missing value as 0.
  intensityField->setValue(qRound(qBound(0.0, intensity.toDouble(), 1.0) * 100));
  loading_ = false;
}

void VQScreenplayShotInfoPopover::showRelativeToRect(const QRect &rect, QWidget *view) {
  if (!parentWidget() || !view) return;
  if (willShow) willShow();
  // The size must be settled before reposition, which centres and clamps by the popover's own
  // width and height.
  adjustSize();
  anchorView_ = view;
  anchorRect_ = rect;
  reposition();
  show();
  raise();
  if (didShow) didShow();
}

void VQScreenplayShotInfoPopover::reposition() {
  if (!parentWidget() || !anchorView_) return;
  // The point goes through the window because mapTo needs an ancestor, and the anchor view need
  // not lie inside the popover's parent. QRect::right() is left + width - 1, hence the + 1.
  const QPoint edge = anchorView_->mapTo(parentWidget()->window(), QPoint(anchorRect_.right() + 1, anchorRect_.center().y()));
  const QPoint inParent = parentWidget()->mapFrom(parentWidget()->window(), edge);
  const QRect area = parentWidget()->rect();
  int y = inParent.y() - height() / 2;
  // Kept inside the area while any of its mark is in sight; with the mark scrolled away it goes along.
  const QRect mark(parentWidget()->mapFrom(anchorView_->window(), anchorView_->mapTo(anchorView_->window(), QPoint())),
                   anchorView_->size());
  // In an area 400 high, a popover 150 high keeps y within 0..250. The inner qMax stops the upper
  // bound from going negative when the popover is taller than the area.
  if (mark.intersects(area)) y = qBound(0, y, qMax(0, area.height() - height()));
  move(qBound(0, inParent.x() + kLabelGap, qMax(0, area.width() - width())), y);
}

void VQScreenplayShotInfoPopover::performClose() {
  if (!shouldClose || shouldClose()) hide();
}

void VQScreenplayShotInfoPopover::keyPressEvent(QKeyEvent *event) {
  // Escape obeys the gate like any other close, and the key is consumed even when the gate
  // refuses.
  if (event->key() == Qt::Key_Escape) {
    performClose();
    return;
  }
  QFrame::keyPressEvent(event);
}

// Writes all the fields whichever one changed, so a box showing "None" stores that word and not an
// empty string. The slider's 46 goes back as 0.46.
void VQScreenplayShotInfoPopover::controlChanged() {
  if (loading_ || !segment_) return;
  segment_->framing = framingField->currentText();
  segment_->movement = movementField->currentText();
  segment_->placement = placementField->currentText();
  segment_->lens = lensField->currentText();
  segment_->desc = descriptionField->text();
  segment_->intensity = intensityField->value() / 100.0;
  if (updateScreenplayShotInfo) updateScreenplayShotInfo();
}
