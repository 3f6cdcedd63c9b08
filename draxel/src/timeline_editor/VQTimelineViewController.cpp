/*
 * Runs one timeline tab by keeping a timeline model, its row controllers, the selection, the
 * palette, the zoom and the playhead in step. The constructor builds the views once;
 * setRepresentedObject then brings in a model, and libraryObjectDidChange refreshes it after a
 * library change. Both pass through updateTracks, which matches the model's tracks to row
 * controllers and hands their lanes and headers to the timeline view. Rows, ruler and selection
 * share one time-to-screen converter, and its change signal moves the playhead and repaints. The
 * document delegate should be set before the model, because a timeline without a frame rate
 * borrows the document's. Selection changes from any route end in selectionChanged, which tells
 * the rest of the program.
 */
#include "timeline_editor/VQTimelineViewController.h"

#include "clip_view/VQSegmentViewController.h"
#include "kit/VQDefaults.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQUndoManager.h"
#include "library/VQDocumentProtocol.h"
#include "library/VQLibrary.h"
#include "library/VQLibraryFacade.h"
#include "library/VQTagNode.h"
#include "story_view/VQParentBarController.h"
#include "story/VQStory.h"
#include "theme/VQStringAdditions.h"
#include "timeline_editor/VQDelayedCalls.h"
#include "timeline_editor/VQPaletteViewController.h"
#include "timeline_editor/VQSelectionEdits.h"
#include "timeline_editor/VQTimelineDragDropController.h"
#include "timeline_editor/VQTimeBarView.h"
#include "timeline_editor/VQTimelineUpperLHSView.h"
#include "timeline_editor/VQTimelineUpperRHSIconsView.h"
#include "timeline_editor/VQTrackViewController.h"
#include "timeline_model/VQEditingOperations.h"

#include "vqbase/vq_library.h"
#include "vqbase/vq_storynode.h"
#include "vqbase/vq_time.h"
#include "vqtimeline/vq_timeline.h"
#include "vqtimeline/vq_track.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The model's delegate, forwarding to the tab for as long as it lives.
class ModelDelegate : public VQTimelineModelDelegateProtocol {
public:
  explicit ModelDelegate(VQTimelineViewController *tab) : tab_(tab) {}
  // Returns the proposed operation as it came, so this tab neither alters nor refuses an edit at
  // this stage. The other callbacks only pass the event on.
  std::shared_ptr<VQTimelineEditingInfo>
  editingInfoForTimeline(VQTimelineModel *, const std::shared_ptr<VQTimelineEditingInfo> &operation) override {
    return operation;
  }
  void timelineWillPerformEditingOperation(VQTimelineModel *m, const std::shared_ptr<VQTimelineEditingInfo> &o) override {
    if (tab_) tab_->timelineWillPerformEditingOperation(m, o);
  }
  void timelineDidPerformEditingOperation(VQTimelineModel *m, const std::shared_ptr<VQTimelineEditingInfo> &o) override {
    if (tab_) tab_->timelineDidPerformEditingOperation(m, o);
  }
  void timelineWillPerformPaletteOperation(VQTimelineModel *m, const std::shared_ptr<VQTimelineEditingInfo> &o) override {
    if (tab_) tab_->timelineWillPerformPaletteOperation(m, o);
  }
  void timelineDidPerformPaletteOperation(VQTimelineModel *m, const std::shared_ptr<VQTimelineEditingInfo> &o) override {
    if (tab_) tab_->timelineDidPerformPaletteOperation(m, o);
  }
  void timelineDidBeginEditingOperation(VQTimelineModel *m, const std::shared_ptr<VQTimelineEditingInfo> &o) override {
    if (tab_) tab_->timelineDidBeginEditingOperation(m, o);
  }
  void timelineDidConcludeEditingOperation(VQTimelineModel *m, const std::shared_ptr<VQTimelineEditingInfo> &o) override {
    if (tab_) tab_->timelineDidConcludeEditingOperation(m, o);
  }

private:
  // Turns null when the tab is destroyed. The model deals with this object rather than with the
  // tab, so a late callback finds a null pointer and does nothing.
  QPointer<VQTimelineViewController> tab_;
};

