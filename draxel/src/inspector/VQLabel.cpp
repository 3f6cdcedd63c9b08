/*
 * Makes a label that carries its own palette, with just the WindowText colour replaced by the
 * theme's.
 */
#include "inspector/VQLabel.h"

#include "theme/VQColorAdditions.h"

VQLabel::VQLabel(QWidget *parent) : VQLabel(QString(), parent) {}

VQLabel::VQLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, VQAdditionsQuestionable::VQTextNormal());
  setPalette(palette);
}
