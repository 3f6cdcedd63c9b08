/*
 * Lays out the small buttons in a clip's title bar, together with a pop-up button that shows the
 * chosen entry of its menu. Menus are built late: a stored maker function runs once, when the
 * channel menu or its selection is first asked for or when the curve is shown. Both rows of
 * buttons share one flag with the bar, which goes up whenever a row is invalidated and tells the
 * placing code to measure again. Showing or hiding the curve changes the bar's width, so the bar
 * has to be placed again afterwards.
 */
#include "clip_view/VQKeyframeBar.h"

#include "theme/VQImage.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QLayout>
#include <QMenu>

#include <utility>

VQChannelPopup::VQChannelPopup(QWidget *parent) : QToolButton(parent) {
  setPopupMode(QToolButton::InstantPopup);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setAutoRaise(true);
}

// QToolButton does not own a menu given to setMenu(), so it is deleted here; the QPointer is null
// if the menu has already gone.
VQChannelPopup::~VQChannelPopup() { delete menu_; }

void VQChannelPopup::setChannelMenu(QMenu *menu) {
  // Drops a maker still waiting, which would otherwise replace this menu at the next
  // channelMenu().
  maker_ = nullptr;
  if (menu_ && menu_ != menu)
    menu_->deleteLater();
  menu_ = menu;
  setMenu(menu);
  if (menu)
    connect(menu, &QMenu::aboutToShow, this, &VQChannelPopup::aboutToPopup);
  selectItem(nullptr);
}

void VQChannelPopup::setChannelMenuMaker(std::function<QMenu *()> maker) {
  // Has to come first: setChannelMenu() clears maker_, so in the other order the new maker would
  // be lost.
  setChannelMenu(nullptr);
  maker_ = std::move(maker);
}

void VQChannelPopup::makeMenu() const {
  if (!maker_)
    return;
  auto *self = const_cast<VQChannelPopup *>(this);
  // maker_ is emptied before the call because selectIndex() below comes back here through
  // channelMenu(); it then finds nothing pending instead of running the maker again.
  const std::function<QMenu *()> maker = std::exchange(self->maker_, nullptr);
  self->setChannelMenu(maker());
  self->selectIndex(0);
}

QMenu *VQChannelPopup::channelMenu() const {
  makeMenu();
  return menu_;
}

QAction *VQChannelPopup::selectedItem() const {
  makeMenu();
  return selected_;
}

void VQChannelPopup::selectItem(QAction *item) {
  selected_ = item;
  setText(item ? item->text() : QString());
}

void VQChannelPopup::selectIndex(int i) {
  QMenu *menu = channelMenu();
  const QList<QAction *> items = menu ? menu->actions() : QList<QAction *>{};
  selectItem(i >= 0 && i < items.size() ? items[i] : nullptr);
}

int VQChannelPopup::indexOfSelectedItem() const {
  QMenu *menu = channelMenu();
  return menu && selected_ ? int(menu->actions().indexOf(selected_.data())) : -1;
}

namespace {
QToolButton *smallButton(QWidget *parent, const QString &text, const QString &tip) {
  auto *button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  button->setFixedHeight(15);
  return button;
}

// A row that tells its bar when what it holds changed (a button shown or
// hidden, a new text), so placing the bar lays it out again only then.
class WatchedRow : public QHBoxLayout {
public:
  WatchedRow(QWidget *parent, bool &changed) : QHBoxLayout(parent), changed_(changed) {}
  void invalidate() override {
    changed_ = true;
    QHBoxLayout::invalidate();
  }

private:
  bool &changed_;
};
} // namespace