// Title for the tab, from the first source that has one: the "name" entry in the metadata of the
// node's asset, then the model's own title, then "Untitled". Each step of the look-up may give
// null, which moves on to the next source. A name entry that exists wins even when its text is
// empty.
QString nodeName(const VQTimelineModelPtr &model) {
  if (!model) return QStringLiteral("Untitled");
  const vq_sptr<zi_library> library = model->library();
  const vq_sptr<zi_storynode> node = model->node();
  const auto asset = library && node ? library->_asset(node->_handle()) : nullptr;
  const vq_sptr<zi_dict> meta = asset ? asset->_meta() : nullptr;
  const auto name = meta ? meta->value_as<zi_string>(VQEngineStringFrom(QStringLiteral("name"))) : nullptr;
  return name ? VQQString(name) : (model->title().isEmpty() ? QStringLiteral("Untitled") : model->title());
}
} // namespace

// The converter, selection, ruler controller and drag controller are made before loadView because
// it wires the first and third into the views. The drag handlers use widgets that loadView creates
// later, which works because they run only once a drop happens.
VQTimelineViewController::VQTimelineViewController()
    : modelDelegate_(std::make_shared<ModelDelegate>(this)), facade_(std::make_shared<VQLibraryFacade>()) {
  converter_ = new VQTimeToScreenConverter(this);
  selection_ = new VQSelectionController(this);
  selection_->delegate = this;
  selection_->setConverter(converter_);
  selection_->handlesPosition = {{VQTimelineEditingOperationRollIn, 0},      {VQTimelineEditingOperationRippleIn, 1},
                                 {VQTimelineEditingOperationOverwriteIn, 2}, {VQTimelineEditingOperationSlide, 3},
                                 {VQTimelineEditingOperationOverwriteOut, 4}, {VQTimelineEditingOperationRippleOut, 5},
                                 {VQTimelineEditingOperationRollOut, 6},     {VQTimelineEditingOperationSlip, 7}};
  connect(selection_, &VQSelectionController::selectedSegmentsChanged, this, &VQTimelineViewController::selectionChanged);
  timeBarCtrl_ = new VQTimeBarCtrl(this);
  timeBarCtrl_->converter = converter_;
  timeBarCtrl_->tlvc = this;
  dragDrop_ = new VQTimelineDragDropController(this);
  // A drop that waits for its import shows the busy indicator in place of the rows.
  connect(dragDrop_, &VQTimelineDragDropController::willPerformDrop, this, [this] {
    // A drop that can finish at once leaves the rows visible. didPerformDrop puts the rows back in
    // either case, which changes nothing if they were never hidden.
    if (dragDrop_->canDropNow())
      return;
    dropProgress_->show();
    timelineView_->hide();
  });
  connect(dragDrop_, &VQTimelineDragDropController::didPerformDrop, this, [this] {
    dropProgress_->hide();
    timelineView_->show();
  });
  navigationManager_ = new VQUndoManager(this);
  // Without automatic grouping, setTimelineModelWithNode must open and close a group itself. In
  // return each navigation step is one undo step, even when two happen within the same event.
  navigationManager_->setGroupsByEvent(false);
  parentBarHiddenByUser_ = VQDefaults::standard().boolForKey(QStringLiteral("VQTimelineParentBarHidden"));
  loadView();
  auto &center = VQNotificationCenter::defaultCenter();
  center.addObserver(this, VQPlayerWillStartPlaybackNotification, nullptr,
                     [this](const VQNotification &note) { playerWillStart(note.userInfo, note.object); });
  center.addObserver(this, VQPlayerPlaybackInfoNotification, nullptr,
                     [this](const VQNotification &note) { playbackUpdate(note.userInfo); });
  // A project rate stands in for a timeline without its own.
  // A tab whose window took its views away has nothing left to relabel.
  center.addObserver(this, VQProjectSettingsDidChangeNotification, nullptr, [this](const VQNotification &) {
    if (view())
      updateConverterForModel();
  });
  center.addObserver(this, VQPlayerDidStopPlaybackNotification, nullptr,
                     [this](const VQNotification &note) { playerDidStop(note.object); });
}

VQTimelineViewController::~VQTimelineViewController() {
  // Its import may still run: it is waited for while the tab is whole.
  delete dragDrop_;
  dragDrop_ = nullptr;
  modelTokens_.clear();
  // The delegate is cleared only if it is still this tab's. If something else has installed its
  // own delegate on the model since then, that one stays.
  if (model_ && model_->delegate() == modelDelegate_)
    model_->setDelegate(nullptr);
  qDeleteAll(rows_);
  // The root widget may be null if the window already took the views away. Deferred deletion keeps
  // the widgets alive until control is back in the event loop, so a handler of theirs still on the
  // call stack can finish.
  if (QWidget *root = view())
    root->deleteLater();
}

