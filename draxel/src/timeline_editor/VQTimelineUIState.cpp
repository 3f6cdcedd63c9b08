// A tab's interface state as stored with the project: selection, playhead,
// zoom, and per row and per clip box their own small states, keyed by the
// unique ids that survive saving. Stored files are not trusted: values of
// the wrong kind, non-finite numbers and rows shorter than collapsed are
// skipped one by one.
#include "timeline_editor/VQTimelineViewController.h"

#include "clip_view/VQSegmentViewController.h"
#include "timeline_editor/VQDelayedCalls.h"
#include "timeline_editor/VQTimeBarView.h"
#include "timeline_editor/VQTrackView.h"
#include "timeline_editor/VQTrackViewController.h"

#include <cmath>

namespace {
const QString kSelection = QStringLiteral("timeline-selection");
const QString kPlayhead = QStringLiteral("timeline-playhead");
const QString kZoom = QStringLiteral("timeline-zoom");
const QString kTracks = QStringLiteral("timeline-tracks-ui");
const QString kSegments = QStringLiteral("timeline-segments-ui");
const QString kTrackHeight = QStringLiteral("track-height");

// A finite number stored as a number, else nothing.
std::optional<double> finiteNumber(const QVariant &value) {
  const int type = value.typeId();
  if (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong &&
      type != QMetaType::UInt && type != QMetaType::ULongLong && type != QMetaType::Float)
    return std::nullopt;
  const double number = value.toDouble();
  return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

bool isString(const QVariant &value) { return value.typeId() == QMetaType::QString; }

// A row state with its height dropped when it is no usable height.
QVariantMap checkedTrackState(QVariantMap state) {
  // An unusable height is taken out alone; the row's other entries still reach it.
  if (state.contains(kTrackHeight)) {
    const std::optional<double> height = finiteNumber(state.value(kTrackHeight));
    if (!height || *height < VQTrackView::collapsedHeight)
      state.remove(kTrackHeight);
  }
  return state;
}
} // namespace

// Rows and boxes go into two flat maps keyed by uid, so restoring finds them again even if rows
// changed order or a box moved to another row. Empty maps are left out of the state.
QVariantMap VQTimelineViewController::encodeUIState() const {
  QVariantList selection;
  for (const VQSegmentModelPtr &segment : selection_->selectedSegments())
    selection << segment->uid();
  QVariantMap state{{kSelection, selection}, {kPlayhead, playhead_}, {kZoom, scaleX_}};
  QVariantMap tracks, segments;
  for (VQTrackViewController *row : rows_) {
    tracks.insert(row->track()->uid(), row->encodeUIState());
    for (VQSegmentViewController *controller : row->segmentControllers())
      segments.insert(controller->segment()->uid(), controller->encodeUIState());
  }
  if (!tracks.isEmpty())
    state.insert(kTracks, tracks);
  if (!segments.isEmpty())
    state.insert(kSegments, segments);
  return state;
}

void VQTimelineViewController::restoreUIState(const QVariantMap &state) {
  // Without a model the state is just set aside; a second call before there is one replaces the
  // first.
  if (!model_) {
    unrestoredUiState_ = state;
    return;
  }
  reallyRestore(state);
}

void VQTimelineViewController::reallyRestore(const QVariantMap &state) {
  // Uids that match no box are skipped. When none is left, for example because the stored list was
  // empty, the present selection stays as it was rather than being cleared.
  if (state.contains(kSelection)) {
    VQSegmentList selected;
    for (const QVariant &uid : state.value(kSelection).toList())
      if (isString(uid))
        if (VQSegmentViewController *controller = segmentViewControllerForUID(uid.toString()))
          selected.push_back(controller->segment());
    if (!selected.empty())
      selectSegments(selected);
  }
  if (const std::optional<double> playhead = finiteNumber(state.value(kPlayhead)))
    setPlayhead(*playhead);
  if (const std::optional<double> zoom = finiteNumber(state.value(kZoom)))
    setScaleX(*zoom);
  // Handed to the clock with a zero delay instead of being called in the middle of the restore;
  // the stored playhead and zoom have been applied by this point.
  clock().after(0, this, [this] { jumpToPlayhead(); });
  const QVariantMap tracks = state.value(kTracks).toMap();
  // Walks the stored uids, not the rows: an entry whose row is gone is ignored, and a row without
  // an entry is not touched.
  for (auto it = tracks.begin(); it != tracks.end(); ++it)
    if (VQTrackViewController *row = trackViewControllerForUID(it.key()))
      row->restoreUIState(checkedTrackState(it.value().toMap()));
  const QVariantMap segments = state.value(kSegments).toMap();
  for (auto it = segments.begin(); it != segments.end(); ++it)
    if (VQSegmentViewController *controller = segmentViewControllerForUID(it.key()))
      controller->restoreUIState(it.value().toMap());
  timelineView_->timeBarView()->update();
}

// A linear search through the boxes of all rows. It gives null when none has the uid, which the
// restore relies on to skip stale entries; controllers without a segment are passed over.
VQSegmentViewController *VQTimelineViewController::segmentViewControllerForUID(const QString &uid) const {
  for (VQTrackViewController *row : rows_)
    for (VQSegmentViewController *controller : row->segmentControllers())
      if (controller->segment() && controller->segment()->uid() == uid)
        return controller;
  return nullptr;
}

VQTrackViewController *VQTimelineViewController::trackViewControllerForUID(const QString &uid) const {
  for (VQTrackViewController *row : rows_)
    if (row->track() && row->track()->uid() == uid)
      return row;
  return nullptr;
}
