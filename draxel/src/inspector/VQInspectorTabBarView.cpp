/*
 * Shows the inspector's tabs as a row of image buttons and keeps one active button on at a time.
 * setActiveTabs decides which buttons are visible and settles which one is on; a click goes to
 * tabButtonPressed, which passes the choice to the tab view. Positions are computed by
 * layoutButtons on each resize and each change of the active set, and paintEvent marks the button
 * that is on, so state changes here end with update().
 */
#include "inspector/VQInspectorTabBarView.h"

#include "theme/VQImage.h"
#include "theme/VQPlatformButton.h"
#include "ui/VQTabView.h"
#include "ui/VQTabViewItem.h"

#include <QPainter>
#include <QtDebug>

#include <cmath>

namespace {
struct TabIcon {
  const char *identifier;
  const char *image;
};
const TabIcon kTabs[] = {{"Info", "InspectorTab-Info"},
                         {"Tags", "InspectorTab-Tags"},
                         {"Script", "InspectorTab-Script"},
                         {"FX", "InspectorTab-FX"}};
} // namespace

VQInspectorTabBarView::VQInspectorTabBarView(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("VQInspectorTabBarView"));
  for (const TabIcon &tab : kTabs) {
    auto *button = new VQTabButton(QLatin1String(tab.identifier), this);
    button->setImage(VQImage::imageNamed(QLatin1String(tab.image)));
    button->setImageOnly(true);
    button->setBordered(false);
    button->setFocusPolicy(Qt::NoFocus);
    // Only y matters here; layoutButtons later sets x and keeps this y.
    button->move(0, 4);
    connect(button, &QAbstractButton::clicked, this, [this, button] { tabButtonPressed(button); });
    buttons_ << button;
  }
  setActiveTabs(buttons_);
}

VQTabButton *VQInspectorTabBarView::buttonWithIdentifier(const QString &identifier) const {
  for (VQTabButton *button : buttons_)
    if (button->identifier() == identifier)
      return button;
  // An unknown identifier gives a fresh button rather than null. It is not added to buttons_, so
  // it takes no part in the bar.
  return new VQTabButton(identifier);
}

// Leaves the button states to the callers, and does nothing until both the tab view and the
// button's item are set.
void VQInspectorTabBarView::select(VQTabButton *button) {
  if (tabView_ && button->tabViewItem())
    tabView_->selectTabViewItem(button->tabViewItem());
}

void VQInspectorTabBarView::setActiveTabs(const QList<VQTabButton *> &buttons) {
  // Removed buttons are also switched off, so one that returns later does not compete with the tab
  // then selected. This needs the old list, so activeTabs_ is replaced only further down.
  for (VQTabButton *button : activeTabs_)
    if (!buttons.contains(button)) {
      button->hide();
      button->setState(VQPlatformButton::Off);
    }
  int on = 0;
  for (VQTabButton *button : buttons) {
    button->show();
    // The first button found on wins. If Tags and FX are both on, Tags is selected, FX goes off,
    // and the count of 2 triggers the message below.
    if (button->state() == VQPlatformButton::On) {
      if (on == 0)
        select(button);
      else
        button->setState(VQPlatformButton::Off);
      ++on;
    }
  }
  if (on >= 2)
    qInfo("fyi: too many tab buttons were on. no need to be alarmed though, just a minor issue.");
  // With none on, the first button takes over; an empty list selects nothing.
  if (on == 0 && !buttons.isEmpty()) {
    buttons.first()->setState(VQPlatformButton::On);
    select(buttons.first());
  }
  activeTabs_ = buttons;
  layoutButtons();
  update();
}

// Pressing the tab that is already on leaves it on. A sender outside the active set switches all
// active buttons off and selects nothing.
void VQInspectorTabBarView::tabButtonPressed(VQTabButton *sender) {
  const bool known = activeTabs_.contains(sender);
  for (VQTabButton *button : activeTabs_) {
    if (known && button == sender) {
      select(button);
      button->setState(VQPlatformButton::On);
    } else {
      button->setState(VQPlatformButton::Off);
    }
  }
  update();
}

void VQInspectorTabBarView::layoutButtons() {
  const int n = int(activeTabs_.size());
  if (n == 0)
    return;
  const double width = this->width();
  const double bw = activeTabs_.first()->width();
  // Gives each button a slot of three button widths and centres the slots. At width 440 with four
  // buttons of 24, the margin is (440 - 288) / 2 = 76, the slot 72, and the buttons start at 100,
  // 172, 244 and 316. In a bar of 200 the margin would be negative, so it becomes 0 and the slots
  // shrink to 50. The first button's width stands for all.
  double margin = double(float((width - 3.0 * n * bw) * 0.5));
  if (margin < 0)
    margin = 0;
  const double slot = (width - 2 * margin) / n;
  double x = margin + (slot - bw) * 0.5;
  for (VQTabButton *button : activeTabs_) {
    button->move(int(std::round(x)), button->y());
    x += slot;
  }
}

void VQInspectorTabBarView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  layoutButtons();
}

void VQInspectorTabBarView::paintEvent(QPaintEvent *) {
  // The selected tab sits on a lighter plate.
  QPainter painter(this);
  // The plate reaches 6 pixels beyond the button at the sides and 2 above and below, so it is
  // painted here, behind the child widget.
  for (VQTabButton *button : activeTabs_)
    if (button->state() == VQPlatformButton::On)
      painter.fillRect(button->geometry().adjusted(-6, -2, 6, 2), QColor::fromRgbF(1, 1, 1, 0.12));
}

VQInspectorToolbarView::VQInspectorToolbarView(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("VQInspectorToolbarView"));
}

void VQInspectorToolbarView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  VQImage::imageNamed(QStringLiteral("WindowBarBG")).draw(painter, rect());
}