// The delegate goes in before the model: setRepresentedObject sets up the converter, and a model
// without a frame rate then already finds the document's rate instead of the default. The
// controller returned has no parent, so its lifetime is up to the caller.
VQTimelineViewController *VQTimelineViewController::timelineWithModel(const VQTimelineModelPtr &model,
                                                                      VQDocumentProtocol *delegate) {
  auto *controller = new VQTimelineViewController;
  controller->setDocDelegate(delegate);
  controller->setRepresentedObject(model);
  return controller;
}

VQTimelineViewController *VQTimelineViewController::timelineWithNode(const std::shared_ptr<VQObject> &node,
                                                                      const std::shared_ptr<VQObject> &library,
                                                                      VQDocumentProtocol *delegate) {
  return timelineWithModel(VQTimelineModel::newWithNode(node, library), delegate);
}

void VQTimelineViewController::loadView() {
  auto *root = new QWidget;
  auto *column = new QVBoxLayout(root);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto *bar = new QWidget(root);
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(6, 2, 2, 2);
  controls_ = new VQTimelineUpperLHSView(bar);
  icons_ = new VQTimelineUpperRHSIconsView(bar);
  row->addWidget(controls_);
  row->addStretch(1);
  row->addWidget(icons_);
  timelineView_ = new VQTimelineView(root);
  timelineView_->delegate = this;
  palette_ = new VQPaletteViewController(this, root);
  dropProgress_ = new QProgressBar(root);
  static_cast<QProgressBar *>(dropProgress_)->setRange(0, 0); // busy
  dropProgress_->hide();
  column->addWidget(bar);
  column->addWidget(timelineView_, 1);
  column->addWidget(dropProgress_);
  column->addWidget(palette_->scrollView());
  setView(root);
  root->installEventFilter(this);
  // The converter's change signal is connected only at the end of this method, so these first
  // settings do not run the handler while the tab is half built.
  converter_->setScale(scaleX_);
  converter_->setView(timelineView_->canvasView());
  // The document delegate is still null when the constructor gets here; setDocDelegate later
  // passes the real one to the parent bar and the facade.
  timelineView_->timeBarView()->viewController = timeBarCtrl_;
  parentBar_ = new VQParentBarController(this, this);
  parentBar_->document = docDelegate_;
  // Set before valueChanged is connected, so showing the initial zoom does not count as a zoom by
  // the user.
  icons_->zoomSlider()->setValue(VQTimelineUpperRHSIconsView::sliderValueForScale(scaleX_));
  connect(icons_->zoomSlider(), &QSlider::valueChanged, this, [this] { zoomChanged(icons_->zoomSlider()); });
  connect(icons_->zoomInButton(), &QToolButton::clicked, this, [this] { zoomIn(); });
  connect(icons_->zoomOutButton(), &QToolButton::clicked, this, [this] { zoomOut(); });
  connect(controls_->previousButton(), &QToolButton::clicked, this, [this] { navigationGoPrevious(); });
  connect(controls_->nextButton(), &QToolButton::clicked, this, [this] { navigationGoNext(); });
  connect(controls_->zoomToFitButton(), &QToolButton::clicked, this, [this] { zoomToFit(); });
  connect(controls_->frameRateButton(), &QToolButton::clicked, this, [this] { changeTimescale(); });
  // The menu is filled each time it is about to open, so it shows the rate in force at that moment
  // without having to be updated whenever the rate changes.
  connect(controls_, &VQTimelineUpperLHSView::frameRateMenuAboutToShow, this,
          [this] { controls_->setFrameRates(frameRateTable(), timescale()); });
  connect(controls_, &VQTimelineUpperLHSView::frameRateChosen, this, [this](double rate) { switchTimescale(rate); });
  // activated is emitted for choices by the user only, so setting the popup from code does not
  // come back here and switch the mode again.
  connect(icons_->editModePopup(), &QComboBox::activated, this, [this](int mode) {
    if (mode == VQTimelineUpperRHSIconsView::RazorMode)
      enableRazorMode();
    else if (mode == VQTimelineUpperRHSIconsView::ScrubMode)
      enableScrubbing();
    else {
      disableRazorMode();
      disableScrubbing();
    }
  });
  connect(icons_->palettePaneToggle(), &QToolButton::toggled, this,
          [this](bool shown) { shown ? showPalette() : hidePalette(); });
  // Zoom, frame rate and origin offset all live in the converter, so this one handler covers them.
  // The playhead keeps its time but lies at another x, and the canvas and ruler have to be painted
  // anew.
  connect(converter_, &VQTimeToScreenConverter::converterDidChange, this, [this] {
    reflectMovedPlayhead();
    setNeedsUpdateDuration();
    timelineView_->canvasView()->update();
    timelineView_->timeBarView()->update();
  });
}

