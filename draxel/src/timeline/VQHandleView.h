#pragma once
// Vertical markers over the timeline: the parent in and out handles (a flag
// at the top pointing into the range), the edit blocker and the origin
// marker (plain lines), and the shades beside the parent range. None takes
// the mouse or focus, so presses reach the views beneath. Drawing is worked
// out with the origin at the bottom left.

#include "kit/VQViewController.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

class VQTimelineViewControllerProtocol;

class VQHandleView : public QWidget {
  Q_OBJECT
public:
  enum Orientation { Line = 0, InHandle = 1, OutHandle = 2 };
  explicit VQHandleView(QWidget *parent = nullptr);

  int orientation = Line;
  QColor handleColor;

  double handleHeight() const { return handleHeight_; }
  // Also derives the flag's width from the height and the view's width.
  void setHandleHeight(double height);
  double handleWidth() const { return handleWidth_; }
  // The band holding the flag, y up.
  QRectF markerFrame() const;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  double handleHeight_ = 0;
  double handleWidth_ = 0;
};

class VQDemiView : public QWidget {
  Q_OBJECT
public:
  explicit VQDemiView(QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;
};

// Holds one marker view of the timeline view; the view stays the timeline
// view's.
class VQHandleViewController : public VQViewController {
  Q_OBJECT
public:
  explicit VQHandleViewController(QWidget *view = nullptr, VQTimelineViewControllerProtocol *tlvc = nullptr,
                                  QObject *parent = nullptr);
  ~VQHandleViewController() override;
  VQTimelineViewControllerProtocol *tlvc = nullptr;
};
