/*
 * Makes image-only buttons wired to a target and action, and recolours button titles through the
 * palette.
 */
#include "theme/VQButtonAdditions.h"

#include <QAbstractButton>

namespace VQAdditions {

VQPlatformButton *buttonWithImageNamed(const QString &name, VQPlatformButton::ButtonType type, QObject *target,
                                       const QByteArray &action, QWidget *parent) {
  auto *button = new VQPlatformButton(parent);
  button->setTarget(target);
  button->setAction(action);
  button->setButtonType(type);
  button->setImageOnly(true);
  button->setImage(VQImage::imageNamed(name));
  button->setBordered(false);
  return button;
}

void setTextColor(QAbstractButton *button, const QColor &color) {
  // A null button is ignored.
  if (!button)
    return;
  QPalette palette = button->palette();
  // Colour is set for all three groups, so the title keeps it when the window loses focus or the
  // button is disabled.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, QPalette::ButtonText, color);
  button->setPalette(palette);
}

} // namespace VQAdditions