VQKeyframeBar::VQKeyframeBar(QWidget *parent) : QWidget(parent) {
  auto *row = new WatchedRow(this, rowsChanged_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  keys_ = new QWidget(this);
  auto *keyRow = new WatchedRow(keys_, rowsChanged_);
  keyRow->setContentsMargins(0, 0, 0, 0);
  keyRow->setSpacing(1);
  channels_ = new VQChannelPopup(keys_);
  channels_->setFixedHeight(15);
  channels_->setToolTip(QStringLiteral("Animation Channel"));
  prev_ = smallButton(keys_, QStringLiteral("\u25C0"), QStringLiteral("Previous Keyframe"));
  keyframe_ = smallButton(keys_, QStringLiteral("\u25C6"), QStringLiteral("Add or Remove Keyframe"));
  // A click is left for adding or removing a keyframe; InstantPopup, as the channel pop-up has,
  // would open the menu on the press.
  keyframe_->setPopupMode(QToolButton::DelayedPopup);
  next_ = smallButton(keys_, QStringLiteral("\u25B6"), QStringLiteral("Next Keyframe"));
  keyRow->addWidget(channels_);
  keyRow->addWidget(prev_);
  keyRow->addWidget(keyframe_);
  keyRow->addWidget(next_);
  anim_ = smallButton(this, QStringLiteral("\u223F"), QStringLiteral("Show Animation"));
  anim_->setCheckable(true);
  lock_ = smallButton(this, QString(), QStringLiteral("Lock Clip"));
  lock_->setCheckable(true);
  const QImage padlock = VQImage::imageNamed(QStringLiteral("Icon-LockClosed-N")).tintedImage(QSize(11, 11), Qt::lightGray);
  lock_->setIcon(QIcon(QPixmap::fromImage(padlock)));
  volume_ = smallButton(this, QString(), QStringLiteral("Volume"));
  const QImage speaker = VQImage::imageNamed(QStringLiteral("Icon-Audio-N")).tintedImage(QSize(11, 11), Qt::lightGray);
  volume_->setIcon(QIcon(QPixmap::fromImage(speaker)));
  volume_->hide();
  row->addWidget(keys_);
  row->addWidget(volume_);
  row->addWidget(lock_);
  row->addWidget(anim_);
  QFont font = this->font();
  font.setPointSizeF(8);
  setFont(font);
  keys_->hide();
}

void VQKeyframeBar::setKeyframeMenuMaker(std::function<QMenu *(QWidget *)> maker) {
  keyframeMenuMaker_ = std::move(maker);
}

void VQKeyframeBar::setCurveShown(bool on) {
  // The pop-up shows its chosen channel from now on, the keyframe button
  // its menu with the chosen kind checked.
  if (on) {
    channels_->channelMenu();
    if (const auto maker = std::exchange(keyframeMenuMaker_, nullptr)) {
      keyframe_->setMenu(maker(this));
      // Applies the kind chosen before the menu existed, when selectKeyframeItem() could just
      // store the number.
      selectKeyframeItem(keyframeItem_);
    }
  }
  keys_->setVisible(on);
  anim_->setChecked(on);
  anim_->setToolTip(on ? QStringLiteral("Hide Animation") : QStringLiteral("Show Animation"));
  adjustSize();
}

void VQKeyframeBar::reset() {
  if (!keys_->isHidden() || anim_->isChecked())
    setCurveShown(false);
  keyframeMenuMaker_ = nullptr;
  if (QMenu *menu = keyframe_->menu()) {
    keyframe_->setMenu(nullptr);
    // Spares a menu that has another parent, which is that parent's to delete.
    if (menu->parent() == this)
      delete menu;
  }
  keyframeItem_ = 0;
  channels_->setChannelMenu(nullptr);
  channels_->show();
  channelsHidden_ = false;
  // WA_ForceDisabled marks a button disabled by its own setEnabled(false); isEnabled() would also
  // be false under a disabled parent.
  for (QToolButton *button : {anim_, lock_, volume_, prev_, next_, keyframe_})
    if (button->testAttribute(Qt::WA_ForceDisabled))
      button->setEnabled(true);
  anim_->show();
  lock_->setChecked(false);
  volume_->hide();
}

void VQKeyframeBar::selectKeyframeItem(int i) {
  keyframeItem_ = i;
  const QList<QAction *> items = keyframe_->menu() ? keyframe_->menu()->actions() : QList<QAction *>{};
  for (int k = 0; k < items.size(); ++k) {
    items[k]->setCheckable(true);
    items[k]->setChecked(k == i);
  }
}

void VQKeyframeBar::place(const QRectF &titleBar) {
  // A zoom resizes every title bar but changes nothing in the bar itself.
  const auto relayout = [this] {
    if (!rowsChanged_)
      return;
    keys_->layout()->invalidate();
    layout()->invalidate();
    layout()->activate();
    adjustSize();
    // Cleared last, because the invalidate() calls above go through WatchedRow and raise the flag
    // again.
    rowsChanged_ = false;
  };
  relayout();
  const int room = int(titleBar.width()) - 2;
  // On a narrow clip the channel pop-up goes before the buttons overprint
  // each other; it comes back when there is room again.
  if (!keys_->isHidden()) {
    const int channels = channels_->sizeHint().width() + keys_->layout()->spacing();
    // A hidden pop-up is missing from sizeHint(), so its width is added back. With a room of 98, a
    // hint of 60 and a pop-up of 41 with spacing, whole is 101 and it stays hidden; comparing 60
    // would show it now and hide it at the next call.
    const int whole = sizeHint().width() + (channelsHidden_ ? channels : 0);
    const bool fits = whole <= room;
    if (fits == channelsHidden_) {
      channelsHidden_ = !fits;
      channels_->setVisible(fits);
      relayout();
    }
  }
  const QSize size = sizeHint();
  const int width = std::min(size.width(), room);
  // room is -2 for a title bar of no width, hence the floor at 0.
  setGeometry(int(titleBar.right()) - width - 1, int(titleBar.top()), std::max(0, width), int(titleBar.height()));
  setVisible(width > kNarrowestShown);
}
