/*
 * Shows a frameless About window whose text scrolls by itself. The constructor builds the widgets,
 * loads the credits and licences into two documents and measures them; pFlags_ records which one
 * is shown and whether the credits are still on their first run. showPanel puts a copy of the
 * chosen text in the view, rewinds it and starts a timer, and scrollOneUnit then moves it a step
 * per tick until the end, where the More button appears. Key presses and clicks on the panel are
 * passed to the controller, and losing activation hides the panel and stops the timer.
 */
#include "shell/VQAboutPanelController.h"

#include "document/VQUpdateChecker.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQOverlays.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>

using namespace VQAdditionsQuestionable;

namespace {
// QFont silently falls back to another font for an unknown family, so the check is made here. A
// family also counts as available when one of its registered substitutes is installed.
bool familyAvailable(const QString &family) {
  if (QFontDatabase::hasFamily(family))
    return true;
  for (const QString &substitute : QFont::substitutes(family))
    if (QFontDatabase::hasFamily(substitute))
      return true;
  return false;
}
} // namespace

// The translucent background leaves the corners outside paintEvent's rounded rectangle
// see-through. The focus policy lets the panel itself receive keys.
VQFancyPanel::VQFancyPanel(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::StrongFocus);
}

bool VQFancyPanel::event(QEvent *event) {
  switch (event->type()) {
  case QEvent::KeyPress:
  case QEvent::ShortcutOverride:
    // ShortcutOverride shares this case but goes on to QWidget; only a real key press is offered
    // to the controller, and one it handles stops here.
    if (event->type() == QEvent::KeyPress && controller &&
        controller->handlesKeyDown(static_cast<QKeyEvent *>(event), this))
      return true;
    break;
  case QEvent::MouseButtonPress:
    if (controller && controller->handlesMouseDown(static_cast<QMouseEvent *>(event), this))
      return true;
    break;
  case QEvent::WindowDeactivate:
    emit resignedActive();
    break;
  default:
    break;
  }
  return QWidget::event(event);
}

void VQFancyPanel::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 10, 10);
  painter.fillPath(path, VQAboutPanelBG());
}

QString VQAboutPanelController::creditsResource() { return QStringLiteral(":/shell/VelmoraCredits.html"); }
QString VQAboutPanelController::licensesResource() { return QStringLiteral(":/shell/FontLicenses.html"); }

// The first call must come after the QApplication exists, because the constructor creates widgets.
VQAboutPanelController &VQAboutPanelController::sharedInstance() {
  static VQAboutPanelController *shared = new VQAboutPanelController; // lives for the run
  return *shared;
}

// The order matters: the widgets must exist before they are filled, and the texts must be loaded
// and pFlags_ set before setupTextView picks one to copy.
VQAboutPanelController::VQAboutPanelController() {
  createPanelToDisplay();
  setupVersionInfo();
  setupFilesToScroll();
  if (QScreen *screen = QGuiApplication::primaryScreen()) {
    QRect frame = panelToDisplay_->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    panelToDisplay_->move(frame.topLeft());
  }
  closeButton_->setDefault(true);
  moreButton_->setDefault(false);
  moreButton_->setAutoDefault(false);
  // Counted in timer ticks: the text rests for 50 ticks of 14 ms, about 0.7 seconds, before it
  // starts to move.
  scrollHoldRelease_ = 50;
  pFlags_ = kCreditsRunning | kShowsCredits;
  setupTextView();
  updateButtonsAndText();
  watchForNotificationsWhichShouldHidePanel();
}

void VQAboutPanelController::createPanelToDisplay() {
  panelToDisplay_ = new VQFancyPanel;
  panelToDisplay_->setObjectName(QStringLiteral("AboutPanel"));
  panelToDisplay_->controller = this;
  panelToDisplay_->resize(520, 560);
  auto *layout = new QVBoxLayout(panelToDisplay_);
  layout->setContentsMargins(24, 24, 24, 18);
  auto *name = new QLabel(QStringLiteral("Velmora"), panelToDisplay_);
  QFont nameFont = name->font();
  nameFont.setPointSize(24);
  name->setFont(nameFont);
  name->setAlignment(Qt::AlignHCenter);
  layout->addWidget(name);
  auto *buildRow = new QHBoxLayout;
  buildTitle_ = new QLabel(tr("Build"), panelToDisplay_);
  buildInfo_ = new QLabel(panelToDisplay_);
  buildRow->addStretch();
  buildRow->addWidget(buildTitle_);
  buildRow->addWidget(buildInfo_);
  buildRow->addStretch();
  layout->addLayout(buildRow);
  textView_ = new QTextEdit(panelToDisplay_);
  textView_->setReadOnly(true);
  textView_->setFrameShape(QFrame::NoFrame);
  // The bars are hidden but still exist; the vertical one's value is what scrolls the text.
  textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textView_->setTextInteractionFlags(Qt::NoTextInteraction);
  // The view cannot take the focus, so the keys stay with the panel.
  textView_->setFocusPolicy(Qt::NoFocus);
  // Clear backgrounds: the panel's colour shows through.
  textView_->viewport()->setAutoFillBackground(false);
  textView_->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
  layout->addWidget(textView_, 1);
  copyright_ = new QLabel(panelToDisplay_);
  copyright_->setAlignment(Qt::AlignHCenter);
  layout->addWidget(copyright_);
  auto *buttons = new QHBoxLayout;
  moreButton_ = new QPushButton(tr("More"), panelToDisplay_);
  closeButton_ = new QPushButton(tr("Close"), panelToDisplay_);
  buttons->addWidget(moreButton_);
  buttons->addStretch();
  buttons->addWidget(closeButton_);
  layout->addLayout(buttons);
  connect(closeButton_, &QPushButton::clicked, this, [this] { closeButtonAction(); });
  connect(moreButton_, &QPushButton::clicked, this, [this] { moreButtonAction(); });
}

