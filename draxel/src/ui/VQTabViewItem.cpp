// A tab view item's label and its binding to a view controller's title.

#include "ui/VQTabViewItem.h"

void VQTabViewItem::setLabel(const QString &label) {
  if (label == label_ && label.isNull() == label_.isNull())
    return;
  label_ = label;
  emit labelChanged(label_);
}

void VQTabViewItem::bindLabelToTitle(VQViewController *controller) {
  unbindLabel();
  setLabel(controller->title());
  labelBinding_ = connect(controller, &VQViewController::titleChanged, this, &VQTabViewItem::setLabel);
}

void VQTabViewItem::unbindLabel() { disconnect(labelBinding_); }
