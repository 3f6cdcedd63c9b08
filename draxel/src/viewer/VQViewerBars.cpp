/*
 * Builds the viewer's bars from child widgets and decides which controls show, both in sparse-view
 * mode and when there is little room. Pointer events on an icon group reach hideIcons, which each
 * group implements for its own controls. The transport keeps its state in flags_: callers change
 * flags with setFlag and then run updateIcons, which sets visibility and enabling and finally
 * picks the images. VQViewerLowerBar places the three groups by hand, whenever it is resized or a
 * group asks for a new layout. Groups find one another through the views registered with
 * VQUICommonObject.
 */
#include "viewer/VQViewerBars.h"

#include "theme/VQBundleImages.h"
#include "ui/VQUICommonObject.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QStringList>

#include <algorithm>

namespace {
// The parent owns the button. The fixed 28 by 24 size makes a row's width predictable: seven
// buttons with six gaps of 2 take 7 * 28 + 6 * 2 = 208 pixels.
QPushButton *iconButton(QWidget *parent, const QString &toolTip, const QString &text = {}) {
  auto *button = new QPushButton(text, parent);
  button->setFlat(true);
  button->setToolTip(toolTip);
  button->setFixedSize(28, 24);
  button->setIconSize(QSize(20, 20));
  return button;
}

// The image is requested at 40 by 40, twice the 20 by 20 icon size that iconButton sets.
QIcon iconNamed(const QString &name) {
  return QIcon(QPixmap::fromImage(VQBundleImages::imageNamed(name).toImage(QSize(40, 40))));
}

// Hides a view when it reaches (strictly) past an edge.
bool reachesPast(const QWidget *view, int edge) { return view && view->geometry().right() + 1 > edge; }
} // namespace

bool VQViewerIconGroup::isSparse() { return VQUICommonObject::isSparse(); }

// In sparse mode one group at a time is open: this one shows its controls, then the other
// registered groups are told to hide theirs. The qobject_cast gives null for a view that is unset
// or is no icon group, so such a view is passed over. Outside sparse mode nothing changes.
void VQViewerIconGroup::enterEvent(QEnterEvent *event) {
  QWidget::enterEvent(event);
  if (!isSparse()) return;
  hideIcons(false);
  for (QWidget *other : {VQUICommonObject::getTheTransportView(), VQUICommonObject::getViewerLowerLHSView(),
                         VQUICommonObject::getViewerLowerRHSView()})
    if (auto *group = qobject_cast<VQViewerIconGroup *>(other); group && group != this) group->hideIcons(true);
}

void VQViewerIconGroup::leaveEvent(QEvent *event) {
  QWidget::leaveEvent(event);
  if (isSparse()) hideIcons(true);
}

