/*
 * Builds the bar's labels and toggles, registers the bar with VQUICommonObject and shows or hides
 * the pane toggles by the shared sparse switch. A resize or show copies the widgets' frames into
 * two hover areas held by tracker_. Pointer moves go to the tracker, whose handlers pass the
 * area's user data to mouseEntered() and mouseExited(). Those act in sparse view alone, so the
 * switch has to be set before the visibility is worked out from it. What a click does to the panes
 * is not decided here.
 */
#include "shell/VQCenterBarView.h"

#include "kit/VQNotificationCenter.h"
#include "kit/VQNotificationNames.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQPlatformButton.h"
#include "ui/VQUICommonObject.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QtDebug>

namespace {
// This key and the two ids below tag an area when it is added and tell the enter and exit handlers
// which one was meant.
const QString kTrackingArea = QStringLiteral("trackingArea");
constexpr int kPaneArea = 0;
constexpr int kTimecodeArea = 1;

// A missing widget gives an empty rectangle. The geometry is relative to the widget's parent, so
// for direct children of the bar it is in the same coordinates as the bar's mouse positions.
QRectF frameOf(const QWidget *widget) { return widget ? QRectF(widget->geometry()) : QRectF(); }
} // namespace

VQCenterBarView::VQCenterBarView(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("VQCenterBarView"));
  // Delivers moves with no button held; without it the tracker would hear of the pointer only
  // during a drag.
  setMouseTracking(true);
  setMinimumHeight(34);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 4);

  // The read-out has a container of its own so that one frame, taken in calculateTrackingRects(),
  // covers the labels and whatever else is in it.
  timecodeDisplay_ = new QWidget(this);
  timecodeDisplay_->setMouseTracking(true);
  auto *tcLayout = new QHBoxLayout(timecodeDisplay_);
  tcLayout->setContentsMargins(0, 0, 0, 0);
  timecodeLabel_ = new QLabel(QStringLiteral("00:00:00:00"), timecodeDisplay_);
  fpsLabel_ = new QLabel(timecodeDisplay_);
  clipTrackToggle_ = makeToggle(QStringLiteral("clipTrackToggle"));
  smpteFramesToggle_ = makeToggle(QStringLiteral("smpteFramesToggle"));
  for (QLabel *label : {timecodeLabel_, fpsLabel_}) {
    // Starting from the label's own palette changes the text colour and keeps its other colours.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, VQAdditionsQuestionable::VQTextPressed());
    label->setPalette(palette);
  }
  tcLayout->addWidget(timecodeLabel_);
  tcLayout->addWidget(fpsLabel_);
  // makeToggle() gave these two the bar as parent; adding them to this layout moves them under
  // timecodeDisplay_.
  tcLayout->addWidget(clipTrackToggle_);
  tcLayout->addWidget(smpteFramesToggle_);
  layout->addWidget(timecodeDisplay_);
  // The stretch takes the spare width, which keeps the read-out at the left and pushes the toggles
  // to the right.
  layout->addStretch();

  screenplayPaneToggle_ = makeToggle(QStringLiteral("screenplayPaneToggle"));
  libraryPaneToggle_ = makeToggle(QStringLiteral("libraryPaneToggle"));
  inspectorPaneToggle_ = makeToggle(QStringLiteral("inspectorPaneToggle"));
  viewerPaneToggle_ = makeToggle(QStringLiteral("viewerPaneToggle"));
  timelinePaneToggle_ = makeToggle(QStringLiteral("timelinePaneToggle"));
  sparseViewToggle_ = makeToggle(QStringLiteral("sparseViewToggle"));
  // The order must match the toggles in the loop below, which takes titles by position: titles[3],
  // "Viewer", goes to viewerPaneToggle_ and titles[5], "Full", to sparseViewToggle_.
  const QStringList titles{tr("Screenplay"), tr("Library"), tr("Inspector"), tr("Viewer"), tr("Timeline"),
                           tr("Full")};
  int i = 0;
  for (VQPlatformButton *toggle : {screenplayPaneToggle_, libraryPaneToggle_, inspectorPaneToggle_,
                                   viewerPaneToggle_, timelinePaneToggle_, sparseViewToggle_}) {
    toggle->setText(titles[i++]);
    layout->addWidget(toggle);
  }
  for (VQPlatformButton *toggle :
       {screenplayPaneToggle_, libraryPaneToggle_, inspectorPaneToggle_, viewerPaneToggle_, timelinePaneToggle_})
    toggle->setState(VQPlatformButton::On);
  // The loop has just turned this one On with the others; it alone starts Off.
  screenplayPaneToggle_->setState(VQPlatformButton::Off);
  updateVelmoraButton_ = makeToggle(QStringLiteral("updateVelmoraButton"));
  updateVelmoraButton_->setText(tr("Update"));
  layout->addSpacing(12);
  layout->addWidget(updateVelmoraButton_);
  clipTrackToggle_->hide();
  smpteFramesToggle_->hide();

  tracker_.setHandlers([this](const VQTrackingArea &area) { mouseEntered(area.userInfo); },
                       [this](const VQTrackingArea &area) { mouseExited(area.userInfo); });

  // As loaded: register, then follow the stored switch.
  VQUICommonObject::attachCenterBarView(this);
  // The hover areas do not exist yet; they come with the first resize or show, so the starting
  // visibility has to be taken from the switch here.
  const bool sparse = VQUICommonObject::isSparse();
  hideTCButtons(sparse);
  hidePaneButtons(sparse);
  updateToolTips();

  // The screenplay editor's window closing turns the registered bar's toggle off.
  VQNotificationCenter::defaultCenter().addObserver(
      this, VQScreenplayEditorWindowWillCloseNotification, nullptr, [this](const VQNotification &) {
        if (VQUICommonObject::getTheCenterBarView() == this) screenplayPaneToggle_->setState(VQPlatformButton::Off);
      });
}

