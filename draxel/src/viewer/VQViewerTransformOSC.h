#pragma once
// The viewer's move, scale and rotate control: drags inside the frame move
// the clip, the eight handles scale it, the centre circle (on the pivot)
// rotates it; a double click resets what the element edits. Values live here
// during the drag; every change builds an edited copy of the graph as the
// output, and each setter posts its value for the inspector.

#include "viewer/VQOSC.h"

#include "vqbase/vq_transform.h"


// The values and the graph-to-view transform when an edit began.
struct VQTransformState {
  double rotation = 0;
  QPointF scale{1, 1};
  QPointF translation;
  QTransform transform;
  static VQTransformState defaultState() { return {}; }
};

class VQViewerTransformOSC : public VQOSC {
  Q_OBJECT
public:
  explicit VQViewerTransformOSC(QObject *parent = nullptr);

  double rotation() const { return rotation_; }
  QPointF scale() const { return scale_; }
  QPointF translation() const { return translation_; }
  QPointF pivot() const { return pivot_; }
  vq_sptr<zi_xform_node> node() const { return node_; }
  const VQTransformState &startState() const { return startState_; }
  void setRotation(double rotation);
  void setScale(const QPointF &scale);
  void setTranslation(const QPointF &translation);
  void resetToDefaultTransformState();
  // p -> pivot + translation + R(rotation) S(scale) (p - pivot).
  QTransform currentTransform() const;

  void updateGraph(const std::shared_ptr<VQObject> &object) override;
  bool canRotate() const override { return true; }
  QPointF centrePt() const override;
  QTransform xformTransform(const vq_sptr<zi_xform_node> &node, const vq_sptr<zi_graph> &graph) const override;
  bool mouseDragged(const VQOSCMouseEvent &event) override;
  bool mouseUp(const VQOSCMouseEvent &event) override;

protected:
  void storeInitialState() override;
  void updateOutput() override;

private:
  void rotateDrag(const QPointF &centre);
  void scaleDrag(int position, VQModifierFlags modifiers);
  void moveDrag();
  void postValue(const QString &name, double a, double b);
  void changed();

  double rotation_ = 0;
  QPointF scale_{1, 1};
  QPointF translation_;
  QPointF pivot_;
  vq_sptr<zi_xform_node> node_;
  VQTransformState startState_;
};
