/*
 * Lays out the bar that shows a story node between its neighbours on the parent's timeline, with
 * its handles, shades, edit blocker and origin marker. setParentIn stores the two ends and runs
 * refreshUI, the central pass, which places the parent section and the handles first. With no edit
 * running it then reads texts and neighbours from the model's library; during an edit it follows
 * the parent editor's model instead. The notification that an edit has finished runs the same pass
 * again.
 */
#include "story_view/VQParentBarController.h"

#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQTagNode.h"
#include "story_view/VQLabeledBarViewController.h"
#include "story/VQStory.h"
#include "theme/VQColorAdditions.h"
#include "timeline/VQFrames.h"
#include "timeline/VQHandleView.h"
#include "timeline_model/VQTimelineModel.h"

#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_track.h"

#include <algorithm>

namespace {
const QString kLeft = QStringLiteral("left");
const QString kRight = QStringLiteral("right");
const QString kParent = QStringLiteral("parent");

// Without an asset or its meta the answer is a null string, so callers can pass a failed lookup
// straight in.
QString metaText(const vq_sptr<zi_asset> &asset, const char *key) {
  const auto meta = asset ? asset->_meta() : nullptr;
  return meta ? VQQString(vq_query<zi_string>(meta->_value_for_key(zi_string::create(key)))) : QString();
}

template <class T> vq_sptr<T> baseAs(const std::shared_ptr<VQObject> &object) {
  return object ? vq_query<T>(object->base()) : nullptr;
}

// A view that the delegate does not provide is skipped, which lets the show and hide methods below
// go without checks.
void setVisible(QWidget *view, bool visible) {
  if (view) view->setVisible(visible);
}
} // namespace

VQParentBarController::VQParentBarController(VQParentBarDelegate *delegate, QObject *parent)
    : QObject(parent), delegate_(delegate) {
  // The delegate must not be null: it is used here at once, and most methods below use it
  // unchecked.
  VQTimelineViewControllerProtocol *tlvc = delegate->timelineViewController();
  parentBarVC_ = new VQLabeledBarViewController(this);
  parentBarVC_->setBarView(delegate->parentBarView());
  parentBarVC_->tlvc = tlvc;
  parentBar_ = delegate->parentBarView();
  if (parentBar_) parentBar_->delegate = this;

  const QColor bed = VQAdditionsQuestionable::VQTrackBed();
  // Each inserted section is raised above the earlier ones, so the parent section comes last to
  // lie over its neighbours. All three start with no length until positions are known.
  parentBarVC_->insertSectionWithKey(kLeft, VQLabeledBarViewController::configWithPosition(0, 0, bed, QString()));
  parentBarVC_->insertSectionWithKey(kRight, VQLabeledBarViewController::configWithPosition(0, 0, bed, QString()));
  leftSiblingName = rightSiblingName = QString();
  parentBarVC_->insertSectionWithKey(kParent,
                                     VQLabeledBarViewController::configWithPosition(0, 0, parentSectionColor(), QString()));

  inVC_ = new VQHandleViewController(delegate->parentInHandleView(), tlvc, this);
  outVC_ = new VQHandleViewController(delegate->parentOutHandleView(), tlvc, this);
  inDemi_ = delegate->parentInDemiView();
  outDemi_ = delegate->parentOutDemiView();
  blockerVC_ = new VQHandleViewController(delegate->parentEditBlockerView(), tlvc, this);
  editBlockerNeedsUpdate = true;
  originVC_ = new VQHandleViewController(delegate->timelineOriginMarkerView(), tlvc, this);

  VQNotificationCenter::defaultCenter().addObserver(this, VQNTimelineParentEditDidFinishNotification, nullptr,
                                                    [this](const VQNotification &) { refreshUI(); });
}

VQParentBarController::~VQParentBarController() {
  // A delegate that someone else has set on the bar since then is left alone.
  if (parentBar_ && parentBar_->delegate == this) parentBar_->delegate = nullptr;
}

void VQParentBarController::setRepresentedObject(const VQTimelineModelPtr &model) {
  // A null model is ignored and the former one stays in use.
  if (!model) return;
  model_ = model;
  // The bar's controller passes this model to the parent editor when a press begins an edit, so
  // both must hold the same one.
  parentBarVC_->model = model;
}

VQParentEditing *VQParentBarController::editor() const {
  VQTimelineViewControllerProtocol *tlvc = delegate_ ? delegate_->timelineViewController() : nullptr;
  return tlvc ? tlvc->parentEditor() : nullptr;
}

