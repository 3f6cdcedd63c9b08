#pragma once
// The scrolling strip of closable, reorderable tabs shown by a VQTabView, with
// an add button and two buttons that scroll by one tab. Tabs sit at
// (width + spacing) * index in the strip; a drag holds the dragged tab under
// the pointer until release while its neighbours swap slots as it passes their
// middles. Reordering changes only the bar's order.

#include "theme/VQImage.h"
#include "theme/VQPlatformButton.h"
#include "ui/VQTabViewItem.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QWidget>

#include <limits>

class VQTabView;

// The index answered when nothing is selected.
inline constexpr qint64 VQNotFound = std::numeric_limits<qint64>::max();

class VQTabBarItem : public QWidget {
  Q_OBJECT
public:
  // A tab for the item; its close button sends the action to the target.
  static VQTabBarItem *tabBarItemWithTabViewItem(const VQTabViewItemRef &item, QObject *target,
                                                 const QByteArray &action);

  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  QLabel *label() const { return label_; }
  VQPlatformButton *button() const { return button_; }
  const VQTabViewItemRef &representedObject() const { return representedObject_; }
  const VQImage &bgSelected() const { return bgSelected_; }
  const VQImage &bgUnselected() const { return bgUnselected_; }
  // Horizontal place in the strip (the slot, except while dragged).
  double xPos() const { return xPos_; }
  void setXPos(double x) { xPos_ = x; }
  // Stops following the item's label.
  void prepareForRemoval();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  explicit VQTabBarItem(const VQTabViewItemRef &item);
  void showLabel();

  bool selected_ = false;
  QLabel *label_ = nullptr;
  VQPlatformButton *button_ = nullptr;
  VQTabViewItemRef representedObject_;
  VQImage bgSelected_, bgUnselected_;
  double xPos_ = 0;
  QMetaObject::Connection labelFollow_;
};

class VQTabControlView : public QWidget {
  Q_OBJECT
public:
  explicit VQTabControlView(QWidget *parent = nullptr);

  void setParentTabView(VQTabView *tabView);
  VQTabView *tabView() const;

  void addTabWithTabViewItem(const VQTabViewItemRef &item);
  // index runs from 0 to the number of tabs.
  void insertTabWithTabViewItem(const VQTabViewItemRef &item, int index);
  void removeTabWithTabViewItem(const VQTabViewItemRef &item);

  // Hit test in the strip's coordinates; half-open, so the overlap of two
  // neighbours belongs to the right one.
  VQTabBarItem *tabAtPoint(const QPointF &point) const;
  void selectItem(VQTabBarItem *item);
  void unselectAll();
  qint64 indexOfSelectedItem() const;
  void selectTabAtIndex(int index);
  VQTabViewItemRef selectedTabViewItem() const;
  void selectTabViewItem(const VQTabViewItemRef &item);
  void scrollSelectedTabToVisible();
  QSize minimumSize() const;

  const QList<VQTabBarItem *> &items() const { return items_; }
  QSizeF itemSize() const { return itemSize_; }
  void setItemSize(const QSizeF &size);
  double interitemSpacing() const { return interitemSpacing_; }
  void setInteritemSpacing(double spacing);
  double leftSpace() const { return leftSpace_; }
  void setLeftSpace(double space);
  double bottomSpace() const { return bottomSpace_; }
  void setBottomSpace(double space);
  const VQImage &backGroundImage() const { return backGroundImage_; }
  void setBackGroundImage(const VQImage &image);

  VQPlatformButton *addTabButton() const { return addTabButton_; }
  VQPlatformButton *leftNavigationButton() const { return leftNavigationButton_; }
  VQPlatformButton *rightNavigationButton() const { return rightNavigationButton_; }
  QWidget *tabs() const { return tabs_; }
  QScrollArea *tabScrollView() const { return tabScrollView_; }
  // Scrolling to a tab runs through this animation.
  QPropertyAnimation *scrollAnimation() const { return scrollAnimation_; }
  bool isDragging() const { return isDragging_; }
  VQTabBarItem *draggedItem() const { return draggedItem_; }
  // Width of the strip: (w + s) * count - s.
  double stripWidth() const;

public slots:
  void selectTab(QObject *sender);
  void closeTab(QObject *sender);
  void scrollLeft();
  void scrollRight();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  double step() const { return itemSize_.width() + interitemSpacing_; }
  void restackSlots(int from);
  void layoutBar();
  void layoutStrip();
  void removeTabBarItem(VQTabBarItem *item);
  void scrollByOneTab(bool toRight);
  void scrollRectToVisible(const QRectF &rect);
  QRectF visibleStripRect() const;

  VQPlatformButton *addTabButton_ = nullptr;
  VQPlatformButton *leftNavigationButton_ = nullptr;
  VQPlatformButton *rightNavigationButton_ = nullptr;
  QScrollArea *tabScrollView_ = nullptr;
  QWidget *tabs_ = nullptr;
  QPointer<QWidget> tabView_; // a VQTabView
  QPropertyAnimation *scrollAnimation_ = nullptr;
  QList<VQTabBarItem *> items_;
  QSizeF itemSize_{160, 22};
  double interitemSpacing_ = -2.0;
  double leftSpace_ = 36.0;
  double bottomSpace_ = 2.0;
  VQImage backGroundImage_;
  QPointF dragOrigin_;
  QPointer<VQTabBarItem> draggedItem_;
  double dragX_ = 0; // the dragged tab's place while dragging
  bool isDragging_ = false;
};