// The label is refreshed because timescale() falls back to the document's rate when the model has
// none, so a new delegate can change what it shows.
void VQTimelineViewController::setDocDelegate(VQDocumentProtocol *delegate) {
  docDelegate_ = delegate;
  facade_->setDocDelegate(delegate);
  if (parentBar_)
    parentBar_->document = delegate;
  updateFrameRateLabel();
}

// A newly attached display gets the current rate at once instead of waiting for the next change.
// Null detaches the display, after which updateFrameRateLabel skips it.
void VQTimelineViewController::setTimecodeDisplay(VQTimecodeDisplay *display) {
  timecodeDisplay_ = display;
  if (display) {
    display->updateFPSLabel(QString::asprintf("%g fps", timescale()));
    reflectMovedPlayhead();
  }
}

// Like the two getters below, gives null when there is no model or the model lacks this part, so
// callers need to test only the returned pointer.
std::shared_ptr<VQObject> VQTimelineViewController::nodeObject() const {
  return model_ && model_->node() ? model_->nodeObject() : nullptr;
}
std::shared_ptr<VQObject> VQTimelineViewController::libraryObject() const {
  return model_ && model_->library() ? model_->libraryObject() : nullptr;
}
std::shared_ptr<VQObject> VQTimelineViewController::timelineObject() const {
  return model_ && model_->_timeline() ? model_->timelineObject() : nullptr;
}

// Shows another node and makes the step undoable. Going from A to B registers "show A"; undoing
// calls this method with A, which registers "show B" while the manager is undoing, and that
// becomes the redo step. The previous node must be read before setRepresentedObject replaces the
// model.
void VQTimelineViewController::setTimelineModelWithNode(const std::shared_ptr<VQObject> &node) {
  // The way back to the node shown now; undoing registers the way forward.
  if (const std::shared_ptr<VQObject> previous = nodeObject()) {
    navigationManager_->beginUndoGrouping();
    navigationManager_->registerUndo(this, [this, previous] { setTimelineModelWithNode(previous); });
    navigationManager_->endUndoGrouping();
  }
  // The new model takes over the library of the current one, which is read here while model_ still
  // points to the old model.
  setRepresentedObject(VQTimelineModel::newWithNode(node, libraryObject()));
  updateNavigationButtons();
}

// Takes in a new state of the library. The facade always receives it, but an update sent during a
// drag stops there, so rows and selection are not rebuilt while the drag goes on.
void VQTimelineViewController::libraryObjectDidChange(const std::shared_ptr<VQObject> &library,
                                                      const QString &updateType) {
  facade_->setLibrary(library);
  if (updateType == QLatin1String("dragEvent"))
    return;
  // While an edit runs the model keeps its own state; the conclusion's
  // install comes back here once the edit is over.
  // An edited clip comes back as a new segment: the selection follows the
  // clips by their ids.
  QStringList selected;
  // The ids must be collected before setLibrary and updateTracks run, since afterwards the old
  // segments may no longer belong to the model.
  for (const VQSegmentModelPtr &segment : selection_->selectedSegments())
    selected << segment->uid();
  if (model_ && library && !model_->isEditing()) {
    model_->setLibrary(library);
    validateNode();
  }
  setTitle(nodeName(model_));
  updateTracks();
  palette_->setLibraryObject(libraryObject());
  palette_->setPaletteModel(model_ ? model_->palette() : VQSegmentList{});
  VQSegmentList kept;
  // The outer loop runs over the ids, so the selection keeps its order. Clips that are gone drop
  // out silently, and the find call keeps a segment from being entered twice.
  for (const QString &uid : std::as_const(selected))
    for (const VQTrackModelPtr &track : model_ ? model_->tracks() : VQTrackList{})
      for (const VQSegmentModelPtr &segment : track->segments())
        if (segment->uid() == uid && std::find(kept.begin(), kept.end(), segment) == kept.end())
          kept.push_back(segment);
  // Comes after updateTracks so that the rows for the restored segments already exist when the
  // selection looks for their boxes.
  selection_->setSelectedSegments(kept);
  setNeedsUpdateDuration();
}