void VQAboutPanelController::setupVersionInfo() {
  buildInfo_->setText(VQUpdateChecker::buildVersionString());
  copyright_->setText(tr("© %1 The Velmora developers").arg(QDate::currentDate().toString(QStringLiteral("yyyy"))));
}

// A file that cannot be opened gives an empty text, and the panel still works with nothing but
// blank lines to scroll.
QString VQAboutPanelController::loadFileToScroll(const QString &name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  return QString::fromUtf8(file.readAll());
}

void VQAboutPanelController::setupFilesToScroll() {
  theCreditsText_.setHtml(loadFileToScroll(creditsResource()));
  theLicenseText_.setHtml(loadFileToScroll(licensesResource()));
  loadTextToScroll(theCreditsText_, QStringLiteral("Pica Becker"), 3.0, 20);
  loadTextToScroll(theLicenseText_, QStringLiteral("Courier10 BT"), 0.0, 16);
  // Measured last, since the blank lines and the font set by loadTextToScroll change the height.
  creditsDistanceToScroll_ = drawnHeight(theCreditsText_);
  licenseDistanceToScroll_ = drawnHeight(theLicenseText_);
}

void VQAboutPanelController::loadTextToScroll(QTextDocument &text, const QString &fontName, double kernSize,
                                              float fontSize) {
  QTextCursor cursor(&text);
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::End);
  // Blank lines after the text let its last lines move up from the bottom edge before the
  // scrolling ends.
  cursor.insertText(QString(8, QLatin1Char('\n')));
  QFont font(fontName);
  font.setPointSizeF(fontSize);
  if (!familyAvailable(fontName)) {
    qWarning().noquote() << QStringLiteral("null font: '%1' switching to '%2'").arg(QString(), QStringLiteral("Courier"));
    // The fallback ignores the requested size and spacing: a text asked for at 16 points is shown
    // at 20 in Courier.
    font = QFont(QStringLiteral("Courier"));
    font.setPointSizeF(20);
    kernSize = 0.0;
  }
  font.setLetterSpacing(QFont::AbsoluteSpacing, kernSize);
  QTextCharFormat format;
  format.setFont(font);
  format.setForeground(VQAboutPanelScrollingText());
  // Selected after the blank lines were added, so they get the font too. The merge replaces the
  // HTML's own font settings and text colours but keeps character properties that the format does
  // not set.
  cursor.select(QTextCursor::Document);
  cursor.mergeCharFormat(format);
  cursor.endEditBlock();
}

// Works on a copy so that the stored document's width is left alone. A width of -1 means no
// wrapping, so each paragraph counts with its unwrapped lines.
float VQAboutPanelController::drawnHeight(const QTextDocument &text) {
  std::unique_ptr<QTextDocument> copy(text.clone());
  copy->setTextWidth(-1);
  return float(copy->size().height());
}

void VQAboutPanelController::setupTextView() {
  const quint64 which = pFlags_ & kTextMask;
  // Compared for equality, so two text bits set together end up in the warning below, and the view
  // keeps the document it had.
  if (which == kShowsCredits) {
    // The copy belongs to the view, and QTextEdit deletes a current document that is its child
    // when another is set, so repeated showing does not pile up copies.
    textView_->setDocument(theCreditsText_.clone(textView_));
  } else if (which == kShowsLicenses) {
    textView_->setDocument(theLicenseText_.clone(textView_));
  } else {
    // Four hex digits padded with zeros, with the prefix left out for zero: 0x30 is printed as
    // 0x0030, and 0 as 0000.
    const QString digits = QStringLiteral("%1").arg(which, 4, 16, QLatin1Char('0'));
    qWarning().noquote() << QStringLiteral("bad flag: %1").arg(which ? QStringLiteral("0x") + digits : digits);
  }
}

