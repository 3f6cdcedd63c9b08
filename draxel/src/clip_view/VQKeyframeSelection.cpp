// Which keyframe of the shown channel is selected, or which lie on both
// sides of the playhead, the keyframe buttons that follow them, and stepping
// the playhead from keyframe to keyframe.
#include "clip_view/VQKeyframeBar.h"
#include "clip_view/VQSegmentViewController.h"

#include <cmath>

// Handles are numbered component by component, so the division gives the keyframe: with vectorSize
// 2, handle 5 belongs to keyframe 2. A missing record or a vectorSize of zero or less gives -1.
int VQKeyframeIndexOfHandle(const VQKeyframeHandle *record) {
  if (!record || record->vectorSize <= 0)
    return -1;
  return record->index / record->vectorSize;
}

void VQSegmentViewController::updateKeyframeCtrl() {
  // A title bar not made yet takes these when it is.
  if (!bar_)
    return;
  const VQKeyframeHandle *record = selectedKeyInfo_ ? &*selectedKeyInfo_ : nullptr;
  const int n = VQKeyframeIndexOfHandle(record);
  int item = 0, count = -1;
  if (record) {
    count = record->keyCount;
    // A hold keyframe shows "None".
    item = isArc() ? VQPlotPointTypeForString(record->notes)
                   : (record->interpMode == 1 || record->interpMode == 2 ? record->interpMode : 0);
  }
  // Without a record both buttons stay off. With three keyframes, n = 0 allows only next, 1 allows
  // both and 2 only previous.
  bar_->prevButton()->setEnabled(record && n > 0);
  bar_->nextButton()->setEnabled(record && n < count - 1);
  bar_->selectKeyframeItem(item);
}

// Stops at the first keyframe at or after t, so keyFrames_ must ascend in time. With keyframes at
// 1 s and 2 s, t = 1.5 gives both neighbours and t = 3 only prevKey. An empty result means that a
// keyframe was close enough to be selected, not that none was found.
std::optional<VQNearestKeys> VQSegmentViewController::keyFramesNearestToTime(double t) {
  VQNearestKeys keys;
  const double range = timeRange();
  keys.xPos = range != 0 ? (t - (segment_ ? segment_->bgn() : 0)) / range : 0;
  for (size_t i = 0; i < keyFrames_.size(); ++i) {
    const VQKeyframeHandle &record = keyFrames_[i];
    // A keyframe within 1/120 s is selected rather than offered.
    if (std::abs(record.time - t) <= 1.0 / 120) {
      if (view_)
        view_->selectHandle(int(i));
      return std::nullopt;
    }
    if (t <= record.time) {
      if (i > 0)
        keys.prevKey = keyFrames_[i - 1];
      keys.nextKey = record;
      return keys;
    }
  }
  if (!keyFrames_.empty())
    keys.prevKey = keyFrames_.back();
  return keys;
}

void VQSegmentViewController::updateKeyframeCtrlAtTime(double t) {
  // Nothing is passed on when a keyframe was selected instead: selectNearest() would switch both
  // buttons off.
  if (const std::optional<VQNearestKeys> keys = keyFramesNearestToTime(t))
    selectNearest(keys);
}

void VQSegmentViewController::timeChanged(double t) {
  if (t == playheadTime_)
    return;
  // Stored even when the playhead is outside the clip, so that the next call compares with the
  // latest time.
  playheadTime_ = t;
  if (segment_ && t >= segment_->bgn() && t <= segment_->end() && view_ && view_->showAnimation())
    updateKeyframeCtrlAtTime(t);
}

void VQSegmentViewController::selectNearest(const std::optional<VQNearestKeys> &keys) {
  if (keys) {
    nearestKeys_ = keys;
    selectedKeyInfo_.reset();
    bar()->prevButton()->setEnabled(keys->prevKey.has_value());
    bar()->nextButton()->setEnabled(keys->nextKey.has_value());
  } else {
    bar()->prevButton()->setEnabled(false);
    bar()->nextButton()->setEnabled(false);
  }
  bar()->selectKeyframeItem(0);
}

void VQSegmentViewController::selectKeyframe(const VQKeyframeHandle &record) {
  selectedKeyInfo_ = record;
  nearestKeys_.reset();
  updateKeyframeCtrl();
}

namespace {
enum class Step { Previous, Next };
}

static std::optional<VQKeyframeHandle> stepFrom(const std::optional<VQKeyframeHandle> &selected,
                                                const std::optional<VQNearestKeys> &nearest,
                                                const std::vector<VQKeyframeHandle> &records, Step step) {
  // The selection wins over the neighbours: stepKeyframe() sets it without clearing nearestKeys_,
  // so both can be present.
  if (selected) {
    // Stepping keeps the component.
    const int i = selected->index + (step == Step::Next ? selected->vectorSize : -selected->vectorSize);
    if (i < 0 || i >= selected->keyCount * selected->vectorSize || size_t(i) >= records.size())
      return std::nullopt;
    return records[size_t(i)];
  }
  if (!nearest)
    return std::nullopt;
  return step == Step::Next ? nearest->nextKey : nearest->prevKey;
}

void VQSegmentViewController::prevKeyPressed() { stepKeyframe(false); }

void VQSegmentViewController::nextKeyPressed() { stepKeyframe(true); }

void VQSegmentViewController::stepKeyframe(bool forward) {
  const auto record = stepFrom(selectedKeyInfo_, nearestKeys_, keyFrames_, forward ? Step::Next : Step::Previous);
  if (!record)
    return;
  // The selection is replaced before the playhead moves, since updateTime() reads the time from
  // it.
  selectedKeyInfo_ = record;
  if (view_)
    view_->selectHandle(record->index);
  updateTime();
}

void VQSegmentViewController::updateTime() {
  if (host_ && selectedKeyInfo_)
    host_->jumpToTime(selectedKeyInfo_->time);
}
