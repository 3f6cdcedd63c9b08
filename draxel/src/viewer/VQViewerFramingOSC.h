#pragma once
// The viewer's crop control: the eight square handles move one edge (two at
// a corner, keeping the window's aspect unless Option is held), a drag
// inside moves the whole window, a double click resets the handle's edges or
// centres the window. The crop is (left, bottom, right, top), each a
// fraction of the source picture; nothing is clamped.

#include "viewer/VQOSC.h"

#include "vqbase/vq_framing.h"

#include <array>


using VQCrop = std::array<double, 4>; // left, bottom, right, top

class VQViewerFramingOSC : public VQOSC {
  Q_OBJECT
public:
  explicit VQViewerFramingOSC(QObject *parent = nullptr);

  VQCrop crop() const { return crop_; }
  void setCrop(const VQCrop &crop);
  double ratio() const { return ratio_; }
  vq_sptr<zi_framing_node> node() const { return node_; }
  void resetToDefaultTransformState();
  // A graph-space displacement as fractions of the source picture.
  QPointF normalizeDelta(double dx, double dy) const;
  // Change of (left, bottom, right, top) for a handle moved by fractions.
  VQCrop cropForHandlePosition(int position, double dx, double dy, bool option) const;

  void updateGraph(const std::shared_ptr<VQObject> &object) override;
  bool mouseDragged(const VQOSCMouseEvent &event) override;
  bool mouseUp(const VQOSCMouseEvent &event) override;

protected:
  void storeInitialState() override;
  void updateOutput() override;

private:
  double formatAspect() const;
  vq_rectd sourceRect(const vq_sptr<zi_context> &context) const;
  double calcRatio() const;

  VQCrop crop_{};
  VQCrop startCrop_{};
  QTransform inverse_;
  double ratio_ = 1;
  vq_sptr<zi_framing_node> node_;
};
