// The viewer pane's commands: playback, zoom and panning, full screen.

#include "viewer/VQPlayerViewController.h"

#include "viewer/VQPlayerBase.h"
#include "viewer/VQPlayerOSCEdits.h"
#include "viewer/VQViewerBars.h"
#include "viewer/VQViewerBase.h"
#include "viewer/VQVolumePopover.h"

#include "browser/VQThumbnailManager.h"
#include "document/VQFrameRequests.h"
#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "library/VQObject.h"

#include "vqbase/vq_graph.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// The order fixes the menu tags: tag n stands for entry n - 1, so tag 1 is 6.25 % and tag 6 is 100
// %. The searches in changeZoom need the values ascending, and the limits 0.0625 and 3.0 written
// out there and in validateZoomMenu are the first and last entries; change them together.
constexpr double kZoomFactors[8] = {0.0625, 0.125, 0.25, 0.5, 0.75, 1.0, 2.0, 3.0};
} // namespace

namespace {
// An Escape pressed in one of the windows, wherever in it the focus is.
bool isEscapeInWindows(QObject *watched, QEvent *event, std::initializer_list<QWidget *> windows) {
  if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape) return false;
  auto *widget = qobject_cast<QWidget *>(watched);
  QWidget *window = widget ? widget->window() : nullptr;
  // Outside full screen the list holds null pointers, so a watched object that is no widget must
  // be turned away before the search, or its null window would match them.
  return window && std::find(windows.begin(), windows.end(), window) != windows.end();
}
} // namespace

// Tag 4 gives 0.5; a tag that names no fixed factor gives 0, which callers must not use as a zoom.
double VQPlayerViewController::zoomFactorForTag(int tag) { return tag >= 1 && tag <= 8 ? kZoomFactors[tag - 1] : 0; }

// Decides by the transport's flag, which startPlayback sets before it starts the player, whereas
// startStopPlayback asks the player itself.
void VQPlayerViewController::togglePlayback(QObject *sender) {
  if (!viewer_) return;
  if (transport()->flagIsSet(VQisPlaying)) stopPlayback(sender);
  else startPlayback(sender);
}

void VQPlayerViewController::startStopPlayback(QObject *sender) {
  if (player_->isPlaying()) stopPlayback(sender);
  else startPlayback(sender);
}

void VQPlayerViewController::startPlayback(QObject *sender) {
  if (!viewer_) return;
  const QVariantMap frame = frameInfo();
  std::shared_ptr<VQObject> context = player_->context();
  // The player's own context and pin win; the frame info fills in for one that is missing or has
  // no engine object behind it.
  if (!context || !context->base()) context = VQObjectFromVariant(frame.value(VQInfoContext));
  std::shared_ptr<VQObject> pin = player_->pin();
  if (!pin || !pin->base()) pin = VQObjectFromVariant(frame.value(VQInfoPin));
  // With nothing to play this goes through the full stop, so the transport flags and the viewer
  // end up in their stopped state.
  if (!context || !context->base() || !pin || !pin->base()) return stopPlayback(sender);
  const std::shared_ptr<VQObject> catalog = player_->catalog() ? player_->catalog() : catalog_;
  VQThumbnailManager::sharedInstance().suspendOperations();
  // The player takes its pin, context, timescale and range before it is started, because its
  // requests work out frame indices from them.
  player_->setPin(pin);
  player_->setContext(context);
  player_->setCatalog(catalog);
  player_->setTimescale(frame.value(VQInfoTimescale).toDouble());
  player_->setBgn(frame.value(VQInfoBgnTimestamp).toDouble());
  player_->setEnd(frame.value(VQInfoEndTimestamp).toDouble());
  viewer_->setConfig(0);
  viewer_->hideOSC();
  VQNotificationCenter::defaultCenter().post(VQPlayerWillStartPlaybackNotification, player_, frame);
  // One observer at a time: a start during playback must not add a second one.
  // restoreViewerAfterPlayback removes it and clears the flag, so the next start adds it again.
  if (!observingStop_) {
    observingStop_ = true;
    VQNotificationCenter::defaultCenter().addObserver(this, VQPlayerDidStopPlaybackNotification, player_,
                                                      [this](const VQNotification &) { playbackDidStop(); });
  }
  transport()->setFlag(VQisPlaying, true);
  transport()->setFlag(VQisStartOfTrack | VQisEndOfTrack, false);
  updateTransportIcons();
  player_->startPlayback();
}

