// Keyframe edits of the shown channel: add, move, revalue, drag, delete,
// interpolation and plot-point type. Each makes a new engine pin in place of
// the channel pin; the edit is linked into a new clip graph for the viewer
// and, at the end of the gesture, taken by the segment and concluded as one
// undo step titled for the activity log.
#include "clip_view/VQKeyframeBar.h"
#include "clip_view/VQSegmentViewController.h"

#include "library/VQAsset.h"
#include "timeline_editor/VQTimelineControllerDelegate.h"
#include "timeline_model/VQEngineReading.h"

#include "vqbase/vq_asset.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_string.h"
#include "vqtimeline/vq_clip.h"

#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

constexpr vq_interpolation kLinear = 1;

vq_sptr<zi_string> notesFor(const QString &text) { return zi_string::create(text.toUtf8().constData()); }

} // namespace

// Copies a vector of 2 to 4 components with component i replaced: (3, 5, 7) with i = 1 and v = 9
// gives (3, 9, 7), and an i out of range gives a plain copy. With a null value, one component or
// more than 4, the result is the single number v.
vq_sptr<zi_value> VQValueWithComponent(const vq_sptr<zi_value> &value, int i, double v) {
  const uint64_t n = value ? value->_count() : 0;
  if (n < 2 || n > 4)
    return zi_value::create(vq_type_float64, &v, 1);
  double elements[4];
  value->_copy_values(vq_type_float64, 0, elements, n);
  if (i >= 0 && uint64_t(i) < n)
    elements[i] = v;
  return zi_value::create(vq_type_float64, elements, n);
}

// segmentTime counts from the start of the segment. The result is null without a library or a
// segment, and the callers then leave the channel pin as it is.
vq_sptr<zi_context> VQSegmentViewController::graphContext(double segmentTime) const {
  const vq_sptr<zi_library> lib = library();
  const vq_sptr<zi_segment> segment = segment_ ? segment_->base() : nullptr;
  if (!lib || !segment)
    return nullptr;
  return zi_segment::graph_context(segment, zi_context::create(lib, segmentTime, nullptr));
}

// x is a fraction of timeRange(). An animated channel gets a keyframe with its own value at that
// time; a static one is turned into an animated pin instead.
void VQSegmentViewController::addKeyframe(double x) {
  if (!segment_ || !channelPin_)
    return;
  const double t = host_ ? host_->nearestTime(x * timeRange()) : x * timeRange();
  if (const vq_sptr<zi_context> c = graphContext(t)) {
    const vq_sptr<zi_animpin> animated = vq_query<zi_animpin>(channelPin_);
    const vq_sptr<zi_pin> pin =
        animated ? vq_sptr<zi_pin>(animated->_add_keyframe(c, channelPin_->_value(c), kLinear,
                                                           notesFor(isArc() ? QStringLiteral("CONFLICT") : QString())))
                 : vq_sptr<zi_pin>(zi_animpin::create(channelPin_, c));
    if (pin)
      channelPin_ = pin;
  }
  updateView();
  finishEdit(true);
}

// Changes channelPin_ and the view but posts nothing: adjustKeyframe() follows with finishEdit()
// and dragKeyframe() with postUpdate(). segmentTime is relative to the segment, unlike
// record.time.
void VQSegmentViewController::setKeyframe(const VQKeyframeHandle &record, double v, double segmentTime) {
  if (!segment_ || !channelPin_)
    return;
  if (const vq_sptr<zi_context> c = graphContext(segmentTime)) {
    // Handles are numbered component by component within a keyframe, so with 3 components handle 7
    // is component 1 of keyframe 2, both counted from 0.
    const int component = record.vectorSize > 0 ? record.index % record.vectorSize : 0;
    const int k = VQKeyframeIndexOfHandle(&record);
    vq_sptr<zi_value> value = VQValueWithComponent(channelPin_->_value(c), component, v);
    vq_sptr<zi_pin> pin;
    if (const vq_sptr<zi_animpin> animated = vq_query<zi_animpin>(channelPin_)) {
      // The other components keep the keyframe's own values, not the curve's.
      const vq_sptr<zi_array> keys = animated->_keyframes();
      const vq_sptr<zi_keyframe> key =
          keys && k >= 0 && uint64_t(k) < keys->_count() ? vq_query<zi_keyframe>(keys->_element(k)) : nullptr;
      if (record.vectorSize > 1 && key)
        value = VQValueWithComponent(key->_value(), component, v);
      if (k >= 0)
        pin = animated->_set_keyframe_value(uint64_t(k), c, value);
    } else {
      pin = channelPin_->_set_value(c, value);
    }
    if (pin)
      channelPin_ = pin;
  }
  updateViewOnDrag();
}

