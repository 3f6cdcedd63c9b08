#pragma once
// The player pane's side of the on-screen controls: the tool modes that make
// one control the viewer's active one, the live preview of a control's output
// (an edited timeline and a context whose catalog holds the edited asset,
// shown without touching the document) and the commit at the end of a
// gesture, posted as one asset change from the pane.

#include "viewer/VQOSC.h"

#include "kit/VQClickCounter.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QKeyEvent;
class QMouseEvent;
class VQPlayerViewController;
class VQViewerBase;
class VQViewerFramingOSC;
class VQViewerTextOSC;
class VQViewerTransformOSC;

class VQPlayerOSCEdits : public QObject, public VQOSCDelegate {
  Q_OBJECT
public:
  explicit VQPlayerOSCEdits(VQPlayerViewController *pane);
  ~VQPlayerOSCEdits() override;
  // The pane's own (made with the pane).
  static VQPlayerOSCEdits *forPane(const VQPlayerViewController *pane);

  VQViewerTransformOSC *transformOSC() const { return transformOSC_.get(); }
  VQViewerFramingOSC *framingOSC() const { return framingOSC_.get(); }
  VQViewerTextOSC *textOSC() const { return textOSC_.get(); }
  VQOSC *activeOSC() const;

  // Tool modes.
  void enablePanMode();
  void enable2DMode();
  void enableFramingMode();
  void enable3DMode() {}
  void enableTextMode();
  void enableOSC(VQOSC *control);
  void disableActiveOSC();

  // Viewer events, active control first; true when it consumed the event.
  bool mousePressed(QMouseEvent *event, const QPointF &viewerPoint);
  bool mouseMoved(QMouseEvent *event, const QPointF &viewerPoint);
  bool mouseReleased(QMouseEvent *event, const QPointF &viewerPoint);

  // VQOSCDelegate.
  void oscDidBeginEdit(VQOSC *) override {}
  void oscDidEndEdit(VQOSC *control) override;
  void oscSelectionChanged(const QVariantMap &info) override;
  void oscCreateText(const QVariant &request) override;
  void updateViewerWithOSCOutput(const std::shared_ptr<VQObject> &output) override;
  double viewerAspectRatio() const override;
  double time() const override;
  QVariantList clipsAtTime(double seconds) const override;
  std::shared_ptr<VQObject> containerGraph() const override;

  // What enableOSC hands the control.
  std::shared_ptr<VQObject> currentContext() const;
  std::shared_ptr<VQObject> currentGraph() const;
  bool viewerSelectionVisible() const;
  // The active control's hover areas, fed with the pointer over the viewer.
  VQHoverTracker &hoverTracker() { return hoverTracker_; }
  void updateTrackingAreas();

private:
  VQPlayerViewController *pane_;
  // Kept here: the pane's own members are gone when its children are destroyed.
  QPointer<VQViewerBase> viewer_;

  std::unique_ptr<VQViewerTransformOSC> transformOSC_;
  std::unique_ptr<VQViewerFramingOSC> framingOSC_;
  std::unique_ptr<VQViewerTextOSC> textOSC_;
  VQObservationToken outputObservation_;
  VQClickCounter clicks_;
  VQHoverTracker hoverTracker_;
  bool pressConsumed_ = false;
};