// Swaps the model shown by the tab; null leaves it empty. Passing the current model again does
// nothing. The old model is let go first, its observers and then its delegate, so its later
// changes no longer reach this tab.
void VQTimelineViewController::setRepresentedObject(const VQTimelineModelPtr &model) {
  if (model == model_)
    return;
  modelTokens_.clear();
  if (model_ && model_->delegate() == modelDelegate_)
    model_->setDelegate(nullptr);
  model_ = model;
  if (model_) {
    model_->setDelegate(modelDelegate_);
    facade_->setLibrary(model_->libraryObject());
    observeModel();
  }
  selection_->setTimelineModel(model_);
  palette_->selectionController()->setTimelineModel(model_);
  palette_->setLibraryObject(libraryObject());
  palette_->setPaletteModel(model_ ? model_->palette() : VQSegmentList{});
  // The converter gets the new model's rate and offset before updateTracks creates rows, so that
  // new rows place their boxes with the right values from the start.
  updateConverterForModel();
  updateTracks();
  if (model_ && unrestoredUiState_) {
    // State that arrived before there was a model waits until the first one is set. It is copied
    // and cleared before use, so a nested call cannot restore it a second time.
    const QVariantMap state = *unrestoredUiState_;
    unrestoredUiState_.reset();
    reallyRestore(state);
  }
  setTitle(nodeName(model_));
  reflectMovedPlayhead();
  setNeedsUpdateDuration();
  if (parentBar_)
    parentBar_->setRepresentedObject(model_);
  updateParentInOutMarkers();
}

void VQTimelineViewController::observeModel() {
  modelTokens_.push_back(model_->observe(QStringLiteral("tracks"), VQObservable::New, [this](const VQKeyChange &) {
    // During an edit the track list may change several times. Rows stay as they are while editing_
    // is set, so the boxes being dragged are not deleted under the pointer.
    if (!editing_)
      updateTracks();
  }));
  modelTokens_.push_back(model_->observe(QStringLiteral("end"), VQObservable::New,
                                         [this](const VQKeyChange &) { setNeedsUpdateDuration(); }));
  modelTokens_.push_back(model_->observe(QStringLiteral("palette"), VQObservable::New, [this](const VQKeyChange &) {
    palette_->setPaletteModel(model_->palette());
  }));
  modelTokens_.push_back(model_->observe(QStringLiteral("timescale"), VQObservable::New,
                                         [this](const VQKeyChange &) { updateConverterForModel(); }));
  for (const QString &key : {QStringLiteral("parent_in"), QStringLiteral("parent_out")})
    modelTokens_.push_back(model_->observe(key, VQObservable::New, [this](const VQKeyChange &) {
      updateParentInOutMarkers();
      setNeedsUpdateDuration();
    }));
}

// Offset for a timeline whose parent in point lies before zero: twice that distance. For example a
// parent_in of -3 gives 6, while 0, a positive value or no model gives 0.
double VQTimelineViewController::originTimeOffset() const {
  return model_ && model_->parent_in() < 0 ? -2 * model_->parent_in() : 0;
}

// Brings both converters to the current model. What counts in the end is timescale(), which stands
// in the project or default rate when the model has none, so the converter is not left with a rate
// of 0.
void VQTimelineViewController::updateConverterForModel() {
  converter_->setTimeOffset(originTimeOffset());
  converter_->setTimescale(model_ ? model_->timescale() : 0);
  converter_->setTimescale(timescale());
  palette_->converter()->setTimescale(timescale());
  updateFrameRateLabel();
  // The ruler's marks and labels are frames of the rate: draw them anew.
  if (view()) {
    timelineView_->timeBarView()->update();
    timelineView_->canvasView()->update();
  }
}

void VQTimelineViewController::updateFrameRateLabel() {
  const double rate = timescale();
  if (controls_)
    controls_->frameRateButton()->setText(VQTimelineUpperLHSView::rateTitle(rate));
  if (timecodeDisplay_)
    timecodeDisplay_->updateFPSLabel(QString::asprintf("%g fps", rate));
}

// The frame rate in force: the model's, else the project's, else the default. A model rate of 0
// with a project rate of 25 gives 25. NaN fails the comparison with 0 and infinity fails isfinite,
// so neither is returned from the model or the project.
double VQTimelineViewController::timescale() {
  if (model_ && model_->timescale() > 0 && std::isfinite(model_->timescale()))
    return model_->timescale();
  const double project = docDelegate_ ? docDelegate_->editingTimescale() : 0;
  if (project > 0 && std::isfinite(project))
    return project;
  // Asked before the tab joins its document (while it is being made): the
  // default rate stands in until the document's rate is known.
  return kDefaultFrameRate;
}

