// A clip view's transitions: adding one at a clip's edge, the kinds a
// transition clip offers in its pop-up and menu, and changing its kind,
// which moves its span to the side the new kind stands on and hands the
// new timeline to the document as one undo step.
#include "clip_view/VQSegmentViewController.h"

#include "clip_view/VQKeyframeBar.h"
#include "timeline_model/VQTransitionNodes.h"
#include "library/VQAsset.h"
#include "nodes/VQEventValues.h"
#include "nodes/VQNode.h"
#include "timeline_model/VQTrackModel.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_library.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_mtimeline.h"
#include "vqtimeline/vq_mtrack.h"
#include "vqtimeline/vq_timeline.h"
#include "vqtimeline/vq_track.h"

#include <QFontMetricsF>
#include <QMenu>

#include <cmath>

namespace {

const QString kTransitionType = QStringLiteral("transition-type");
const QString kCutPoint = QStringLiteral("cut-point");
const QString kClipEdges = QStringLiteral("clipEdges");

// The span a change of kind asks for, by the steps the engine track takes:
// -1 adds the transition's own length on that side.
void moveSpan(zi_mtrack &track, const vq_sptr<zi_clip> &clip, int from, int to, double b, double e, double cut) {
  // The cut as a timeline position. For a span from 10 to 14, cut 1 gives 11; cut 6 would land at
  // 16, past the end, so the middle, 12, is used.
  double t = b + std::max(0.0, cut);
  if (!(t <= e) || t < b)
    t = b + (e - b) * 0.5;
  if (from > 1 && from < 4 && to == 3) {
    // A fade in over 10 to 14 becomes a fade out over 6 to 10: the begin first moves back by the
    // length, then the end comes down to the old begin. In the other order the span would have
    // shrunk to nothing before its length was used.
    track._set_begin(clip, -1);
    track._set_end(clip, b);
  } else if (from > 1 && from < 4 && to == 2) {
    track._set_end(clip, -1);
    track._set_begin(clip, e);
  } else if (from == 3 && to >= 0 && to < 2) {
    // The fade grows across the edge it stood on: 6 to 10 becomes 6 to 14, and for kind 2 below,
    // 10 to 14 becomes 6 to 14.
    track._set_end(clip, -1);
  } else if (from == 2 && to >= 0 && to < 2) {
    track._set_begin(clip, -1);
  } else if (from >= 0 && from < 2 && to == 3) {
    // A two-sided transition keeps just one side of its cut: 6 to 14 cut at 10 ends at 10 as a
    // fade out, or begins there as a fade in. Changes between kinds 0 and 1 match no branch and
    // leave the span alone.
    track._set_end(clip, t);
  } else if (from >= 0 && from < 2 && to == 2) {
    track._set_begin(clip, t);
  }
}

} // namespace

void VQSegmentViewController::addTransition(bool atStart, int kind) {
  if (segment_ && host_)
    host_->addTransitionAtTime(atStart ? segment_->bgn() : segment_->end(), segment_, kind);
}

// The segment's own info made ready for display: the cut point becomes an x in the view, and
// clipEdges is added. It is empty when the clip is no transition, which initTransitionPopup and
// updateTransition take as a sign to do nothing.
QVariantMap VQSegmentViewController::transitionInfo() const {
  if (!segment_ || !segment_->isTransition())
    return {};
  QVariantMap info = segment_->transitionInfo();
  if (info.isEmpty())
    return {};
  const double cut = info.value(kCutPoint).toDouble() + segment_->bgn();
  const double x = converter_ && view_ ? converter_->timeToXPoint(cut, view_) : 0;
  info.insert(kCutPoint, x + 0.5);
  const VQTimelineModelPtr timeline = host_ ? host_->timeline() : nullptr;
  // Counts 1 for a neighbour before the clip and 2 for one after it, so 3 means both and 0
  // neither.
  int edges = 0;
  if (timeline && timeline->nextAdjoiningSegment(segment_))
    edges += 2;
  if (timeline && timeline->previousAdjoiningSegment(segment_))
    edges += 1;
  info.insert(kClipEdges, edges);
  return info;
}