void VQPlayerViewController::stopPlayback(QObject *) {
  player_->stopPlayback();
  restoreViewerAfterPlayback();
  VQThumbnailManager::sharedInstance().resumeOperations();
}

// Reached through the observer added in startPlayback, so a stop that did not come from the pane
// restores the viewer too.
void VQPlayerViewController::playbackDidStop() {
  restoreViewerAfterPlayback();
  VQThumbnailManager::sharedInstance().resumeOperations();
}

void VQPlayerViewController::restoreViewerAfterPlayback() {
  if (!viewer_) return;
  transport()->setFlag(VQisPlaying | VQisStartOfTrack | VQisEndOfTrack, false);
  updateTransportIcons();
  const std::shared_ptr<VQObject> context = player_->context();
  const vq_sptr<zi_context> engine = vq_query<zi_context>(context ? context->base() : nullptr);
  // The playhead stays where playback ended: the time is read from the player's context, or is 0
  // when that has no engine context.
  currentTime_ = engine ? engine->_time() : 0;
  QVariantMap frame = frameInfo();
  // Only the context and timestamp are replaced; the range and timescale stay in the frame info
  // for the next startPlayback. Empty info is left empty rather than filled with these two keys
  // alone.
  if (!frame.isEmpty()) {
    frame.insert(VQInfoContext, QVariant::fromValue(context));
    frame.insert(VQInfoTimestamp, currentTime_);
    setFrameInfo(frame);
  }
  viewer_->unhideOSC();
  if (observingStop_) {
    observingStop_ = false;
    VQNotificationCenter::defaultCenter().removeObserver(this, VQPlayerDidStopPlaybackNotification, player_);
  }
}

void VQPlayerViewController::setAudioVolumeToMin(QObject *) { player_->setVolume(0.0); }
void VQPlayerViewController::setAudioVolumeToMax(QObject *) { player_->setVolume(1.0); }

void VQPlayerViewController::toggleVolumeControl(QObject *sender) {
  auto *button = qobject_cast<QAbstractButton *>(sender);
  if (!button) return;
  // Made on first use and kept; later clicks only show or hide it.
  if (!volumeControl_) {
    volumeControl_ = new VQVolumePopover([this](double volume) { player_->setVolume(volume); }, view());
  }
  if (volumeControl_->isVisible()) {
    volumeControl_->hide();
    return;
  }
  // Read again at each showing, since the minimum and maximum commands change the volume without
  // telling the popover.
  volumeControl_->showVolume(player_->volume());
  volumeControl_->showBeside(button);
}
void VQPlayerViewController::changeDisplayMode(int tag) {
  if (viewer_) viewer_->setDisplayMode(tag);
}

