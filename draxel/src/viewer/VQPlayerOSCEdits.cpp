/*
 * Puts one of three on-screen controls (transform, framing, text) over a player pane's viewer and
 * turns its output into edits. Choosing a tool hides the old control, makes the new one the
 * viewer's active control and feeds it the current context and graph. Mouse events go to that
 * active control; each output pin it then reports is put into the pane's frame info and selection
 * as a live preview. When the control ends an edit, the result is posted as a single asset change.
 * The viewer holds which control is active, so handlers ask it each time rather than keep their
 * own record.
 */
#include "viewer/VQPlayerOSCEdits.h"

#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBars.h"
#include "viewer/VQViewerBase.h"
#include "viewer/VQViewerFramingOSC.h"
#include "viewer/VQViewerTextOSC.h"
#include "viewer/VQViewerTransformOSC.h"

#include "document/VQDocument.h"
#include "document/VQFrameRequests.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQObject.h"

#include "vqbase/vq_library.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_mclip.h"
#include "vqtimeline/vq_mtimeline.h"
#include "vqtimeline/vq_mtrack.h"
#include "vqtimeline/vq_track.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QtDebug>

namespace {
// A null wrapper gives a null object, so an empty selection or library can be passed straight in.
vq_sptr<zi_object> objectOf(const std::shared_ptr<VQObject> &o) { return o ? o->base() : nullptr; }
QVariant wrap(const vq_sptr<zi_object> &object) { return QVariant::fromValue(VQObject::newWithObject(object)); }

// The clip's graph replaced inside a mutable timeline; the new clip, or null.
vq_sptr<zi_clip> replaceClipGraph(const vq_sptr<zi_mtimeline> &timeline, const vq_sptr<zi_clip> &clip,
                                  const vq_sptr<zi_graph> &graph) {
  // The clip must be one the timeline holds, since its track is looked up by it. The edit works
  // from the inside out: the graph goes into a copy of the clip, the clip into a copy of the
  // track, the track into the timeline.
  const vq_sptr<zi_mclip> mclip = zi_mclip::create(clip);
  const vq_sptr<zi_track> track = timeline->_track_for_clip(clip);
  // Tested before anything is replaced, so a failure here leaves the timeline as it was given.
  if (!mclip || !track || !graph) return nullptr;
  mclip->_set_graph(graph);
  const vq_sptr<zi_mtrack> mtrack = zi_mtrack::create(track);
  const vq_sptr<zi_clip> newClip = mtrack->_replace_clip_dict(clip, mclip->_clip());
  timeline->_replace_track(track, mtrack->_track());
  return newClip;
}

// The context whose catalog holds the asset of the handle with a new object.
vq_sptr<zi_context> contextWithObject(const vq_sptr<zi_context> &context, const vq_sptr<zi_library> &library,
                                      const vq_sptr<zi_handle> &handle, const vq_sptr<zi_object> &object) {
  // Without a library, handle or asset the context comes back unchanged, and the caller's preview
  // goes on with the old catalog. Otherwise the edited asset keeps its handle and meta, so a
  // lookup by the same handle finds the new object.
  const vq_sptr<zi_asset> asset = library && handle ? library->_asset(handle) : nullptr;
  if (!context || !asset) return context;
  const vq_sptr<zi_asset> edited = zi_asset::create(asset->_handle(), asset->_meta(), vq_query<zi_instance>(object));
  return context->_with_catalog(library->_add_asset(edited));
}
} // namespace

