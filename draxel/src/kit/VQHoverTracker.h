#pragma once
// Hover areas of a view: rectangles that report when the pointer enters and
// leaves them. The view feeds pointer moves (and the pointer leaving the
// view); the tracker calls exit handlers before enter handlers, each in the
// order the areas were added.

#include <QRectF>
#include <QVariant>

#include <functional>
#include <vector>

struct VQTrackingArea {
  int id = 0;
  QRectF rect;
  QVariant userInfo;
};

class VQHoverTracker {
public:
  using Handler = std::function<void(const VQTrackingArea &)>;

  void setHandlers(Handler entered, Handler exited);

  // A new area counts as outside until the next pointer move.
  int addArea(const QRectF &rect, const QVariant &userInfo = {});
  void removeArea(int id); // no exit is reported for it
  void clear();
  std::vector<VQTrackingArea> areas() const;

  void mouseMoved(const QPointF &position);
  void mouseLeft();
  bool isInside(int id) const;

private:
  struct Area {
    VQTrackingArea area;
    bool inside = false;
  };
  void update(const QPointF *position);

  std::vector<Area> areas_;
  Handler entered_;
  Handler exited_;
  int nextId_ = 1;
};
