/*
 * Builds the row of buttons at the upper left of a tab and the menu of frame rates. Opening the
 * menu first emits frameRateMenuAboutToShow, whose receiver can call setFrameRates to refill it; a
 * choice then goes out as frameRateChosen. Left clicks on the buttons other than the menu arrow
 * are not handled here, so the owner connects to them through the accessors.
 */
#include "timeline_editor/VQTimelineUpperLHSView.h"
#include "timeline_editor/VQBarButton.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include <cmath>

VQTimelineUpperLHSView::VQTimelineUpperLHSView(QWidget *parent) : QWidget(parent) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  previous_ = VQBarButton(QStringLiteral("\u2039"), QStringLiteral("Back"), this);
  next_ = VQBarButton(QStringLiteral("\u203A"), QStringLiteral("Forward"), this);
  frameRate_ = VQBarButton(QString(), QStringLiteral("Frame Rate"), this);
  frameRateMenu_ = VQBarButton(QStringLiteral("\u25BE"), QStringLiteral("Frame Rates"), this);
  rates_ = new QMenu(this);
  connect(frameRateMenu_, &QToolButton::clicked, this,
          [this] { showFrameRates(frameRate_->mapToGlobal(QPoint(0, frameRate_->height()))); });
  frameRate_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(frameRate_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { showFrameRates(frameRate_->mapToGlobal(at)); });
  connect(rates_, &QMenu::triggered, this,
          [this](QAction *item) { emit frameRateChosen(item->data().toDouble()); });
  fit_ = VQBarButton(QStringLiteral("\u2194"), QStringLiteral("Zoom to Fit"), this);
  previous_->setEnabled(false);
  next_->setEnabled(false);
  for (QToolButton *button : {previous_, next_, frameRate_, frameRateMenu_, fit_})
    row->addWidget(button);
}

void VQTimelineUpperLHSView::showFrameRates(const QPoint &globalPosition) {
  // The signal must come before popup: a directly connected receiver rebuilds the entries while
  // the menu is still closed.
  emit frameRateMenuAboutToShow();
  rates_->popup(globalPosition);
}

QString VQTimelineUpperLHSView::rateTitle(double rate) { return QString::asprintf("%.02f", rate); }

void VQTimelineUpperLHSView::setFrameRates(const QList<double> &rates, double current) {
  rates_->clear();
  for (double rate : rates) {
    QAction *item = rates_->addAction(rateTitle(rate));
    // The exact rate travels with the entry, since the title is rounded to two decimals:
    // 30000/1001 shows as 29.97.
    item->setData(rate);
    item->setCheckable(true);
    item->setChecked(std::abs(rate - current) < 1e-6);
  }
}