// Also makes the update button. NoFocus keeps a click or the Tab key from taking the keyboard
// focus away from the pane in use.
VQPlatformButton *VQCenterBarView::makeToggle(const QString &name) {
  auto *button = new VQPlatformButton(this);
  button->setObjectName(name);
  button->setButtonType(VQPlatformButton::PushOnPushOff);
  button->setMouseTracking(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

void VQCenterBarView::paintEvent(QPaintEvent *event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), VQAdditionsQuestionable::VQCenterBarBG());
}

// Reads the shared switch, not the sender or the toggle's state, so the switch must be assigned
// before this is called.
void VQCenterBarView::sparseViewAction(QObject *) {
  const bool sparse = VQUICommonObject::isSparse();
  hidePaneButtons(sparse);
  hideTCButtons(sparse);
}

// The sparse-view toggle and the update button are left out on purpose of the list: the toggle
// must stay reachable, or there would be no way back from sparse view in this bar.
void VQCenterBarView::hidePaneButtons(bool hide) {
  for (VQPlatformButton *toggle :
       {screenplayPaneToggle_, libraryPaneToggle_, inspectorPaneToggle_, viewerPaneToggle_, timelinePaneToggle_})
    toggle->setHidden(hide);
}

void VQCenterBarView::hideTCButtons(bool) {
  // The read-out's own toggles never show; its labels always do.
  clipTrackToggle_->hide();
  smpteFramesToggle_->hide();
  timecodeLabel_->show();
  fpsLabel_->show();
}