namespace {
// The segment times a keyframe may move between: one frame after the one
// before it and one frame before the one after it.
struct Neighbours {
  std::optional<double> previous, next;
};
// records holds vectorSize entries per keyframe, so with 3 components the neighbours of index 4
// are 1 and 7. The results are the neighbours' own times relative to bgn; the callers add or take
// off the one frame. A side with no keyframe stays empty.
Neighbours neighboursOf(const VQKeyframeHandle &record, const std::vector<VQKeyframeHandle> &records, double bgn) {
  Neighbours n;
  const int before = record.index - record.vectorSize, after = record.index + record.vectorSize;
  if (before >= 0 && size_t(before) < records.size())
    n.previous = records[size_t(before)].time - bgn;
  if (after >= 0 && size_t(after) < records.size())
    n.next = records[size_t(after)].time - bgn;
  return n;
}
} // namespace

void VQSegmentViewController::adjustKeyframe(const VQKeyframeHandle &record, double value, double time) {
  if (!segment_)
    return;
  double t = time - segment_->bgn();
  // Arrows and typed times keep the keyframes in time order.
  const Neighbours n = neighboursOf(record, keyFrames_, segment_->bgn());
  // A time on or past a neighbour ends one frame short of it. The frame step comes from the host,
  // so without a host the time is taken as given.
  if (host_ && n.previous && t <= *n.previous)
    t = host_->offsetTime(*n.previous, 1);
  else if (host_ && n.next && t >= *n.next)
    t = host_->offsetTime(*n.next, -1);
  setKeyframe(record, value, t);
  finishEdit(false);
}

std::optional<std::pair<double, double>> VQSegmentViewController::dragKeyframe(double, double, double px, double py,
                                                                               const VQKeyframeHandle &record) {
  // Read before the flag is set, so it is true for the first step of a drag alone; postArcUpdate()
  // then sends that step as a clickEvent and the later ones as dragEvent.
  firstDragEvent_ = !draggingKeyframe_;
  draggingKeyframe_ = true;
  const auto answer = updateKeyframe(px, py, record);
  draggedClip_ = postUpdate(true, false);
  return answer;
}

