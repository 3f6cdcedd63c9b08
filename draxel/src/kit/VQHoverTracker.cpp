/*
 * Remembers for each area whether the pointer was inside, and reports only changes. Moves and
 * leaving share one update, where a null position puts every area outside.
 */
#include "kit/VQHoverTracker.h"

#include <algorithm>

void VQHoverTracker::setHandlers(Handler entered, Handler exited) {
  entered_ = std::move(entered);
  exited_ = std::move(exited);
}

int VQHoverTracker::addArea(const QRectF &rect, const QVariant &userInfo) {
  // Ids count up and are not reused, so an old id cannot remove a newer area.
  const int id = nextId_++;
  areas_.push_back(Area{VQTrackingArea{id, rect, userInfo}, false});
  return id;
}

void VQHoverTracker::removeArea(int id) {
  std::erase_if(areas_, [id](const Area &a) { return a.area.id == id; });
}

void VQHoverTracker::clear() { areas_.clear(); }

std::vector<VQTrackingArea> VQHoverTracker::areas() const {
  std::vector<VQTrackingArea> out;
  for (const Area &a : areas_)
    out.push_back(a.area);
  return out;
}

bool VQHoverTracker::isInside(int id) const {
  return std::any_of(areas_.begin(), areas_.end(), [id](const Area &a) { return a.area.id == id && a.inside; });
}

void VQHoverTracker::mouseMoved(const QPointF &position) { update(&position); }
void VQHoverTracker::mouseLeft() { update(nullptr); }

void VQHoverTracker::update(const QPointF *position) {
  // Decide every area first, then report: handlers may add or remove areas.
  std::vector<VQTrackingArea> exits, enters;
  for (Area &a : areas_) {
    const bool inside = position && a.area.rect.contains(*position);
    if (inside == a.inside)
      continue;
    // Stored before a handler runs, so isInside() already gives the new state there. The lists
    // hold copies: an area that one handler removes is still reported to the next.
    a.inside = inside;
    (inside ? enters : exits).push_back(a.area);
  }
  for (const auto &area : exits)
    if (exited_)
      exited_(area);
  for (const auto &area : enters)
    if (entered_)
      entered_(area);
}
