/*
 * Builds the preferences window once, fills it from the stored defaults when show() opens it, and
 * writes them back on OK. OK, Cancel and the window's close button all end in hide(), which
 * reports okPressed_ to the completion handler, so that flag has to be set before hide() runs.
 * Sparse view takes another path: a click switches the project window straight away, and show()
 * records the state that Cancel goes back to. Key presses and closing reach the controller through
 * two handlers set on the window.
 */
#include "shell/VQPreferencesCtrl.h"

#include "kit/VQDefaults.h"
#include "kit/VQPresenter.h"
#include "shell/VQCenterBarViewController.h"
#include "shell/VQWebSite.h"
#include "theme/VQOverlays.h"
#include "theme/VQPlatformButton.h"
#include "ui/VQUICommonObject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>

#include <mutex>

namespace {
VQDefaults &defaults() { return VQDefaults::standard(); }

// A title that is not in the list leaves the selection as it was, so an unknown stored value does
// not clear the pop-up.
void selectTitle(QComboBox *popUp, const QString &title) {
  const int index = popUp->findText(title);
  if (index >= 0)
    popUp->setCurrentIndex(index);
}

// A window that offers its keys to a handler and treats closing as Cancel.
class PreferencesWindow : public QWidget {
public:
  std::function<bool(int)> keyHandler;
  std::function<void()> closeHandler;
  using QWidget::QWidget;

protected:
  void keyPressEvent(QKeyEvent *event) override {
    if (keyHandler && keyHandler(event->key()))
      return;
    QWidget::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent *event) override {
    QWidget::closeEvent(event);
    if (closeHandler)
      closeHandler();
  }
};
} // namespace

// Cuts the text after an optional sign and the digits that follow, then converts that part: " 12
// frames" gives 12 and "-3.5" gives -3. An empty part, a sign alone or a number too large for int
// makes toInt() return 0.
int VQLeadingInteger(const QString &text) {
  const QString trimmed = text.trimmed();
  qsizetype end = 0;
  if (end < trimmed.size() && (trimmed[end] == QLatin1Char('-') || trimmed[end] == QLatin1Char('+')))
    ++end;
  while (end < trimmed.size() && trimmed[end].isDigit())
    ++end;
  return trimmed.left(end).toInt();
}

VQPreferencesCtrl &VQPreferencesCtrl::sharedInstance() {
  static std::once_flag once;
  static VQPreferencesCtrl *shared = nullptr;
  std::call_once(once, [] { shared = new VQPreferencesCtrl; }); // lives for the run
  return *shared;
}

VQPreferencesCtrl::VQPreferencesCtrl() { buildWindow(); }

void VQPreferencesCtrl::buildWindow() {
  auto *window = new PreferencesWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  window_ = window;
  window->setObjectName(QStringLiteral("VQPreferences"));
  window->setWindowTitle(tr("Preferences"));
  window->keyHandler = [this](int key) { return keyDown(key); };
  // hide() clears visible_, so closing a window that is already dismissed does not cancel again or
  // call the completion handler a second time.
  window->closeHandler = [this] {
    if (visible_)
      cancelClicked();
  };
  auto *root = new QVBoxLayout(window);
  auto *form = new QFormLayout;
  root->addLayout(form);

  startTimecodeField_ = new QLineEdit(window);
  form->addRow(tr("Start timecode"), startTimecodeField_);
  timecodeUnitPopup_ = new QComboBox(window);
  // These titles are stored word for word by setPrefs() and looked up again by selectTitle(), so
  // they are not passed through tr(): a translated title would not match a value stored in another
  // language.
  timecodeUnitPopup_->addItems({QStringLiteral("Timecode"), QStringLiteral("Frames"), QStringLiteral("Seconds")});
  form->addRow(tr("Show time as"), timecodeUnitPopup_);

  auto durationRow = [&](QLineEdit *&field, QComboBox *&unit, const QString &label) {
    auto *row = new QHBoxLayout;
    field = new QLineEdit(window);
    unit = new QComboBox(window);
    unit->addItems({QStringLiteral("Seconds"), QStringLiteral("Frames")});
    row->addWidget(field);
    row->addWidget(unit);
    form->addRow(label, row);
  };
  durationRow(stillDurationField_, stillUnitPopup_, tr("Still duration"));
  durationRow(transitionDurationField_, transitionUnitPopup_, tr("Transition duration"));

  fontPopup_ = new QComboBox(window);
  fontPopup_->addItems({QStringLiteral("Courier"), QStringLiteral("Courier Prime"), QStringLiteral("Courier New")});
  form->addRow(tr("Screenplay font"), fontPopup_);
  fontSizeComboBox_ = new QComboBox(window);
  fontSizeComboBox_->setEditable(true);
  for (int size : {10, 11, 12, 13, 14, 16, 18, 24})
    fontSizeComboBox_->addItem(QString::number(size));
  form->addRow(tr("Screenplay font size"), fontSizeComboBox_);

  auto checkBox = [&](QCheckBox *&box, const QString &title) {
    box = new QCheckBox(title, window);
    form->addRow(QString(), box);
  };
  checkBox(sceneHeadersBoldButton_, tr("Scene headings bold"));
  checkBox(sceneHeadersUnderlinedButton_, tr("Scene headings underlined"));
  checkBox(sceneHeadersDoubleSpacedButton_, tr("Scene headings double spaced"));
  checkBox(showWelcomeButton_, tr("Show the welcome window at launch"));
  checkBox(logActivityButton_, tr("Log activity"));
  checkBox(firstClipInButton_, tr("Bring in the first clip of a reference"));
  checkBox(sparseViewButton_, tr("Sparse view"));
  checkBox(lockLibAssetsButton_, tr("Lock library assets"));
  lockLibAssetsButton_->setChecked(true);
  auto *lockInfo = new QPushButton(QStringLiteral("?"), window);
  lockInfo->setToolTip(tr("About locked library assets"));
  form->addRow(QString(), lockInfo);
  connect(lockInfo, &QPushButton::clicked, this, [this] { showLibraryAssetsLockInfo(); });
  // clicked() comes from the user's action and not from setChecked(), so show() can set the box
  // without switching the layout.
  connect(sparseViewButton_, &QCheckBox::clicked, this, [this] { sparseViewAction(); });

  auto *buttons = new QHBoxLayout;
  cancelButton_ = new QPushButton(tr("Cancel"), window);
  okButton_ = new QPushButton(tr("OK"), window);
  okButton_->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(cancelButton_);
  buttons->addWidget(okButton_);
  root->addLayout(buttons);
  connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelClicked(); });
  connect(okButton_, &QPushButton::clicked, this, [this] { okClicked(); });
}