// Tags 1 to 8 pick a fixed factor, ZoomIn and ZoomOut step from the present zoom, and a tag
// outside 1 to 10 fits the picture. The menu row selected at the end is the fixed one reached, or
// the custom one with its label rewritten.
void VQPlayerViewController::changeZoom(int tag) {
  if (!viewer_) return;
  QComboBox *menu = zoomPopUp();
  auto select = [menu](int t) { menu->setCurrentIndex(menu->findData(t)); };
  // The custom row only displays a factor reached by stepping, so choosing it has nothing to
  // apply.
  if (tag == ZoomCustom) return;
  if (tag < 1 || tag > 10) {
    select(ZoomFit);
    viewer_->setFit(true);
    viewer_->setCenter({0, 0});
    setViewerNeedsRefresh(true);
    validateZoomMenu();
    return;
  }
  const double z = viewer_->zoom();
  double zoom = 0;
  int selected = tag;
  if (tag <= 8) {
    zoom = kZoomFactors[tag - 1];
  } else if (tag == ZoomIn) {
    if (z < 0.0625) {
      // Below the table the steps double: 0.02 becomes 0.04.
      zoom = 2 * z;
      selected = ZoomCustom;
    } else if (z >= 3.0) {
      // From the table's top on, the steps go to the next whole factor: 3.0 and 3.5 both become 4.
      zoom = std::floor(z) + 1;
      selected = ZoomCustom;
    } else {
      // The first entry above the present zoom: 0.6 goes to 0.75, tag 5. As z is below 3.0 here,
      // the last entry matches at the latest.
      for (int i = 0; i < 8; ++i)
        if (kZoomFactors[i] > z) {
          zoom = kZoomFactors[i];
          selected = i + 1;
          break;
        }
    }
  } else {
    const QSizeF f = viewer_->format();
    if (z <= 0.0625) {
      // Halves only while the picture as now shown is over one unit in both directions; otherwise
      // the zoom stays. A 1920 by 1080 picture at 0.0625 shows as 120 by 67.5, so it goes on to
      // 0.03125.
      zoom = f.width() * z > 1.0 && f.height() * z > 1.0 ? z / 2 : z;
      selected = ZoomCustom;
    } else if (z > 3.0) {
      zoom = std::floor(z) - 1;
      selected = ZoomCustom;
    } else {
      // The result when the loop, which ends at index 1, finds nothing smaller: 0.1 is below 0.125
      // and so goes to 0.0625.
      zoom = 0.0625;
      selected = 1;
      // Searched from the top for the first entry strictly below z: 0.6 goes to 0.5, tag 4, and
      // exactly 1.0 goes to 0.75 rather than staying.
      for (int i = 7; i >= 1; --i)
        if (kZoomFactors[i] < z) {
          zoom = kZoomFactors[i];
          selected = i + 1;
          break;
        }
    }
  }
  // Written this way round to turn away NaN as well as 0; viewer and menu are then left as they
  // were.
  if (!(zoom > 0)) return;
  viewer_->setFit(false);
  viewer_->setZoom(float(zoom));
  if (selected == ZoomCustom) {
    const int custom = menu->findData(ZoomCustom);
    // Small factors need their decimals, 0.03125 reading "3.125 %", while large ones are rounded,
    // 4 reading "400 %".
    menu->setItemText(custom, zoom <= 0.0625 ? QString::asprintf("%.4g %%", zoom * 100)
                                             : QString::asprintf("%.0f %%", zoom * 100));
  }
  // Must follow setZoom, as it reads the zoom back from the viewer.
  validateZoomMenu();
  select(selected);
  setViewerNeedsRefresh(true);
}

void VQPlayerViewController::zoomIn() { changeZoom(ZoomIn); }
void VQPlayerViewController::zoomOut() { changeZoom(ZoomOut); }

void VQPlayerViewController::validateZoomMenu() {
  if (!viewer_) return;
  const double z = viewer_->zoom();
  // Within the table's range the custom row is not offered in the list; beyond it, the row is the
  // one that shows the factor.
  const bool hidden = z >= 0.0625 && z <= 3.0;
  QComboBox *menu = zoomPopUp();
  if (auto *view = qobject_cast<QListView *>(menu->view())) view->setRowHidden(menu->findData(ZoomCustom), hidden);
}

void VQPlayerViewController::mouseDown(const QPointF &viewerPoint, int clickCount, bool command) {
  if (!viewer_) return;
  if (clickCount < 2) {
    // The anchor for mouseDragged: where the press was and where the picture's centre stood then.
    mouseDownPos_ = viewerPoint;
    viewerCenter_ = viewer_->center();
    return;
  }
  // A double click fits and centres the picture; with the command modifier it keeps the zoom and
  // only centres.
  if (!command) changeZoom(0);
  viewer_->setCenter({0, 0});
  viewer_->update();
}

void VQPlayerViewController::mouseDragged(const QPointF &viewerPoint) {
  if (!viewer_) return;
  // Worked out from the press each time, not added up move by move, so no error builds up. With
  // the centre at (10, 0), a press at (100, 100) and the pointer at (130, 90), the centre becomes
  // (40, -10).
  viewer_->setCenter(viewerCenter_ + (viewerPoint - mouseDownPos_));
  viewer_->update();
  // The smaller coordinates and absolute differences keep the size from going negative whichever
  // way the drag goes.
  viewer_->setSelectionRect(QRectF(QPointF(std::min(viewerPoint.x(), mouseDownPos_.x()),
                                           std::min(viewerPoint.y(), mouseDownPos_.y())),
                                   QSizeF(std::abs(viewerPoint.x() - mouseDownPos_.x()),
                                          std::abs(viewerPoint.y() - mouseDownPos_.y()))));
}

void VQPlayerViewController::mouseUp() {
  if (viewer_) viewer_->setSelectionRect({});
}