// A lone neighbour before offers just kind 3, a lone one after just kind 2; both or none offer all
// four. The full list is in order of kind, which resetTransitionPopup relies on to number its
// items.
QStringList VQSegmentViewController::transitionsForEdges(int edges) {
  if (edges == 1)
    return {VQTransitionTypeName(3)};
  if (edges == 2)
    return {VQTransitionTypeName(2)};
  return {VQTransitionTypeName(0), VQTransitionTypeName(1), VQTransitionTypeName(2), VQTransitionTypeName(3)};
}

void VQSegmentViewController::resetTransitionPopup() {
  auto *menu = new QMenu(transitionPopup());
  const QStringList titles = transitionsForEdges(3);
  for (int kind = 0; kind < int(titles.size()); ++kind) {
    QAction *item = menu->addAction(titles[kind]);
    // The number travels with the item, so transitionChanged still reads the right kind once other
    // items are removed.
    item->setData(kind);
    connect(item, &QAction::triggered, this, [this, item] { transitionPopupChanged(item); });
  }
  transitionPopup()->setChannelMenu(menu);
}

// Trims the full menu built by resetTransitionPopup to what the clip's neighbours allow. Items are
// removed but not put back here, so a clip that gains a neighbour needs the menu rebuilt first.
void VQSegmentViewController::initTransitionPopup() {
  const QVariantMap info = transitionInfo();
  if (info.isEmpty())
    return;
  QMenu *menu = transitionPopup()->channelMenu();
  const QStringList titles = transitionsForEdges(info.value(kClipEdges).toInt());
  if (menu && titles.size() != menu->actions().size())
    for (QAction *item : menu->actions())
      if (!titles.contains(item->text())) {
        menu->removeAction(item);
        item->deleteLater();
      }
  selectTransitionItem(VQTransitionTypeName(info.value(kTransitionType).toInt()));
  frameChanged();
}

void VQSegmentViewController::selectTransitionItem(const QString &title) {
  QMenu *menu = transitionPopup()->channelMenu();
  for (QAction *item : menu ? menu->actions() : QList<QAction *>{})
    if (item->text() == title) {
      transitionPopup()->selectItem(item);
      return;
    }
}

void VQSegmentViewController::updateTransition() {
  const QVariantMap info = transitionInfo();
  if (info.isEmpty())
    return;
  selectTransitionItem(VQTransitionTypeName(info.value(kTransitionType).toInt()));
  frameChanged();
  if (host_)
    host_->updateSelectionViewHandlesForTransitionSegment(segment_);
}

QRectF VQSegmentViewController::rectForTransitionName(const QString &title) const {
  QFont font = transitionPopup()->font();
  font.setPointSizeF(11);
  const double width = QFontMetricsF(font).horizontalAdvance(title.isNull() ? QStringLiteral("Fade") : title);
  QRectF frame = transitionPopup()->geometry();
  frame.setWidth(std::ceil(width) + 26);
  return frame;
}

void VQSegmentViewController::frameChanged() {
  if (!segment_ || !segment_->isTransition() || !view_)
    return;
  const double w = view_->width();
  QAction *selected = transitionPopup()->selectedItem();
  QRectF frame = rectForTransitionName(selected ? selected->text() : QString());
  const double widest = std::max(0.0, w - 8);
  frame.setWidth(std::isnan(frame.width()) ? widest : std::min(frame.width(), widest));
  frame.moveTopLeft(QPointF(4, view_->uiRect().top() + 1));
  frame.setHeight(VQSegmentView::titleBarHeight - 1);
  transitionPopup()->setGeometry(frame.toRect());
  // The width is limited to the view's less 8, so the pop-up vanishes in views 20 wide or
  // narrower.
  transitionPopup()->setVisible(frame.width() > 12);
  transitionPopup()->update();
}

void VQSegmentViewController::transitionPopupChanged(QAction *item) {
  frameChanged();
  transitionChanged(item);
}

