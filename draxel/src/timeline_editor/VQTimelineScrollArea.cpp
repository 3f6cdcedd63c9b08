#include "timeline_editor/VQTimelineScrollArea.h"

#include <QKeyEvent>

void VQTimelineScrollArea::scrollContentsBy(int dx, int dy) {
  // Vertical moves leave the ruler in place while the rows move: those go
  // the usual way, moving the canvas alone.
  if (dx != 0 && dy == 0 && widget())
    viewport()->scroll(dx, 0);
  QScrollArea::scrollContentsBy(dx, dy); // places the canvas where the bars say (a no-op after the blit)
}

void VQTimelineScrollArea::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Up:
  case Qt::Key_Down:
    event->ignore();
    return;
  default:
    QScrollArea::keyPressEvent(event);
  }
}
