#pragma once
// The common base of the on-screen controls drawn over the viewer's picture:
// the edit life cycle (press, drag, release) with its delegate calls, hover
// highlight and cursors, click selection of another clip, hit testing,
// tracking areas, the GL drawing of border, handles, centre and crosshair, and
// the graph under edit with the transforms from its space to the view.
// Subclasses read their node when the graph is set, change it while dragging
// and publish the edited graph as "outputPin"; the delegate commits it.
//
// Mouse handlers answer whether they consumed the event; an event they do
// not consume goes on to the next responder (the pane).

#include "viewer/VQViewerOnScreenControl.h"

#include "kit/VQModifiers.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQObservable.h"

#include "vqbase/vq_framing.h"
#include "vqbase/vq_graph.h"
#include "vqbase/vq_transform.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_timeline.h"

#include <QColor>
#include <QCursor>
#include <QKeyEvent>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <optional>

class VQOSC;
class VQOSCRenderer;
class VQViewerBase;


// What the controls ask of the player pane.
class VQOSCDelegate {
public:
  virtual ~VQOSCDelegate() = default;
  virtual void oscDidBeginEdit(VQOSC *control) = 0;
  virtual void oscDidEndEdit(VQOSC *control) = 0;
  virtual void oscSelectionChanged(const QVariantMap &info) = 0;
  virtual void oscCreateText(const QVariant &request) = 0;
  virtual void updateViewerWithOSCOutput(const std::shared_ptr<VQObject> &output) = 0;
  virtual double viewerAspectRatio() const = 0;
  virtual double time() const = 0;
  // The clips under the time, in hit-test order (variants of VQObject).
  virtual QVariantList clipsAtTime(double seconds) const = 0;
  virtual std::shared_ptr<VQObject> containerGraph() const = 0;
};

// A mouse event as the controls see it: viewer points, y up.
struct VQOSCMouseEvent {
  QPointF location;
  int clickCount = 1;
  VQModifierFlags modifiers = VQModifierNone;
};

class VQOSC : public QObject, public VQViewerOnScreenControl, public VQObservable {
  Q_OBJECT
public:
  explicit VQOSC(QObject *parent = nullptr);
  ~VQOSC() override;

  // Element dictionaries: {"type": "handle"|"center"|"inside", "position": n}.
  static QVariantMap handleElement(int position);
  static QVariantMap centerElement(std::optional<int> position = std::nullopt);
  static QVariantMap insideElement();
  static int handlePositionOfElement(const QVariantMap &element);
  static QString elementType(const QVariantMap &element);
  // A cursor picture of the application's resources at cursor size (null when missing).
  static QPixmap cursorPixmapNamed(const char *name);

  // VQViewerOnScreenControl.
  void prepareOpenGL() override;
  void setViewerROI(const QRectF &rect) override;
  void setViewport(const QSizeF &size) override;
  void setViewTransform(const QTransform &transform) override { viewportTransform_ = transform; }
  std::vector<VQTrackingArea> trackingAreas() const override;
  void oscWillDraw() override {}
  void draw() override;
  void show() override { isVisible_ = true; }
  void hide() override { isVisible_ = false; }
  void setContext(const std::shared_ptr<VQObject> &context) override { context_ = context; }
  void updateGraph(const std::shared_ptr<VQObject> &object) override;
  bool canHandle(const std::shared_ptr<VQObject> &graph) const override { return graph != nullptr; }
  void setTimelineSelected(bool selected) override { timelineSelected_ = selected; }

  // Set-up by the pane.
  virtual void setViewer(VQViewerBase *viewer);
  VQViewerBase *viewer() const;
  void setDelegate(VQOSCDelegate *delegate) { delegate_ = delegate; }
  VQOSCDelegate *delegate() const { return delegate_; }
  void setupOpenGL();
  virtual bool hasPreviewPin() const { return false; }
  virtual std::shared_ptr<VQObject> previewPinForGraph(const std::shared_ptr<VQObject> &graph) const { return graph; }
  std::shared_ptr<VQObject> context() const { return context_; }
  bool timelineSelected() const { return timelineSelected_; }
  bool isVisible() const { return isVisible_; }
  bool isEditing() const { return isEditing_; }

  // The result of the current edit, observable under "outputPin".
  std::shared_ptr<VQObject> outputPin() const { return outputPin_; }
  void setOutputPin(const std::shared_ptr<VQObject> &output);
  QVariant valueForKey(const QString &key) const override;

  // Responder chain.
  virtual bool mouseDown(const VQOSCMouseEvent &event);
  virtual bool mouseDragged(const VQOSCMouseEvent &event);
  virtual bool mouseUp(const VQOSCMouseEvent &event);
  virtual void mouseEntered(const VQTrackingArea *area);
  virtual void mouseExited(const VQTrackingArea *area);
  virtual bool keyDown(QKeyEvent *) { return false; }
  // Reports of a rectangle control over the viewer (the text control's box
  // and text); the base ignores them.
  virtual void boxChanged(const QVariantMap &) {}
  virtual void selectionChanged(const QVariantMap &) {}
  virtual void textChanged(const QVariantMap &) {}

signals:
  // The hover areas moved: whoever feeds the pointer takes them again.
  void trackingAreasChanged();

public:

