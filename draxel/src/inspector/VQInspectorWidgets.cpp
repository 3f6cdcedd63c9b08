/*
 * Builds two shared pieces, a flat image button that never takes keyboard focus and a filled-in
 * description of an alert, which the caller has to show.
 */
#include "inspector/VQInspectorWidgets.h"

#include "theme/VQImage.h"
#include "theme/VQPlatformButton.h"

VQPlatformButton *VQMakeImageButton(QWidget *parent, const QString &image, const QRect &frame) {
  auto *button = new VQPlatformButton(parent);
  button->setImage(VQImage::imageNamed(image));
  button->setImageOnly(true);
  button->setBordered(false);
  button->setFocusPolicy(Qt::NoFocus);
  // The default frame is invalid, so a caller that omits it places the button itself.
  if (frame.isValid())
    button->setGeometry(frame);
  return button;
}

VQAlert VQEditorAlert(const QString &message, const QString &windowTitle, const QString &text, const QSize &size,
                      int maxLength) {
  VQAlert alert;
  alert.style = VQAlert::Style::Informational;
  alert.message = message;
  alert.windowTitle = windowTitle;
  alert.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
  alert.hasAccessoryText = true;
  alert.accessoryMultiLine = true;
  alert.accessorySize = size;
  alert.accessoryText = text;
  // A negative length becomes 0, which means no limit.
  alert.accessoryMaxLength = std::max(0, maxLength);
  return alert;
}