void VQSegmentViewController::transitionChanged(QAction *sender) {
  if (!sender)
    return;
  bool ok = false;
  const int kind = sender->data().toInt(&ok);
  if (ok)
    changeTransitionKind(kind);
}

// Works on an edited graph, track and timeline and hands the result to the host in the last step
// alone, so an early return posts nothing. Choosing the present kind again also ends before any
// edit.
void VQSegmentViewController::changeTransitionKind(int kind) {
  if (!segment_ || !segment_->isTransition() || !host_)
    return;
  const QVariantMap info = segment_->transitionInfo();
  const int old = info.value(kTransitionType).toInt();
  // Read from the segment directly: here the cut is an offset from the clip's begin, while
  // transitionInfo() would give a view x.
  const double cut = info.value(kCutPoint).toDouble();
  if (old == kind)
    return;
  const std::shared_ptr<VQObject> clipObject = segment_->pin();
  const vq_sptr<zi_clip> clip = clipObject ? vq_query<zi_clip>(clipObject->base()) : nullptr;
  const VQTimelineModelPtr model = host_->timeline();
  const vq_sptr<zi_timeline> timeline = model ? model->_timeline() : nullptr;
  const std::shared_ptr<VQObject> handleObject = model ? model->handleObject() : nullptr;
  const vq_sptr<zi_handle> handle = handleObject ? vq_query<zi_handle>(handleObject->base()) : nullptr;
  const vq_sptr<zi_library> lib = library();
  const vq_sptr<zi_graph> graph = clip ? clip->_graph() : nullptr;
  const vq_sptr<zi_transition> node = firstTransitionNode(graph);
  if (!clip || !timeline || !handle || !lib || !node)
    return;
  const vq_sptr<zi_context> context = graphContext(0);
  // The cut is stored as an offset too. A fade of length 4 becoming two-sided gets cut 4, since
  // moveSpan stretches its span to 8 and the old edge then lies in the middle.
  vq_sptr<zi_graph> edited =
      VQNode::updateGraph(graph, node, zi_transition::kTransitionTypeKey(), VQInt64(kind), context);
  // A fade becoming two-sided keeps its cut at the edge it stood on.
  if (edited && old > 1 && kind < 2)
    edited = VQNode::updateGraph(edited, node, zi_transition::kCutPointKey(), VQDouble(segment_->duration()), context);
  const vq_sptr<zi_mtimeline> editedTimeline = zi_mtimeline::create(timeline);
  const vq_sptr<zi_track> track = editedTimeline->_track_for_clip(clip);
  if (!edited || !track)
    return;
  // Merging into the old dictionary swaps the graph and keeps the clip's other entries.
  const vq_sptr<zi_dict> graphEntry = vq_dict_of({{zi_clip::kGraphKey(), edited}});
  const vq_sptr<zi_dict> dict = clip->_dict();
  const vq_sptr<zi_clip> replacement = zi_clip::create(dict ? dict->_merge(graphEntry) : graphEntry);
  const vq_sptr<zi_mtrack> editedTrack = zi_mtrack::create(track);
  const vq_sptr<zi_clip> stored = replacement ? editedTrack->_replace_clip_dict(clip, replacement) : nullptr;
  if (!stored)
    return;
  const vq_sptr<zi_segment> span = editedTrack->_segment_for_clip(stored);
  const double b = span ? span->_begin() : 0, e = span ? span->_end() : 0;
  // Moves stored, the clip now in the track, and must run before _track() below hands the track
  // over.
  moveSpan(*editedTrack, stored, old, kind, b, e, cut);
  editedTimeline->_replace_track(track, editedTrack->_track());
  const vq_sptr<zi_asset> asset = lib->_asset(handle);
  if (!asset)
    return;
  const vq_sptr<zi_asset> changed = zi_asset::create(handle, asset->_meta(), editedTimeline->_timeline());
  host_->postUpdateToAsset({{QStringLiteral("VQObject"), VQVariantFromObject(VQAsset::assetWithAsset(changed))},
                            {QStringLiteral("updateType"), QStringLiteral("clickEvent")},
                            {QStringLiteral("changeType"), QStringLiteral("pinChanged")}});
}