// The pane is the parent, which is what lets forPane find this object among the pane's children.
VQPlayerOSCEdits::VQPlayerOSCEdits(VQPlayerViewController *pane)
    : QObject(pane), pane_(pane), viewer_(pane->viewer()), transformOSC_(std::make_unique<VQViewerTransformOSC>()),
      framingOSC_(std::make_unique<VQViewerFramingOSC>()), textOSC_(std::make_unique<VQViewerTextOSC>()) {
  for (VQOSC *control : {static_cast<VQOSC *>(transformOSC_.get()), static_cast<VQOSC *>(framingOSC_.get()),
                         static_cast<VQOSC *>(textOSC_.get())}) {
    control->setDelegate(this);
    // All three controls stay connected for good, so a change from one not in use must be ignored
    // or it would rebuild the areas for nothing.
    connect(control, &VQOSC::trackingAreasChanged, this, [this, control] {
      if (control == activeOSC()) updateTrackingAreas();
    });
  }
  // The active control is looked up when the pointer crosses an area, so the handlers need no
  // resetting when the tool changes.
  hoverTracker_.setHandlers(
      [this](const VQTrackingArea &area) {
        if (VQOSC *control = activeOSC()) control->mouseEntered(&area);
      },
      [this](const VQTrackingArea &area) {
        if (VQOSC *control = activeOSC()) control->mouseExited(&area);
      });
}

