#pragma once
// Services on buttons: image-only buttons and title colouring.

#include "theme/VQPlatformButton.h"

#include <QByteArray>
#include <QColor>
#include <QString>

class QAbstractButton;

namespace VQAdditions {
// A new borderless, image-only button showing the named image.
VQPlatformButton *buttonWithImageNamed(const QString &name, VQPlatformButton::ButtonType type, QObject *target,
                                       const QByteArray &action, QWidget *parent = nullptr);
// Re-colours the button's title; its font stays.
void setTextColor(QAbstractButton *button, const QColor &color);
} // namespace VQAdditions
