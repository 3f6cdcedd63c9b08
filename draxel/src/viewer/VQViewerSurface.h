#pragma once
// The viewer's picture has a native window of its own: the rest of the
// project window stays on the raster backing store and flushes only what
// changed, while the picture is drawn and swapped by whichever thread shows
// it (the playback clock's, or the GUI thread for stills). The window takes
// no input: clicks, moves and the wheel reach the viewer widget under it.

#include <QWindow>

#include <functional>

class VQViewerSurface : public QWindow {
public:
  VQViewerSurface();

  // GUI thread: the window came on screen or left it; resized.
  std::function<void(bool exposed)> onExpose;
  std::function<void()> onResize;

protected:
  void exposeEvent(QExposeEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
};