// The images and visibility depend on every button, both labels and VQisSmall, so updateIcons
// comes last. An unregistered transport starts with VQisSmall clear whatever the sparse-view
// switch says.
VQTransportView::VQTransportView(QWidget *parent, bool registered)
    : VQViewerIconGroup(parent), registered_(registered) {
  setObjectName(QStringLiteral("VQTransportView"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  gotoStartButton = iconButton(this, tr("Go to Start"));
  gotoPrevPOIButton = iconButton(this, tr("Previous Point of Interest"));
  stepBackwardButton = iconButton(this, tr("Step Back"));
  playButton = iconButton(this, tr("Play / Pause"));
  stepForwardButton = iconButton(this, tr("Step Forward"));
  gotoNextPOIButton = iconButton(this, tr("Next Point of Interest"));
  gotoEndButton = iconButton(this, tr("Go to End"));
  for (QPushButton *b : {gotoStartButton, gotoPrevPOIButton, stepBackwardButton, playButton, stepForwardButton,
                         gotoNextPOIButton, gotoEndButton})
    row->addWidget(b);
  smallBG = new QLabel(this);
  largeBG = new QLabel(this);
  // Lowered so that the backgrounds lie behind the buttons; they are not in the row, so they take
  // no room from it.
  smallBG->lower();
  largeBG->lower();
  if (registered) VQUICommonObject::attachTransportView(this);
  setFlag(VQisSmall, registered && isSparse());
  smallBG->hide();
  largeBG->hide();
  updateIcons();
}

QList<QPair<QPushButton *, QString>> VQTransportView::buttonMoves() const {
  return {{gotoStartButton, QStringLiteral("gotoBgn:")},       {gotoPrevPOIButton, QStringLiteral("gotoPreviousPOI:")},
          {stepBackwardButton, QStringLiteral("stepBackward:")}, {playButton, QStringLiteral("togglePlayback:")},
          {stepForwardButton, QStringLiteral("stepForward:")},   {gotoNextPOIButton, QStringLiteral("gotoNextPOI:")},
          {gotoEndButton, QStringLiteral("gotoEnd:")}};
}

// For an unregistered transport the mask with registered_ turns a request to hide into one to
// show, so its buttons stay up.
void VQTransportView::hideIcons(bool hide) {
  setFlag(VQisSmall, hide && registered_);
  updateIcons();
}

// Turns the flags into widget state; setFlag alone changes nothing on screen. The backgrounds are
// touched only while VQuseBG is set. In the small form just the play button remains.
void VQTransportView::updateIcons() {
  const bool small = flagIsSet(VQisSmall);
  if (flagIsSet(VQuseBG)) {
    smallBG->setVisible(small);
    largeBG->setVisible(!small);
  }
  const QList<QPushButton *> six{gotoStartButton,   gotoPrevPOIButton, stepBackwardButton,
                                 stepForwardButton, gotoNextPOIButton, gotoEndButton};
  for (QPushButton *b : six) b->setVisible(!small);
  playButton->setVisible(true);
  if (flagIsSet(VQisPlaying)) {
    // During playback the six moves are disabled, and play stays enabled so that playback can be
    // stopped.
    for (QPushButton *b : six) b->setEnabled(false);
  } else {
    for (QPushButton *b : six) b->setEnabled(true);
    // The start of the track is tested first, so it wins if both end flags are set. Going to the
    // start or to the end stays possible at either edge.
    if (flagIsSet(VQisStartOfTrack)) {
      gotoPrevPOIButton->setEnabled(false);
      stepBackwardButton->setEnabled(false);
    } else if (flagIsSet(VQisEndOfTrack)) {
      stepForwardButton->setEnabled(false);
      gotoNextPOIButton->setEnabled(false);
    }
  }
  // Has to follow the enabling above, because the image names are chosen from isEnabled.
  setupIconImages();
}

void VQTransportView::setupIconImages() {
  const QList<QPair<QPushButton *, QString>> images{
      {gotoStartButton, QStringLiteral("Start")},     {gotoPrevPOIButton, QStringLiteral("Previous")},
      {stepBackwardButton, QStringLiteral("Step-Back")}, {playButton, QStringLiteral("Play")},
      {stepForwardButton, QStringLiteral("Step-Forward")}, {gotoNextPOIButton, QStringLiteral("Next")},
      {gotoEndButton, QStringLiteral("End")}};
  for (const auto &[button, name] : images) {
    // The play button shows the pause image while playing (its on state).
    const QString shown = button == playButton && flagIsSet(VQisPlaying) ? QStringLiteral("Pause") : name;
    // N stands in the name of an enabled button and D in that of a disabled one: during playback
    // the play button gets Icon-Transport-Pause-N and the step back button
    // Icon-Transport-Step-Back-D.
    const QString image =
        QStringLiteral("Icon-Transport-%1-%2").arg(shown, button->isEnabled() ? QStringLiteral("N") : QStringLiteral("D"));
    // The name last applied is kept as a property on the button, so repeated updates don't load
    // and scale an unchanged image again.
    if (button->property("imageName").toString() == image) continue;
    button->setProperty("imageName", image);
    button->setIcon(iconNamed(image));
  }
  for (const auto &[label, name] :
       {qMakePair(smallBG, QStringLiteral("TransportBG-Alt")), qMakePair(largeBG, QStringLiteral("TransportBG"))})
    if (label->property("imageName").toString() != name) {
      label->setProperty("imageName", name);
      label->setPixmap(QPixmap::fromImage(VQBundleImages::imageNamed(name).toImage()));
    }
}

// Logs the text as well as returning it. With VQisPlaying and VQisLooped set, flags_ is 0x6 and
// the text reads transportFlags: '0x0000000000000006' ( VQisPlaying | VQisLooped ). A bit missing
// from the table shows in the number alone.
QString VQTransportView::printFlags() const {
  static const QList<QPair<uint64_t, QString>> names{
      {VQisSmall, QStringLiteral("VQisSmall")},   {VQisPlaying, QStringLiteral("VQisPlaying")},
      {VQisLooped, QStringLiteral("VQisLooped")}, {VQuseBG, QStringLiteral("VQuseBG")},
      {VQskipX, QStringLiteral("VQskipX")},       {VQisStartOfTrack, QStringLiteral("VQisStartOfTrack")},
      {VQisEndOfTrack, QStringLiteral("VQisEndOfTrack")}};
  QStringList set;
  for (const auto &[flag, name] : names)
    if (flags_ & flag) set << name;
  const QString text = QStringLiteral("transportFlags: '%1' ( %2 )")
                           .arg(QStringLiteral("0x%1").arg(flags_, 16, 16, QLatin1Char('0')),
                                set.isEmpty() ? QStringLiteral("<none>") : set.join(QStringLiteral(" | ")));
  qInfo("%s", qPrintable(text));
  return text;
}

VQViewerLowerLHSIconsView::VQViewerLowerLHSIconsView(QWidget *parent) : VQViewerIconGroup(parent) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  displayModePopUp = new QComboBox(this);
  toolsPopUp = new QComboBox(this);
  zoomPopUp = new QComboBox(this);
  for (QComboBox *box : {displayModePopUp, toolsPopUp, zoomPopUp}) row->addWidget(box);
  displayModePopUp->setToolTip(tr("Display Mode"));
  toolsPopUp->setToolTip(tr("Tools"));
  zoomPopUp->setToolTip(tr("Zoom"));
  VQUICommonObject::attachViewerLowerLHSView(this);
  // A virtual call in a constructor runs this class's own version, and it needs the three pop-ups
  // to exist already.
  hideIcons(isSparse());
}

// Zoom is the control that always remains. The other two are shown on request unless they would
// lie over the transport. A pop-up's geometry is relative to this group, so it is moved by pos()
// into the parent's space; the comparison makes sense only when the transport has the same parent.
void VQViewerLowerLHSIconsView::hideIcons(bool hide) {
  zoomPopUp->setVisible(true);
  const QWidget *transport = VQUICommonObject::getTheTransportView();
  for (QComboBox *box : {displayModePopUp, toolsPopUp}) {
    box->setVisible(!hide);
    if (!hide && transport && parentWidget() == transport->parentWidget() &&
        box->geometry().translated(pos()).intersects(transport->geometry()))
      box->setVisible(false);
  }
}

VQViewerLowerRHSIconsView::VQViewerLowerRHSIconsView(QWidget *parent) : VQViewerIconGroup(parent) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  audioButton = iconButton(this, tr("Volume"), QStringLiteral("\u266A"));
  syncButton = iconButton(this, tr("Sync"), QStringLiteral("\u21C4"));
  loopButton = iconButton(this, tr("Loop"), QStringLiteral("\u21BB"));
  // Our own image: the fonts at hand have no full-screen glyph.
  fullScreenButton = iconButton(this, tr("Full Screen"));
  fullScreenButton->setIcon(iconNamed(QStringLiteral("Icon-Viewer-FullScreen-N")));
  loopButton->setCheckable(true);
  for (QPushButton *b : {audioButton, syncButton, loopButton, fullScreenButton}) row->addWidget(b);
  VQUICommonObject::attachViewerLowerRHSView(this);
  hideIcons(isSparse());
}

