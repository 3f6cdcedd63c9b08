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
