// The viewer pane: its view, what it shows and how its frame follows the
// library, the time and parent edits.

#include "viewer/VQPlayerViewController.h"

#include "viewer/VQPlayerBase.h"
#include "viewer/VQPlayerOSCEdits.h"
#include "viewer/VQOSC.h"
#include "viewer/VQViewerBars.h"
#include "viewer/VQViewerBase.h"
#include "viewer/VQViewerOnScreenControl.h"
#include "viewer/VQVolumePopover.h"

#include "document/VQFrameRequests.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQObject.h"
#include "ui/VQPlaceholderLabel.h"

#include "vqbase/vq_graph.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_storynode.h"
#include "vqbase/vq_time.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_timeline.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Turns a null holder into a null object, so callers can pass selection_ or library_ without
// testing them first.
vq_sptr<zi_object> controllerObjectOf(const std::shared_ptr<VQObject> &o) { return o ? o->base() : nullptr; }
QVariant wrapForFrame(const vq_sptr<zi_object> &object) { return QVariant::fromValue(VQObject::newWithObject(object)); }
constexpr int kLayoutTag = 100; // display-mode pop-up items past the modes
constexpr int kDividerGrab = 2;
} // namespace

// buildView has to come first, as the edits object is handed a pane with its viewer and player in
// place.
VQPlayerViewController::VQPlayerViewController(QObject *parent, bool manualDisplayLink) : VQViewController(parent) {
  buildView(manualDisplayLink);
  new VQPlayerOSCEdits(this); // the on-screen controls and their tool modes
}

VQPlayerViewController::~VQPlayerViewController() {
  // The viewer's destructor still sends events, to a viewer no longer of its type.
  if (viewer_) viewer_->removeEventFilter(this);
  exitFullscreen();
  // The handlers set in registerForDocument capture this, so they have to be gone before the
  // object is.
  VQNotificationCenter::defaultCenter().removeObserver(this);
  // The player was built on the viewer, so it goes first.
  delete player_;
  // On a GL platform the viewer is a child of playerView_ and is deleted along with it. Offscreen
  // it has no parent, so it is deleted here. viewer_ is a QPointer and reads null if the viewer
  // has already gone.
  if (viewer_ && !viewer_->parent()) delete viewer_.data();
}

