#pragma once
// The parent bar's own view: a filled strip that tells its delegate whenever
// it moves, so the handles that belong with it can follow.

#include <QColor>
#include <QPointer>
#include <QWidget>

class VQViewController;

class VQParentBarViewDelegate {
public:
  virtual ~VQParentBarViewDelegate() = default;
  virtual void parentBarDidMove() = 0;
};

class VQParentBarView : public QWidget {
  Q_OBJECT
public:
  explicit VQParentBarView(QWidget *parent = nullptr);
  void awakeFromNib();

  VQParentBarViewDelegate *delegate = nullptr;
  QPointer<VQViewController> viewController; // kept for the owner
  QColor backgroundColor;
  QColor parentMarkerColor;
  unsigned markerWidth = 0;

  // Moves the view (y up in the parent) and tells the delegate.
  void setFrameOrigin(const QPointF &origin);

protected:
  void paintEvent(QPaintEvent *event) override;
  void moveEvent(QMoveEvent *event) override;
};