// The constructor sets the running flag and scrollOneUnit clears it, so More stays hidden until a
// text has been scrolled to its end.
void VQAboutPanelController::updateButtonsAndText() { moreButton_->setHidden(pFlags_ & kCreditsRunning); }

void VQAboutPanelController::watchForNotificationsWhichShouldHidePanel() {
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive)
      hidePanel();
  });
  connect(panelToDisplay_, &VQFancyPanel::resignedActive, this, [this] { hidePanel(); });
}

// Also called by moreButtonAction while the panel is open. The new document is set before the
// rewind, and the zeroed counter makes it rest at the top first; a timer already running is kept.
void VQAboutPanelController::showPanel() {
  VQOverlays::showWindowOverlays();
  setupTextView();
  setupScrollAmount(0.0f);
  scrollHoldCounter_ = 0;
  startScrollingAnimation();
  panelToDisplay_->show();
  panelToDisplay_->raise();
  panelToDisplay_->activateWindow();
  panelToDisplay_->setFocus();
}

// Leaves pFlags_ alone, so a panel hidden by Escape or by losing activation shows the same text
// when it is next opened.
void VQAboutPanelController::hidePanel() {
  stopScrollingAnimation();
  if (panelToDisplay_)
    panelToDisplay_->hide();
}

void VQAboutPanelController::closeButtonAction() {
  // Only the text bits are replaced. The next opening starts with the credits again, even after
  // the licences were shown.
  pFlags_ = (pFlags_ & ~kTextMask) | kShowsCredits;
  hidePanel();
}

void VQAboutPanelController::moreButtonAction() {
  pFlags_ = (pFlags_ & ~kTextMask) | kShowsLicenses;
  showPanel();
}

bool VQAboutPanelController::handlesKeyDown(QKeyEvent *event, QWidget *) {
  // "\x1b" is the text of the Escape key. Other keys do nothing but are still reported as handled.
  if (event->text() == QStringLiteral("\x1b"))
    hidePanel();
  return true;
}

bool VQAboutPanelController::handlesMouseDown(QMouseEvent *, QWidget *) {
  // A click pauses a running scroll. A click on a stopped one sets the counter to its limit, so
  // the text moves on at the first tick without another rest.
  if (!scrollingTimer_) {
    scrollHoldCounter_ = scrollHoldRelease_;
    startScrollingAnimation();
  } else {
    stopScrollingAnimation();
  }
  return true;
}

bool VQAboutPanelController::isScrolling() const { return scrollingTimer_ != nullptr; }

void VQAboutPanelController::startScrollingAnimation() {
  if (scrollingTimer_)
    return;
  scrollingTimer_ = new QTimer(this);
  // The float 0.015f is slightly below 0.015, so the product is just under 15 and the cast cuts it
  // to 14 ms.
  scrollingTimer_->setInterval(int(double(0.015f) * 1000.0));
  connect(scrollingTimer_, &QTimer::timeout, this, &VQAboutPanelController::scrollOneUnit);
  scrollingTimer_->start();
}

// The pointer doubles as the running state, so it must be cleared along with the timer. Deleting
// null does nothing, which lets hidePanel run on a panel that is not scrolling.
void VQAboutPanelController::stopScrollingAnimation() {
  delete scrollingTimer_;
  scrollingTimer_ = nullptr;
}

float VQAboutPanelController::scrollPosition() const { return float(textView_->verticalScrollBar()->value()); }

void VQAboutPanelController::setupScrollAmount(float y) {
  // The scroll bar holds whole numbers and limits the value to its range; scrollOneUnit relies on
  // that limit to notice the end.
  textView_->verticalScrollBar()->setValue(int(y));
  textView_->viewport()->update();
}

void VQAboutPanelController::scrollOneUnit() {
  const float distance = (pFlags_ & kShowsCredits) ? creditsDistanceToScroll_ : licenseDistanceToScroll_;
  if (scrollHoldCounter_ < scrollHoldRelease_) {
    ++scrollHoldCounter_;
    return;
  }
  const float y = scrollPosition();
  // Stops at the measured distance, or earlier when the bar no longer moves. With a maximum of
  // 400, the tick at 400 asks for 401 and stays at 400; the next tick finds y equal to
  // lastScrollPosition_ and finishes.
  if (y < distance && y != lastScrollPosition_) {
    setupScrollAmount(y + 1.0f);
    lastScrollPosition_ = y;
    return;
  }
  pFlags_ &= ~kCreditsRunning;
  updateButtonsAndText();
  stopScrollingAnimation();
}
