/*
 * Declares a widget that looks after its own painting, hover areas and visibility, and hands out
 * its buttons so that a controller can connect their clicks. The event overrides feed tracker_ and
 * rebuild its areas; the enter and exit methods answer it.
 */
#pragma once
// The centre bar of a project window: the timecode read-out with its labels,
// five pane toggles, the sparse-view toggle and the update button. In sparse
// view the pane toggles show only while the pointer is over their area.
#include "kit/VQHoverTracker.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

class VQPlatformButton;

class VQCenterBarView : public QWidget {
  Q_OBJECT
public:
  explicit VQCenterBarView(QWidget *parent = nullptr);

  // The widgets handed out here and below belong to the bar and go with it, so callers must not
  // delete them.
  QWidget *timecodeDisplay() const { return timecodeDisplay_; }
  QLabel *timecodeLabel() const { return timecodeLabel_; }
  QLabel *fpsLabel() const { return fpsLabel_; }
  VQPlatformButton *clipTrackToggle() const { return clipTrackToggle_; }
  VQPlatformButton *smpteFramesToggle() const { return smpteFramesToggle_; }
  VQPlatformButton *sparseViewToggle() const { return sparseViewToggle_; }
  VQPlatformButton *screenplayPaneToggle() const { return screenplayPaneToggle_; }
  VQPlatformButton *libraryPaneToggle() const { return libraryPaneToggle_; }
  VQPlatformButton *inspectorPaneToggle() const { return inspectorPaneToggle_; }
  VQPlatformButton *viewerPaneToggle() const { return viewerPaneToggle_; }
  VQPlatformButton *timelinePaneToggle() const { return timelinePaneToggle_; }
  VQPlatformButton *updateVelmoraButton() const { return updateVelmoraButton_; }
  QRectF paneTrackingRect() const { return paneTrackingRect_; }
  QRectF tcTrackingRect() const { return tcTrackingRect_; }

  void hidePaneButtons(bool hide);
  void hideTCButtons(bool hide);
  void updateToolTips();
  // Fills the two rectangles without touching the tracker; updateTrackingAreas() calls it and then
  // registers the result.
  void calculateTrackingRects();
  void updateTrackingAreas();
  static int getTrackerIDFromDict(const QVariantMap &userData);
  // Entering and leaving a tracking area (the user data names it).
  void mouseEntered(const QVariant &userData);
  void mouseExited(const QVariant &userData);

public slots:
  // The sender is unused, so the default null is fine; the state comes from the shared switch.
  void sparseViewAction(QObject *sender = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  VQPlatformButton *makeToggle(const QString &name);
  // Plain pointers are enough here: Qt's parent-child ownership deletes the widgets with the bar.
  QWidget *timecodeDisplay_ = nullptr;
  QLabel *timecodeLabel_ = nullptr;
  QLabel *fpsLabel_ = nullptr;
  VQPlatformButton *clipTrackToggle_ = nullptr;
  VQPlatformButton *smpteFramesToggle_ = nullptr;
  VQPlatformButton *sparseViewToggle_ = nullptr;
  VQPlatformButton *screenplayPaneToggle_ = nullptr;
  VQPlatformButton *libraryPaneToggle_ = nullptr;
  VQPlatformButton *inspectorPaneToggle_ = nullptr;
  VQPlatformButton *viewerPaneToggle_ = nullptr;
  VQPlatformButton *timelinePaneToggle_ = nullptr;
  VQPlatformButton *updateVelmoraButton_ = nullptr;
  // Both rectangles are empty until calculateTrackingRects() first runs, and in the bar's own
  // coordinates afterwards.
  QRectF paneTrackingRect_;
  QRectF tcTrackingRect_;
  // Its handlers capture the bar, which is sound because the tracker is a member and ends with it.
  VQHoverTracker tracker_;
};