bool VQPlayerViewController::eventFilter(QObject *watched, QEvent *event) {
  // In full screen this filter sits on the application and sees events for all its objects, so
  // this test comes before those on the watched object.
  if (isEscapeInWindows(watched, event, {fullscreenWindow_, transportPanel_})) {
    // Later: leaving deletes the window the key is being delivered in.
    QTimer::singleShot(0, this, [this] { exitFullscreen(); });
    return true;
  }
  // The second half keeps a null watched object from matching when there is no full-screen window.
  if (watched == fullscreenWindow_ && fullscreenWindow_) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)
      placeTransportPanel();
    return VQViewController::eventFilter(watched, event);
  }
  // What shows over the picture stays over its window when it shows.
  if (event->type() == QEvent::Show && (watched == overlayLHS_ || watched == overlayRHS_)) {
    static_cast<QWidget *>(watched)->raise();
    return false;
  }
  if (watched != viewer_) return VQViewController::eventFilter(watched, event);
  // Viewer coordinates are y up.
  auto viewerPoint = [this](const QMouseEvent *e) {
    // In a viewer 600 high, a position 100 below the top becomes y 500.
    return QPointF(e->position().x(), viewer_->height() - e->position().y());
  };
  // The active on-screen control sees mouse events before the pane.
  if (VQPlayerOSCEdits *edits = VQPlayerOSCEdits::forPane(this)) {
    auto *mouse = dynamic_cast<QMouseEvent *>(event);
    // A double click reaches the control as a press; events that are not mouse events leave the
    // cast null and go on below.
    const bool consumed = mouse && ((event->type() == QEvent::MouseButtonPress ||
                                     event->type() == QEvent::MouseButtonDblClick)
                                        ? edits->mousePressed(mouse, viewerPoint(mouse))
                                    : event->type() == QEvent::MouseMove ? edits->mouseMoved(mouse, viewerPoint(mouse))
                                    : event->type() == QEvent::MouseButtonRelease
                                        ? edits->mouseReleased(mouse, viewerPoint(mouse))
                                        : false);
    // A consumed event stops here, so dragging a control does not pan the picture as well.
    if (consumed) return true;
  }
  switch (event->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick: {
    auto *e = static_cast<QMouseEvent *>(event);
    if (e->button() == Qt::LeftButton)
      mouseDown(viewerPoint(e), event->type() == QEvent::MouseButtonDblClick ? 2 : 1,
                e->modifiers() & Qt::ControlModifier);
    break;
  }
  case QEvent::MouseMove: {
    auto *e = static_cast<QMouseEvent *>(event);
    if (e->buttons() & Qt::LeftButton) mouseDragged(viewerPoint(e));
    else mouseMoved();
    break;
  }
  case QEvent::MouseButtonRelease:
    mouseUp();
    break;
  case QEvent::KeyPress:
    if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
      // Escape in full screen was taken at the top, so here it stops playback.
      cancelOperation();
      return true;
    }
    break;
  default:
    break;
  }
  return VQViewController::eventFilter(watched, event);
}

