#pragma once
// The shared bars around the viewer and the timeline, one per role, and the
// sparse-view switch they follow. Main thread only.
#include <QPointer>
#include <QWidget>

class QAbstractButton;

class VQUICommonObject {
public:
  // Created on first use; the switch starts from the default "sparseView".
  static VQUICommonObject &initVQUICommonObject();
  static bool isSparse();
  static void assignSparseView(bool sparse);
  // Each registered bar runs its sparseViewAction slot on the next turn of
  // the event loop.
  static void triggerTrackingAreaViews();

  static void attachCenterBarView(QWidget *view);
  static void attachTransportView(QWidget *view);
  static void attachViewerLowerLHSView(QWidget *view);
  static void attachViewerLowerRHSView(QWidget *view);
  static void attachTimelineUpperRHSiconsView(QWidget *view);
  static void attachCenterBarViewController(QObject *controller);

  static QWidget *getTheCenterBarView();
  static QWidget *getTheTransportView();
  static QWidget *getViewerLowerLHSView();
  static QWidget *getViewerLowerRHSView();
  static QWidget *getTimelineUpperRHSView();
  static QObject *getCenterBarViewController();

private:
  VQUICommonObject();
  bool sparseView_ = false;
  // A role holds its object until another replaces it; a destroyed widget
  // empties the role rather than dangle.
  QPointer<QWidget> centerBarView_, transportView_, viewerLowerLHSView_, viewerLowerRHSView_,
      timelineUpperRHSView_;
  QPointer<QObject> centerBarViewController_;
};

namespace VQToolTips {
// The tool tip that says what a click on the two-state button will do; a
// button in the mixed state keeps its tip. Checkable buttons and
// VQPlatformButtons are understood.
void updateToggleButton(QAbstractButton *button, const QString &onString, const QString &offString);
} // namespace VQToolTips