// Searches the pane's direct children only, so an instance belonging to a pane nested deeper is
// not returned. Null for a null pane or one without edits.
VQPlayerOSCEdits *VQPlayerOSCEdits::forPane(const VQPlayerViewController *pane) {
  return pane ? pane->findChild<VQPlayerOSCEdits *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void VQPlayerOSCEdits::updateTrackingAreas() {
  // Cleared first and rebuilt whole: with no active control the tracker is simply left empty.
  hoverTracker_.clear();
  if (VQOSC *control = activeOSC())
    for (const VQTrackingArea &area : control->trackingAreas()) hoverTracker_.addArea(area.rect, area.userInfo);
}

VQPlayerOSCEdits::~VQPlayerOSCEdits() {
  // The viewer must let go of the control here, because the controls are members and are destroyed
  // as soon as this body ends.
  if (viewer_ && activeOSC()) viewer_->setActiveOSC(nullptr);
}

VQOSC *VQPlayerOSCEdits::activeOSC() const {
  VQViewerBase *viewer = viewer_;
  // Null when there is no viewer, when nothing is active, or when the active control is not a
  // VQOSC.
  return viewer ? dynamic_cast<VQOSC *>(viewer->activeOSC()) : nullptr;
}

// Tool modes ------------------------------------------------------------------

namespace {
// The tools pop-up always names the tool in use (tags: 0 pan, 1 transform,
// 2 crop, 3 text), whoever chose it.
void showTool(const VQPlayerViewController *pane, int tag) {
  QComboBox *tools = pane->lowerBar() ? pane->lowerBar()->lhs->toolsPopUp : nullptr;
  // The index is found by tag, not position, so the order of the items does not matter. A missing
  // tag gives -1, which leaves the pop-up with nothing selected.
  if (tools) tools->setCurrentIndex(tools->findData(tag));
}
} // namespace

void VQPlayerOSCEdits::enablePanMode() {
  if (viewer_) viewer_->hideOSC();
  disableActiveOSC();
  showTool(pane_, 0);
}

void VQPlayerOSCEdits::enable2DMode() {
  // The old control must go first: disableActiveOSC finds it through the viewer, and enableOSC
  // would overwrite that entry, leaving the old one never hidden. The other modes keep the same
  // order.
  disableActiveOSC();
  enableOSC(transformOSC_.get());
  showTool(pane_, 1);
}

void VQPlayerOSCEdits::enableFramingMode() {
  disableActiveOSC();
  enableOSC(framingOSC_.get());
  showTool(pane_, 2);
}

void VQPlayerOSCEdits::enableTextMode() {
  disableActiveOSC();
  enableOSC(textOSC_.get());
  showTool(pane_, 3);
}

void VQPlayerOSCEdits::enableOSC(VQOSC *control) {
  VQViewerBase *viewer = viewer_;
  if (!control || !viewer) return;
  // Made active before the rest, since updateTrackingAreas and the observer below both act only on
  // the active control.
  viewer->setActiveOSC(control);
  control->setViewer(viewer);
  control->setupOpenGL();
  control->setContext(currentContext());
  control->updateGraph(currentGraph());
  // A control whose selection is not on the current frame still becomes active; it is just not
  // shown.
  if (viewerSelectionVisible()) {
    viewer->unhideOSC();
    control->show();
  }
  updateTrackingAreas();
  // Observing starts after the graph is set, so loading the graph is not itself taken for an edit.
  // The handler drops null pins and changes from a control no longer active.
  outputObservation_ = control->observe(QStringLiteral("outputPin"), VQObservable::New,
                                        [this, control](const VQKeyChange &change) {
                                          const auto output = VQObjectFromVariant(change.newValue);
                                          if (control == activeOSC() && output) updateViewerWithOSCOutput(output);
                                        });
  pane_->setViewerNeedsRefresh(true);
}

void VQPlayerOSCEdits::disableActiveOSC() {
  VQOSC *control = activeOSC();
  if (!control) return;
  // Not null here, since activeOSC found the control through it.
  VQViewerBase *viewer = viewer_;
  viewer->setActiveOSC(nullptr);
  hoverTracker_.clear();
  control->hide();
  // Ends the live preview from this control; a later change of its output pin no longer reaches
  // the viewer.
  outputObservation_.invalidate();
  pane_->setViewerNeedsRefresh(true);
}

// What the control works on -----------------------------------------------------

std::shared_ptr<VQObject> VQPlayerOSCEdits::currentContext() const {
  return VQObjectFromVariant(pane_->frameInfo().value(VQInfoContext));
}

std::shared_ptr<VQObject> VQPlayerOSCEdits::currentGraph() const {
  const std::shared_ptr<VQObject> selection = pane_->selection();
  const vq_sptr<zi_object> selected = objectOf(selection);
  // A selected clip gives its own graph and a selected graph gives itself; with anything else
  // selected, the control works on the pin the frame shows.
  if (const vq_sptr<zi_clip> clip = vq_query<zi_clip>(selected)) return VQObject::newWithObject(clip->_graph());
  if (vq_query<zi_graph>(selected)) return VQObject::newWithObject(selected);
  return VQObjectFromVariant(pane_->frameInfo().value(VQInfoPin));
}

bool VQPlayerOSCEdits::viewerSelectionVisible() const {
  const vq_sptr<zi_object> selected = objectOf(pane_->selection());
  const vq_sptr<zi_clip> clip = vq_query<zi_clip>(selected);
  if (!clip) return vq_query<zi_pin>(selected) != nullptr;
  const QVariantMap frame = pane_->frameInfo();
  const vq_sptr<zi_context> context = vq_query<zi_context>(VQFrameObject(frame.value(VQInfoContext)));
  const vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(VQFrameObject(frame.value(VQInfoPin)));
  const vq_sptr<zi_segment> segment = timeline ? timeline->_segment_for_clip(clip) : nullptr;
  if (!context || !segment) return false;
  const double t = context->_time();
  // The end is exclusive: a clip whose segment runs from 2 to 5 counts as visible at 2 and at 4.9
  // but not at 5, where a following clip would begin.
  return vq_time_compare(segment->_begin(), t) <= 0 && vq_time_compare(t, segment->_end()) < 0;
}

// Viewer events ---------------------------------------------------------------

bool VQPlayerOSCEdits::mousePressed(QMouseEvent *event, const QPointF &viewerPoint) {
  // Counted before the early return, so presses the control never sees still enter the click
  // count.
  const int count = clicks_.press(event->button(), viewerPoint, event->timestamp());
  VQOSC *control = activeOSC();
  pressConsumed_ = false;
  if (!control || event->button() != Qt::LeftButton || viewer_->oscIsHidden()) return false;
  pressConsumed_ = control->mouseDown({viewerPoint, count, vqModifierFlagsFromQt(event->modifiers())});
  return pressConsumed_;
}

bool VQPlayerOSCEdits::mouseMoved(QMouseEvent *event, const QPointF &viewerPoint) {
  // Hover tracking runs only while the left button is up; during a drag the areas are left alone.
  if (!(event->buttons() & Qt::LeftButton)) {
    hoverTracker_.mouseMoved(viewerPoint);
    return false;
  }
  VQOSC *control = activeOSC();
  // A drag goes to the control only if it took the press, so one begun elsewhere in the viewer
  // does not move it.
  if (!control || !pressConsumed_) return false;
  return control->mouseDragged({viewerPoint, clicks_.clickCount(), vqModifierFlagsFromQt(event->modifiers())});
}

bool VQPlayerOSCEdits::mouseReleased(QMouseEvent *event, const QPointF &viewerPoint) {
  const int count = clicks_.release(event->button(), viewerPoint, event->timestamp());
  VQOSC *control = activeOSC();
  if (!control || event->button() != Qt::LeftButton) return false;
  // mouseUp stands first in the test so that it is always called; the other way round, a consumed
  // press would skip it and the control would never see the release.
  const bool consumed =
      control->mouseUp({viewerPoint, count, vqModifierFlagsFromQt(event->modifiers())}) || pressConsumed_;
  pressConsumed_ = false;
  return consumed;
}

// Delegate ----------------------------------------------------------------------

void VQPlayerOSCEdits::oscSelectionChanged(const QVariantMap &info) {
  if (auto *document = dynamic_cast<VQDocument *>(pane_->docDelegate())) document->oscSelectionChanged(info);
}

void VQPlayerOSCEdits::oscCreateText(const QVariant &request) {
  if (auto *document = dynamic_cast<VQDocument *>(pane_->docDelegate())) document->oscCreateText(request);
}

double VQPlayerOSCEdits::viewerAspectRatio() const { return pane_->viewerAspectRatio(); }
double VQPlayerOSCEdits::time() const { return pane_->currentTime(); }

QVariantList VQPlayerOSCEdits::clipsAtTime(double seconds) const {
  const auto *document = dynamic_cast<const VQDocument *>(pane_->docDelegate());
  return document ? document->clipsAtTime(seconds) : QVariantList();
}

std::shared_ptr<VQObject> VQPlayerOSCEdits::containerGraph() const {
  // Only a clip has a container here: null for any other selection, or when the frame's pin is not
  // a timeline.
  if (!vq_query<zi_clip>(objectOf(pane_->selection()))) return nullptr;
  const vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(VQFrameObject(pane_->frameInfo().value(VQInfoPin)));
  return timeline ? VQObject::newWithObject(timeline->_graph()) : nullptr;
}

// The live preview: the document's library stays as it is.
void VQPlayerOSCEdits::updateViewerWithOSCOutput(const std::shared_ptr<VQObject> &given) {
  if (!given) {
    qWarning("updateViewerWithOSCOutput outputPin is NULL");
    return;
  }
  VQOSC *control = activeOSC();
  if (!control) {
    qWarning("updateViewerWithOSCOutput no osc");
    return;
  }
  // A control may offer a separate pin for previewing; the commit in oscDidEndEdit uses its
  // outputPin instead.
  const std::shared_ptr<VQObject> output = control->hasPreviewPin() ? control->previewPinForGraph(given) : given;
  const vq_sptr<zi_library> library = vq_query<zi_library>(objectOf(pane_->library()));
  const vq_sptr<zi_clip> clip = vq_query<zi_clip>(objectOf(pane_->selection()));
  QVariantMap frame = pane_->frameInfo();
  const vq_sptr<zi_context> context = vq_query<zi_context>(VQFrameObject(frame.value(VQInfoContext)));
  const vq_sptr<zi_handle> handle = vq_query<zi_handle>(VQFrameObject(frame.value(VQInfoHandle)));
  if (clip) {
    const vq_sptr<zi_timeline> shown = vq_query<zi_timeline>(VQFrameObject(frame.value(VQInfoPin)));
    const vq_sptr<zi_mtimeline> editing = shown ? zi_mtimeline::create(shown) : nullptr;
    const vq_sptr<zi_clip> newClip =
        editing ? replaceClipGraph(editing, clip, vq_query<zi_graph>(objectOf(output))) : nullptr;
    // Nothing has been written to the pane yet, so a failed replacement leaves the shown frame and
    // selection as they were.
    if (!newClip) return;
    const vq_sptr<zi_timeline> timeline = editing->_timeline();
    frame.insert(VQInfoContext, wrap(contextWithObject(context, library, handle, timeline)));
    frame.insert(VQInfoOSCPin, wrap(newClip->_graph()));
    frame.insert(VQInfoPin, wrap(timeline));
    // The selection has to move along with the timeline: the next change looks up the selected
    // clip in the timeline shown, and the old clip has been replaced there.
    pane_->setSelection(VQObject::newWithObject(newClip));
  } else {
    const vq_sptr<zi_object> pin = objectOf(output);
    frame.insert(VQInfoContext, wrap(contextWithObject(context, library, handle, pin)));
    frame.insert(VQInfoOSCPin, wrap(pin));
    frame.insert(VQInfoPin, wrap(pin));
    pane_->setSelection(output);
  }
  pane_->setFrameInfo(frame);
}

// The commit: one asset change from the pane, which the document makes one undo step.
void VQPlayerOSCEdits::oscDidEndEdit(VQOSC *control) {
  // The output pin is read from the control itself, so the commit does not depend on the last
  // preview having gone through.
  const std::shared_ptr<VQObject> output = control ? control->outputPin() : nullptr;
  if (!output) {
    qWarning("oscDidEndEdit outputPin is NULL");
    return;
  }
  const vq_sptr<zi_library> library = vq_query<zi_library>(objectOf(pane_->library()));
  const QVariantMap frame = pane_->frameInfo();
  const vq_sptr<zi_handle> handle = vq_query<zi_handle>(VQFrameObject(frame.value(VQInfoHandle)));
  const vq_sptr<zi_asset> asset = library && handle ? library->_asset(handle) : nullptr;
  // Without an asset there is nothing in the library to change.
  if (!asset) {
    qWarning("oscDidEndEdit no asset");
    return;
  }
  const vq_sptr<zi_clip> clip = vq_query<zi_clip>(objectOf(pane_->selection()));
  vq_sptr<zi_asset> edited;
  if (clip) {
    const vq_sptr<zi_timeline> shown = vq_query<zi_timeline>(VQFrameObject(frame.value(VQInfoPin)));
    // The starting point is the timeline in the frame info, which already carries the previews of
    // this edit, and the selected clip is the one the last preview put there.
    const vq_sptr<zi_mtimeline> editing = shown ? zi_mtimeline::create(shown) : nullptr;
    const vq_sptr<zi_clip> newClip =
        editing ? replaceClipGraph(editing, clip, vq_query<zi_graph>(objectOf(output))) : nullptr;
    if (!newClip) {
      qWarning("oscDidEndEdit no clip");
      return;
    }
    edited = zi_asset::create(asset->_handle(), asset->_meta(), editing->_timeline());
    pane_->setSelection(VQObject::newWithObject(newClip));
  } else {
    edited = zi_asset::create(handle, asset->_meta(), vq_query<zi_instance>(objectOf(output)));
  }
  // The library is not touched here; the edited asset travels in the notification. In the clip
  // case the new clip is selected beforehand, so receivers already find it as the pane's
  // selection.
  VQNotificationCenter::defaultCenter().post(VQAssetDidChangeNotification, pane_,
                                             {{QStringLiteral("VQObject"), wrap(edited)},
                                              {QStringLiteral("updateType"), QStringLiteral("clickEvent")},
                                              {QStringLiteral("changeType"), QStringLiteral("pinChanged")}});
}