void VQPlayerViewController::buildView(bool manualDisplayLink) {
  auto *pane = new QWidget;
  pane->setObjectName(QStringLiteral("VQPlayerPane"));
  auto *column = new QVBoxLayout(pane);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  upperBar_ = new VQViewerUpperBar(pane);
  playerView_ = new VQPlayerView(pane);
  auto *grid = new QGridLayout(playerView_);
  // The dividers on either side grab a few pixels past their line (Qt widens
  // a thin splitter handle to 5 pixels): the picture starts beyond them, so
  // an on-screen control's handle at its edge takes the press.
  grid->setContentsMargins(kDividerGrab, 0, kDividerGrab, 0);
  // Without a GL-capable platform (offscreen) a GL widget in a shown window
  // brings the window down: the viewer then stays out of the window.
  const bool glPlatform = QGuiApplication::platformName() != QLatin1String("offscreen");
  viewer_ = new VQViewerBase(glPlatform ? playerView_ : nullptr);
  if (glPlatform) grid->addWidget(viewer_, 0, 0, 1, 2);
  overlayLHS_ = new QLabel(playerView_);
  overlayRHS_ = new QLabel(playerView_);
  for (QLabel *label : {overlayLHS_, overlayRHS_}) {
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->hide();
  }
  grid->addWidget(overlayLHS_, 0, 0, Qt::AlignHCenter | Qt::AlignTop);
  grid->addWidget(overlayRHS_, 0, 1, Qt::AlignHCenter | Qt::AlignTop);
  // Until there are frames to show, the pane says what goes there.
  emptyLabel_ = VQMakePlaceholderLabel(tr("Select a clip or open a timeline"), playerView_);
  grid->addWidget(emptyLabel_, 0, 0, 1, 2);
  // The picture has a native window of its own: what shows over it needs one
  // too (the placeholder shows while the picture is hidden).
  if (glPlatform)
    for (QWidget *over : std::initializer_list<QWidget *>{overlayLHS_, overlayRHS_}) {
      // Set before WA_NativeWindow: otherwise making the label native would make its parent
      // widgets native as well.
      over->setAttribute(Qt::WA_DontCreateNativeAncestors);
      over->setAttribute(Qt::WA_NativeWindow);
      over->installEventFilter(this);
    }
  lowerBar_ = new VQViewerLowerBar(pane);
  column->addWidget(upperBar_);
  column->addWidget(playerView_, 1);
  column->addWidget(lowerBar_);
  setView(pane);
  viewer_->installEventFilter(this);
  viewer_->setMouseTracking(true);
  // A click on the picture takes the keys from the pane the user left: the
  // Playback keys and Escape then act on what the viewer shows.
  viewer_->setFocusPolicy(Qt::ClickFocus);

  player_ = new VQPlayerBase(viewer_, manualDisplayLink);
  player_->setStepSize(1);

  QComboBox *zoom = lowerBar_->lhs->zoomPopUp;
  // The number is stored as the item's data, and changeZoom takes that tag, not the row: "100 %"
  // is row 5 but tag 6.
  const QList<QPair<QString, int>> zoomItems{
      {QStringLiteral("6.25 %"), 1}, {QStringLiteral("12.5 %"), 2}, {QStringLiteral("25 %"), 3},
      {QStringLiteral("50 %"), 4},   {QStringLiteral("75 %"), 5},   {QStringLiteral("100 %"), 6},
      {QStringLiteral("200 %"), 7},  {QStringLiteral("300 %"), 8},  {tr("Zoom In"), ZoomIn},
      {tr("Zoom Out"), ZoomOut},     {tr("Fit"), ZoomFit},          {QString(), ZoomCustom}};
  for (const auto &[title, tag] : zoomItems) zoom->addItem(title, tag);
  // activated fires on a user's choice and not on a setCurrentIndex call, so code can update the
  // pop-up without zooming again.
  QObject::connect(zoom, QOverload<int>::of(&QComboBox::activated), this,
                   [this, zoom](int index) { changeZoom(zoom->itemData(index).toInt()); });
  // Display modes, then the picture layouts: the pop-up keeps naming the
  // display mode, since a layout shows in the picture itself.
  QComboBox *modes = lowerBar_->lhs->displayModePopUp;
  modes->addItem(tr("Color"), 0);
  modes->addItem(tr("Alpha"), 1);
  modes->addItem(tr("Luma"), 2);
  // The separator takes a row of its own: One Picture is row 4 with tag 100, which is why the
  // handler goes by item data.
  modes->insertSeparator(modes->count());
  modes->addItem(tr("One Picture"), kLayoutTag + 0);
  modes->addItem(tr("Two Pictures"), kLayoutTag + 1);
  modes->addItem(tr("Four Pictures"), kLayoutTag + 3);
  QObject::connect(modes, QOverload<int>::of(&QComboBox::activated), this, [this, modes](int index) {
    const int tag = modes->itemData(index).toInt();
    // Four Pictures has tag 103, so the viewer gets config 3; the display modes have tags 0 to 2
    // and stay below kLayoutTag.
    if (tag >= kLayoutTag) {
      setViewerConfig(unsigned(tag - kLayoutTag));
      modes->setCurrentIndex(modes->findData(int(viewer_ ? viewer_->displayMode() : 0)));
    } else {
      changeDisplayMode(tag);
    }
  });
  // Tool modes by tag; the pop-up names the tool in use.
  QComboBox *tools = lowerBar_->lhs->toolsPopUp;
  tools->addItem(tr("Pan"), 0);
  tools->addItem(tr("Transform"), 1);
  tools->addItem(tr("Crop"), 2);
  tools->addItem(tr("Text"), 3);
  QObject::connect(tools, QOverload<int>::of(&QComboBox::activated), this, [this, tools](int index) {
    // Looked up when a tool is picked: at the time this handler is connected the edits object does
    // not exist yet.
    VQPlayerOSCEdits *edits = VQPlayerOSCEdits::forPane(this);
    switch (tools->itemData(index).toInt()) {
    case 1: edits->enable2DMode(); break;
    case 2: edits->enableFramingMode(); break;
    case 3: edits->enableTextMode(); break;
    default: edits->enablePanMode(); break;
    }
  });

  connectTransport(lowerBar_->transport);
  VQViewerLowerRHSIconsView *rhs = lowerBar_->rhs;
  QObject::connect(rhs->syncButton, &QPushButton::clicked, this,
                   [this] { performTransport(QStringLiteral("jumpToPlayhead:"), this); });
  QObject::connect(rhs->fullScreenButton, &QPushButton::clicked, this, [this] { toggleFullscreen(); });
  QObject::connect(rhs->loopButton, &QPushButton::toggled, this, [this](bool on) { player_->setLoopsPlayback(on); });
  QObject::connect(rhs->audioButton, &QPushButton::clicked, this, [this, rhs] { toggleVolumeControl(rhs->audioButton); });
  player_->setVolume(VQVolumePopover::storedVolume());

  refreshTimer_ = new QTimer(this);
  refreshTimer_->setSingleShot(true);
  refreshTimer_->setInterval(0);
  QObject::connect(refreshTimer_, &QTimer::timeout, this, [this] { refreshViewer(); });
  hideCursorTimer_ = new QTimer(this);
  hideCursorTimer_->setSingleShot(true);
  hideCursorTimer_->setInterval(1500);
  QObject::connect(hideCursorTimer_, &QTimer::timeout, this, [this] { hideControls(); });
  fpsTimer_ = new QTimer(this);
  // Two intervals make up the one second that updateFpsLabel averages over. The timer also runs
  // while playback is stopped, which is how the label gets cleared.
  fpsTimer_->setInterval(500);
  QObject::connect(fpsTimer_, &QTimer::timeout, this, [this] { updateFpsLabel(); });
  fpsTimer_->start();

  changeZoom(0);
}