void VQCenterBarView::updateToolTips() {
  VQToolTips::updateToggleButton(screenplayPaneToggle_, tr("Hide Screenplay"), tr("Show Screenplay"));
  VQToolTips::updateToggleButton(libraryPaneToggle_, tr("Hide Library"), tr("Show Library"));
  VQToolTips::updateToggleButton(inspectorPaneToggle_, tr("Hide Inspector"), tr("Show Inspector"));
  VQToolTips::updateToggleButton(viewerPaneToggle_, tr("Hide Viewer"), tr("Show Viewer"));
  VQToolTips::updateToggleButton(timelinePaneToggle_, tr("Hide Timeline"), tr("Show Timeline"));
  // The texts are the other way round from the panes': this toggle is On in the full view, so its
  // On text offers to enable sparse view.
  VQToolTips::updateToggleButton(sparseViewToggle_, tr("Enable Sparse View"), tr("Disable Sparse View"));
}

void VQCenterBarView::calculateTrackingRects() {
  // From the screenplay toggle's corner to the sparse-view toggle's far
  // corner, grown by 4 points; hidden toggles keep their layout place.
  const QRectF first = frameOf(screenplayPaneToggle_);
  const QRectF last = frameOf(sparseViewToggle_);
  const QPointF origin = first.topLeft() - QPointF(4, 4);
  // With the screenplay toggle at (400, 4) and the sparse toggle at (700, 4) sized 50 by 26, the
  // origin is (396, 0), the width 750 - 400 + 9 = 359 and the height 30 - 4 + 9 = 35. The taller
  // reach of the two toggles decides the height.
  const QSizeF size(last.right() - first.left() + 8 + 1, std::max(last.bottom(), first.bottom()) - first.top() + 8 + 1);
  paneTrackingRect_ = QRectF(origin, size);
  tcTrackingRect_ = frameOf(timecodeDisplay_);
}

// The areas are copies of frames and do not follow the widgets, so they are dropped and built
// again whenever the layout may have moved something. The rectangles must be calculated before
// they are added.
void VQCenterBarView::updateTrackingAreas() {
  tracker_.clear();
  calculateTrackingRects();
  tracker_.addArea(paneTrackingRect_, QVariantMap{{kTrackingArea, kPaneArea}});
  tracker_.addArea(tcTrackingRect_, QVariantMap{{kTrackingArea, kTimecodeArea}});
}

// A map without the key gives 0, which is the id of the pane area.
int VQCenterBarView::getTrackerIDFromDict(const QVariantMap &userData) {
  return userData.value(kTrackingArea).toInt();
}

void VQCenterBarView::mouseEntered(const QVariant &userData) {
  // In the full view the toggles show all the time, so hovering must change nothing.
  if (!VQUICommonObject::isSparse() || !userData.isValid())
    return;
  const int id = getTrackerIDFromDict(userData.toMap());
  if (id == kPaneArea)
    hidePaneButtons(false);
  else if (id == kTimecodeArea)
    hideTCButtons(false);
  else
    qWarning().noquote() << QStringLiteral("mouseEntered: unknown trackerID: '%1").arg(id);
}

void VQCenterBarView::mouseExited(const QVariant &userData) {
  // The same test as on entering: without it, leaving the area in the full view would hide the
  // toggles.
  if (!VQUICommonObject::isSparse() || !userData.isValid())
    return;
  const int id = getTrackerIDFromDict(userData.toMap());
  if (id == kPaneArea)
    hidePaneButtons(true);
  else if (id == kTimecodeArea)
    hideTCButtons(true);
  else
    qWarning().noquote() << QStringLiteral("mouseExited: unknown trackerID: '%1").arg(id);
}

void VQCenterBarView::mouseMoveEvent(QMouseEvent *event) {
  tracker_.mouseMoved(event->position());
  QWidget::mouseMoveEvent(event);
}

void VQCenterBarView::leaveEvent(QEvent *event) {
  // No further moves arrive once the pointer is outside the bar, so the tracker has to be told, or
  // an area could stay entered with its toggles showing.
  tracker_.mouseLeft();
  QWidget::leaveEvent(event);
}

void VQCenterBarView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  updateTrackingAreas();
}

void VQCenterBarView::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Frames read before the first show may predate the final layout, so they are taken again.
  updateTrackingAreas();
}