// Writes the fallback rate into a model that has none. From then on the model's own rate wins in
// timescale(), so a later change of the project's rate no longer affects this timeline.
void VQTimelineViewController::verifyTimescale() {
  if (!model_ || model_->timescale() > 0)
    return;
  const double rate = timescale();
  qInfo("No timescale provided, default to %g", rate);
  model_->setTimescale(rate);
}

// Sets the zoom for the converter, the palette and the slider together. Unusable values and an
// unchanged scale return early and leave all of them untouched.
void VQTimelineViewController::setScaleX(double scale) {
  if (scale < 0) {
    qWarning("error: timeline trying to set a negative zoom scale factor: %g", scale);
    return;
  }
  // Zero and non-numbers would divide by zero later on.
  if (!(scale > 0) || !std::isfinite(scale) || scale == scaleX_)
    return;
  // Upper limit of the zoom: scale / timescale() is the width of one frame, which may not exceed
  // the visible width. At 25 frames per second and 1000 visible pixels, a scale of 25000 is still
  // accepted and anything above is refused. Before the view has a width the limit is skipped.
  const double visible = timelineView_->scrollView()->viewport()->width();
  if (visible > 0 && scale / timescale() > visible)
    return;
  scaleX_ = scale;
  converter_->setScale(scale);
  palette_->setScaleX(scale);
  if (shouldDrawParentInOutMarkers())
    updateParentInOutMarkers();
  // The slider holds whole numbers, so letting it report this change would send a rounded scale
  // back through zoomChanged and shift the zoom just set.
  const QSignalBlocker quiet(icons_->zoomSlider());
  icons_->zoomSlider()->setValue(VQTimelineUpperRHSIconsView::sliderValueForScale(scale));
}

QString VQTimelineViewController::trackName(qsizetype index) const {
  // A track's "name" entry is its output pin's name, not one for people.
  return QStringLiteral("Track %1").arg(index + 1);
}

// Matches the rows to the model's tracks. A row is reused when it holds the very same track
// object, so its views survive a reorder or an edit elsewhere; new tracks get a new row and rows
// without a track are deleted. The result follows the model's order.
void VQTimelineViewController::updateTracks() {
  QList<VQTrackViewController *> next;
  const VQTrackList tracks = model_ ? model_->tracks() : VQTrackList{};
  for (const VQTrackModelPtr &track : tracks) {
    auto it = std::find_if(rows_.begin(), rows_.end(), [&](VQTrackViewController *row) { return row->track() == track; });
    VQTrackViewController *row = it != rows_.end() ? *it : nullptr;
    if (!row) {
      row = new VQTrackViewController(track, this);
      row->setDelegate(this, this);
      row->razorEnabled = razorEnabled_;
      connect(row, &VQTrackViewController::rowHeightChanged, timelineView_, &VQTimelineView::layoutRows);
      QWidget *header = row->headerView();
      header->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(header, &QWidget::customContextMenuRequested, this, [this, row](const QPoint &at) {
        showTrackMenu(row->track(), row->headerView()->mapToGlobal(at));
      });
      row->setConverter(converter_);
    }
    next << row;
  }
  for (VQTrackViewController *old : std::as_const(rows_))
    if (!next.contains(old))
      delete old;
  rows_ = next;
  QList<VQTrackView *> lanes;
  QList<VQTrackHeaderView *> headers;
  for (qsizetype i = 0; i < rows_.size(); ++i) {
    // Names follow the position, so they are set for reused rows too: when the first of three
    // tracks goes, the former "Track 2" becomes "Track 1".
    rows_[i]->setName(trackName(i));
    lanes << rows_[i]->trackView();
    headers << rows_[i]->headerView();
  }
  timelineView_->setRows(lanes, headers);
  // Boxes are placed only after setRows has given the lanes to the timeline view, and the
  // selection's views are refreshed last because they depend on those boxes.
  for (VQTrackViewController *row : std::as_const(rows_))
    row->updateSegmentViewConstraints();
  selection_->refreshSelectionViewsIfNeeded();
}