void VQPlayerViewController::updateFpsLabel() {
  if (!viewer_) return;
  // Pictures put on screen over about the last second: a picture held while
  // playback waits lowers it at once, where the rate of the last ten
  // pictures would keep reading as before.
  const int64_t now = QDateTime::currentMSecsSinceEpoch(), shown = player_->picturesShown();
  // Dropping the samples once playback is seen to have stopped makes the next run start with its
  // own first sample, so the pause does not count in its rate.
  if (!player_->isPlaying()) {
    shownSamples_.clear();
    upperBar_->fpsLabel->setText(QString());
    return;
  }
  // Three samples taken 500 ms apart span one second. With (0 ms, 100), (500 ms, 112) and (1000
  // ms, 124) the rate is 24 pictures over 1000 ms, shown as 24.00 fps.
  shownSamples_.push_back({now, shown});
  while (shownSamples_.size() > 3) shownSamples_.pop_front();
  const auto &[since, first] = shownSamples_.front();
  // On a run's first sample the front is the one just added, so no time has passed; the test
  // avoids dividing by zero and also covers a clock that was set back.
  const double rate = now > since ? 1e3 * double(shown - first) / double(now - since) : 0;
  // A single sample means the run has just begun; its count is the mark that shown must pass
  // before the label reads anything.
  if (shownSamples_.size() == 1) runStartShown_ = shown;
  // Nothing until the run's first picture; a held picture reads 0.
  upperBar_->fpsLabel->setText(shownSamples_.size() > 1 && shown > runStartShown_
                                   ? QStringLiteral("%1 fps").arg(rate, 0, 'f', 2)
                                   : QString());
}

VQTransportView *VQPlayerViewController::transport() const { return lowerBar_->transport; }
QComboBox *VQPlayerViewController::zoomPopUp() const { return lowerBar_->lhs->zoomPopUp; }

void VQPlayerViewController::setCatalog(const std::shared_ptr<VQObject> &library) {
  catalog_ = library;
  ++catalogUpdates_;
  player_->setCatalog(library);
}

void VQPlayerViewController::setSourceLabel(const QString &text) {
  // Kept even without views, as timelineParentEditDidBegin reads it back.
  sourceLabel = text;
  if (!viewer_) return;
  upperBar_->sourceLabel->setText(text);
  upperBar_->layoutLabels();
}

void VQPlayerViewController::setViewerFormat(const QSize &size) {
  if (size == viewerFormat_) return;
  viewerFormat_ = size;
  if (!viewer_) return;
  viewer_->setFormat(QSizeF(size));
  viewer_->update();
}

void VQPlayerViewController::setViewerConfig(unsigned config) {
  if (viewer_) viewer_->setConfig(config);
}

double VQPlayerViewController::viewerAspectRatio() const {
  // A height of 0 gives 0 instead of a division by zero; 1920 by 1080 gives about 1.78.
  return viewerFormat_.height() ? double(viewerFormat_.width()) / viewerFormat_.height() : 0;
}



