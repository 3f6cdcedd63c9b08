#include "clip_view/VQClipEditingHost.h"

#include "timeline_editor/VQTimelineViewController.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_time.h"
#include "vqtimeline/vq_clip.h"

#include <cmath>

double VQClipEditingHost::offsetTime(double seconds, qint64 frameOffset) const {
  const double rate = fps();
  const double frames = seconds * rate;
  if (!(rate > 0) || !std::isfinite(frames))
    return seconds;
  // The frame at or after t, not the nearest: a key on a frame stays there.
  const int64_t k = int64_t(std::ceil(frames - 1e-6));
  return vq_time_from_frames(k + frameOffset, rate);
}

std::shared_ptr<VQObject> VQClipEditingHost::postUpdateToClip(const std::shared_ptr<VQObject> &clipObject,
                                                              const std::shared_ptr<VQObject> &graphObject) {
  const vq_sptr<zi_clip> clip = clipObject ? vq_query<zi_clip>(clipObject->base()) : nullptr;
  const vq_sptr<zi_graph> graph = graphObject ? vq_query<zi_graph>(graphObject->base()) : nullptr;
  if (!clip || !graph)
    return nullptr;
  const vq_sptr<zi_dict> entry = vq_dict_of({{zi_clip::kGraphKey(), graph}});
  const vq_sptr<zi_dict> state = clip->_state();
  const vq_sptr<zi_clip> edited = zi_clip::create(state ? state->_merge(entry) : entry);
  return edited ? VQObject::newWithObject(edited) : nullptr;
}

VQTabClipEditingHost::VQTabClipEditingHost(VQTimelineViewController *tab) : QObject(tab), tab_(tab) {}

VQTabClipEditingHost *VQTabClipEditingHost::forTab(VQTimelineViewController *tab) {
  if (!tab)
    return nullptr;
  if (auto *host = tab->findChild<VQTabClipEditingHost *>(QString(), Qt::FindDirectChildrenOnly))
    return host;
  return new VQTabClipEditingHost(tab);
}

double VQTabClipEditingHost::fps() const {
  const double rate = tab_ ? tab_->timescale() : 0;
  return rate > 0 ? rate : 24;
}

void VQTabClipEditingHost::jumpToTime(double seconds) {
  if (tab_)
    tab_->setPlayhead(seconds);
}

double VQTabClipEditingHost::playhead() const { return tab_ ? tab_->playhead() : 0; }

VQTimelineModelPtr VQTabClipEditingHost::timeline() const { return tab_ ? tab_->representedObject() : nullptr; }