// Full screen is this group's essential control and stays visible in both states.
void VQViewerLowerRHSIconsView::hideIcons(bool hide) {
  for (QPushButton *b : {audioButton, syncButton, loopButton}) b->setVisible(!hide);
  fullScreenButton->setVisible(true);
}

VQViewerUpperBar::VQViewerUpperBar(QWidget *parent) : QWidget(parent) {
  setFixedHeight(24);
  sourceLabel = new QLabel(this);
  fpsLabel = new QLabel(this);
  fpsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// In a bar 640 wide the rate label starts at 640 - 108 = 532 and ends 8 pixels before the right
// edge. A source label 524 wide ends at 8 + 524 = 532 and the rate stays; one pixel more hides it.
// The bar itself runs this on a resize alone, so a changed source text is measured when it next
// runs.
void VQViewerUpperBar::layoutLabels() {
  const int h = height();
  sourceLabel->adjustSize();
  sourceLabel->setGeometry(8, 0, sourceLabel->sizeHint().width(), h);
  fpsLabel->setGeometry(width() - 108, 0, 100, h);
  fpsLabel->setVisible(!reachesPast(sourceLabel, fpsLabel->x()));
}

void VQViewerUpperBar::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  layoutLabels();
}

VQViewerLowerBar::VQViewerLowerBar(QWidget *parent) : QWidget(parent) {
  setFixedHeight(32);
  lhs = new VQViewerLowerLHSIconsView(this);
  transport = new VQTransportView(this);
  rhs = new VQViewerLowerRHSIconsView(this);
  // A group whose contents change (pop-ups shown on hover, new menu items)
  // needs new room: lay the bar out again rather than squeezing it.
  for (QWidget *group : std::initializer_list<QWidget *>{lhs, transport, rhs}) group->installEventFilter(this);
}