QVariantMap VQPlayerViewController::frameInfo() const {
  // Of four frames the second one stands for the pane; with other counts the first does, and an
  // empty list gives an empty map. libraryDidChange and timeChanged build their new frame from
  // this one.
  if (framesInfo_.size() == 4) return framesInfo_.at(1).toMap();
  return framesInfo_.value(0).toMap();
}

void VQPlayerViewController::setFramesInfo(const QVariantList &infos) {
  framesInfo_ = infos;
  ++framesInfoCalls_;
  framesInfoChanged();
}

void VQPlayerViewController::setFrameInfo(const QVariantMap &info) {
  // Handled here because wrapping an empty map would make a list of one entry, which
  // framesInfoChanged would take for something to show.
  if (info.isEmpty()) {
    // Nothing to show: the list is cleared and nothing new is drawn.
    framesInfo_.clear();
    ++framesInfoCalls_;
    showPlaceholder(true);
    return;
  }
  setFramesInfo({info});
}

void VQPlayerViewController::showPlaceholder(bool shown) {
  emptyLabel_->setVisible(shown);
  // The picture's native window would cover the label, so one is hidden while the other shows.
  if (viewer_) viewer_->setPictureHidden(shown);
}

void VQPlayerViewController::framesInfoChanged() {
  showPlaceholder(framesInfo_.isEmpty());
  // During playback a new list only waits for the stop.
  if (!player_->isPlaying()) refreshViewer();
}

void VQPlayerViewController::refreshViewer() {
  if (!viewer_) return; // the window and its views are gone
  ++refreshCount_;
  displayFrames(framesInfo_);
  viewer_->update();
}

void VQPlayerViewController::setViewerNeedsRefresh(bool needed) {
  // Restarting the single-shot timer folds several requests made in a row into one refresh;
  // passing false calls off a pending one.
  refreshTimer_->stop();
  if (needed) refreshTimer_->start();
}

std::shared_ptr<VQObject> VQPlayerViewController::context() const { return player_->context(); }

// Splits the frames into pins and contexts, drops entries without a pin, settles whether the
// on-screen control shows, and hands the rest to the player. The control can show with exactly one
// picture; with none or several it is hidden.
void VQPlayerViewController::displayFrames(const QVariantList &frames) {
  if (!viewer_) return; // the window and its views are gone
  QVariantList pins, contexts;
  for (const QVariant &entry : frames) {
    const QVariantMap frame = entry.toMap();
    pins << frame.value(VQInfoPin);
    contexts << frame.value(VQInfoContext);
  }
  player_->setTimescale(frames.value(0).toMap().value(VQInfoTimescale).toDouble());
  QVariantList shownPins, shownContexts, shownFrames;
  for (qsizetype i = 0; i < frames.size(); ++i) {
    if (!pins.at(i).isValid()) continue;
    shownPins << pins.at(i);
    shownContexts << contexts.value(std::min(i, contexts.size() - 1));
    shownFrames << frames.at(i);
  }
  VQViewerOnScreenControl *control = viewer_->activeOSC();
  bool hide = true;
  if (shownPins.size() == 1) {
    QVariantMap frame = frames.value(0).toMap();
    const vq_sptr<zi_object> shownPin = VQFrameObject(shownPins.first());
    const vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(shownPin);
    const vq_sptr<zi_clip> clip = vq_query<zi_clip>(controllerObjectOf(selection_));
    // With a timeline on screen and a clip selected, the control edits the clip inside the
    // timeline, so it needs that clip's own time and graph. Other cases compare the selection with
    // the shown pin itself.
    if (timeline && clip) {
      if (control) control->setTimelineSelected(true);
      const vq_sptr<zi_segment> segment = timeline->_segment_for_clip(clip);
      const vq_sptr<zi_context> context = vq_query<zi_context>(VQFrameObject(frame.value(VQInfoContext)));
      const double t = context ? context->_time() : 0;
      // The end is exclusive: for a segment from 10 to 20, time 10 passes and time 20 does not.
      if (segment && vq_time_compare(t, segment->_begin()) >= 0 && vq_time_compare(t, segment->_end()) < 0) {
        const vq_sptr<zi_clip> current = segment->_clip();
        // The segment may hold another clip object than the one selected; the selection then moves
        // to the segment's.
        if (current != clip) selection_ = VQObject::newWithObject(current);
        const auto oscPin = VQObject::newWithObject(zi_clip::output_pin(clip));
        frame.insert(VQInfoOSCPin, QVariant::fromValue(oscPin));
        // The clip's graph counts time from the segment's begin: at 12.5 in a segment beginning at
        // 10, the local time is 2.5.
        const vq_sptr<zi_context> local =
            context ? context->_with_time(vq_time_difference(t, segment->_begin())) : nullptr;
        frame.insert(VQInfoOSCContext, wrapForFrame(zi_segment::graph_context(segment, local)));
        // frame is a copy, so the added control pin and context have to be written back to reach
        // the player.
        shownFrames[0] = frame;
        if (control && control->canHandle(oscPin)) {
          // A control mid-gesture keeps the graph it started from.
          const auto *osc = dynamic_cast<const VQOSC *>(control);
          if (!osc || !osc->isEditing()) control->updateGraph(osc ? VQObject::newWithObject(current->_graph()) : oscPin);
          hide = false;
        }
      }
    } else {
      const vq_sptr<zi_object> selected = controllerObjectOf(selection_);
      const bool samePin = vq_query<zi_pin>(selected) == vq_query<zi_pin>(shownPin);
      const bool sameGroup = vq_query<zi_storygroup>(selected) == vq_query<zi_storygroup>(shownPin);
      if (samePin || sameGroup) {
        if (control) control->setTimelineSelected(false);
        hide = false;
      } else if (control) {
        control->setTimelineSelected(true);
      }
    }
  }
  // hide can be false with no active control, as when the selection is the pin shown; there is
  // nothing to unhide then, so hideOSC is called.
  if (hide != viewer_->oscIsHidden()) {
    if (hide || !control) viewer_->hideOSC();
    else viewer_->unhideOSC();
  }
  // Entries without a pin leave the stored list here. When refreshViewer calls, frames refers to
  // framesInfo_ itself, so this must stay after the last read of frames.
  framesInfo_ = shownFrames;
  player_->displayFramesForPins(shownPins, shownContexts, shownFrames);
}