void VQPlayerViewController::enterFullscreen() {
  if (!viewer_) return;
  if (fullscreenWindow_) return;
  // The picture moves into a frameless top-level window and comes back after.
  fullscreenWindow_ = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
  fullscreenWindow_->setObjectName(QStringLiteral("VQFullscreenWindow"));
  fullscreenWindow_->setStyleSheet(QStringLiteral("#VQFullscreenWindow { background: black; }"));
  auto *layout = new QVBoxLayout(fullscreenWindow_);
  layout->setContentsMargins(0, 0, 0, 0);
  upperBar_->hide();
  lowerBar_->hide();
  // Adding the view to this layout reparents it to the new window; the hidden bars stay behind in
  // the pane.
  layout->addWidget(playerView_);
  transportPanel_ = new QWidget(fullscreenWindow_, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
  transportPanel_->setObjectName(QStringLiteral("VQTransportPanel"));
  auto *panelRow = new QHBoxLayout(transportPanel_);
  panelTransport_ = new VQTransportView(transportPanel_, false);
  auto *leave = new QPushButton(tr("Exit Full Screen"), transportPanel_);
  panelRow->addWidget(panelTransport_);
  panelRow->addWidget(leave);
  connectTransport(panelTransport_);
  // The panel's transport was only just made and has to be given the present playback state.
  updateTransportIcons();
  QObject::connect(leave, &QPushButton::clicked, this, [this] { exitFullscreen(); });
  // Escape leaves wherever the focus is: the picture, the panel or one of
  // its buttons (the panel is a window of its own).
  qApp->installEventFilter(this);
  // The window manager sizes the window after it is shown: the panel is
  // placed again whenever the window's size or place changes.
  fullscreenWindow_->installEventFilter(this);
  // On the pane's screen, covering it even where no window manager does.
  if (QScreen *screen = view()->screen()) fullscreenWindow_->setGeometry(screen->geometry());
  fullscreenWindow_->showFullScreen();
  // The panel takes its final size first, because its placement is worked out from that size.
  transportPanel_->adjustSize();
  placeTransportPanel();
  transportPanel_->show();
  transportPanel_->raise();
  hideControls();
  viewer_->setFocus();
}

// Centred near the bottom of the full-screen window, inside its screen.
void VQPlayerViewController::placeTransportPanel() {
  if (!fullscreenWindow_ || !transportPanel_) return;
  QRect area = fullscreenWindow_->geometry();
  if (QScreen *screen = fullscreenWindow_->screen()) area = area.intersected(screen->geometry());
  // A window lying wholly off its screen leaves no overlap, so the whole screen is used.
  if (area.isEmpty() && fullscreenWindow_->screen()) area = fullscreenWindow_->screen()->geometry();
  // A panel wider than the area would put the upper bound of the clamp below its lower one, which
  // std::clamp does not allow.
  const QSize size = transportPanel_->size().boundedTo(area.size());
  const int x = area.center().x() - size.width() / 2;
  // QRect's bottom is top + height - 1, hence the + 1. On an area 1080 high from 0, a panel 60
  // high lands at 980, leaving 40 below it; on a very low area it stops at the top edge.
  const int y = std::max(area.top(), area.bottom() + 1 - size.height() - 40);
  transportPanel_->move(std::clamp(x, area.left(), area.right() + 1 - size.width()), y);
}

void VQPlayerViewController::exitFullscreen() {
  if (!fullscreenWindow_) return;
  hideCursorTimer_->stop();
  // Qt stacks override cursors, so each one set must be restored exactly once; cursorHidden_ keeps
  // the pair matched here, in mouseMoved and in hideControls.
  if (cursorHidden_) {
    QApplication::restoreOverrideCursor();
    cursorHidden_ = false;
  }
  fullscreenWindow_->removeEventFilter(this);
  qApp->removeEventFilter(this);
  auto *column = static_cast<QVBoxLayout *>(view()->layout());
  // The view has to move back to the pane before the window is deleted, or it would be destroyed
  // with it.
  column->insertWidget(1, playerView_, 1);
  upperBar_->show();
  lowerBar_->show();
  delete fullscreenWindow_;
  // The panel and its transport were children of the window and went with it, so all three
  // pointers are cleared; a null fullscreenWindow_ also marks full screen as left.
  fullscreenWindow_ = nullptr;
  transportPanel_ = nullptr;
  panelTransport_ = nullptr;
  // The picture is fitted to the pane's size again at its next paint.
  if (viewer_) viewer_->update();
}

void VQPlayerViewController::toggleFullscreen() { isFullscreen() ? exitFullscreen() : enterFullscreen(); }

void VQPlayerViewController::mouseMoved() {
  if (!fullscreenWindow_) return;
  // Stopped and started again, so that the wait counts from the latest move.
  hideCursorTimer_->stop();
  if (cursorHidden_) {
    QApplication::restoreOverrideCursor();
    cursorHidden_ = false;
  }
  transportPanel_->setWindowOpacity(1.0);
  hideCursorTimer_->start();
}

void VQPlayerViewController::hideControls() {
  // The controls stay while the pointer is over them, so they cannot vanish under a click.
  if (!transportPanel_ || transportPanel_->frameGeometry().contains(QCursor::pos())) return;
  if (!cursorHidden_) {
    QApplication::setOverrideCursor(Qt::BlankCursor);
    cursorHidden_ = true;
  }
  // Made transparent rather than hidden, so mouseMoved brings the panel back by its opacity alone.
  transportPanel_->setWindowOpacity(0.0);
}

void VQPlayerViewController::cancelOperation() {
  if (!viewer_) return;
  // Leaving full screen takes precedence and lets playback run on; a second cancel then stops it.
  if (fullscreenWindow_) exitFullscreen();
  else stopPlayback(this);
}
