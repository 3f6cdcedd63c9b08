#pragma once
// The project window's viewer pane: shows what the document asks for (a list
// of frame infos) through the player, plays and stops, zooms, pans, goes full
// screen, and keeps its frame valid as the library and the time change.

#include "kit/VQViewController.h"

#include <deque>
#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QVariantList>
#include <QVariantMap>
#include <QWheelEvent>
#include <QWidget>

#include "viewer/VQViewerBase.h"
#include "viewer/VQVolumePopover.h"

#include <memory>

class QComboBox;
class QLabel;
class QTimer;
class QWidget;
class VQObject;
class VQDocumentProtocol;
class VQPlayerBase;
class VQTransportView;
class VQViewerBase;
class VQViewerLowerBar;
class VQViewerUpperBar;
struct VQNotification;

inline const QString VQInfoOSCPin = QStringLiteral("VQInfoOSCPin");
inline const QString VQInfoOSCContext = QStringLiteral("VQInfoOSCContext");

// The view holding the picture: wheel events go up to the pane.
class VQPlayerView : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;

protected:
  void wheelEvent(QWheelEvent *event) override { event->ignore(); }
};

class VQPlayerViewController : public VQViewController {
  Q_OBJECT
public:
  // Zoom menu tags: 1..8 fixed factors, 9 in, 10 out, 11 fit, 12 custom.
  enum ZoomTag { ZoomIn = 9, ZoomOut = 10, ZoomFit = 11, ZoomCustom = 12 };
  static double zoomFactorForTag(int tag);

  explicit VQPlayerViewController(QObject *parent = nullptr, bool manualDisplayLink = false);
  ~VQPlayerViewController() override;

  VQDocumentProtocol *docDelegate() const { return docDelegate_; }
  void setDocDelegate(VQDocumentProtocol *delegate) { docDelegate_ = delegate; }
  VQPlayerBase *player() const { return player_; }
  VQViewerBase *viewer() const { return viewer_; }
  VQTransportView *transport() const;
  QComboBox *zoomPopUp() const;
  VQViewerUpperBar *upperBar() const { return upperBar_; }
  VQViewerLowerBar *lowerBar() const { return lowerBar_; }

  void setCatalog(const std::shared_ptr<VQObject> &library);
  std::shared_ptr<VQObject> catalog() const { return catalog_; }
  int catalogUpdates() const { return catalogUpdates_; }
  void setViewerFormat(const QSize &size);
  QSize viewerFormat() const { return viewerFormat_; }
  double viewerAspectRatio() const;
  void setViewerConfig(unsigned config);

  // What to show: several frames, or one.
  void setFramesInfo(const QVariantList &infos);
  void setFrameInfo(const QVariantMap &info);
  QVariantList framesInfo() const { return framesInfo_; }
  QVariantMap frameInfo() const;
  int framesInfoCalls() const { return framesInfoCalls_; }
  void displayFrames(const QVariantList &frames);
  void refreshViewer();
  void setViewerNeedsRefresh(bool needed);
  int refreshCount() const { return refreshCount_; }

  void setSelection(const std::shared_ptr<VQObject> &clip) { selection_ = clip; }
  std::shared_ptr<VQObject> selection() const { return selection_; }
  std::shared_ptr<VQObject> library() const { return library_; }
  // The current evaluation context: the player's.
  std::shared_ptr<VQObject> context() const;
  double time() const { return currentTime_; }
  double currentTime() const { return currentTime_; }
  void setCurrentTime(double t) { currentTime_ = t; }

  // Playback.
  void togglePlayback(QObject *sender);
  void startStopPlayback(QObject *sender);
  void startPlayback(QObject *sender);
  void stopPlayback(QObject *sender);
  void restoreViewerAfterPlayback();
  // Transport moves: "gotoBgn:", "gotoPreviousPOI:", "stepBackward:",
  // "stepForward:", "gotoNextPOI:", "gotoEnd:", and "jumpToPlayhead:" (sync).
  // A timeline shown here moves through the document, a library item moves
  // this pane's frame; nothing moves during playback.
  bool canPerformTransport(const QString &action) const;
  void performTransport(const QString &action, QObject *sender);
  // Something to play, or playing.
  bool canTogglePlayback() const;
  void setAudioVolumeToMin(QObject *);
  void setAudioVolumeToMax(QObject *);
  // Only a button shows the volume popover, beside itself.
  void toggleVolumeControl(QObject *sender);
  VQVolumePopover *volumeControl() const { return volumeControl_; }
  void changeDisplayMode(int tag);