// Library changes are registered for the given document, the three parent edit notifications with
// no object. The destructor takes the observer out again.
void VQPlayerViewController::registerForDocument(QObject *document) {
  auto &center = VQNotificationCenter::defaultCenter();
  center.addObserver(this, VQLibraryDidChangeNotification, document,
                     [this](const VQNotification &n) { libraryDidChange(n); });
  center.addObserver(this, VQNTimelineParentEditDidBeginNotification, nullptr,
                     [this](const VQNotification &n) { timelineParentEditDidBegin(n); });
  center.addObserver(this, VQNTimelineParentHandlesDidChangeNotification, nullptr,
                     [this](const VQNotification &n) { parentHandlesChanged(n); });
  center.addObserver(this, VQNTimelineParentEditDidFinishNotification, nullptr,
                     [this](const VQNotification &n) { timelineParentEditDidFinish(n); });
}

void VQPlayerViewController::libraryDidChange(const VQNotification &note) {
  const QVariant value = note.userInfo.value(QStringLiteral("VQObject"));
  // Stored before the type test, so library() returns what the note carried even when the frame is
  // left as it was.
  library_ = VQObjectFromVariant(value);
  const vq_sptr<zi_library> newLibrary = vq_query<zi_library>(controllerObjectOf(library_));
  if (!newLibrary) return;
  const QVariantMap current = frameInfo();
  QVariantMap frame = current;
  vq_sptr<zi_context> context = vq_query<zi_context>(VQFrameObject(frame.value(VQInfoContext)));
  // A context is replaced rather than altered: catalog, time and dictionary are applied in turn,
  // each on the result of the step before.
  if (context) context = context->_with_catalog(newLibrary);
  if (context && note.userInfo.contains(QStringLiteral("time")))
    context = context->_with_time(note.userInfo.value(QStringLiteral("time")).toDouble());
  if (context && note.userInfo.contains(QStringLiteral("resetDisabled"))) {
    const vq_sptr<zi_dict> dict = context->_dict();
    if (dict) context = context->_with_dict(dict->_without_key(zi_segment::kDisabledKey()));
  }
  frame.insert(VQInfoContext, wrapForFrame(context));
  const vq_sptr<zi_handle> handle = vq_query<zi_handle>(VQFrameObject(frame.value(VQInfoHandle)));
  if (handle) {
    // The handle names the item across libraries; looking it up in the new one gives the item's
    // present pin.
    const vq_sptr<zi_asset> asset = newLibrary->_asset(handle);
    const vq_sptr<zi_pin> pin = vq_query<zi_pin>(asset ? asset->_object() : nullptr);
    const vq_sptr<zi_object> oldPin = VQFrameObject(frame.value(VQInfoPin));
    // The item is gone or is no pin. Without a pin, displayFrames leaves the entry out.
    if (!pin) {
      frame.remove(VQInfoPin);
    } else if (oldPin.get() != static_cast<zi_object *>(pin.get())) {
      frame.insert(VQInfoPin, wrapForFrame(pin));
      frame.insert(VQInfoOSCPin, wrapForFrame(pin));
      const vq_sptr<zi_object> selected = controllerObjectOf(selection_);
      const vq_sptr<zi_clip> clip = vq_query<zi_clip>(selected);
      const vq_sptr<zi_timeline> timeline = vq_query<zi_timeline>(pin);
      // The selection follows the change: one on the old pin moves to the new pin, and a selected
      // clip moves to the clip its segment holds in the new timeline. Left alone, it would keep
      // pointing at objects of the previous library.
      if (selected == oldPin) {
        selection_ = VQObject::newWithObject(pin);
      } else if (clip && timeline) {
        const vq_sptr<zi_segment> segment = timeline->_segment_for_clip(clip);
        if (segment && segment->_clip() != clip) {
          selection_ = VQObject::newWithObject(segment->_clip());
          frame.insert(VQInfoOSCPin, wrapForFrame(zi_clip::output_pin(segment->_clip())));
        }
      }
    }
  }
  if (frame != current) setFrameInfo(frame);
}