// px is a fraction of the range and py a normalised height. The answer is the timeline time and
// the value scaled by VQUiFactor(), while the keyframe itself gets the segment time and the
// unscaled value.
std::optional<std::pair<double, double>> VQSegmentViewController::updateKeyframe(double px, double py,
                                                                                 const VQKeyframeHandle &record) {
  if (!segment_)
    return std::nullopt;
  const double range = timeRange();
  const Neighbours n = neighboursOf(record, keyFrames_, segment_->bgn());
  // The keyframe may reach the segment's start or end but not a neighbour's own time, hence the
  // one-frame offset below. With a previous keyframe at 2 s, a drag to 1.5 s lands one frame after
  // 2 s.
  const double lo = n.previous.value_or(0), hi = n.next.value_or(range);
  const auto offset = [&](double t, qint64 frames) { return host_ ? host_->offsetTime(t, frames) : t; };
  double t = host_ ? host_->nearestTime(px * range) : px * range;
  // A NaN would fail both comparisons below and get through.
  if (!std::isfinite(t))
    t = lo;
  if (t <= lo)
    t = offset(lo, n.previous ? 1 : 0);
  else if (t >= hi)
    t = offset(hi, n.next ? -1 : 0);
  const double low = curve_.minValue(), high = curve_.maxValue();
  // A drag may go 2 % past the curve's range: for 10 to 20, a py of 1.5 becomes 1.02 and gives
  // 20.2. A low of 0 and a high of 1 or 100 are hard ends, so for 0 to 100 the same drag gives 102
  // and is held at 100. A story arc is held at both ends.
  const double y = std::clamp(std::isfinite(py) ? py : 0.0, -0.02, 1.02);
  double v = low + (high - low) * y;
  if (low == 0)
    v = std::max(v, 0.0);
  if (high == 1 || high == 100)
    v = std::min(v, high);
  if (isArc())
    v = std::clamp(v, low, high);
  setKeyframe(record, v, t);
  const QString name = channelPin_ ? QString::fromUtf8(channelPin_->_name() ? channelPin_->_name()->_characters() : "")
                                   : QString();
  return std::make_pair(t + segment_->bgn(), v * VQUiFactor(name, 1080));
}

// The drag state is cleared before finishEdit(), which may take this controller away. The number
// of keyframes is the same as before the drag, hence false.
void VQSegmentViewController::endDragKeyframe() {
  draggingKeyframe_ = false;
  draggedClip_.reset();
  finishEdit(false);
}

void VQSegmentViewController::deleteSelectedKeyframe() {
  if (selectedKeyInfo_)
    deleteKeyframe(*selectedKeyInfo_);
}

void VQSegmentViewController::deleteKeyframe(const VQKeyframeHandle &record) {
  if (!channelPin_)
    return;
  const vq_sptr<zi_animpin> animated = vq_query<zi_animpin>(channelPin_);
  const vq_sptr<zi_vpin> node = nodePin();
  // A copy differs from the node pin, so postUpdate() connects it to the input; the node pin
  // itself would make postUpdate() disconnect the input instead.
  const auto copyOfNodePin = [&]() -> vq_sptr<zi_pin> {
    return node ? vq_query<zi_vpin>(node->_copy()) : nullptr;
  };
  if (!animated) {
    if (const vq_sptr<zi_pin> copy = copyOfNodePin())
      channelPin_ = copy;
  } else {
    const double bgn = segment_ ? segment_->bgn() : 0;
    VQNearestKeys keys;
    keys.xPos = timeRange() != 0 ? (record.time - bgn) / timeRange() : 0;
    if (record.keyCount < 2) {
      // The parameter is static again, with the node's own value.
      if (const vq_sptr<zi_pin> copy = copyOfNodePin())
        channelPin_ = copy;
      selectNearest(keys);
      selectedKeyInfo_.reset();
      keyFrames_.clear();
    } else {
      const int k = VQKeyframeIndexOfHandle(&record);
      if (const vq_sptr<zi_animpin> pin = k >= 0 ? animated->_remove_keyframe_at(uint64_t(k)) : nullptr)
        channelPin_ = pin;
      selectedKeyInfo_.reset();
      const int vs = std::max(1, record.vectorSize);
      const size_t first = size_t(k) * size_t(vs);
      if (k > 0 && first - 1 < keyFrames_.size())
        keys.prevKey = keyFrames_[first - 1];
      if (first + size_t(vs) < keyFrames_.size()) {
        VQKeyframeHandle next = keyFrames_[first + size_t(vs)];
        next.index -= vs;
        keys.nextKey = next;
      }
      selectNearest(keys);
    }
  }
  updateView();
  finishEdit(true);
}