  virtual void beginEditing();
  virtual void endEditing();
  void resetEditOperation();
  void updateViewer(const std::shared_ptr<VQObject> &object);

  // Geometry (view space unless said otherwise).
  QVariantMap selectedElement() const { return selectedElement_; }
  QVariantMap elementAtPoint(const QPointF &point) const;
  bool pointInsideBorder(const QPointF &point) const;
  std::shared_ptr<VQObject> objectAtPoint(const QPointF &point) const;
  std::optional<QCursor> cursorForElement(const QVariantMap &element) const;
  QPointF handleAtPosition(int position) const; // graph space
  QRectF handleRectAtPosition(int position) const;
  virtual QPointF centrePt() const;
  QRectF centerRect() const;
  QRectF frameRect() const { return viewerROI_; }
  virtual QRectF borderRect() const;
  QRectF rect() const; // graph space
  QColor oscColor() const;
  virtual bool canRotate() const { return false; }
  QRectF viewerROI() const { return viewerROI_; }
  QSizeF viewport() const { return viewport_; }
  QRectF graphRect() const { return graphRect_; }
  void setGraphRect(const QRectF &rect) { graphRect_ = rect; }
  QPointF lastEditPoint() const { return lastEditPoint_; }
  QPointF startEditPoint() const { return startEditPoint_; }

  // Graph and transforms.
  vq_sptr<zi_graph> graph() const { return graph_; }
  vq_sptr<zi_timeline> graphOwner() const { return graphOwner_; }
  vq_sptr<zi_context> engineContext() const;
  virtual QTransform xformTransform(const vq_sptr<zi_xform_node> &node, const vq_sptr<zi_graph> &graph) const;
  QTransform framingTransform(const vq_sptr<zi_framing_node> &node, const vq_sptr<zi_graph> &graph) const;
  QTransform graphTransform(const vq_sptr<zi_graph> &graph) const;
  QTransform assetTransform() const;
  QTransform containerTransform() const;
  QTransform parentTransform() const { return assetTransform() * containerTransform(); }
  QTransform objectTransform() const { return graphTransform(graph_) * parentTransform(); }
  QTransform clipTransform(const vq_sptr<zi_clip> &clip) const;
  virtual void updateTransform() { transform_ = objectTransform() * viewportTransform_; }
  QTransform transform() const { return transform_; }
  void setTransform(const QTransform &transform) { transform_ = transform; }
  QTransform viewportTransform() const { return viewportTransform_; }

  // Display switches for draw.
  bool displayBorder = true, displayCenter = true, displayCrosshair = true, displayHandles = true,
       displayTranslationPath = true;
  double centerMaxRadius = 35, crosshairRadius = 5, handleMaxRadius = 8, handlePolySides = 8, centerScale = 1,
         crosshairWidth = 1;

protected:
  // Chooses the graph (and owner) for an object without reading any node.
  void takeGraph(const std::shared_ptr<VQObject> &object);
  void setGraph(const vq_sptr<zi_graph> &graph) { graph_ = graph; }
  void setGraphOwner(const vq_sptr<zi_timeline> &owner) { graphOwner_ = owner; }
  virtual void storeInitialState() {}
  // The edited graph (or the owner timeline rebuilt with it) as the output.
  void publishOutput(const vq_sptr<zi_mgraph> &editing);
  virtual void updateOutput() {}
  void setLastEditPoint(const QPointF &point) { lastEditPoint_ = point; }
  void setSelectedElement(const QVariantMap &element) { selectedElement_ = element; }
  void updateViewerTrackingAreas();
  void setViewerCursor(const std::optional<QCursor> &cursor);
  void redisplayViewer();
  void drawBorder();
  void drawHandlesWithSelected(int position);
  void drawCenter();
  void drawCrosshair();
  void drawTranslationPath();
  VQOSCRenderer *renderer() const { return renderer_.get(); }

private:
  QPointer<VQViewerBase> viewer_;
  VQOSCDelegate *delegate_ = nullptr;
  std::unique_ptr<VQOSCRenderer> renderer_;
  std::shared_ptr<VQObject> context_;
  std::shared_ptr<VQObject> outputPin_;
  vq_sptr<zi_graph> graph_;
  vq_sptr<zi_timeline> graphOwner_;
  QTransform transform_;
  QTransform viewportTransform_;
  QVariantMap selectedElement_;
  QSizeF viewport_;
  QPointF lastEditPoint_, startEditPoint_;
  QRectF viewerROI_;
  QRectF graphRect_;
  bool isEditing_ = false;
  bool isVisible_ = false;
  bool timelineSelected_ = true;
};
