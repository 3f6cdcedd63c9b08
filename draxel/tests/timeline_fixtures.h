#pragma once
// Engine timelines and a recording delegate for the timeline model tests.

#include "timeline_model/VQTimelineModel.h"
#include "timeline_model_fixtures.h"

#include <QStringList>

#include <vector>

namespace tlfix {

// A timeline of the tracks at the rate; every track carries the same rate
// (0: no "timescale" anywhere).
vq_sptr<zi_timeline> timeline(const std::vector<std::vector<vq_sptr<zi_segment>>> &tracks, double rate = 25);
vq_sptr<zi_timeline> timelineOfTracks(const std::vector<vq_sptr<zi_track>> &tracks, double rate = 25);
// Track of the rate.
vq_sptr<zi_track> rateTrack(const std::vector<vq_sptr<zi_segment>> &segments, double rate = 25);

// A project, one scene and three shots, each node's asset a story group.
// Shot i shows media i % 2 from 0 for 3 + i s. The scene shows shot 0 at
// [0, 3) and shot 1 at [3, 7) on track 0, shot 2 at [1, 6) on track 1; the
// project shows media 0 at [0, 20) and the scene at [20, 27). Rate 25.
// Node ids are "project", "scene", "shot0" ... With no media given, two
// stand-in assets are made.
struct StoryLibrary {
  std::vector<vq_sptr<zi_asset>> media;
  vq_sptr<zi_handle> project, scene, shots[3];
  vq_sptr<zi_library> lib;
  vq_sptr<zi_storynode> node(const char *id) const;
  vq_sptr<zi_timeline> timelineOf(const vq_sptr<zi_handle> &handle) const;
  // The media's clip range (end of its "MediaTimeRangeKey", else 100 s).
  double mediaLength(size_t i) const;
};
StoryLibrary storyLibrary(std::vector<vq_sptr<zi_asset>> media = {});
// The asset of the handle with the object replaced.
vq_sptr<zi_asset> withObject(const vq_sptr<zi_library> &lib, const vq_sptr<zi_handle> &handle,
                             const vq_sptr<zi_instance> &object);

// "begin", "conclude:<name or nil>", "will:<name>", "did:<name>", in order.
class RecordingDelegate : public VQTimelineModelDelegateProtocol {
public:
  QStringList calls;
  std::function<void(VQTimelineModel *)> onConclude;
  int count(const QString &call) const { return int(calls.count(call)); }
  void timelineDidBeginEditingOperation(VQTimelineModel *, const std::shared_ptr<VQTimelineEditingInfo> &) override {
    calls << "begin";
  }
  void timelineDidConcludeEditingOperation(VQTimelineModel *model,
                                           const std::shared_ptr<VQTimelineEditingInfo> &op) override {
    calls << "conclude:" + (op ? op->editingOperationName() : QStringLiteral("nil"));
    if (onConclude)
      onConclude(model);
  }
};

} // namespace tlfix
