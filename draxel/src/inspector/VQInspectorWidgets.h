#pragma once
// Small pieces shared by the parameter rows: the borderless image buttons
// (reset, precision, link, arrows) and the larger text editor's alert.

#include "kit/VQPresenter.h"

#include <QRect>
#include <QString>

class QWidget;
class VQPlatformButton;

VQPlatformButton *VQMakeImageButton(QWidget *parent, const QString &image, const QRect &frame = QRect());

// An OK/Cancel alert with an editable text of the given size and longest text
// (0: no limit).
VQAlert VQEditorAlert(const QString &message, const QString &windowTitle, const QString &text, const QSize &size,
                      int maxLength);
