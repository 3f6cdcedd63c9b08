// The tab's commands: tracks added, removed and duplicated, text clips,
// transitions, gap clips and deleting. Each runs in editing mode and ends
// in one conclusion, so the document gets one update and one undo step.
// Locked tracks and clips are never written.
#include "timeline_editor/VQTimelineViewController.h"

#include "document/VQDocument.h"
#include "kit/VQDefaults.h"
#include "kit/VQPresenter.h"
#include "library/VQAssetGraphs.h"
#include "library/VQEngineDictBuilder.h"
#include "library/VQLevelDefaults.h"
#include "library/VQLibraryFacade.h"
#include "nodes/VQNodeWrapper.h"
#include "timeline_editor/VQTransitionTrimNotice.h"
#include "timeline_model/VQSegmentKinds.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_color_generator.h"
#include "vqtimeline/vq_text_generator.h"

#include <QPointF>
#include <QMenu>
#include <QTimer>

#include <algorithm>

namespace {
constexpr quint64 kOverwriteMode = 1;
// 30000/1001 frames per second, given to a timeline that has no timescale when a text clip is
// added.
constexpr double kDefaultTextRate = 29.97002997;

// Packs two doubles into one array value, x or width first, as the text and colour graph
// parameters take them.
vq_sptr<zi_value> pair(double a, double b) {
  const double v[2] = {a, b};
  return zi_value::create(vq_type_float64, v, 2);
}

// Compares pointers, so a copy of a track does not count as being in the model. A null track gives
// false.
bool hasTrack(const VQTimelineModelPtr &model, const VQTrackModelPtr &track) {
  const VQTrackList &tracks = model->tracks();
  return track && std::find(tracks.begin(), tracks.end(), track) != tracks.end();
}

// Builds the record that closes an edit. The title is always in it; the asset list and updateMedia
// = false are added only when the edit brought an asset.
std::shared_ptr<VQTimelineConclusionInfo> conclusion(const QString &title, const std::shared_ptr<VQObject> &asset = {}) {
  QVariantMap info{{QStringLiteral("info"), title}};
  if (asset) {
    info.insert(QStringLiteral("assets"), QVariantList{VQVariantFromObject(asset)});
    info.insert(QStringLiteral("updateMedia"), false);
  }
  return std::make_shared<VQTimelineConclusionInfo>(info);
}

// Clips that merely touch the range do not count: a locked clip from 5 to 10 blocks 9 to 12 but
// not 10 to 12.
bool anyLockedAt(const VQTrackModelPtr &track, double bgn, double end) {
  for (const VQSegmentModelPtr &segment : track->segments())
    if (segment->isLocked() && segment->bgn() < end && bgn < segment->end())
      return true;
  return false;
}
} // namespace

QSizeF VQTimelineViewController::projectVideoFormat() const {
  return projectFrameSize(docDelegate_.data());
}

void VQTimelineViewController::addTimelineVideoTrack(const VQTrackModelPtr &at) {
  if (!model_)
    return;
  const VQTrackList &tracks = model_->tracks();
  const auto it = std::find(tracks.begin(), tracks.end(), at);
  // The new track takes the index of the given one; a null or unknown track puts it at index 0.
  const qsizetype index = at && it != tracks.end() ? qsizetype(it - tracks.begin()) : 0;
  // Editing mode has to be on before the first change to the model and is ended by the conclusion
  // after the last one. An early return between the two would leave the model in editing mode.
  model_->setEditing(true);
  auto track = std::make_shared<VQTrackModel>();
  track->setTimescale(timescale());
  model_->insertTrack(track, index);
  model_->concludeEditingOperation(conclusion(QStringLiteral("Add Track")));
}

void VQTimelineViewController::removeTimelineTrack(const VQTrackModelPtr &track) {
  if (!model_ || !track)
    return;
  model_->setEditing(true);
  model_->removeTrack(track);
  model_->concludeEditingOperation(conclusion(QStringLiteral("Delete Track")));
}

