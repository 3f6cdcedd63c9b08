#include "timeline_editor/VQTimelineScrollArea.h"

void VQTimelineScrollArea::scrollContentsBy(int dx, int dy) {
  // Vertical moves leave the ruler in place while the rows move: those go
  // the usual way, moving the canvas alone.
  if (dx != 0 && dy == 0 && widget())
    viewport()->scroll(dx, 0);
  QScrollArea::scrollContentsBy(dx, dy); // places the canvas where the bars say (a no-op after the blit)
}
