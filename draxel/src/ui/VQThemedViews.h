#pragma once
// Plain views of the dark theme: dark panels (plain and rounded), a dark tab
// view with its two background layers, a visual-effect view without vibrancy,
// a view whose y grows downward, and the inspector's small tab button.

#include "theme/VQPlatformButton.h"
#include "ui/VQTabViewItem.h"

#include <QTabWidget>
#include <QWidget>

class VQDarkView : public QWidget {
  Q_OBJECT
public:
  explicit VQDarkView(QWidget *parent = nullptr);
  void setViewProperties();
};

class VQDarkRoundedView : public QWidget {
  Q_OBJECT
public:
  explicit VQDarkRoundedView(QWidget *parent = nullptr);
  void setViewProperties();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
};

// A panel painted under the tab view's pages: background, optional border and
// corner radius. Placed once and not resized afterwards.
class VQBackgroundLayer : public QWidget {
  Q_OBJECT
public:
  VQBackgroundLayer(QWidget *parent, const QColor &background, const QColor &border, double radius,
                    double borderWidth);
  const QColor &background() const { return background_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QColor background_, border_;
  double radius_, borderWidth_;
};

class VQDarkTabView : public QTabWidget {
  Q_OBJECT
public:
  explicit VQDarkTabView(QWidget *parent = nullptr);
  // Adds the two background layers under the content area as it is now.
  void awakeFromNib();
  // The content area with the origin at the bottom left.
  QRectF contentRect() const;
  VQBackgroundLayer *outerLayer() const { return outer_; }
  VQBackgroundLayer *innerLayer() const { return inner_; }

private:
  VQBackgroundLayer *outer_ = nullptr;
  VQBackgroundLayer *inner_ = nullptr;
};

class VQVisualEffectView : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  bool allowsVibrancy() const { return false; }
};

class VQFlippedView : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  bool isFlipped() const { return true; }
};

class VQTabButton : public VQPlatformButton {
  Q_OBJECT
public:
  explicit VQTabButton(const QString &identifier, QWidget *parent = nullptr);
  const QString &identifier() const { return identifier_; }
  const VQTabViewItemRef &tabViewItem() const { return tabViewItem_; }
  void setTabViewItem(const VQTabViewItemRef &item) { tabViewItem_ = item; }

private:
  QString identifier_;
  VQTabViewItemRef tabViewItem_;
};
