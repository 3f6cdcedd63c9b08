#pragma once
// The flat text buttons of the timeline tab's bars: they never take the
// keyboard, so the arrow keys stay with the timeline.
#include <QString>

class QToolButton;
class QWidget;

QToolButton *VQBarButton(const QString &text, const QString &tip, QWidget *parent);