// Snapshot of the tab as a map; empty without a model. The cast is needed only because timescale()
// is not declared const; calling it changes nothing here.
QVariantMap VQTimelineViewController::currentState() const {
  if (!model_)
    return {};
  auto *self = const_cast<VQTimelineViewController *>(this);
  return {{QStringLiteral("VQInfoPin"), VQVariantFromObject(model_->timelineObject())},
          {QStringLiteral("VQInfoTimestamp"), playhead_},
          {QStringLiteral("VQInfoTimescale"), self->timescale()},
          {QStringLiteral("VQInfoHandle"), VQVariantFromObject(model_->handleObject())},
          {QStringLiteral("VQInfoBgnTimestamp"), model_->bgn()},
          {QStringLiteral("VQInfoEndTimestamp"), model_->end()}};
}

// The actions capture the track model and not its row, since updateTracks may delete the row while
// the menu is still open.
void VQTimelineViewController::showTrackMenu(const VQTrackModelPtr &track, const QPoint &globalPosition) {
  // Shown without a nested event loop; it goes once closed.
  auto *menu = new QMenu(view());
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addAction(QStringLiteral("Add Video Track"), this, [this, track] { addTimelineVideoTrack(track); });
  menu->addAction(QStringLiteral("Duplicate Track"), this, [this, track] { duplicateTimelineTrack(track); });
  menu->addSeparator();
  menu->addAction(QStringLiteral("Delete Track"), this, [this, track] { removeTimelineTrack(track); });
  menu->popup(globalPosition);
}

// ---- segment look-ups ----

QList<VQSegmentViewController *> VQTimelineViewController::segmentControllers() const {
  QList<VQSegmentViewController *> all;
  for (VQTrackViewController *row : rows_)
    all << row->segmentControllers();
  return all;
}

// Searches the rows first and then the cached controllers, whose guarded pointers may have turned
// null. Gives null for a segment found in neither, such as one shown only in the palette;
// viewForSegmentModel then asks the palette.
VQSegmentViewController *VQTimelineViewController::controllerForSegment(const VQSegmentModelPtr &segment) {
  for (VQTrackViewController *row : std::as_const(rows_))
    if (VQSegmentViewController *controller = row->controllerForSegment(segment))
      return controller;
  for (const QPointer<VQSegmentViewController> &cached : std::as_const(cachedSVC_))
    if (cached && cached->segment() == segment)
      return cached;
  return nullptr;
}

VQSegmentView *VQTimelineViewController::viewForSegmentModel(const VQSegmentModelPtr &segment) {
  VQSegmentViewController *controller = controllerForSegment(segment);
  return controller ? controller->segmentView() : palette_->viewForSegmentModel(segment);
}

// Reverse of the look-up above, for views of this tab's rows and cached controllers but not of the
// palette. The view must not be null: a box without a widget has a null liveView, and null would
// match the first such box.
VQSegmentModelPtr VQTimelineViewController::modelForSegmentView(const VQSegmentView *view) const {
  for (VQTrackViewController *row : rows_)
    for (VQSegmentViewController *controller : row->segmentControllers())
      if (controller->liveView() == view)
        return controller->segment();
  for (const QPointer<VQSegmentViewController> &cached : cachedSVC_)
    if (cached && cached->liveView() == view)
      return cached->segment();
  return nullptr;
}

// ---- selection ----

void VQTimelineViewController::selectSegment(const VQSegmentModelPtr &segment, bool extend) {
  if (!segment)
    return;
  if (!extend) {
    selection_->setSelectedSegments({segment});
    return;
  }
  selection_->setSelectedSegments(VQSelectionAppending(selection_->selectedSegments(), segment));
}

// An empty list clears the selection and touches no lane. Otherwise the lane of the first segment
// puts its boxes in order again, if that segment has a controller with a lane.
void VQTimelineViewController::selectSegments(const VQSegmentList &segments) {
  selection_->setSelectedSegments(segments);
  if (VQSegmentViewController *first = segments.empty() ? nullptr : controllerForSegment(segments.front()))
    if (VQTrackView *lane = first->lane())
      lane->reorderSegmentViews();
}

void VQTimelineViewController::deselectSegment(const VQSegmentModelPtr &segment) {
  // If there is no remaining list to set, the selection is not assigned at all and so no change is
  // announced.
  if (const auto rest = VQSelectionWithout(selection_->selectedSegments(), segment))
    selection_->setSelectedSegments(*rest);
}

void VQTimelineViewController::selectAll(QObject *) {
  VQSegmentList all;
  for (VQTrackViewController *row : std::as_const(rows_))
    for (VQSegmentViewController *controller : row->segmentControllers())
      all.push_back(controller->segment());
  selectSegments(all);
}