// Both ends are x positions within the bar: 100 and 250 give a parent section at 100 with length
// 150.
void VQParentBarController::setParentIn(double in, double out) {
  parentIn_ = in;
  parentOut_ = out;
  refreshUI();
}

void VQParentBarController::refreshUI() {
  parentBarVC_->updatePosition(parentIn_, parentOut_ - parentIn_, kParent);
  updateHandlePositions();
  VQParentEditing *edit = editor();
  if (!edit || !edit->isEditing()) {
    hideParentEditBlocker();
    if (model_) updateForNode(model_->nodeObject(), model_->parentNodeObj(), model_->libraryObject());
    // Armed again outside an edit, so that the next edit places the blocker once and then leaves
    // it where it is.
    editBlockerNeedsUpdate = true;
    return;
  }
  // The neighbours follow the parent's model while it is dragged.
  if (const VQTimelineModelPtr parentModel = edit->parentModel(); parentModel && model_ && model_->node())
    updateSiblingsForNodeWithHandle(model_->node()->_handle(), parentModel->library(),
                                    baseAs<zi_timeline>(parentModel->timelineObject()));
  if (edit->editMode() == 1) {
    showParentEditBlocker();
    updateEditBlockerPosition();
  } else {
    hideParentEditBlocker();
  }
}

// The sections move along inside the bar; the handles and shades lie outside it and must be placed
// again.
void VQParentBarController::parentBarDidMove() { updateHandlePositions(); }

void VQParentBarController::updateHandlePositions() {
  QWidget *bar = delegate_->parentBarView();
  QWidget *in = inVC_->view();
  QWidget *out = outVC_->view();
  if (!bar || !in || !out) return;
  // Handles and shades live in the timeline view, the sections in the bar.
  const QRectF b = VQFrames::frame(bar);
  QRectF f = VQFrames::frame(in);
  // Each handle reaches one unit past its end of the section. With the bar at x 50 and ends at 100
  // and 250, the in handle starts at 149, and an out handle of width 5 starts at 296 and ends at
  // 301. The height runs from 0 down to the bar's lower edge.
  VQFrames::setFrame(in, QRectF(b.x() + parentIn_ - 1, 0, f.width(), b.y() + b.height()));
  f = VQFrames::frame(out);
  VQFrames::setFrame(out, QRectF(b.x() + parentOut_ - f.width() + 1, 0, f.width(), b.y() + b.height()));
  // Comes last because the shades are measured from the handle frames just set.
  updateDemis(bar, in, out);
}

void VQParentBarController::updateDemis(QWidget *parentBar, QWidget *inHandle, QWidget *outHandle) {
  const QRectF b = VQFrames::frame(parentBar);
  const QRectF in = VQFrames::frame(inHandle);
  const QRectF out = VQFrames::frame(outHandle);
  // Fills the space from the bar's left edge to the in handle. The handle is as high as the bar's
  // y plus its height, so taking the bar's height off ends the shade at the bar's top.
  if (inDemi_) VQFrames::setFrame(inDemi_, QRectF(b.x(), in.y(), in.x() - b.x(), in.height() - b.height()));
  if (outDemi_)
    VQFrames::setFrame(outDemi_, QRectF(out.x() + out.width(), out.y(), b.x() + b.width() - out.x(),
                                        out.height() - b.height()));
}

QString VQParentBarController::assetName(const vq_sptr<zi_asset> &asset) { return metaText(asset, "name"); }

void VQParentBarController::updateForNode(const std::shared_ptr<VQObject> &node, const std::shared_ptr<VQObject> &parent,
                                          const std::shared_ptr<VQObject> &library) {
  const auto n = baseAs<zi_storynode>(node);
  const auto p = baseAs<zi_storynode>(parent);
  const auto lib = baseAs<zi_library>(library);
  // All three are needed; if one is missing, the texts and neighbours stay as they were.
  if (!n || !p || !lib) return;
  const auto nodeAsset = lib->_asset(n->_handle());
  const auto parentAsset = lib->_asset(p->_handle());
  VQStory *story = document ? document->storyPtr() : nullptr;
  const VQStoryNodePtr storyNode = story ? story->nodeWithNode(n, lib) : nullptr;
  // Without a document, a story or a matching node the index is a null string, while the name and
  // level still come from the library.
  const QString index = storyNode ? storyNode->projectIndexStr() : QString();
  const QString level = metaText(nodeAsset, "level");
  const QString name = assetName(nodeAsset);
  parentBarVC_->updateText(name, kParent);
  parentBarVC_->updateIconIndex(index, level, name, kParent);
  parentBarVC_->setHidesIcon(false, kParent);
  // If the parent's asset holds no timeline, null is passed and the neighbour sections are left
  // unchanged.
  updateSiblingsForNodeWithHandle(n->_handle(), lib,
                                  parentAsset ? vq_query<zi_timeline>(parentAsset->_object()) : nullptr);
}