void VQTimelineViewController::duplicateTimelineTrack(const VQTrackModelPtr &track) {
  // For a track outside the model the search below would yield the index past the last track, so
  // it is turned away here.
  if (!model_ || !hasTrack(model_, track))
    return;
  const VQTrackList &tracks = model_->tracks();
  const qsizetype index = qsizetype(std::find(tracks.begin(), tracks.end(), track) - tracks.begin());
  model_->setEditing(true);
  // The copy takes the original's index and pushes the original one further: a track at index 2
  // ends up at 3, with its copy at 2.
  model_->insertTrack(track->copy(), index);
  model_->concludeEditingOperation(conclusion(QStringLiteral("Duplicate Track")));
}

void VQTimelineViewController::addTextSegment(const QVariant &request) {
  if (!model_)
    return;
  if (QWidget *root = view())
    root->setFocus();
  // A request that is no map, or has no location, yields the point (0, 0).
  const QPointF location = request.toMap().value(QStringLiteral("location")).toPointF();
  const QSizeF frame = projectVideoFormat();
  const vq_sptr<zi_dict> parameters = vq_dict_of({{zi_text_generator::kTextLocationKey(), pair(location.x(), location.y())},
                                                   {zi_text_generator::kProjectSizeKey(), pair(frame.width(), frame.height())}});
  const vq_sptr<zi_graph> graph = VQCreateTextGraph(parameters);
  const vq_sptr<zi_asset> engineAsset = VQCreateAssetWithLevel(QStringLiteral("Text"), QStringLiteral("TextClip"), graph);
  // The asset is made before editing mode begins, so a failure can return with nothing to
  // conclude.
  if (!engineAsset) {
    qWarning("Add Text: no text asset could be made");
    return;
  }
  const std::shared_ptr<VQObject> asset = VQObject::newWithObject(engineAsset);

  // The first track takes the clip when the playhead is past its end, it is
  // empty, or the gap at the playhead is longer than a still; a locked
  // first track never does.
  const double t = playhead_;
  VQTrackModelPtr target;
  if (!model_->tracks().empty()) {
    const VQTrackModelPtr &first = model_->tracks().front();
    double gapBgn = 0, gapEnd = 0;
    const qint64 still = VQDefaults::standard().integerForKey(QStringLiteral("stillDuration"));
    // The room is measured from the playhead, not from the start of the gap. With a still of 10
    // and the playhead at 5, a gap ending at 20 leaves 15 and takes the clip; one ending at 12
    // leaves 7, and a new track is made.
    if (!first->isLocked() &&
        (t > first->end() || first->segments().empty() ||
         (first->gapAtTime(t, &gapBgn, &gapEnd) && gapEnd - t > double(still))))
      target = first;
  }
  if (model_->timescale() == 0)
    model_->setTimescale(kDefaultTextRate);
  const bool newTrack = !target;
  if (newTrack) {
    target = std::make_shared<VQTrackModel>();
    target->setTimescale(timescale());
  }
  const std::shared_ptr<VQTextSegment> segment = VQTextSegment::textSegmentWithAsset(asset);
  model_->setEditing(true);
  // A new track is still outside the model here, so it joins the model with its clip already in
  // place.
  target->insertSegment(segment, t, t + segment->duration(), kOverwriteMode);
  facade_->replaceAssets({asset});
  if (newTrack)
    model_->insertTrack(target, 0);
  model_->concludeEditingOperation(conclusion(QStringLiteral("Add Text"), asset));
  const VQSegmentModelPtr added = segment;
  // Selecting waits for the next turn of the event loop, after this edit has returned. The lambda
  // keeps its own shared pointer to the clip, and Qt drops the call if this controller is
  // destroyed first.
  QTimer::singleShot(0, this, [this, added] { selectSegments({added}); });
  // The title's text is typed in the viewer.
  if (auto *document = qobject_cast<VQDocument *>(docDelegate_.data()))
    document->setViewerTextMode();
}