// Clears the selection without posting the notification, unlike clearSelection, which does post
// it. The guard lasts until this method returns.
void VQTimelineViewController::deselectAll(QObject *) {
  const QuietSelection quiet(*this);
  selection_->setSelectedSegments({});
}

void VQTimelineViewController::clearSelection() { selection_->setSelectedSegments({}); }

QVariantList VQTimelineViewController::selectedClips() const {
  QVariantList clips;
  for (const VQSegmentModelPtr &segment : selection_->selectedSegments())
    if (const auto clip = segment->clip())
      clips << VQVariantFromObject(clip);
  return clips;
}

// Selects the segments that belong to the given clips. Clips the model does not know are skipped,
// so an unknown list, or any list without a model, clears the selection. The change is not
// reported back to the project.
void VQTimelineViewController::setSelectedClips(const QVariantList &clips) {
  VQSegmentList segments;
  for (const QVariant &clip : clips)
    if (const VQSegmentModelPtr segment = model_ ? model_->segmentForClip(VQObjectFromVariant(clip)) : nullptr)
      segments.push_back(segment);
  const QuietSelection quiet(*this);
  selection_->setSelectedSegments(segments);
}

void VQTimelineViewController::selectClip(const std::shared_ptr<VQObject> &clip) {
  setSelectedClips(clip ? QVariantList{VQVariantFromObject(clip)} : QVariantList{});
}

// Gathers clips track by track in the model's order. Segments without a clip are left out, and
// there is no result without a model.
QVariantList VQTimelineViewController::clipsAtTime(double seconds) const {
  QVariantList clips;
  if (!model_)
    return clips;
  for (const VQTrackModelPtr &track : model_->tracks())
    for (const VQSegmentModelPtr &segment : track->segmentsAtTime(seconds))
      if (const auto clip = segment->clip())
        clips << VQVariantFromObject(clip);
  return clips;
}

// Reached by every change the selection controller reports. The Qt signal goes out each time, but
// the notification is held back while a QuietSelection guard is alive, which prevents a loop
// between the project and this tab.
void VQTimelineViewController::selectionChanged() {
  emit selectionDidChange();
  // The project's own requests are not echoed back to it.
  if (quietSelection_ > 0)
    return;
  // Posted once the event that changed it is over.
  VQNotification note;
  note.name = VQTimelineSelectionDidChangeNotification;
  note.object = this;
  VQNotificationCenter::defaultCenter().enqueue(note, VQNotificationCenter::PostingStyle::AsSoonAsPossible);
}

// Brings the boxes in line after segments changed, for example when one was locked. Segments
// without a controller are passed over here but still go to the selection controller at the end.
void VQTimelineViewController::updateSelectionViewForSegments(const VQSegmentList &segments) {
  for (const VQSegmentModelPtr &segment : segments)
    if (VQSegmentViewController *controller = controllerForSegment(segment)) {
      if (segment->isLocked())
        controller->hideAnimationControls();
      // A box without a widget takes the lock when it gets one.
      if (VQSegmentView *view = controller->liveView()) {
        view->setLocked(segment->isLocked());
        view->update();
      }
    }
  selection_->updateSelectionViewForSegments(segments);
}

// The first entry of the stored path if there is one; otherwise the current node is looked up in
// the story. That look-up uses the story's current library and not the model's, and gives null as
// soon as the story, its library or the node is absent.
VQStoryNodePtr VQTimelineViewController::storyPathNode() const {
  if (!storyPath_.isEmpty())
    return storyPath_.first();
  VQStory *story = docDelegate_ ? docDelegate_->story() : nullptr;
  const vq_sptr<zi_storynode> node = model_ ? model_->node() : nullptr;
  const auto current = story ? story->library() : nullptr;
  const vq_sptr<zi_library> library = current ? current->library() : nullptr;
  return node && library ? story->nodeWithNode(node, library) : nullptr;
}

// The selection gets the same clock, so delayed calls of the tab and of its selection run on one
// time base.
void VQTimelineViewController::setClock(VQDelayedCalls *clock) {
  clock_ = clock;
  selection_->setClock(clock);
}

// Climbs the parent chain from the timeline view and returns the nearest enclosing tab view.
QWidget *VQTimelineViewController::infoContainer() {
  for (QWidget *widget = timelineView_; widget; widget = widget->parentWidget())
    if (auto *tabs = qobject_cast<VQTabView *>(widget))
      return tabs;
  // A tab shown on its own has no tab view around it.
  return view();
}
