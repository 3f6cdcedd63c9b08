#pragma once
// What the viewer and the player pane ask of the active on-screen control.
// The controls themselves live elsewhere; the viewer only places, shows and
// draws the one it is given.

#include "kit/VQHoverTracker.h"

#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <memory>
#include <vector>

class VQObject;

class VQViewerOnScreenControl {
public:
  virtual ~VQViewerOnScreenControl() = default;
  // GL set-up in the viewer's context, once it exists.
  virtual void prepareOpenGL() = 0;
  // The picture's rectangle in view points (y up), the view's size, and the
  // map from picture units (height 2, centred) to view points.
  virtual void setViewerROI(const QRectF &rect) = 0;
  virtual void setViewport(const QSizeF &size) = 0;
  virtual void setViewTransform(const QTransform &transform) = 0;
  virtual std::vector<VQTrackingArea> trackingAreas() const = 0;
  virtual void oscWillDraw() = 0;
  virtual void draw() = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  // What the control edits, as the pane's frame handling sets it.
  virtual void setContext(const std::shared_ptr<VQObject> &context) = 0;
  virtual void updateGraph(const std::shared_ptr<VQObject> &graph) = 0;
  virtual bool canHandle(const std::shared_ptr<VQObject> &graph) const = 0;
  virtual void setTimelineSelected(bool selected) = 0;
};
