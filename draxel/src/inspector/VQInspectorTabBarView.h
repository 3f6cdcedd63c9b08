#pragma once
// The inspector's row of tab buttons: one per tab the selection offers,
// centred in slots three buttons wide, exactly one of them on; pressing a
// button selects its tab view item. And the pane's background strip.

#include "ui/VQThemedViews.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class VQTabView;

class VQInspectorTabBarView : public QWidget {
  Q_OBJECT
public:
  explicit VQInspectorTabBarView(QWidget *parent = nullptr);

  // The nib button with that identifier, else a new unplaced 24 x 20 button.
  VQTabButton *buttonWithIdentifier(const QString &identifier) const;
  void setActiveTabs(const QList<VQTabButton *> &buttons);
  const QList<VQTabButton *> &activeTabs() const { return activeTabs_; }
  void tabButtonPressed(VQTabButton *sender);
  // Places the active buttons.
  void layoutButtons();

  VQTabButton *tabButton(int index) const { return buttons_.value(index); }
  VQTabView *tabView() const { return tabView_; }
  void setTabView(VQTabView *tabView) { tabView_ = tabView; }

protected:
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void select(VQTabButton *button);

  QList<VQTabButton *> buttons_;
  QList<VQTabButton *> activeTabs_;
  QPointer<VQTabView> tabView_;
};

// A strip showing the image "WindowBarBG", stretched.
class VQInspectorToolbarView : public QWidget {
  Q_OBJECT
public:
  explicit VQInspectorToolbarView(QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;
};
