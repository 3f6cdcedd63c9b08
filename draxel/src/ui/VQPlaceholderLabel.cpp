/*
 * Makes a word-wrapped, centred label that ignores the mouse; its colour is set on a copy of the
 * palette, which must be assigned back to take effect.
 */
#include "ui/VQPlaceholderLabel.h"

#include "theme/VQColorAdditions.h"

#include <QLabel>

QLabel *VQMakePlaceholderLabel(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("placeholder"));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, VQAdditionsQuestionable::VQTextNormal());
  label->setPalette(palette);
  // Clicks and drops reach the pane underneath.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}