// On a window that is already open this only brings it forward and takes the sparse state afresh;
// overlays, position and the other fields are left alone.
void VQPreferencesCtrl::show() {
  window_->show();
  window_->raise();
  window_->activateWindow();
  window_->setFocus();
  sparseViewButton_->setChecked(VQUICommonObject::isSparse());
  oldSparseState_ = sparseViewButton_->isChecked();
  // Returning here keeps the user's unsaved entries, which readPrefs() would overwrite, and keeps
  // showWindowOverlays() to one call per opening, matched by the call in hide().
  if (visible_)
    return;
  VQOverlays::showWindowOverlays();
  visible_ = true;
  if (QScreen *screen = QGuiApplication::primaryScreen()) {
    QRect frame = window_->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window_->move(frame.topLeft());
  }
  readPrefs();
}

void VQPreferencesCtrl::showWithCompletionHandler(std::function<void(bool)> handler) {
  show();
  completionHandler_ = std::move(handler);
}

// visible_ goes down first, so a close event that arrives while hiding is not taken as a second
// Cancel. The handler runs last, after the window and the overlays have been told to hide.
void VQPreferencesCtrl::hide() {
  visible_ = false;
  window_->hide();
  VQOverlays::hideWindowOverlays();
  if (completionHandler_)
    completionHandler_(okPressed_);
}

void VQPreferencesCtrl::okClicked() {
  okPressed_ = true;
  setPrefs();
  hide();
}

// The layout is switched back only when the box differs from the state recorded at opening: opened
// unticked and then ticked, Cancel calls updateCenterBarViewController(false). The box itself
// keeps its tick until the next show() sets it.
void VQPreferencesCtrl::cancelClicked() {
  if (sparseViewButton_->isChecked() != oldSparseState_)
    updateCenterBarViewController(oldSparseState_);
  okPressed_ = false;
  hide();
}

void VQPreferencesCtrl::sparseViewAction() { updateCenterBarViewController(sparseViewButton_->isChecked()); }

// Works the centre bar's own toggle instead of changing the layout itself: it sets the toggle and
// then has the controller act on it on a later turn of the event loop. Without a centre bar
// controller nothing happens beyond a logged warning.
void VQPreferencesCtrl::updateCenterBarViewController(bool sparse) {
  auto *controller = qobject_cast<VQCenterBarViewController *>(VQUICommonObject::getCenterBarViewController());
  if (!controller) {
    qWarning().noquote() << QStringLiteral("sparseViewAction: getCenterBarViewController is nil!");
    return;
  }
  // The toggle counts the other way round from the flag: sparse is state 0, not sparse is state 1.
  controller->sparseViewToggle()->setState(sparse ? 0 : 1);
  QPointer<VQCenterBarViewController> guarded(controller);
  // With the controller as context, the call is dropped if the controller is destroyed first.
  QTimer::singleShot(0, controller, [guarded] {
    if (guarded)
      guarded->sparseViewAction(guarded->sparseViewToggle());
  });
}

