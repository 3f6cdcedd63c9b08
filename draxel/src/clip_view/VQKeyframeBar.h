#pragma once
// The small bar of a clip view's title: the volume button (clips with
// sound), the lock, the button that shows or hides the curve and, while the
// curve shows, the channel pop-up, the previous and
// next keyframe buttons and the keyframe button (click: add or remove a
// keyframe; hold: choose its interpolation).

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <QMenu>

#include <functional>

// A button showing the title of the chosen entry of its menu (entries of
// submenus too), as a pop-up does.
class VQChannelPopup : public QToolButton {
  Q_OBJECT
public:
  explicit VQChannelPopup(QWidget *parent = nullptr);
  // The menu goes with the pop-up: it has no parent of its own.
  ~VQChannelPopup() override;
  // Takes the menu; the old one goes.
  void setChannelMenu(QMenu *menu);
  // The menu is made when it is first wanted, with its first entry chosen:
  // a clip that comes into sight builds its bar, and most never open this.
  void setChannelMenuMaker(std::function<QMenu *()> maker);
  QMenu *channelMenu() const;
  QAction *selectedItem() const;
  void selectItem(QAction *item);
  // Top-level entry i; -1 selects nothing.
  void selectIndex(int i);
  int indexOfSelectedItem() const;

signals:
  void aboutToPopup();

private:
  // Makes the pending menu, if any.
  void makeMenu() const;

  QPointer<QMenu> menu_;
  QPointer<QAction> selected_;
  std::function<QMenu *()> maker_;
};

class VQKeyframeBar : public QWidget {
  Q_OBJECT
public:
  explicit VQKeyframeBar(QWidget *parent = nullptr);
  QToolButton *animButton() const { return anim_; }
  // Locks the clip against edits; checked while it is locked.
  QToolButton *lockButton() const { return lock_; }
  // Opens the volume pop-over; shown only for clips with sound.
  QToolButton *volumeButton() const { return volume_; }
  VQChannelPopup *channelPopup() const { return channels_; }
  QToolButton *prevButton() const { return prev_; }
  QToolButton *nextButton() const { return next_; }
  QToolButton *keyframeButton() const { return keyframe_; }
  // The part shown with the curve: channel pop-up and keyframe buttons.
  QWidget *keyframeView() const { return keys_; }
  void setCurveShown(bool on);
  // The keyframe button's menu is made when the curve's part first shows:
  // the button is out of reach until then.
  void setKeyframeMenuMaker(std::function<QMenu *(QWidget *parent)> maker);
  // The keyframe button shows entry i of its menu.
  void selectKeyframeItem(int i);
  int keyframeItem() const { return keyframeItem_; }
  // Sits at the right end of the clip's title bar.
  void place(const QRectF &titleBar);
  // Back as it was made, for another clip's title bar: no menus, the
  // curve's part hidden, every button enabled and unchecked.
  void reset();
  // Whether a title bar that wide shows the bar at all.
  static bool showsIn(double titleBarWidth) { return int(titleBarWidth) - 2 > kNarrowestShown; }
  static constexpr int kNarrowestShown = 20;

private:
  QToolButton *anim_, *lock_, *volume_, *prev_, *next_, *keyframe_;
  VQChannelPopup *channels_;
  QWidget *keys_;
  std::function<QMenu *(QWidget *)> keyframeMenuMaker_;
  int keyframeItem_ = 0;
  // Set whenever either row of buttons has to be laid out again.
  bool rowsChanged_ = true;
  // The clip is too narrow for the channel pop-up.
  bool channelsHidden_ = false;
};
