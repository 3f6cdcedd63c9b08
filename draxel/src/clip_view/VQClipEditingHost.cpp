#include "clip_view/VQClipEditingHost.h"

#include "timeline_editor/VQTimelineViewController.h"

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

double VQTabClipEditingHost::offsetTime(double seconds, qint64 frameOffset) const {
  return tab_ ? tab_->offsetTime(seconds, frameOffset) : seconds;
}

void VQTabClipEditingHost::jumpToTime(double seconds) {
  if (tab_)
    tab_->setPlayhead(seconds);
}

double VQTabClipEditingHost::playhead() const { return tab_ ? tab_->playhead() : 0; }

std::shared_ptr<VQObject> VQTabClipEditingHost::postUpdateToClip(const std::shared_ptr<VQObject> &clip,
                                                                 const std::shared_ptr<VQObject> &graph) {
  return tab_ ? tab_->postUpdateToClip(clip, graph) : nullptr;
}

VQTimelineModelPtr VQTabClipEditingHost::timeline() const { return tab_ ? tab_->representedObject() : nullptr; }