// On a story arc one call serves both cases, as plotPointChanged() heeds its remove flag when a
// point is selected and otherwise adds a point of type 0.
void VQSegmentViewController::keyframeButtonClicked() {
  // A click removes the selected keyframe or adds one at the playhead.
  const int kind = selectedKeyInfo_ ? 0 : 1;
  if (isArc())
    plotPointChanged(0, true);
  else
    interpolationChanged(kind);
}

// m is a tag from keyframeMenu(). On an animated channel 0 removes the selected keyframe or the
// one at the nearest-keys time, while 1 or 2 change the selected keyframe or add one. A static
// channel ignores 0 and becomes animated for the others.
void VQSegmentViewController::interpolationChanged(int m) {
  bar()->selectKeyframeItem(std::max(0, m));
  std::optional<int> select;
  if (m > 0) {
    // An added keyframe takes over the handle index of the next one, which moves back. After the
    // last keyframe it starts right behind the previous key's handle, so a previous index of 5
    // selects 6.
    select = 0;
    if (nearestKeys_ && nearestKeys_->nextKey)
      select = nearestKeys_->nextKey->index;
    else if (nearestKeys_ && nearestKeys_->prevKey)
      select = nearestKeys_->prevKey->index + 1;
  }
  if (!segment_ || !channelPin_)
    return;
  bool kc = false;
  const double range = timeRange();
  const vq_sptr<zi_animpin> animated = vq_query<zi_animpin>(channelPin_);
  if (library()) {
    if (!animated) {
      if (m > 0) {
        double t = nearestKeys_ ? nearestKeys_->xPos * range : range * 0.5;
        t = host_ ? host_->nearestTime(t) : t;
        if (const vq_sptr<zi_context> c = graphContext(t))
          if (const vq_sptr<zi_animpin> pin = zi_animpin::create(channelPin_, c))
            channelPin_ = pin;
      }
    } else if (m == 0) {
      if (selectedKeyInfo_) {
        deleteKeyframe(*selectedKeyInfo_);
        // deleteKeyframe() has already concluded the edit; going on to finishAndSelect() would
        // conclude it twice.
        return;
      }
      if (const vq_sptr<zi_context> c = nearestKeysContext()) {
        if (const vq_sptr<zi_animpin> pin = animated->_remove_keyframe(c))
          channelPin_ = pin;
        kc = true;
      }
    } else if (selectedKeyInfo_) {
      const int k = VQKeyframeIndexOfHandle(&*selectedKeyInfo_);
      if (const vq_sptr<zi_animpin> pin = k >= 0 ? animated->_set_interpolation_at(m, uint64_t(k)) : nullptr)
        channelPin_ = pin;
      select = selectedKeyInfo_->index;
    } else {
      kc = addKeyframeAtNearestKeys(m, isArc() ? QStringLiteral("CONFLICT") : QString());
    }
  }
  finishAndSelect(kc, select);
}

// Swaps the plot-point name at the front of the notes and keeps what follows: if A and B are such
// names, "A at the door" becomes "B at the door". Notes that begin with the right name already, or
// with no known name, come back unchanged.
QString VQSegmentViewController::modifyPrefix(const QString &notes, int type) {
  const QString prefix = VQPlotPointName(type);
  if (notes.startsWith(prefix))
    return notes;
  // Only the leading word names the point's type; the rest is the writer's.
  for (const QString &name : VQPlotPointNames())
    if (notes.startsWith(name))
      return prefix + notes.mid(name.size());
  return notes;
}

