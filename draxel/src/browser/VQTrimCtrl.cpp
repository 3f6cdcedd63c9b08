/*
 * Shows one media file with a range bar and two time fields, and hands the chosen in and out
 * points to trimHandler. Typed and dragged times both pass through rangeEdited(), which stores
 * them in item_, refreshes the controls silently and seeks to the end that moved. Pictures come
 * from a player on the OpenGL viewer, or without OpenGL as thumbnails made on a worker queue.
 * Times in item_ count from the start of the media; the asset's own start is added only when the
 * player is addressed. The usual order is open(), showWindow(), trim(), then confirm() or
 * cancel().
 */
#include "browser/VQTrimCtrl.h"

#include "library/VQAssetLoader.h"
#include "browser/VQTimeField.h"
#include "document/VQFrameRequests.h"
#include "kit/VQOperationQueue.h"
#include "library/VQEngineBridge.h"
#include "library/VQMediaAssets.h"
#include "library/VQObject.h"
#include "viewer/VQPlayerBase.h"
#include "viewer/VQViewerBase.h"

#include "vqbase/vq_graph.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// The one trim window at a time. The QPointer turns null by itself when the window is deleted, so
// current() never returns a dangling pointer.
QPointer<VQTrimCtrl> &openWindow() {
  static QPointer<VQTrimCtrl> window;
  return window;
}

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

VQTimeField *timeField(QWidget *parent, const QString &name) {
  auto *field = new VQTimeField(parent);
  field->setObjectName(name);
  return field;
}

// The window's pictures, one at a time off the GUI thread.
VQOperationQueue &pictureQueue() {
  // Allocated once and not deleted, so no static destructor tears the queue down at exit while a
  // picture is still being made.
  static VQOperationQueue *queue = new VQOperationQueue(QStringLiteral("Trim Window Pictures"), 1);
  return *queue;
}

// Whether this display can make OpenGL contexts (an offscreen session cannot).
bool openGLAvailable() {
  // Creating a context is costly, so the test runs on the first call and its answer is kept for
  // the rest of the process.
  static const bool available = [] {
    QOpenGLContext context;
    return context.create();
  }();
  return available;
}

// A null asset or one without metadata gives 0, which is why callers test lengths and sizes for
// being above 0 before using them.
double engineNumber(const vq_sptr<zi_asset> &asset, const char *key) {
  const vq_sptr<zi_dict> meta = asset ? asset->_meta() : nullptr;
  return meta ? VQNumberFromEngine(meta->_value_for_key(zi_string::create(key))) : 0;
}
} // namespace

// --- preparation

double VQTrimPreparation::onTimescale(double seconds, double timescale) {
  // Rounds to the nearest tick: 1.00004 s at a timescale of 30000 is 30001.2 ticks, so it becomes
  // 30001 / 30000. A time that is not finite becomes 0; an unusable timescale leaves the time as
  // it is.
  if (!std::isfinite(seconds)) return 0;
  if (!(timescale > 0) || !std::isfinite(timescale)) return seconds;
  return std::round(seconds * timescale) / timescale;
}

// Makes a consistent item from loose input without touching any widget. It reads a local file on
// the calling thread, so the caller decides where that wait happens.
VQTrimPreparation VQTrimPreparation::prepare(const QUrl &url, double in, double out, double current,
                                             double timescale) {
  VQTrimPreparation p;
  p.item.url = url;
  p.item.in = onTimescale(finiteOr(in, 0), timescale);
  p.item.out = onTimescale(finiteOr(out, 0), timescale);
  p.item.current = onTimescale(finiteOr(current, 0), timescale);
  // Frame steps at the asset's own rate; without one at 30000/1001.
  if (timescale >= 1000 && std::isfinite(timescale)) p.frameRate = timescale / 1000;
  p.asset = url.isLocalFile() ? VQAssetFromURL(url) : nullptr;
  const double length = engineNumber(p.asset, "end") - engineNumber(p.asset, "start");
  // Without a usable length from the asset, the out point stands in for the duration.
  p.duration = std::isfinite(length) && length > 0 ? length : std::max(p.item.out, 0.0);
  // An out point of 0 or past the end means the whole rest of the media: in 2, out 0 and a length
  // of 10 give 2 to 10. This must come before in is clamped, because out is the upper bound there.
  if (p.item.out <= 0 || p.item.out > p.duration) p.item.out = p.duration;
  p.item.in = std::clamp(p.item.in, 0.0, p.item.out);
  p.item.current = std::clamp(p.item.current, 0.0, std::max(p.duration, 0.0));
  return p;
}