// The base class's answer lets the event through, so the group still lays out its own row after
// being given its new place.
bool VQViewerLowerBar::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::LayoutRequest) layoutGroups();
  return QWidget::eventFilter(watched, event);
}

// Example: a transport 208 wide is centred at (640 - 208) / 2 = 216 in a bar 640 wide. If the left
// group is 250 wide, its right() is 255, and the transport moves to 264, leaving a gap of 8
// pixels.
void VQViewerLowerBar::layoutGroups() {
  const int h = height();
  const QSize t = transport->sizeHint(), r = rhs->sizeHint(), l = lhs->sizeHint();
  lhs->setGeometry(6, (h - l.height()) / 2, l.width(), l.height());
  // Centred, unless the left group reaches there: then just right of it.
  const int transportX = std::max((width() - t.width()) / 2, lhs->isVisible() ? lhs->geometry().right() + 9 : 0);
  transport->setGeometry(transportX, (h - t.height()) / 2, t.width(), t.height());
  rhs->setGeometry(width() - r.width() - 6, (h - r.height()) / 2, r.width(), r.height());
  // Judged anew on each layout, so the right group comes back once the bar is wide enough.
  rhs->setVisible(!(transport->geometry().right() + 1 > rhs->x()));
  // Pop-ups that would run under the transport are hidden. This loop doesn't show them again; that
  // is left to the left group's hideIcons.
  const int transportLeft = transport->x();
  for (QComboBox *box : {lhs->displayModePopUp, lhs->toolsPopUp, lhs->zoomPopUp})
    if (lhs->x() + box->geometry().right() + 1 > transportLeft) box->setVisible(false);
}

void VQViewerLowerBar::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  layoutGroups();
}
