#pragma once
// The scroll area of the timeline's canvas. Sideways scrolling moves the
// viewport's pixels and paints only the strip that comes into view: the
// canvas and every view floating over it (ruler, parent bar, playhead,
// markers) move with the scroll, so nothing else needs painting.

#include <QScrollArea>

class VQTimelineScrollArea : public QScrollArea {
  Q_OBJECT
public:
  using QScrollArea::QScrollArea;

protected:
  void scrollContentsBy(int dx, int dy) override;
  // Arrow keys move the playhead, not the view: they go on to the timeline.
  void keyPressEvent(QKeyEvent *event) override;
};