// The segment only tells which track is meant; the clips on either side come from the cut at the
// given time, and either may be null. Locks are checked first, then the user is asked if clips
// would have to be trimmed, and only then is the model changed.
void VQTimelineViewController::addTransitionAtTime(double seconds, const VQSegmentModelPtr &segment, qint32 type) {
  const VQTrackModelPtr track = model_ ? model_->trackContainingSegment(segment) : nullptr;
  if (!track || track->isLocked())
    return;
  const std::shared_ptr<VQSegmentPair> cut = track->segmentsAtCutPoint(seconds);
  const VQSegmentModelPtr first = cut ? cut->first : nullptr;
  const VQSegmentModelPtr second = cut ? cut->second : nullptr;
  if ((first && first->isLocked()) || (second && second->isLocked()))
    return;
  // Only these two types are checked for spare material at the cut; the others go straight to the
  // insertion.
  if (type == 0 || type == 1) {
    const double d = VQDefaults::standard().doubleForKey(QStringLiteral("transitionDuration"));
    const double length = d > 0 ? d : 1.0;
    const double half = 0.5 * length;
    // Each side has to cover half the length beyond the cut. For 1 second, a first clip with a
    // tail of 0.2 is short by 0.3 and raises the question; a second clip with a head of 0.8 gives
    // -0.3 and does not. A missing or untrimmable clip counts as 0.
    const double tail = first && first->isTrimmable() ? half - first->tail() : 0;
    const double head = second && second->isTrimmable() ? half - second->head() : 0;
    if (tail > 0 || head > 0) {
      const QString name = VQTransitionTypeName(type);
      // A positive shortfall implies that the clip exists, so its title can be read without
      // another null test.
      const QString tailPart = tail > 0 ? QString::asprintf("%s tail too short for %g sec %s. Trim OUT point?",
                                                            qUtf8Printable(first->title()), length, qUtf8Printable(name))
                                        : QString();
      const QString headPart = head > 0 ? QString::asprintf("%s head too short for %g sec %s. Trim IN point?",
                                                            qUtf8Printable(second->title()), length, qUtf8Printable(name))
                                        : QString();
      const QString separator = tail > 0 && head > 0 ? QStringLiteral("\n\n") : QString();
      QString info = QStringLiteral("This modifies the cut point between %1 & %2.\nAdjacent clips may be offset.")
                         .arg(first ? first->title() : QString(), second ? second->title() : QString());
      // The trim ripples: the question names the clips it moves.
      if (const QString moves = VQTransitionTrimMoves(*track, seconds, type, timescale()); !moves.isEmpty())
        info += QStringLiteral("\n\n") + moves;
      // Asked before editing mode begins, so a refusal leaves the model untouched and nothing to
      // conclude.
      if (!VQPresenter::shared().displayQuestion(QStringLiteral("Add Transition: trim clip handles?"),
                                                 tailPart + separator + headPart, info, view()))
        return;
    }
  }
  model_->setEditing(true);
  const VQTrackModel::InsertedTransition inserted = track->insertTransitionOfType(type, seconds);
  if (!inserted.transition || !inserted.asset) {
    // Nothing placed: the editing mode still ends through one conclusion.
    model_->concludeEditingOperation(nullptr);
    return;
  }
  facade_->replaceAssets({inserted.asset});
  model_->concludeEditingOperation(conclusion(QStringLiteral("Add Transition"), inserted.asset));
  const VQSegmentModelPtr added = inserted.transition;
  QTimer::singleShot(0, this, [this, added] { selectSegments({added}); });
}