  // Zoom and pan (tags as above; 0 or anything else fits).
  void changeZoom(int tag);
  void zoomIn();
  void zoomOut();
  void validateZoomMenu();
  void mouseDown(const QPointF &viewerPoint, int clickCount, bool command);
  void mouseDragged(const QPointF &viewerPoint);
  void mouseUp();

  // Full screen.
  void enterFullscreen();
  void exitFullscreen();
  void toggleFullscreen();
  bool isFullscreen() const { return fullscreenWindow_ != nullptr; }
  void mouseMoved();
  void hideControls();
  void cancelOperation();
  QWidget *transportPanel() const { return transportPanel_; }

  // Library, time and parent edits.
  void libraryDidChange(const VQNotification &note);
  void timeChanged(const QVariantMap &info);
  QVariantMap lastTimeInfo() const { return lastTimeInfo_; }
  void timelineParentEditDidBegin(const VQNotification &note);
  void parentHandlesChanged(const VQNotification &note);
  void timelineParentEditDidFinish(const VQNotification &note);
  void setOverLayTextFieldsHidden(bool hidden);
  QLabel *overlayTextFieldLHS() const { return overlayLHS_; }
  QLabel *overlayTextFieldRHS() const { return overlayRHS_; }
  QLabel *emptyStateLabel() const { return emptyLabel_; }
  // The project window registers the pane for the document's notifications.
  void registerForDocument(QObject *document);

  // The source icon (an image name and its tint) and label.
  void setSourceIcon(const QString &imageName, const QColor &tint) {
    sourceIconName = imageName;
    sourceIconTint = tint;
  }
  void setSourceLabel(const QString &text);
  QString sourceIconName;
  QString sourceLabel;
  QColor sourceIconTint;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void buildView(bool manualDisplayLink);
  // The placeholder instead of the picture, or the picture.
  void showPlaceholder(bool shown);
  void framesInfoChanged();
  void playbackDidStop();
  void connectTransport(VQTransportView *transport);
  // The panel's transport mirrors the bar's flags.
  void updateTransportIcons();
  void moveItem(const QString &action);
  void placeTransportPanel();
  void updateFpsLabel();

  VQDocumentProtocol *docDelegate_ = nullptr;
  QPointer<VQViewerBase> viewer_;
  VQPlayerBase *player_ = nullptr;
  VQPlayerView *playerView_ = nullptr;
  VQViewerUpperBar *upperBar_ = nullptr;
  VQViewerLowerBar *lowerBar_ = nullptr;
  QLabel *overlayLHS_ = nullptr;
  QLabel *overlayRHS_ = nullptr;
  QLabel *emptyLabel_ = nullptr;
  QWidget *transportPanel_ = nullptr;
  VQTransportView *panelTransport_ = nullptr;
  QWidget *fullscreenWindow_ = nullptr;
  QPointer<VQVolumePopover> volumeControl_;
  QTimer *hideCursorTimer_ = nullptr;
  QTimer *refreshTimer_ = nullptr;
  QTimer *fpsTimer_ = nullptr;
  // (ms, pictures shown) at the frame-rate label's last updates while playing.
  std::deque<std::pair<int64_t, int64_t>> shownSamples_;
  int64_t runStartShown_ = 0; // pictures shown before this run
  std::shared_ptr<VQObject> catalog_;
  int catalogUpdates_ = 0;
  QSize viewerFormat_;
  QVariantList framesInfo_;
  int framesInfoCalls_ = 0;
  int refreshCount_ = 0;
  std::shared_ptr<VQObject> selection_;
  std::shared_ptr<VQObject> library_;
  double currentTime_ = 0;
  QVariantMap lastTimeInfo_;
  QPointF mouseDownPos_;
  QPointF viewerCenter_;
  QString cachedSourceTitle_;
  bool observingStop_ = false;
  bool cursorHidden_ = false;
};