// The remove flag counts with a selected point; with none, a point of the given type is added at
// the nearest-keys time. A static channel keeps its pin.
void VQSegmentViewController::plotPointChanged(int type, bool remove) {
  if (!segment_ || !channelPin_)
    return;
  bar()->selectKeyframeItem(type);
  bool kc = false;
  std::optional<int> select;
  const vq_sptr<zi_animpin> animated = vq_query<zi_animpin>(channelPin_);
  if (library() && animated) {
    if (selectedKeyInfo_) {
      const int k = VQKeyframeIndexOfHandle(&*selectedKeyInfo_);
      vq_sptr<zi_animpin> pin;
      if (remove) {
        pin = k >= 0 ? animated->_remove_keyframe_at(uint64_t(k)) : nullptr;
        kc = true;
      } else {
        const double value = selectedKeyInfo_->value;
        pin = k >= 0 ? animated->_set_keyframe_value_and_notes(uint64_t(k), zi_value::create(vq_type_float64, &value, 1),
                                                              notesFor(modifyPrefix(selectedKeyInfo_->notes, type)))
                     : nullptr;
        select = selectedKeyInfo_->index;
      }
      if (pin)
        channelPin_ = pin;
    } else {
      kc = addKeyframeAtNearestKeys(kLinear, VQPlotPointName(type));
    }
  }
  finishAndSelect(kc, select);
}

vq_sptr<zi_context> VQSegmentViewController::nearestKeysContext() const {
  if (!nearestKeys_)
    return nullptr;
  const double t = nearestKeys_->xPos * timeRange();
  return graphContext(host_ ? host_->nearestTime(t) : t);
}

bool VQSegmentViewController::addKeyframeAtNearestKeys(int interpolation, const QString &notes) {
  const vq_sptr<zi_animpin> animated = vq_query<zi_animpin>(channelPin_);
  const vq_sptr<zi_context> c = animated ? nearestKeysContext() : nullptr;
  if (!c)
    return false;
  if (const vq_sptr<zi_animpin> pin = animated->_add_keyframe(c, channelPin_->_value(c), interpolation, notesFor(notes)))
    channelPin_ = pin;
  return true;
}

// handle is an index after the edit, so the view is updated first and the selection comes last.
// self is tested before view_, which cannot be read once the controller is deleted.
void VQSegmentViewController::finishAndSelect(bool keyCountChanged, std::optional<int> handle) {
  updateView();
  // The conclusion may replace this controller (a new row for the edited clip).
  QPointer<VQSegmentViewController> self(this);
  finishEdit(keyCountChanged);
  if (self && handle && view_)
    view_->selectHandle(*handle);
}

// Entries stand in the order of their tags, because interpolationChanged() passes the tag to
// selectKeyframeItem(), which takes a menu position.
QMenu *VQSegmentViewController::keyframeMenu(QWidget *parent) {
  auto *menu = new QMenu(QStringLiteral("Keyframe"), parent);
  const std::pair<const char *, int> items[] = {{"None", 0}, {"Linear", 1}, {"Smooth", 2}};
  for (const auto &[title, tag] : items) {
    QAction *item = menu->addAction(QString::fromLatin1(title));
    item->setData(tag);
    connect(item, &QAction::triggered, this, [this, tag = tag] { interpolationChanged(tag); });
  }
  return menu;
}

QMenu *VQSegmentViewController::plotPointMenu(QWidget *parent) {
  auto *menu = new QMenu(VQSegmentView::plotPointMenuTitle(), parent);
  const char *titles[] = {"Setup", "Conflict", "Climax", "Resolution"};
  for (int type = 0; type < 4; ++type) {
    QAction *item = menu->addAction(QString::fromLatin1(titles[type]));
    item->setData(type);
    connect(item, &QAction::triggered, this, [this, type] { plotPointChanged(type); });
  }
  return menu;
}

// ---- posting ----