void VQTimelineViewController::fillGap(double seconds, const VQTrackModelPtr &track) {
  if (!model_ || !track || track->isLocked())
    return;
  double bgn = 0, end = 0;
  // Past the end of the track there is no following clip to bound the gap, so it runs from the
  // track's end to the given time: an end of 12 and a time of 20 fill 12 to 20. Elsewhere
  // gapAtTime supplies both bounds.
  if (seconds > track->end()) {
    bgn = track->end();
    end = seconds;
  } else if (!track->gapAtTime(seconds, &bgn, &end)) {
    return;
  }
  // The insertion below uses the overwrite mode, so a locked clip inside the range has to stop it
  // here, before an asset is made.
  if (anyLockedAt(track, bgn, end))
    return;
  const QSizeF frame = projectVideoFormat();
  const vq_sptr<zi_graph> graph =
      VQCreateColorGraph(vq_dict_of({{zi_color_generator::kProjectSizeKey(), pair(frame.width(), frame.height())}}));
  const vq_sptr<zi_asset> engineAsset = VQCreateAssetWithLevel(QStringLiteral("Gap"), QStringLiteral("GapClip"), graph);
  if (!engineAsset) {
    qWarning("Add Gap: no gap asset could be made");
    return;
  }
  const std::shared_ptr<VQObject> asset = VQObject::newWithObject(engineAsset);
  // The clip gets the bounds found above, so it fills the gap exactly; the same bounds go to the
  // insertion.
  const VQSegmentModelPtr segment =
      VQSegmentModel::gapSegmentWithAsset(asset, VQObject::newWithObject(graph), bgn, end);
  model_->setEditing(true);
  track->insertSegment(segment, bgn, end, kOverwriteMode);
  facade_->replaceAssets({asset});
  model_->concludeEditingOperation(conclusion(QStringLiteral("Add Gap"), asset));
  QTimer::singleShot(0, this, [this, segment] { selectSegments({segment}); });
}

void VQTimelineViewController::deleteSelection(Qt::KeyboardModifiers modifiers) {
  if (!model_)
    return;
  verifyTimescale();
  // Control leaves the gap open; without it the removal ripples.
  const bool ripple = !(modifiers & Qt::ControlModifier);
  // A copy of the list, so the loop does not depend on the selection staying the same while clips
  // are removed.
  const VQSegmentList selected = selection_->selectedSegments();
  bool removed = false;
  model_->setEditing(true);
  for (const VQSegmentModelPtr &segment : selected) {
    if (segment->isLocked())
      continue;
    // Looked up for each clip in turn, since the selection can span tracks; a clip that is in no
    // track is skipped.
    const VQTrackModelPtr track = model_->trackContainingSegment(segment);
    if (!track || track->isLocked())
      continue;
    track->removeSegment(segment, ripple);
    removed = true;
  }
  // Clears the whole selection, including locked clips that were skipped and are still in their
  // tracks.
  selection_->setSelectedSegments({});
  // If every clip was skipped, editing mode is simply switched off, so no conclusion is sent for a
  // change that did not happen.
  if (removed)
    model_->concludeEditingOperation(nullptr);
  else
    model_->setEditing(false);
}

void VQTimelineViewController::segmentViewWantsClipMenu(VQSegmentView *view, const QPoint &globalPosition) {
  const VQSegmentModelPtr segment = modelForSegmentView(view);
  if (!segment || razorEnabled_)
    return;
  // The menu acts on the clip clicked: it joins the selection first.
  const VQSegmentList &selected = selection_->selectedSegments();
  // A clip that is already selected leaves the selection as it is, so Delete in the menu then
  // applies to all the selected clips.
  if (std::find(selected.begin(), selected.end(), segment) == selected.end())
    selectSegment(segment, false);
  // Owned by the tab, not the clip box, which the delete takes away.
  auto *menu = new QMenu(this->view());
  // popup() returns at once, so the menu has to outlive this method; it is deleted when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Only the clicked clip decides whether the delete entries are enabled; other locked clips in
  // the selection are skipped by deleteSelection.
  const bool editable = !segment->isLocked();
  menu->addAction(QStringLiteral("Delete"), this, [this] { deleteSelection(Qt::NoModifier); })->setEnabled(editable);
  // Passing Control takes the branch of deleteSelection that does not ripple.
  menu->addAction(QStringLiteral("Delete Leaving Gap"), this, [this] { deleteSelection(Qt::ControlModifier); })
      ->setEnabled(editable);
  menu->addSeparator();
  menu->addAction(QStringLiteral("Select All"), this, [this] { selectAll(nullptr); });
  menu->addAction(QStringLiteral("Deselect All"), this, [this] { clearSelection(); });
  menu->popup(globalPosition);
}