// The section shrinks to no length instead of being removed, so its key can be filled again by a
// later update.
void VQParentBarController::emptySection(const QString &key) {
  parentBarVC_->updateText(QString(), key);
  parentBarVC_->updatePosition(0, 0, key);
  // The remembered name goes with the section: notifications must not name a former neighbour.
  (key == kLeft ? leftSiblingName : rightSiblingName) = QString();
}

// Finds the segment that holds the node's clip in the parent's timeline and fills the left and
// right sections from the segments beside it. Only the first clip of the handle counts. If a
// lookup on the way fails, both sections keep what they show.
void VQParentBarController::updateSiblingsForNodeWithHandle(const vq_sptr<zi_handle> &handle,
                                                             const vq_sptr<zi_library> &library,
                                                             const vq_sptr<zi_timeline> &parentTimeline) {
  if (!parentTimeline || !handle) return;
  const auto clips = parentTimeline->_clips_for_handle(handle);
  const auto clip = clips && clips->_count() ? vq_query<zi_clip>(clips->_element(0)) : nullptr;
  const auto track = clip ? parentTimeline->_track_for_clip(clip) : nullptr;
  const auto segments = track ? track->_segments() : nullptr;
  if (!segments) return;
  const uint64_t count = segments->_count();
  // A value equal to count means not found; the loop stops at the first match.
  uint64_t i = count;
  for (uint64_t k = 0; k < count && i == count; ++k) {
    const auto segment = vq_query<zi_segment>(segments->_element(k));
    const auto c = segment ? segment->_clip() : nullptr;
    // Comparing the uid as well finds the clip when the segment gives another object for it.
    if (c && (c.get() == clip.get() || VQQString(c->_uid()) == VQQString(clip->_uid()))) i = k;
  }
  if (i == count) return;
  const auto segment = vq_query<zi_segment>(segments->_element(i));
  // Shifts times of the parent's timeline so that the node's segment begins at its source in. With
  // a begin of 10 and a source in of 2 the offset is -8, and a right neighbour from 15 to 20 lands
  // at 7 to 12.
  const double offset = segment->_src_in() - segment->_begin();
  auto neighbour = [&](uint64_t k, const QString &key) {
    const auto s = vq_query<zi_segment>(segments->_element(k));
    const auto c = s ? s->_clip() : nullptr;
    // Without a library or a clip the section still gets its position, but an empty name.
    updateBarSection(key, s, library && c ? library->_asset(c->_handle()) : nullptr, offset);
  };
  // The first segment has nothing to its left, so the section is emptied instead of reading index
  // -1, which would wrap around in an unsigned number.
  if (i == 0) {
    hideTimelineOriginMarker();
    emptySection(kLeft);
  } else {
    neighbour(i - 1, kLeft);
  }
  if (i + 1 == count)
    emptySection(kRight);
  else
    neighbour(i + 1, kRight);
}

void VQParentBarController::updateBarSection(const QString &key, const vq_sptr<zi_segment> &segment,
                                             const vq_sptr<zi_asset> &asset, double timeOffset) {
  updatePositionOfSection(key, segment, timeOffset);
  updateNameOfSection(key, asset);
}

void VQParentBarController::updatePositionOfSection(const QString &key, const vq_sptr<zi_segment> &segment,
                                                    double timeOffset) {
  // Times before zero are cut off: with an offset of -8, a left neighbour from 4 to 10 becomes 0
  // to 2. A segment wholly before zero, or a null one, ends up with no length.
  const double s = std::max(0.0, (segment ? segment->_begin() : 0) + timeOffset);
  const double e = std::max(0.0, (segment ? segment->_end() : 0) + timeOffset);
  const double x0 = delegate_->timeToXPoint(s);
  const double x1 = delegate_->timeToXPoint(e);
  parentBarVC_->updatePosition(x0, x1 - x0, key);
}

