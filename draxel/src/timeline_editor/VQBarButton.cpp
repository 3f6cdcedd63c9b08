/*
 * Makes an auto-raised tool button owned by the given parent; connecting its click is left to the
 * caller.
 */
#include "timeline_editor/VQBarButton.h"

#include <QToolButton>

QToolButton *VQBarButton(const QString &text, const QString &tip, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}
