#include "screenplay_editor/VQScreenplayChildEditors.h"

#include "theme/VQColorAdditions.h"

#include <QLabel>
#include <QVBoxLayout>

VQScreenplayModeViewController::VQScreenplayModeViewController(const QString &title, QObject *parent)
    : VQViewController(parent) {
  setTitle(title);
  auto *view = new QWidget;
  // Without this the Window colour set below would not be painted.
  view->setAutoFillBackground(true);
  QPalette palette = view->palette();
  palette.setColor(QPalette::Window, VQAdditionsQuestionable::VQScreenPlayPageBGColor());
  view->setPalette(palette);
  auto *layout = new QVBoxLayout(view);
  auto *label = new QLabel(title, view);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  setView(view);
}
