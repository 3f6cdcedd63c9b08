#pragma once
// Menus of the dark theme. A VQMenu carries the colours and state images its
// item views draw with and paints its margins in its background colour. A
// VQMenuItem may be a sub-heading or part of a multi-state group; an item with
// a VQMenuItemView is drawn entirely by that view, others by Qt. Item views
// work out their drawing with the origin at the bottom left.

#include "theme/VQImage.h"

#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QWidgetAction>

class VQMenuItemView;

class VQMenu : public QMenu {
  Q_OBJECT
public:
  explicit VQMenu(const QString &title = QString(), QWidget *parent = nullptr);

  QColor bgColor, textColor, disabledColor, selectedTextColor;
  VQImage onStateImage, offStateImage, mixedStateImage;

  // Item views send this when the pointer enters them. Qt does not tell the
  // view the pointer left while the menu holds the pointer, so the other
  // item views lose their highlight here.
  void clearHighlights(QObject *sender);

protected:
  void paintEvent(QPaintEvent *event) override;
};

class VQMenuItem : public QWidgetAction {
  Q_OBJECT
public:
  VQMenuItem(const QString &title, QObject *parent = nullptr);
  // The font is not applied: item views draw with the menu's font.
  static VQMenuItem *itemWithTitle(const QString &title, const QKeySequence &keyEquivalent = {},
                                   const QFont &font = QFont(), QObject *parent = nullptr);
  static QAction *separatorItem(QObject *parent = nullptr);

  bool multiState() const { return multiState_; }
  void setMultiState(bool multiState) { multiState_ = multiState; }
  bool subHeading() const { return subHeading_; }
  void setSubHeading(bool subHeading) { subHeading_ = subHeading; }

  // 1 on, 0 off, -1 mixed.
  int state() const { return state_; }
  void setState(int state) { state_ = state; }
  // The item's own state images.
  VQImage onStateImage, offStateImage;

  // The view that draws the item inside menus (owned by the item).
  VQMenuItemView *view() const { return view_; }
  void setView(VQMenuItemView *view);

private:
  bool multiState_ = false;
  bool subHeading_ = false;
  int state_ = 0;
  QPointer<VQMenuItemView> view_;
};

// Shows one image; a template takes the colour of its background style.
class VQImageView : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  const VQImage &image() const { return image_; }
  void setImage(const VQImage &image);
  bool darkBackground() const { return dark_; }
  void setDarkBackground(bool dark);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  VQImage image_;
  bool dark_ = false;
};

class VQMenuItemView : public QWidget {
  Q_OBJECT
public:
  explicit VQMenuItemView(const QRect &frame = QRect(0, 0, 200, 22), QWidget *parent = nullptr);

  VQMenuItem *enclosingMenuItem() const { return item_; }
  VQMenu *menu() const;
  bool mouseOver() const { return mouseOver_; }
  VQImageView *imageView() const { return imageView_; }
  void setImageView(VQImageView *view);
  void clearHighlight();

  // What the last drawing used.
  QColor titleColor() const { return titleColor_; }
  double titleX() const { return titleX_; }
  // The background rectangle of the first and last items (y up), or the bounds.
  QRectF backgroundRect() const;

protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  friend class VQMenuItem;
  QPointer<VQMenuItem> item_;
  VQImageView *imageView_ = nullptr;
  bool mouseOver_ = false;
  QColor titleColor_;
  double titleX_ = 0;
};