// --- window

VQTrimCtrl::VQTrimCtrl(const QUrl &url) {
  // Closing only hides the window; the object lives on until open() replaces it or its owner
  // deletes it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowFlag(Qt::Window);
  setObjectName(QStringLiteral("trimWindow"));
  item_.url = url;
  buildView();
}

VQTrimCtrl::~VQTrimCtrl() {
  // The counter is shared with the queued picture jobs and outlives the window, so raising it
  // makes those still waiting return without rendering.
  ++*pictureGeneration_;
  // Child widgets go later, in the QWidget destructor, so the player is gone before the viewer it
  // was built on.
  delete player_;
}

void VQTrimCtrl::buildView() {
  QWidget *screen = nullptr;
  // Just one of viewer_ and picture_ is made here, and showPicture() picks its way of drawing by
  // which one exists.
  if (openGLAvailable()) {
    screen = viewer_ = new VQViewerBase(this);
  } else {
    screen = picture_ = new QLabel(this);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setStyleSheet(QStringLiteral("background: black"));
  }
  screen->setMinimumSize(480, 270);
  rangeView_ = new VQTrimRangeView(this);
  inField_ = timeField(this, QStringLiteral("trimIn"));
  outField_ = timeField(this, QStringLiteral("trimOut"));
  auto button = [this](const QString &text, const QString &tip) {
    auto *b = new QToolButton(this);
    b->setText(text);
    b->setToolTip(tip);
    return b;
  };
  QToolButton *back = button(QStringLiteral("\u25C0|"), tr("Back one frame"));
  playButton_ = button(QStringLiteral("\u25B6"), tr("Play"));
  QToolButton *forward = button(QStringLiteral("|\u25B6"), tr("Forward one frame"));
  actionButton_ = button(QStringLiteral("\u22EF"), tr("Actions"));
  auto *menu = new QMenu(actionButton_);
  trimAction_ = menu->addAction(tr("Trim"), this, [this] { trim(); });
  actionButton_->setMenu(menu);
  actionButton_->setPopupMode(QToolButton::InstantPopup);
  okButton_ = new QPushButton(tr("OK"), this);
  okButton_->setDefault(true);
  cancelButton_ = new QPushButton(tr("Cancel"), this);

  connect(back, &QToolButton::clicked, this, [this] { stepFrames(-1); });
  connect(forward, &QToolButton::clicked, this, [this] { stepFrames(1); });
  connect(playButton_, &QToolButton::clicked, this, [this] { togglePlayback(); });
  connect(okButton_, &QPushButton::clicked, this, [this] { confirm(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("trimMessage"));
  message_->setStyleSheet(QStringLiteral("color: #e0a040"));
  message_->hide();
  connect(inField_, &VQTimeField::valueChanged, this, [this](double in) { rangeEdited(in, item_.out, false); });
  connect(outField_, &VQTimeField::valueChanged, this, [this](double out) { rangeEdited(item_.in, out, true); });
  for (VQTimeField *field : {inField_, outField_}) {
    connect(field, &VQTimeField::rejected, this, [this](const QString &why) {
      message_->setText(why);
      message_->show();
    });
    connect(field, &VQTimeField::valueChanged, message_, &QLabel::hide);
  }
  connect(rangeView_, &VQTrimRangeView::rangeEdited, this, [this](double in, double out, bool outMoved) {
    // Dragged handles stop on frames; typed times stay as typed.
    const double rate = frameRate_ > 0 ? frameRate_ : 30000.0 / 1001.0;
    // At 30 frames a second a handle dragged to 1.01 s lies at frame 30.3 and lands on frame 30,
    // which is 1.0 s.
    rangeEdited(std::round(in * rate) / rate, std::round(out * rate) / rate, outMoved);
  });
  connect(rangeView_, &VQTrimRangeView::scrubbed, this, [this](double t) { seek(t); });

  auto *transport = new QHBoxLayout;
  transport->addWidget(back);
  transport->addWidget(playButton_);
  transport->addWidget(forward);
  transport->addWidget(rangeView_, 1);
  transport->addWidget(actionButton_);
  auto *fields = new QHBoxLayout;
  fields->addWidget(new QLabel(tr("In"), this));
  fields->addWidget(inField_);
  fields->addWidget(new QLabel(tr("Out"), this));
  fields->addWidget(outField_);
  fields->addStretch(1);
  fields->addWidget(cancelButton_);
  fields->addWidget(okButton_);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(screen, 1);
  layout->addLayout(transport);
  layout->addLayout(fields);
  layout->addWidget(message_);
  // Range, fields and buttons stay off until trim() turns them on.
  showTrimControls(false);
}

VQTrimCtrl *VQTrimCtrl::current() { return openWindow(); }

QString VQTrimCtrl::message() const { return message_->isHidden() ? QString() : message_->text(); }

// No asset is read here; with a viewer, the first showPicture() on the visible window starts that
// read for a local file.
VQTrimCtrl *VQTrimCtrl::open(const QUrl &url) {
  VQTrimPreparation plain;
  plain.item.url = url;
  return open(plain);
}

VQTrimCtrl *VQTrimCtrl::open(const VQTrimPreparation &prepared) {
  QPointer<VQTrimCtrl> &slot = openWindow();
  // deleteLater() rather than delete, so that open() may be called from a handler or signal of the
  // very window being replaced.
  if (slot) {
    slot->close();
    slot->deleteLater();
  }
  auto *window = new VQTrimCtrl(prepared.item.url);
  // The asset comes first since it may set a duration; the longer of that and the prepared one is
  // then kept and given to the range bar. The window stays hidden, so item_.current is set
  // directly and the first picture waits for showWindow().
  window->useAsset(prepared.asset);
  window->duration_ = std::max(window->duration_, prepared.duration);
  window->frameRate_ = prepared.frameRate;
  window->inField_->setFrameRate(prepared.frameRate);
  window->outField_->setFrameRate(prepared.frameRate);
  window->rangeView_->setDuration(window->duration_);
  window->setRange(prepared.item.in, prepared.item.out);
  window->item_.current = prepared.item.current;
  window->rangeView_->setCurrent(prepared.item.current);
  slot = window;
  return window;
}

void VQTrimCtrl::useAsset(const vq_sptr<zi_asset> &asset) {
  asset_ = asset;
  if (!asset) return;
  const double length = engineNumber(asset, "end") - engineNumber(asset, "start");
  // The duration only grows here, so a longer one that is already known is not cut short.
  if (std::isfinite(length) && length > duration_) {
    duration_ = length;
    rangeView_->setDuration(length);
  }
  if (viewer_) {
    // The whole picture, fitted to the window.
    const double w = engineNumber(asset, "width"), h = engineNumber(asset, "height");
    if (w > 0 && h > 0) viewer_->setFormat(QSizeF(w, h));
    viewer_->setFit(true);
  }
}

// Uses showValue(), which emits nothing; a call to setValue() would come back through valueChanged
// into rangeEdited(). An out point that is not finite falls to the in point, giving an empty range
// that confirm() refuses.
void VQTrimCtrl::setRange(double in, double out) {
  item_.in = finiteOr(in, 0);
  item_.out = finiteOr(out, item_.in);
  inField_->showValue(item_.in);
  outField_->showValue(item_.out);
  rangeView_->setRange(item_.in, item_.out);
}

void VQTrimCtrl::rangeEdited(double in, double out, bool outMoved) {
  setRange(in, out);
  // The picture follows the handle being moved.
  seek(outMoved ? out : in);
}

void VQTrimCtrl::seek(double time) {
  item_.current = finiteOr(time, 0);
  // A duration of 0 means the length is not known yet, so the time is then left unclamped.
  if (duration_ > 0) item_.current = std::clamp(item_.current, 0.0, duration_);
  rangeView_->setCurrent(item_.current);
  showPicture(item_.current);
}

// Does nothing while the window is hidden, so callers must show it first. Must run on the GUI
// thread, as it touches widgets and probing_ without a lock.
void VQTrimCtrl::showPicture(double time) {
  if (!isVisible()) return;
  if (picture_) {
    const std::shared_ptr<std::atomic<quint64>> latest = pictureGeneration_;
    // Each request takes a new number and outdates those before it. If requests 5, 6 and 7 arrive
    // while 4 renders, the result of 4 is dropped, 5 and 6 return at once and only 7 is rendered
    // and shown.
    const quint64 generation = ++*latest;
    QPointer<VQTrimCtrl> self(this);
    const QUrl url = item_.url;
    pictureQueue().addOperation([self, latest, url, time, generation] {
      if (*latest != generation) return; // asked again since, or the window is gone
      const QImage image = VQAssetLoader::loader().thumbnailFromURL(url, time, QSize(640, 360));
      VQOperationQueue::mainQueue().addOperation([self, latest, image, generation] {
        // Only the picture of the latest request shows, and only while the program runs.
        if (!QCoreApplication::instance() || !self || *latest != generation || image.isNull()) return;
        // A QPixmap belongs to the GUI thread, so the worker passes on a QImage and the conversion
        // happens here.
        self->picture_->setPixmap(QPixmap::fromImage(image).scaled(self->picture_->size(), Qt::KeepAspectRatio,
                                                                   Qt::SmoothTransformation));
      });
    });
    return;
  }
  if (!asset_) {
    // Opened without being prepared: the file is read off the GUI thread first.
    if (probing_ || !item_.url.isLocalFile()) return;
    // Never cleared, so seeking during the read starts no second one, and a file that gave no
    // asset is not read again on each seek.
    probing_ = true;
    QPointer<VQTrimCtrl> self(this);
    const QUrl url = item_.url;
    pictureQueue().addOperation([self, url] {
      const vq_sptr<zi_asset> asset = VQAssetFromURL(url);
      VQOperationQueue::mainQueue().addOperation([self, asset] {
        if (!QCoreApplication::instance() || !self || !asset) return;
        self->useAsset(asset);
        // Takes the current time anew, since the user may have moved on while the file was being
        // read.
        self->showPicture(self->item_.current);
      });
    });
    return;
  }
  if (!player_) player_ = new VQPlayerBase(viewer_);
  const vq_sptr<zi_object> object = asset_->_object();
  const auto pin = VQObject::newWithObject(vq_sptr<zi_object>(vq_query<zi_pin>(object)));
  // The player works in the asset's own time: with a start of 3600, a window time of 2.5 is asked
  // for as 3602.5.
  const auto context = VQObject::newWithObject(zi_context::create(nullptr, engineNumber(asset_, "start") + time, nullptr));
  player_->displayFrameForPin(QVariant::fromValue(pin), QVariant::fromValue(context), {});
}

// At 25 frames a second, 1.05 s is frame 26.25 and rounds to 26, so one step forward gives frame
// 27 at 1.08 s and one step back gives frame 25 at 1.0 s.
void VQTrimCtrl::stepFrames(int frames) {
  const double step = 1.0 / (frameRate_ > 0 ? frameRate_ : 30000.0 / 1001.0);
  // Frames are counted from 0: a step lands on the next frame's start.
  const double frame = std::round(item_.current / step) + frames;
  seek(std::max(0.0, frame * step));
}

void VQTrimCtrl::togglePlayback() {
  // The player is first made by showPicture() on the viewer path, so with still pictures there is
  // nothing to start.
  if (!player_ || !asset_) return;
  if (player_->isPlaying()) {
    player_->stopPlayback();
    playButton_->setText(QStringLiteral("\u25B6"));
    return;
  }
  const double start = engineNumber(asset_, "start");
  player_->setPin(VQObject::newWithObject(vq_sptr<zi_object>(vq_query<zi_pin>(asset_->_object()))));
  // Playback begins at the current time and is bounded by the range: start 10, in 2, out 5 and
  // current 3 play from 13 within 12 to 15. All of this is set before startPlayback().
  player_->setContext(VQObject::newWithObject(zi_context::create(nullptr, start + item_.current, nullptr)));
  player_->setTimescale(frameRate_);
  player_->setBgn(start + item_.in);
  player_->setEnd(start + item_.out);
  player_->startPlayback();
  playButton_->setText(QStringLiteral("\u275A\u275A"));
}

void VQTrimCtrl::showWindow(QObject *) {
  show();
  raise();
  activateWindow();
  showPicture(item_.current);
  QPointer<VQTrimCtrl> self(this);
  // With this as its context the timer dies with the window, and trim() itself does nothing if the
  // window was closed in the meantime.
  QTimer::singleShot(250, this, [self] {
    if (self) self->trim();
  });
}

bool VQTrimCtrl::canBeginTrimming() const { return !trimming_ && isVisible(); }

// Reached from both the timer and the menu; whichever comes second finds trimming_ set and has no
// effect.
void VQTrimCtrl::trim() {
  if (!canBeginTrimming()) return;
  trimming_ = true;
  showTrimControls(true);
}

// Range and fields stay visible but disabled, while OK and Cancel disappear. The Trim action is
// enabled in just the opposite state, so trimming can be started again after cancel().
void VQTrimCtrl::showTrimControls(bool show) {
  for (QWidget *w : {static_cast<QWidget *>(rangeView_), static_cast<QWidget *>(inField_),
                     static_cast<QWidget *>(outField_), static_cast<QWidget *>(okButton_),
                     static_cast<QWidget *>(cancelButton_)})
    w->setEnabled(show);
  okButton_->setVisible(show);
  cancelButton_->setVisible(show);
  trimAction_->setEnabled(!show);
}

bool VQTrimCtrl::confirm() {
  // Typed times are not held in order, so in may equal or pass out; such a range is refused here
  // and the window stays open.
  if (!trimming_ || !(item_.in < item_.out)) return false;
  // Item and handler are copied first and no member is used after close(), so the handler may open
  // another window or delete this one.
  const VQTrimItem item = item_;
  const auto handler = trimHandler;
  trimming_ = false;
  close();
  if (handler) handler(item);
  return true;
}

// Ends trimming but leaves the window open with its range as it stands; trimHandler is not called.
void VQTrimCtrl::cancel() {
  trimming_ = false;
  showTrimControls(false);
}

void VQTrimCtrl::closeEvent(QCloseEvent *event) {
  // The window survives closing, so without this the player would go on playing behind a hidden
  // window.
  if (player_ && player_->isPlaying()) player_->stopPlayback();
  QWidget::closeEvent(event);
}

// --- range bar

VQTrimRangeView::VQTrimRangeView(QWidget *parent) : QWidget(parent) {
  setMinimumHeight(24);
  setObjectName(QStringLiteral("trimRange"));
}

void VQTrimRangeView::setDuration(double seconds) {
  // Anything unusable becomes 0, the value that xOf() and timeAt() test before dividing.
  duration_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  update();
}

void VQTrimRangeView::setRange(double in, double out) {
  in_ = in;
  out_ = out;
  update();
}

void VQTrimRangeView::setCurrent(double seconds) {
  current_ = seconds;
  update();
}

// The track leaves 8 pixels free at each side. With a width of 216 it is 200 long, so 2.5 s of 10
// s lies at 8 + 50 = 58, and timeAt(58) gives 2.5 again.
double VQTrimRangeView::xOf(double seconds) const {
  const double track = std::max(1, width() - 16);
  return 8 + (duration_ > 0 ? std::clamp(seconds / duration_, 0.0, 1.0) * track : 0);
}

double VQTrimRangeView::timeAt(double x) const {
  const double track = std::max(1, width() - 16);
  return duration_ > 0 ? std::clamp((x - 8) / track, 0.0, 1.0) * duration_ : 0;
}

void VQTrimRangeView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double mid = height() / 2.0;
  p.fillRect(QRectF(8, mid - 3, width() - 16, 6), QColor(0x44, 0x44, 0x44));
  const double x0 = xOf(in_), x1 = xOf(out_);
  // The width is held at 0 or more because a typed in point may lie past the out point. The bar is
  // fainter while the view is disabled.
  p.fillRect(QRectF(x0, mid - 5, std::max(0.0, x1 - x0), 10), QColor(0xe8, 0xb0, 0x20, isEnabled() ? 200 : 90));
  p.setPen(QPen(QColor(0xf0, 0xc0, 0x30), 3));
  p.drawLine(QPointF(x0, 2), QPointF(x0, height() - 2));
  p.drawLine(QPointF(x1, 2), QPointF(x1, height() - 2));
  p.setPen(QPen(Qt::white, 1));
  const double xc = xOf(current_);
  p.drawLine(QPointF(xc, 0), QPointF(xc, height()));
}

void VQTrimRangeView::mousePressEvent(QMouseEvent *event) {
  const double x = event->position().x();
  const double dIn = std::abs(x - xOf(in_)), dOut = std::abs(x - xOf(out_));
  // A handle is grabbed within 6 pixels, else the press scrubs. On a tie Out wins, so when both
  // handles lie on one spot the range can be opened to the right.
  if (std::min(dIn, dOut) <= 6) drag_ = dIn < dOut ? Drag::In : Drag::Out;
  else drag_ = Drag::Scrub;
  // Handles the press as a move too, so a plain click already seeks. No release handler is needed:
  // without mouse tracking, Qt sends moves only while a button is down, and each press chooses
  // drag_ afresh.
  mouseMoveEvent(event);
}

void VQTrimRangeView::mouseMoveEvent(QMouseEvent *event) {
  const double t = timeAt(event->position().x());
  switch (drag_) {
  // A dragged handle stops at the other one. The view only reports the new range; in_ and out_
  // change when the window answers with setRange(), after rounding to frames.
  case Drag::In: emit rangeEdited(std::min(t, out_), out_, false); break;
  case Drag::Out: emit rangeEdited(in_, std::max(t, in_), true); break;
  case Drag::Scrub: emit scrubbed(t); break;
  case Drag::None: break;
  }
}