void VQPlayerViewController::timeChanged(const QVariantMap &info) {
  lastTimeInfo_ = info;
  const double t = info.value(VQInfoTimestamp).toDouble();
  if (t == currentTime_) return; // NaN never compares equal: it always applies
  currentTime_ = t;
  QVariantMap frame = frameInfo();
  const vq_sptr<zi_context> context = vq_query<zi_context>(VQFrameObject(frame.value(VQInfoContext)));
  // The new time goes into the context as well as into the timestamp entry below, so that the two
  // agree.
  if (context) frame.insert(VQInfoContext, wrapForFrame(context->_with_time(t)));
  frame.insert(VQInfoTimestamp, t);
  if (info.contains(VQInfoPin)) frame.insert(VQInfoPin, info.value(VQInfoPin));
  if (info.contains(VQInfoHandle)) frame.insert(VQInfoHandle, info.value(VQInfoHandle));
  setFrameInfo(frame);
}

void VQPlayerViewController::timelineParentEditDidBegin(const VQNotification &note) {
  if (!note.userInfo.contains(QStringLiteral("sourceTitle"))) return;
  // Saved first, since setSourceLabel overwrites sourceLabel; timelineParentEditDidFinish puts the
  // saved title back.
  cachedSourceTitle_ = sourceLabel;
  setSourceLabel(note.userInfo.value(QStringLiteral("sourceTitle")).toString());
}

void VQPlayerViewController::parentHandlesChanged(const VQNotification &note) {
  if (!viewer_ || !note.userInfo.contains(QStringLiteral("hidden"))) return;
  setOverLayTextFieldsHidden(note.userInfo.value(QStringLiteral("hidden")).toBool());
  const QString lhs = QStringLiteral("textLHS"), rhs = QStringLiteral("textRHS");
  // Both texts are set or neither, so a new one does not stand beside an old one.
  if (note.userInfo.contains(lhs) && note.userInfo.contains(rhs)) {
    overlayLHS_->setText(note.userInfo.value(lhs).toString());
    overlayRHS_->setText(note.userInfo.value(rhs).toString());
  }
}

void VQPlayerViewController::timelineParentEditDidFinish(const VQNotification &) {
  setSourceLabel(cachedSourceTitle_);
}

void VQPlayerViewController::setOverLayTextFieldsHidden(bool hidden) {
  if (!viewer_) return;
  overlayLHS_->setHidden(hidden);
  overlayRHS_->setHidden(hidden);
}