void VQParentBarController::updateNameOfSection(const QString &key, const vq_sptr<zi_asset> &asset) {
  const QString name = assetName(asset);
  parentBarVC_->updateText(name, key);
  // The names are kept beside the labels, and emptySection clears them again.
  if (key == kLeft) leftSiblingName = name;
  if (key == kRight) rightSiblingName = name;
}

void VQParentBarController::updateEditBlockerPosition() {
  // During one edit the blocker is placed on the first call only; refreshUI arms the flag again
  // when no edit is running.
  if (!editBlockerNeedsUpdate) return;
  double b = 0;
  if (model_) {
    const auto node = model_->node();
    const auto parent = baseAs<zi_storynode>(model_->parentNodeObj());
    const auto lib = model_->library();
    const auto parentAsset = lib && parent ? lib->_asset(parent->_handle()) : nullptr;
    const auto timeline = parentAsset ? vq_query<zi_timeline>(parentAsset->_object()) : nullptr;
    const auto clips = timeline && node ? timeline->_clips_for_handle(node->_handle()) : nullptr;
    const auto clip = clips && clips->_count() ? vq_query<zi_clip>(clips->_element(0)) : nullptr;
    const auto track = clip ? timeline->_track_for_clip(clip) : nullptr;
    const auto segments = track ? track->_segments() : nullptr;
    const auto first = segments && segments->_count() ? vq_query<zi_segment>(segments->_element(0)) : nullptr;
    // The start of the first segment on the node's track; b stays 0 if any lookup before this
    // fails.
    if (first) b = first->_begin();
  }
  QWidget *bar = delegate_->parentBarView();
  QWidget *blocker = blockerVC_->view();
  if (bar && blocker) {
    const QRectF f = VQFrames::frame(bar);
    const double x0 = delegate_->timeToXPoint(b);
    // With the bar at x 50, the parent in at 100 and the first segment's start at x 30, the
    // blocker goes to 120. Its width is kept.
    VQFrames::setFrame(blocker, QRectF(f.x() + parentIn_ - x0, 0, VQFrames::frame(blocker).width(), f.y() + f.height()));
  }
  editBlockerNeedsUpdate = false;
}

bool VQParentBarController::hidden() const {
  QWidget *bar = delegate_->parentBarView();
  // A missing bar counts as hidden. isHidden asks about the bar itself, so a bar that was not
  // hidden but sits in a closed window still counts as shown.
  return !bar || bar->isHidden();
}

void VQParentBarController::setHidden(bool hide) {
  if (hide) {
    hideParentBar();
    hideParentEditBlocker();
    hideTimelineOriginMarker();
  } else {
    // Brings back the bar, handles and shades only; the blocker's visibility is left to refreshUI.
    showParentBar();
  }
}

void VQParentBarController::hideParentBar() {
  if (QWidget *bar = delegate_->parentBarView()) {
    QRectF f = VQFrames::frame(bar);
    // The handle heights are computed from the bar's frame, so a hidden bar must take up no height
    // there.
    f.setHeight(0);
    VQFrames::setFrame(bar, f);
    bar->hide();
  }
  hideParentHandles();
}

void VQParentBarController::showParentBar() {
  if (QWidget *bar = delegate_->parentBarView()) {
    QRectF f = VQFrames::frame(bar);
    // Undoes the zero height set on hiding; show alone would leave a bar with nothing to see.
    f.setHeight(21);
    VQFrames::setFrame(bar, f);
    bar->show();
  }
  showParentHandles();
}

// The shades are measured from the handles, so the two are hidden and shown together.
void VQParentBarController::hideParentHandles() {
  setVisible(inVC_->view(), false);
  setVisible(outVC_->view(), false);
  hideDemis();
}

void VQParentBarController::showParentHandles() {
  setVisible(inVC_->view(), true);
  setVisible(outVC_->view(), true);
  showDemis();
}

void VQParentBarController::hideDemis() {
  setVisible(inDemi_, false);
  setVisible(outDemi_, false);
}

void VQParentBarController::showDemis() {
  setVisible(inDemi_, true);
  setVisible(outDemi_, true);
}

// refreshUI decides on each pass whether the blocker shows: only during an edit, and only in edit
// mode 1.
void VQParentBarController::hideParentEditBlocker() { setVisible(blockerVC_->view(), false); }
void VQParentBarController::showParentEditBlocker() { setVisible(blockerVC_->view(), true); }
void VQParentBarController::hideTimelineOriginMarker() { setVisible(originVC_->view(), false); }
void VQParentBarController::showTimelineOriginMarker() { setVisible(originVC_->view(), true); }
