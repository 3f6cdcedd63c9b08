// The clip's sound level from the bar's volume pop-over: the gain node of the
// clip's graph set at the playhead (a keyframe there when the gain is
// animated). A drag shows each step in the viewer and becomes one undo step
// when the knob is let go; a key, wheel or page click is one step at once.
#include "clip_view/VQSegmentViewController.h"
#include "clip_view/VQVolumeControl.h"

#include "nodes/VQNode.h"
#include "viewer/VQOSCGraph.h"

#include "vqbase/vq_audio_gain.h"

#include <QSlider>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
vq_sptr<zi_pin> gainSource(const vq_sptr<zi_graph> &graph, const vq_sptr<zi_audio_gain_node> &node) {
  const vq_sptr<zi_vpin> gain = node ? node->_gain_pin() : nullptr;
  if (!gain)
    return nullptr;
  const vq_sptr<zi_pin> source = graph->_source_of(gain);
  return source ? source : vq_sptr<zi_pin>(gain);
}
} // namespace

double VQSegmentViewController::levelEditTime() const {
  if (!segment_)
    return 0;
  const double t = playheadTime_ - segment_->bgn();
  return std::isfinite(t) ? std::clamp(t, 0.0, std::max(0.0, timeRange())) : 0.0;
}

std::optional<double> VQSegmentViewController::soundLevel() {
  const vq_sptr<zi_graph> graph = graphForClip();
  const vq_sptr<zi_pin> gain = graph ? gainSource(graph, findGraphNode<zi_audio_gain_node>(graph, 0)) : nullptr;
  const vq_sptr<zi_context> c = gain ? graphContext(levelEditTime()) : nullptr;
  const vq_sptr<zi_value> value = c ? gain->_value(c) : nullptr;
  if (!value || value->_count() < 1)
    return std::nullopt;
  const double decibels = value->element_as<double>(0);
  return std::isfinite(decibels) ? std::optional<double>(decibels) : std::nullopt;
}

void VQSegmentViewController::showVolmeControl(QWidget *sender) {
  if (!segment_ || !view_)
    return;
  if (!volumeControl_) {
    volumeControl_ = new VQVolumeControl(view_);
    connectVolumeControl();
  }
  volumeControl_->setLevel(soundLevel().value_or(0));
  volumeControl_->setEnabled(!segment_->isLocked() && soundLevel().has_value());
  volumeControl_->showRelativeTo(sender);
  volumeControl_->slider()->setFocus();
}

void VQSegmentViewController::connectVolumeControl() {
  connect(volumeControl_, &VQVolumeControl::levelChanged, this,
          [this](double decibels, bool dragging) { soundLevelChanged(decibels, dragging); });
  connect(volumeControl_, &VQVolumeControl::dragFinished, this, [this] { endSoundLevelDrag(); });
}

void VQSegmentViewController::adoptVolumeControl(VQSegmentViewController &other) {
  VQVolumeControl *control = std::exchange(other.volumeControl_, nullptr);
  if (!control)
    return;
  control->disconnect(&other);
  if (!control->isVisible() || !view_) {
    control->deleteLater();
    return;
  }
  // A new parent hides a window: shown again where it was.
  const QRect where = control->geometry();
  control->setParent(view_, control->windowFlags());
  volumeControl_ = control;
  connectVolumeControl();
  control->setGeometry(where);
  control->show();
  control->slider()->setFocus();
}

vq_sptr<zi_graph> VQSegmentViewController::graphWithSoundLevel(double decibels) {
  const vq_sptr<zi_graph> graph = graphForClip();
  const vq_sptr<zi_audio_gain_node> node = findGraphNode<zi_audio_gain_node>(graph, 0);
  const vq_sptr<zi_context> c = node ? graphContext(levelEditTime()) : nullptr;
  if (!c || !std::isfinite(decibels))
    return nullptr;
  const double level = std::clamp(decibels, VQVolumeControl::kMinimum, VQVolumeControl::kMaximum);
  return VQNode::updateGraph(graph, node, zi_audio_gain_node::kGainKey(), zi_value::create(vq_type_float64, &level, 1),
                             c);
}

void VQSegmentViewController::soundLevelChanged(double decibels, bool dragging) {
  if (!host_ || !segment_ || segment_->isLocked())
    return;
  if (dragging) {
    // Each step starts again from the clip as it was before the drag.
    if (const vq_sptr<zi_graph> edited = graphWithSoundLevel(decibels)) {
      draggedLevel_ = decibels;
      host_->postUpdateToClip(segment_->pin(), VQObject::newWithObject(edited));
    }
    return;
  }
  draggedLevel_.reset();
  const vq_sptr<zi_graph> edited = graphWithSoundLevel(decibels);
  if (!edited)
    return;
  const std::shared_ptr<VQObject> clip = host_->postUpdateToClip(segment_->pin(), VQObject::newWithObject(edited));
  updateDocument(clip, false, QStringLiteral("Volume changed on %1").arg(segment_->title()));
}

void VQSegmentViewController::endSoundLevelDrag() {
  if (const std::optional<double> level = std::exchange(draggedLevel_, std::nullopt))
    soundLevelChanged(*level, false);
}