void VQPreferencesCtrl::showLibraryAssetsLockInfo() {
  VQPresenter::shared().openUrl(
      VQWebSite::page(QStringLiteral("/doc/VelmoraDoc.html"), QStringLiteral("lockLibraryAssets")));
}

// Overwrites whatever these widgets hold. The sparse-view and library-lock boxes are not among the
// values read here; show() sets the sparse one.
void VQPreferencesCtrl::readPrefs() {
  VQDefaults &d = defaults();
  startTimecodeField_->setText(d.stringForKey(QStringLiteral("startTimecode")));
  selectTitle(timecodeUnitPopup_, d.stringForKey(QStringLiteral("timeDisplayUnit")));
  stillDuration_ = int(d.integerForKey(QStringLiteral("stillDuration")));
  stillDurationField_->setText(QString::number(stillDuration_));
  selectTitle(stillUnitPopup_, d.stringForKey(QStringLiteral("stillDurationUnit")));
  transitionDuration_ = int(d.integerForKey(QStringLiteral("transitionDuration")));
  transitionDurationField_->setText(QString::number(transitionDuration_));
  selectTitle(transitionUnitPopup_, d.stringForKey(QStringLiteral("transitionDurationUnit")));
  showWelcomeButton_->setChecked(d.boolForKey(QStringLiteral("showWelcomeWindowAtLaunch")));
  selectTitle(fontPopup_, d.stringForKey(QStringLiteral("screenplayFont")));
  fontSizeComboBox_->setCurrentText(QString::number(d.integerForKey(QStringLiteral("screenplayFontSize"))));
  logActivityButton_->setChecked(d.boolForKey(QStringLiteral("logActivity")));
  sceneHeadersBoldButton_->setChecked(d.boolForKey(QStringLiteral("sceneHeadersBold")));
  sceneHeadersUnderlinedButton_->setChecked(d.boolForKey(QStringLiteral("sceneHeadersUnderlined")));
  sceneHeadersDoubleSpacedButton_->setChecked(d.boolForKey(QStringLiteral("sceneHeadersDoubleSpaced")));
  firstClipInButton_->setChecked(d.boolForKey(QStringLiteral("firstClipIn")));
}

// Durations and the font size go through VQLeadingInteger(), so "5 s" is stored as 5 and an empty
// field as 0; the field itself keeps the typed text until the next readPrefs().
void VQPreferencesCtrl::setPrefs() {
  VQDefaults &d = defaults();
  d.setString(QStringLiteral("startTimecode"), startTimecodeField_->text());
  d.setString(QStringLiteral("timeDisplayUnit"), timecodeUnitPopup_->currentText());
  stillDuration_ = VQLeadingInteger(stillDurationField_->text());
  d.setInteger(QStringLiteral("stillDuration"), stillDuration_);
  d.setString(QStringLiteral("stillDurationUnit"), stillUnitPopup_->currentText());
  transitionDuration_ = VQLeadingInteger(transitionDurationField_->text());
  d.setInteger(QStringLiteral("transitionDuration"), transitionDuration_);
  d.setString(QStringLiteral("transitionDurationUnit"), transitionUnitPopup_->currentText());
  d.setBool(QStringLiteral("showWelcomeWindowAtLaunch"), showWelcomeButton_->isChecked());
  d.setString(QStringLiteral("screenplayFont"), fontPopup_->currentText());
  d.setInteger(QStringLiteral("screenplayFontSize"), VQLeadingInteger(fontSizeComboBox_->currentText()));
  d.setBool(QStringLiteral("logActivity"), logActivityButton_->isChecked());
  d.setBool(QStringLiteral("sceneHeadersBold"), sceneHeadersBoldButton_->isChecked());
  d.setBool(QStringLiteral("sceneHeadersUnderlined"), sceneHeadersUnderlinedButton_->isChecked());
  d.setBool(QStringLiteral("sceneHeadersDoubleSpaced"), sceneHeadersDoubleSpacedButton_->isChecked());
  d.setBool(QStringLiteral("firstClipIn"), firstClipInButton_->isChecked());
  d.synchronize();
}

// Returning false lets the window pass the key on to QWidget; with OK disabled, Return and Enter
// go that way too.
bool VQPreferencesCtrl::keyDown(int key) {
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && okButton_->isEnabled()) {
    okClicked();
    return true;
  }
  return false;
}