void VQSegmentViewController::postArcUpdate(bool drag, bool keyCountChanged) {
  // postUpdate() has checked host_ and segment_ before calling here. A story arc is kept in the
  // metadata of the clip's asset, not in the clip's graph, so the asset is found by the clip's
  // handle.
  const std::shared_ptr<VQObject> clipObject = segment_->pin();
  const vq_sptr<zi_clip> clip = clipObject ? vq_query<zi_clip>(clipObject->base()) : nullptr;
  const vq_sptr<zi_library> lib = library();
  const vq_sptr<zi_asset> asset = clip && lib ? lib->_asset(clip->_handle()) : nullptr;
  if (!asset)
    return;
  const vq_sptr<zi_dict> entry = vq_dict_of({{VQKey("story-arc"), channelPin_}});
  const vq_sptr<zi_dict> meta = asset->_meta() ? asset->_meta()->_merge(entry) : entry;
  const vq_sptr<zi_asset> changed = zi_asset::create(asset->_handle(), meta, asset->_object());
  // The document keeps an undo step for a click only: a drag is one step
  // taken before its first change, adding or removing a point one step.
  QString type = drag ? (firstDragEvent_ ? QStringLiteral("clickEvent") : QStringLiteral("dragEvent"))
                      : QStringLiteral("releaseEvent");
  // finishEdit() posts with drag false, so without this an added or removed point would go out as
  // a releaseEvent.
  if (keyCountChanged)
    type = QStringLiteral("clickEvent");
  host_->postUpdateToAsset({{QStringLiteral("VQObject"), VQVariantFromObject(VQAsset::assetWithAsset(changed))},
                            {QStringLiteral("updateType"), type},
                            {QStringLiteral("changeType"), QStringLiteral("pinChanged")}});
}

// Returns what the host gives back for the edited graph. For a story arc the change goes to the
// asset and the result is null; updateDocument() then leaves the segment's clip alone.
std::shared_ptr<VQObject> VQSegmentViewController::postUpdate(bool drag, bool keyCountChanged) {
  if (!host_ || !channelPin_ || selectedPinInfo_.isEmpty() || !segment_)
    return nullptr;
  if (isArc()) {
    postArcUpdate(drag, keyCountChanged);
    return nullptr;
  }
  const vq_sptr<zi_graph> graph = graphForClip();
  const vq_sptr<zi_vpin> node = nodePin();
  if (!graph || !node)
    return nullptr;
  // The node's input now takes its value from the channel pin.
  const vq_sptr<zi_mgraph> working = zi_mgraph::create(graph);
  if (!working)
    return nullptr;
  // When the channel pin is the node pin itself there is no separate source, so the input is
  // connected to null.
  if (channelPin_ != vq_sptr<zi_pin>(node))
    working->_connect(channelPin_, node);
  else
    working->_connect(nullptr, node);
  const vq_sptr<zi_graph> edited = working->_graph();
  return edited ? host_->postUpdateToClip(segment_->pin(), VQObject::newWithObject(edited)) : nullptr;
}

void VQSegmentViewController::updateDocument(const std::shared_ptr<VQObject> &clip, bool keyCountChanged,
                                             const QString &edit) {
  if (!segment_)
    return;
  const QString title =
      !edit.isEmpty() ? edit
                      : QStringLiteral("%1 moved on %2")
                            .arg(isArc() ? QStringLiteral("Arc Point") : QStringLiteral("Keyframe"), segment_->title());
  const VQSegmentModelPtr segment = segment_;
  const VQTimelineModelPtr timeline = host_ ? host_->timeline() : nullptr;
  QVariantMap info{{QStringLiteral("info"), title}};
  if (clip) {
    segment->setClip(clip);
    info.insert(QStringLiteral("updateType"), QStringLiteral("clickEvent"));
  } else {
    info.insert(QStringLiteral("updateType"), isArc() && keyCountChanged ? QStringLiteral("keyCountChangedEvent")
                                                                         : QStringLiteral("releaseEvent"));
  }
  // The conclusion may hand the tab a new library and new rows: this
  // controller may be gone when it returns.
  if (timeline)
    timeline->concludeEditingOperation(std::make_shared<VQTimelineConclusionInfo>(info));
}

// The post has to run first, since its result is the clip that updateDocument() stores. Callers
// should be done with this controller beforehand, as it may be gone on return.
void VQSegmentViewController::finishEdit(bool keyCountChanged) {
  updateDocument(postUpdate(false, keyCountChanged), keyCountChanged);
}
