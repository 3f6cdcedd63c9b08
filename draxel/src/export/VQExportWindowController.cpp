/*
 * Runs the export window: one pane, queue, progress bar and status line per destination, except
 * that Facebook has no queue. exportPressed takes the selected pane's settings, and
 * exportWithSettings checks the destination before letting the export go on. startExport connects
 * a queue's callbacks and renders on a pool thread; a finished movie goes to finishExport or, for
 * a service with upload on, to uploadTo, whose uploader reports back through the delegate methods.
 * Arrays and tabs share the Target value as their index. Bar and status changes are posted to the
 * event loop, and the window is built on first use.
 */
#include "export/VQExportWindowController.h"

#include "export/VQExportConstants.h"
#include "export/VQExportFacebookViewController.h"
#include "export/VQExportFileViewController.h"
#include "export/VQExportItems.h"
#include "export/VQExportServiceViewController.h"
#include "export/VQServiceSignIn.h"
#include "export/VQUploadServices.h"
#include "kit/VQDefaults.h"
#include "kit/VQPresenter.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace {
// The window tells its controller when it closes, by the title bar too.
class ExportWindow : public QWidget {
public:
  std::function<void()> closing;

protected:
  // The hook runs first, while the window is still open. showWindow swaps in a hook that also ends
  // its modal loop, so each way of closing the window leads out of it.
  void closeEvent(QCloseEvent *event) override {
    if (closing) closing();
    QWidget::closeEvent(event);
  }
};

// Indexed by Target, so the order must match the enum. The untranslated text doubles as the
// service name given to the uploader factory and compared in updateProgress; only the widgets show
// a translation.
const char *const kTargetTitles[] = {"File", "Vimeo", "YouTube", "Facebook"};

// Seconds since the first call, from Qt's elapsed timer rather than the time of day. The second
// static starts the timer exactly once. The first reading is about 0, which is why progressStart_
// uses -1, not 0, for "not started".
double steadySeconds() {
  static QElapsedTimer timer;
  static const bool started = (timer.start(), true);
  (void)started;
  return double(timer.nsecsElapsed()) * 1e-9;
}
} // namespace

// Allocated once and never deleted, so its destructor does not run while the program's statics are
// torn down.
VQExportWindowController &VQExportWindowController::sharedExporter() {
  static VQExportWindowController *const shared = new VQExportWindowController;
  return *shared;
}

namespace {
// The services' own uploaders, from the network module.
std::shared_ptr<VQUploader> makeServiceUploader(const QString &service, const QUrl &file,
                                                const std::shared_ptr<VQExportAuthorization> &auth, QWidget *window) {
  const VQUploadServices *services = VQUploadServices::shared();
  // A null result is accepted by uploadTo, which then starts nothing.
  return services ? services->makeUploader(service, file, auth, window) : nullptr;
}

// The desktop's keyring, from the network module; null (reported) without it.
std::shared_ptr<VQKeyring> desktopKeyring() {
  const VQUploadServices *services = VQUploadServices::shared();
  return services ? services->newKeyring() : nullptr;
}
} // namespace

// Makes the queues only; widgets wait for window(). The uploader factory and the clock are held as
// functions, so they can be replaced without touching the code that calls them.
VQExportWindowController::VQExportWindowController()
    : fileQueue_(VQExportQueue::newQueue()), vimeoQueue_(VQExportQueue::newQueue()),
      youTubeQueue_(VQExportQueue::newQueue()), uploaderFactory_(makeServiceUploader), clock_(steadySeconds) {}

// The queues are stopped before the widgets they report to disappear. The panes' views were handed
// to the window's tab widget and go with window_, so the pane objects are deleted after it. If the
// window was never built, the widget deletes act on null and do nothing.
VQExportWindowController::~VQExportWindowController() {
  for (const auto &queue : {fileQueue_, vimeoQueue_, youTubeQueue_}) queue->stop();
  delete window_;
  delete fileCtrl_;
  delete vimeoCtrl_;
  delete youTubeCtrl_;
  delete facebookCtrl_;
}

// Several methods call this for its effect alone: afterwards the controls exist and can be used
// without null checks.
QWidget *VQExportWindowController::window() {
  if (!window_) windowDidLoad();
  return window_;
}

QString VQExportWindowController::serviceName(Target target) { return QString::fromLatin1(kTargetTitles[target]); }

// Facebook has no queue and gives null, so callers test the result.
std::shared_ptr<VQExportQueue> VQExportWindowController::queue(Target target) const {
  switch (target) {
  case File: return fileQueue_;
  case Vimeo: return vimeoQueue_;
  case YouTube: return youTubeQueue_;
  default: return nullptr;
  }
}

std::shared_ptr<VQUploader> VQExportWindowController::uploader(Target target) const {
  switch (target) {
  case Vimeo: return vimeoUploader_;
  case YouTube: return youTubeUploader_;
  case Facebook: return facebookUploader_;
  default: return nullptr;
  }
}

QProgressBar *VQExportWindowController::progress(Target target) const { return progress_[target]; }
QPushButton *VQExportWindowController::stopButton(Target target) const { return stopButtons_[target]; }
QPushButton *VQExportWindowController::targetButton(Target target) const { return targetButtons_[target]; }

// Builds everything once. window_ is assigned near the top because setTitles and updateUI, called
// at the end, return early while it is null.
void VQExportWindowController::windowDidLoad() {
  auto *window = new ExportWindow;
  window->setObjectName(QStringLiteral("VQExportWindow"));
  window->closing = [this] { updateUI(); };
  window_ = window;
  fileCtrl_ = new VQExportFileViewController;
  vimeoCtrl_ = new VQExportVimeoViewController;
  youTubeCtrl_ = new VQExportYouTubeViewController;
  facebookCtrl_ = new VQExportFacebookViewController;
  vimeoCtrl_->setSignInBlock([this] { signIntoVimeo(); });
  youTubeCtrl_->setSignInBlock([this] { signIntoYouTube(); });
  facebookCtrl_->setSignInBlock([this] { signIntoFacebook(); });

  auto *root = new QVBoxLayout(window);
  auto *selectors = new QHBoxLayout;
  auto *group = new QButtonGroup(window);
  // The loops rely on File being the first Target and Facebook the last, with Vimeo and YouTube
  // between them.
  for (int t = File; t <= Facebook; ++t) {
    targetButtons_[t] = new QPushButton(tr(kTargetTitles[t]), window);
    targetButtons_[t]->setCheckable(true);
    group->addButton(targetButtons_[t], t);
    selectors->addWidget(targetButtons_[t]);
    connect(targetButtons_[t], &QPushButton::clicked, this, [this, t] { selectTarget(Target(t)); });
  }
  selectors->addStretch();
  root->addLayout(selectors);
  targetTabView_ = new QTabWidget(window);
  targetTabView_->tabBar()->hide();
  // Tabs must be added in Target order, because selectTarget passes the target straight to
  // setCurrentIndex. The tab bar itself is hidden; the buttons above take its place.
  targetTabView_->addTab(fileCtrl_->view(), tr("File"));
  targetTabView_->addTab(vimeoCtrl_->view(), tr("Vimeo"));
  targetTabView_->addTab(youTubeCtrl_->view(), tr("YouTube"));
  targetTabView_->addTab(facebookCtrl_->view(), tr("Facebook"));
  root->addWidget(targetTabView_, 1);

  auto *progressGrid = new QGridLayout;
  for (int t = File; t <= Facebook; ++t) {
    progress_[t] = new QProgressBar(window);
    progress_[t]->setRange(0, 100);
    progress_[t]->setFormat(tr(kTargetTitles[t]) + QStringLiteral(" %p%"));
    stopButtons_[t] = new QPushButton(tr("Stop"), window);
    progressGrid->addWidget(progress_[t], t, 0);
    progressGrid->addWidget(stopButtons_[t], t, 1);
    connect(stopButtons_[t], &QPushButton::clicked, this, [this, t] {
      stopTarget(Target(t));
      updateUI();
    });
  }
  root->addLayout(progressGrid);
  durationLabel_ = new QLabel(window);
  statusLabel_ = new QLabel(window);
  statusLabel_->setObjectName(QStringLiteral("statusLabel"));
  // Lines carry file names and services' answers: never markup.
  statusLabel_->setTextFormat(Qt::PlainText);
  progressLabel_ = new QLabel(window);
  totalProgress_ = new QProgressBar(window);
  totalProgress_->setRange(0, 100);
  totalProgress_->setTextVisible(false);
  auto *info = new QHBoxLayout;
  info->addWidget(new QLabel(tr("Duration:"), window));
  info->addWidget(durationLabel_);
  info->addStretch();
  info->addWidget(progressLabel_);
  root->addLayout(info);
  root->addWidget(totalProgress_);
  root->addWidget(statusLabel_);
  auto *buttons = new QHBoxLayout;
  closeButton_ = new QPushButton(tr("Close"), window);
  cancelButton_ = new QPushButton(tr("Cancel"), window);
  exportButton_ = new QPushButton(tr("Export"), window);
  exportButton_->setDefault(true);
  buttons->addWidget(closeButton_);
  buttons->addStretch();
  buttons->addWidget(cancelButton_);
  buttons->addWidget(exportButton_);
  root->addLayout(buttons);
  connect(closeButton_, &QPushButton::clicked, this, [this] { closePressed(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelPressed(); });
  connect(exportButton_, &QPushButton::clicked, this, [this] { exportPressed(); });

  // showWindow stores the titles, frame rate and sound settings before it first asks for the
  // window, so the panes start with them here.
  setTitles(shortTitle_, longTitle_);
  targetButtons_[File]->setChecked(true);
  durationLabel_->setText(durationText());
  statusLabel_->setText(QString());
  // The bars start out hidden, and hidden bars do not count in the total progress.
  for (int t = File; t <= Facebook; ++t) setBusyControlsVisible(Target(t), false);
  // Comes last since updateUI gives up as long as exportButton_ is null.
  updateUI();
}

// Passes the titles and the stored frame rate, channels and format on to the panes. Without a
// window there are no panes yet, so nothing happens; windowDidLoad makes this call itself.
void VQExportWindowController::setTitles(const QString &shortTitle, const QString &longTitle) {
  if (!window_) return;
  // The list type is spelled out because the panes are pointers to different classes, from which
  // the compiler could not deduce a common one.
  for (VQExportPane *pane : std::initializer_list<VQExportPane *>{fileCtrl_, vimeoCtrl_, youTubeCtrl_, facebookCtrl_})
    pane->initTitles(shortTitle, longTitle);
  window_->setWindowTitle(QStringLiteral("Export %1").arg(shortTitle));
  for (VQExportPane *pane : std::initializer_list<VQExportPane *>{fileCtrl_, vimeoCtrl_, youTubeCtrl_})
    pane->setFrameRate(frameRate_);
  fileCtrl_->setAudioChannels(audioChannels_);
  fileCtrl_->setFormatNameStr(formatNameStr_);
}

QString VQExportWindowController::durationText() const {
  // Written as a negation so that NaN also ends here. With a duration of "0:30" and 4.6
  // placeholder seconds the label reads "0:30 (includes 5 s of story placeholders)".
  if (!(placeholderSeconds_ > 0)) return duration_;
  return tr("%1 (includes %2 s of story placeholders)").arg(duration_).arg(std::lround(placeholderSeconds_));
}

void VQExportWindowController::showWindowForRequest(VQExportRequest request) {
  // The window says how long the movie will be: the length of what the run
  // collects, not a sum that may count other spans.
  const VQExportItems written = VQCollectExportItems(selection(), timeline());
  // With nothing collected the request keeps the durations it came with.
  if (!written.items.isEmpty()) {
    const std::shared_ptr<VQLibrary> shownLibrary = library();
    request.writtenDuration = written.duration();
    request.placeholderSeconds = written.placeholderTail(shownLibrary ? shownLibrary->library() : nullptr);
  }
  showWindow(VQExportSettingsDictionary(request, VQPresenter::shared()));
}

// The values are copied to members before window() is called, since the first call builds the
// window from them. The later setTitles serves a window that already existed and would still show
// the previous request.
void VQExportWindowController::showWindow(const QVariantMap &info) {
  shortTitle_ = info.value(VQExportKey::Title).toString();
  longTitle_ = info.value(VQExportKey::LongTitle).toString();
  duration_ = info.value(VQExportKey::Duration).toString();
  placeholderSeconds_ = info.value(VQExportKey::DurationPlaceholders).toDouble();
  frameRate_ = info.value(VQExportKey::VideoFrameRate).toDouble();
  audioChannels_ = info.value(VQExportKey::AudioChannels).toInt();
  formatNameStr_ = info.value(VQExportKey::VideoFormatName).toString();
  QWidget *w = window();
  durationLabel_->setText(durationText());
  setTitles(shortTitle_, longTitle_);
  fileCtrl_->viewWillAppear();
  w->setWindowModality(Qt::ApplicationModal);
  w->show();
  w->raise();
  // With the loop switched off this returns as soon as the window is shown; otherwise it returns
  // when the window is closed.
  if (!modalLoopEnabled_) return;
  QEventLoop loop;
  // The cast holds because windowDidLoad is where window_ gets its object, and that is an
  // ExportWindow.
  auto *window = static_cast<ExportWindow *>(w);
  window->closing = [this, &loop] {
    updateUI();
    loop.quit();
  };
  loop.exec();
  // The hook above refers to the local loop, which ends with this method. Left in place, the next
  // close would call quit on a destroyed object.
  window->closing = [this] { updateUI(); };
}

// Goes through closeEvent and so runs the closing hook. No queue or uploader is stopped here: an
// export under way goes on after the window closes.
void VQExportWindowController::closePressed() {
  if (window_) window_->close();
}

void VQExportWindowController::selectTarget(Target target) {
  window();
  selected_ = target;
  targetTabView_->setCurrentIndex(target);
  // A click has already checked its button; this matters when the target is selected from code.
  for (int t = File; t <= Facebook; ++t) targetButtons_[t]->setChecked(t == target);
  updateUI();
}

// The settings are read once and copied into the handler, so the checks and the export work on the
// same values even if the pane changes meanwhile. Facebook skips the destination checks, as it
// writes no file.
void VQExportWindowController::exportPressed() {
  window();
  switch (selected_) {
  case File: {
    const QVariantMap settings = fileCtrl_->getSettings();
    exportWithSettings(settings, [this, settings] { exportToFile(settings); });
    break;
  }
  case Facebook: exportToFacebook(facebookCtrl_->getSettings()); break;
  case Vimeo: {
    const QVariantMap settings = vimeoCtrl_->getSettings();
    exportWithSettings(settings, [this, settings] { exportToVimeo(settings); });
    break;
  }
  case YouTube: {
    const QVariantMap settings = youTubeCtrl_->getSettings();
    exportWithSettings(settings, [this, settings] { exportToYouTube(settings); });
    break;
  }
  }
  updateUI();
}

// Calls the handler only when the destination passes, and does so before returning. The order
// matters: a directory also exists, so it is refused before the overwrite question could be asked
// about it.
void VQExportWindowController::exportWithSettings(const QVariantMap &settings, const std::function<void()> &handler) {
  if (!settings.value(VQExportKey::NameValid).toBool()) return;
  const QString path = settings.value(VQExportKey::Path).toString();
  const QFileInfo info(path);
  if (info.isDir()) {
    refuseDestination(QStringLiteral("Invalid export destination. Please select a file, not a directory."), path);
    return;
  }
  if (info.exists() && !settings.value(VQExportKey::Overwrite).toBool()) {
    VQAlert alert;
    alert.message = QStringLiteral("Export destination already exists");
    alert.informativeText = path;
    alert.buttons = {QStringLiteral("Overwrite"), QStringLiteral("Cancel")};
    // Button 0 is "Overwrite". Any other answer ends the attempt quietly, with the status line as
    // it was.
    if (VQPresenter::shared().runAlert(alert, window_).button != 0) return;
  }
  // Writability is tried with a file of our own beside it; the old movie
  // stays as it is until the new one is complete.
  QTemporaryFile probe(info.dir().filePath(QStringLiteral(".velmora-probe-XXXXXX")));
  // The empty path needs its own test: its directory would be the current one, where the probe
  // might well open. Opening the probe creates a real file, which QTemporaryFile removes when it
  // goes out of scope.
  if (path.isEmpty() || !info.dir().exists() || !probe.open()) {
    refuseDestination(QStringLiteral("Can't write to export destination"), path);
    return;
  }
  probe.close();
  handler();
}

// The line of the destination being exported says why nothing runs, so a
// previous run's "export complete" does not stand for this one.
void VQExportWindowController::refuseDestination(const QString &message, const QString &path) {
  // Facebook has no queue and so gets the alert but no status line.
  if (queue(selected_)) updateStatus(QStringLiteral("%1 export failed: %2").arg(serviceName(selected_), message), selected_);
  displayAlert(message, path);
}

// Hands the queue the current selection, library and timeline, connects its callbacks and starts
// the render. The callbacks hold a QPointer, so a report that arrives after the controller is gone
// does nothing.
void VQExportWindowController::startExport(Target target, const QVariantMap &settings) {
  const std::shared_ptr<VQExportQueue> q = queue(target);
  if (!q) return;
  window();
  q->setWindow(window_);
  q->setSelection(selection_);
  q->setLibrary(library_.lock());
  q->setTimeline(timeline_.lock());
  // Only a service can upload, and only with its upload box on, which the pane stores as 1.
  const bool uploads = target != File && settings.value(VQExportKey::Upload).toInt() == 1;
  QPointer<VQExportWindowController> self(this);
  q->setUploadBlock([self, target, uploads](const QVariantMap &finished) {
    if (!self) return;
    if (uploads) self->uploadTo(target, finished);
    else self->finishExport(target, finished);
  });
  q->setRefreshUiBlock([self] {
    if (self) self->updateUI();
  });
  q->setFailureBlock([self, target](const QString &message, const QString &info) {
    if (self) self->renderFailed(target, message, info);
  });
  // With an upload to follow, rendering fills the first half of the bar and updateProgress the
  // second. Without one, rendering takes the whole bar.
  const double divisor = uploads ? 2.0 : 1.0;
  q->setProgressBlock([self, target, divisor](int pass, double done, double total) {
    if (self) self->rendered(target, pass, done, total, divisor);
  });
  setBusyControlsVisible(target, true);
  updateProgressIndicator(progress_[target], 0, 100);
  // Cleared for the new run; otherwise rendered and renderFailed would ignore its reports as
  // belonging to a run that has ended.
  runEnded_[target] = false;
  // Marked here and not left to the pool thread, which may start later. The updateUI at the end of
  // exportPressed then already finds the queue busy and keeps Export disabled.
  q->setWorking(true);
  std::weak_ptr<VQExportQueue> weak = q;
  // The task holds the queue weakly while it waits in the pool, so a queue released by then is
  // simply not rendered. Once running, the strong pointer keeps it alive until renderSelection
  // returns.
  QThreadPool::globalInstance()->start([weak, settings] {
    if (const auto strong = weak.lock()) strong->renderSelection(settings);
  });
}

void VQExportWindowController::rendered(Target target, int pass, double done, double total, double divisor) {
  // Reports still on their way when a run was stopped or failed are dropped, so they do not
  // overwrite its last status line.
  if (!window_ || runEnded_[target]) return;
  const QString word = target != File && pass != 0 ? QStringLiteral("Compressing") : QStringLiteral("Rendering");
  const double fraction = total > 0 ? done / total : 0;
  updateStatus(QString::asprintf("%s %s: %.0f%%", kTargetTitles[target], qPrintable(word), 100 * fraction), target);
  // The text shows the progress of the pass, the bar that of the whole job. In pass 0, with 50 of
  // 200 done and a divisor of 2, the line says 25% and the bar goes to 12.5, rounded to 13.
  updateProgressIndicator(progress_[target], (pass + fraction) / divisor * 100, 100);
}

// A run that ended with the queue's alert ends in the window too: the line
// says what failed, and the destination is ready for the next export.
void VQExportWindowController::renderFailed(Target target, const QString &message, const QString &info) {
  if (runEnded_[target]) return; // only the first end of a run counts
  runEnded_[target] = true;
  const QString generic = QStringLiteral("Export Failed");
  // The generic title is left out when there are details: "Export Failed" with "Disk full" gives
  // "Disk full", while another message gives "message: Disk full". Without details the message
  // stands alone. simplified() then folds line breaks into spaces, as the status label has one
  // line per target.
  const QString what = info.isEmpty() ? message : message == generic ? info : message + QStringLiteral(": ") + info;
  updateStatus(QStringLiteral("%1 export failed: %2").arg(serviceName(target), what.simplified()), target);
  updateProgressIndicator(progress_[target], 0, 100);
  setBusyControlsVisible(target, false);
  updateUI();
}

void VQExportWindowController::exportToFacebook(const QVariantMap &) {
  displayAlert(QStringLiteral("Facebook Sharing Not Available"), QStringLiteral("Sharing stuff to Facebook is cancelled"));
}

void VQExportWindowController::uploadTo(Target target, const QVariantMap &settings) {
  const QString path = settings.value(VQExportKey::Path).toString();
  if (!QFileInfo::exists(path)) {
    displayAlert(QStringLiteral("Movie file not found"), path);
    return;
  }
  if (canAuthorize(target)) {
    // A reference to the member, so the assignment below stores the uploader for stopTarget and
    // the delegate methods to find.
    std::shared_ptr<VQUploader> &held = target == Vimeo ? vimeoUploader_ : youTubeUploader_;
    // An uploader still held for this service blocks a second one; the member is cleared when the
    // upload completes, fails or is stopped.
    if (!held && uploaderFactory_) {
      held = uploaderFactory_(serviceName(target), QUrl::fromLocalFile(path),
                              target == Vimeo ? vimeoAuth_ : youTubeAuth_, window_);
      if (held) {
        held->setMetadata(settings);
        // The metadata and delegate are set before start, so a report made during start already
        // reaches this controller.
        held->setDelegate(this);
        held->start();
        exportButton_->setEnabled(false);
      }
    }
  } else {
    displayAlert(QStringLiteral("Login Required"),
                 QStringLiteral("Please sign in to %1 before exporting").arg(serviceName(target)));
  }
  updateUI();
}

// The bar and status line are updated before displayMovieAtPath, which waits for the user's
// answer; they already say "complete" while the alert is up. The bar and Stop button are hidden
// after it.
void VQExportWindowController::finishExport(Target target, const QVariantMap &settings) {
  if (const auto q = queue(target)) q->stop();
  updateProgressIndicator(progress_[target], 100, 100);
  updateStatus(QStringLiteral("%1 export complete").arg(serviceName(target)), target);
  displayMovieAtPath(settings.value(VQExportKey::Path).toString(), QStringLiteral("File export complete"));
  setBusyControlsVisible(target, false);
  updateUI();
}

// Ends the render and the upload of one target. It may be called for an idle target too, whose
// status line then keeps the result of its last run.
void VQExportWindowController::stopTarget(Target target) {
  const auto q = queue(target);
  // This copy keeps the uploader alive through its stop(), even if the member is cleared on the
  // way.
  std::shared_ptr<VQUploader> held = uploader(target);
  const bool uploading = held && target != Facebook && held->isUploading();
  // Worked out before anything is stopped, as stopping would change the answers.
  const bool busy = (q && q->isWorking()) || uploading;
  // Set ahead of q->stop(), so that reports caused by the stop are already ignored.
  if (busy) runEnded_[target] = true;
  if (q) q->stop();
  updateProgressIndicator(progress_[target], 0, 100);
  setBusyControlsVisible(target, false);
  if (uploading) {
    held->stop();
    (target == Vimeo ? vimeoUploader_ : youTubeUploader_).reset();
  }
  // Written last, so "export stopped" replaces the "upload failed" line that uploadStopped would
  // leave if the uploader reports its stop.
  if (busy) updateStatus(QStringLiteral("%1 export stopped").arg(serviceName(target)), target);
}

void VQExportWindowController::cancelPressed() {
  for (Target t : {File, Facebook, Vimeo, YouTube}) stopTarget(t);
  updateUI();
}

// Visibility is also state: updateProgressIndicator averages the bars that are not hidden. Before
// the window is built the pointers are null and the call does nothing.
void VQExportWindowController::setBusyControlsVisible(Target target, bool visible) {
  if (!progress_[target]) return;
  progress_[target]->setVisible(visible);
  stopButtons_[target]->setVisible(visible);
}

// Posts the change to the controller's own thread, so it may be called from elsewhere and takes
// effect after the caller has gone on. The total bar and the time left are recalculated with it.
void VQExportWindowController::updateProgressIndicator(QProgressBar *indicator, double progress, double max) {
  QPointer<QProgressBar> bar(indicator);
  QPointer<VQExportWindowController> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, bar, progress, max] {
        // The window and its controls go before the queues that report to them.
        if (!self || !bar || !self->window_) return;
        // A negative max leaves the range alone, for amounts without a known end.
        if (max >= 0) bar->setMaximum(int(std::lround(max)));
        // Clamped to the bar's range, because QProgressBar ignores a value outside it and would
        // stay where it was.
        bar->setValue(int(std::lround(std::clamp(progress, double(bar->minimum()), double(bar->maximum())))));
        double sum = 0;
        int shown = 0;
        for (Target t : {File, Vimeo, YouTube})
          if (self->progress_[t] && !self->progress_[t]->isHidden()) {
            // isHidden tells bars switched off by setBusyControlsVisible from bars merely inside a
            // closed window, which still count. With File at 40, YouTube at 80 and Vimeo hidden
            // the average is 60.
            sum += self->progress_[t]->value();
            ++shown;
          }
        const double average = shown ? sum / shown : 0;
        // The clock starts with the first visible bar and is cleared when none is left. Callers
        // often hide the bar right after asking for this update; as it runs later, it already sees
        // the bar hidden and clears the start time.
        if (!shown) self->progressStart_ = -1;
        else if (self->progressStart_ < 0) self->progressStart_ = self->clock_();
        self->totalProgress_->setValue(int(std::lround(average)));
        self->progressLabel_->setText(self->progressText(average));
      },
      Qt::QueuedConnection);
}

// Estimates the time left by assuming the rest runs at the average speed so far. After 30 seconds
// at 25% it is 30 * 75 / 25 = 90 seconds, so the text is "25%, 1:30 left".
QString VQExportWindowController::progressText(double percent) const {
  QString text = QString::asprintf("%.0f%%", percent);
  const double elapsed = progressStart_ >= 0 ? clock_() - progressStart_ : 0;
  // The first two seconds give no estimate, as so short a time says little about the speed. At 0
  // the division would fail, and at 100 nothing is left.
  if (elapsed >= 2 && percent > 0 && percent < 100) {
    const int left = int(std::lround(elapsed * (100 - percent) / percent));
    text += QString::asprintf(", %d:%02d left", left / 60, left % 60);
  }
  return text;
}

void VQExportWindowController::updateStatus(const QString &text, int target) {
  // A null text changes no line and only refreshes the label, whereas an empty text that is not
  // null clears the target's line. The list grows as needed: a first message for YouTube, index 2,
  // puts two empty lines before it.
  if (!text.isNull()) {
    while (status_.size() <= target) status_ << QString();
    status_[target] = text;
  }
  QPointer<VQExportWindowController> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        // Joins the lines when it runs, not when it was posted, so several waiting updates all
        // show the newest text.
        if (self && self->window_ && self->statusLabel_) self->statusLabel_->setText(self->status_.join(QLatin1Char('\n')));
      },
      Qt::QueuedConnection);
}

void VQExportWindowController::displayAlert(const QString &message, const QString &info) {
  VQAlert alert;
  alert.message = message;
  alert.informativeText = info;
  VQPresenter::shared().runAlert(alert, window_);
}

void VQExportWindowController::displayMovieAtPath(const QString &path, const QString &title) {
  VQAlert alert;
  alert.style = VQAlert::Style::Informational;
  alert.message = title;
  alert.informativeText = path;
  alert.buttons = {QStringLiteral("View Movie"), QStringLiteral("OK")};
  // Button 0 is "View Movie", which opens the file with the desktop's handler; other answers just
  // close the alert.
  if (VQPresenter::shared().runAlert(alert, window_).button == 0)
    VQPresenter::shared().openUrl(QUrl::fromLocalFile(path));
}

// Works out the buttons afresh from the sign-in and queue state, so it can be called after any
// change. Export depends on the selected target alone: while Vimeo renders, File can still be
// started. Cancel looks at the three queues, because cancelPressed stops every target.
void VQExportWindowController::updateUI() {
  if (!window_ || !exportButton_) return;
  bool signedIn = false;
  std::shared_ptr<VQExportQueue> q;
  switch (selected_) {
  // Writing a file needs no sign-in; canAuthorize would answer false for File.
  case File: signedIn = true, q = fileQueue_; break;
  case Vimeo: signedIn = canAuthorize(Vimeo), q = vimeoQueue_; break;
  case YouTube: signedIn = canAuthorize(YouTube), q = youTubeQueue_; break;
  case Facebook: signedIn = canAuthorize(Facebook); break;
  }
  const bool idle = !q || !q->isWorking();
  exportButton_->setEnabled(signedIn && idle);
  cancelButton_->setEnabled(fileQueue_->isWorking() || vimeoQueue_->isWorking() || youTubeQueue_->isWorking());
  if (window_) window_->update();
}

// Called by an uploader with its service name; a name other than Vimeo or YouTube counts as
// Facebook.
void VQExportWindowController::updateProgress(double progress, double total, const QString &service) {
  Target target = service == QLatin1String("Vimeo") ? Vimeo : service == QLatin1String("YouTube") ? YouTube : Facebook;
  if (total >= 0) {
    const double fraction = total > 0 ? progress / total : 0;
    updateStatus(QString::asprintf("%s upload: %.0f%%", qPrintable(service), 100 * fraction), target);
    // Uploading fills the second half of the bar. With 25 of 100 sent the line says 25% and the
    // bar goes to 62.5, rounded to 63; a total of 0 stays at 50.
    updateProgressIndicator(progress_[target], 50 + 50 * fraction, 100);
  } else {
    updateProgressIndicator(progress_[target], progress, -1);
  }
  if (window_) window_->update();
}

// Finds the target by comparing uploader pointers. A late report from an uploader that stopTarget
// has already let go matches none and changes nothing.
void VQExportWindowController::uploadComplete(VQUploader *uploader) {
  for (Target t : {Facebook, Vimeo, YouTube}) {
    std::shared_ptr<VQUploader> &held = t == Facebook ? facebookUploader_ : t == Vimeo ? vimeoUploader_ : youTubeUploader_;
    if (!held || held.get() != uploader) continue;
    if (const auto q = queue(t)) q->stop();
    updateProgressIndicator(progress_[t], 100, 100);
    updateStatus(QStringLiteral("%1 upload complete").arg(serviceName(t)), t);
    // Frees the place for the next upload, which uploadTo refuses while an uploader is held. This
    // may drop the last reference here, so the uploader argument must not be used below.
    held.reset();
    setBusyControlsVisible(t, false);
    updateUI();
    return;
  }
}

// The counterpart of uploadComplete for an upload that ended early: the bar goes back to 0 and the
// line reports a failure. Here too an uploader no longer held is ignored.
void VQExportWindowController::uploadStopped(VQUploader *uploader) {
  for (Target t : {Facebook, Vimeo, YouTube}) {
    std::shared_ptr<VQUploader> &held = t == Facebook ? facebookUploader_ : t == Vimeo ? vimeoUploader_ : youTubeUploader_;
    if (!held || held.get() != uploader) continue;
    if (const auto q = queue(t)) q->stop();
    updateProgressIndicator(progress_[t], 0, 100);
    updateStatus(QStringLiteral("%1 upload failed").arg(serviceName(t)), t);
    held.reset();
    setBusyControlsVisible(t, false);
    updateUI();
    return;
  }
}

// Takes effect for Vimeo and YouTube; for another target the argument is dropped and only the
// buttons are refreshed.
void VQExportWindowController::setAuthorization(Target target, std::shared_ptr<VQExportAuthorization> auth) {
  if (target == Vimeo) vimeoAuth_ = std::move(auth);
  else if (target == YouTube) youTubeAuth_ = std::move(auth);
  updateUI();
}

// Holding an authorization is not enough, it must also say that it can sign requests. File is
// always false, so callers treat it separately.
bool VQExportWindowController::canAuthorize(Target target) const {
  const std::shared_ptr<VQExportAuthorization> &auth =
      target == Vimeo ? vimeoAuth_ : target == YouTube ? youTubeAuth_ : facebookAuth_;
  return target != File && auth && auth->canAuthorize();
}

void VQExportWindowController::signIntoYouTube() { signInToService(VQServiceConfig::load(QStringLiteral("YouTube"))); }
void VQExportWindowController::signIntoVimeo() { signInToService(VQServiceConfig::load(QStringLiteral("Vimeo"))); }
void VQExportWindowController::signIntoFacebook() { signInToService(VQServiceConfig::load(QStringLiteral("Facebook"))); }

// Starts a sign-in and returns; the result arrives later through the finished signal. Each early
// return leaves the present authorization as it was.
void VQExportWindowController::signInToService(const VQServiceConfig &config) {
  if (config.clientId.isEmpty()) {
    displayAlert(QStringLiteral("Sign In Error"), QStringLiteral("A valid client ID and client secret are required to sign in."));
    return;
  }
  const bool remembers = config.name == QLatin1String("YouTube") || config.name == QLatin1String("Vimeo");
  // The question is asked before anything is started, so Cancel leaves an earlier sign-in handler
  // untouched.
  if (remembers && !askToRemember(config.name)) {
    updateUI();
    return;
  }
  // The earlier handler is deleted from the event loop, not on the spot, since this may run while
  // one of its own calls is still on the stack.
  if (redirectHTTPHandler_) redirectHTTPHandler_->deleteLater();
  auto *signIn = VQServiceSignIn::create(config, this);
  if (!signIn) {
    updateUI();
    return;
  }
  redirectHTTPHandler_ = signIn;
  // Connected before start(), so a result reported during start() is not lost.
  connect(signIn, &VQServiceSignIn::finished, this,
          [this, signIn](std::shared_ptr<VQServiceAuthorization> auth, const QString &error) {
            if (window_) {
              // The sign-in page opens in the web browser, so the export window has to be brought
              // back in front.
              window_->raise();
              window_->activateWindow();
            }
            if (!auth) {
              qWarning().noquote() << "error signing in:" << error;
              updateUI();
              return;
            }
            const QString service = signIn->config().name;
            // Reads the choice that askToRemember saved. Tokens go to the keyring only if it was
            // on, while storeAuthorization keeps the sign-in for this session either way.
            if (VQDefaults::standard().boolForKey(QStringLiteral("%1.shouldPersistUser").arg(service)))
              rememberAuthorization(*auth, signIn->config().keychain);
            storeAuthorization(auth, service, auth->userName);
          });
  if (!signIn->start()) {
    qWarning().noquote() << "Unexpected error starting redirect handler" << signIn->error();
    updateUI();
  }
}

bool VQExportWindowController::askToRemember(const QString &service) {
  const QString key = QStringLiteral("%1.shouldPersistUser").arg(service);
  VQAlert alert;
  alert.style = VQAlert::Style::Informational;
  alert.message = QStringLiteral("Sign in to %1").arg(service);
  alert.informativeText = QStringLiteral("The sign-in page opens in your web browser.");
  alert.buttons = {QStringLiteral("Sign In"), QStringLiteral("Cancel")};
  alert.showsSuppressionButton = true;
  alert.suppressionTitle = QStringLiteral("Remember me in the keyring");
  alert.suppressionChecked = VQDefaults::standard().boolForKey(key);
  const VQAlertResponse answer = VQPresenter::shared().runAlert(alert, window_);
  // The checkbox is saved under a key such as "Vimeo.shouldPersistUser" even when the user
  // cancels, so the next question starts with the same choice.
  VQDefaults::standard().setBool(key, answer.suppressionChecked);
  return answer.button == 0;
}

// Saves both tokens as one compact JSON text under the service's keychain name. The keyring is
// made on first use; without one nothing is saved and the sign-in still holds for the session.
void VQExportWindowController::rememberAuthorization(const VQServiceAuthorization &auth, const QString &keychainName) {
  if (!keyring_) keyring_ = desktopKeyring();
  if (!keyring_) return;
  const QJsonObject secret{{QStringLiteral("access_token"), auth.accessToken},
                           {QStringLiteral("refresh_token"), auth.refreshToken}};
  keyring_->writeSecret(keychainName, QString::fromUtf8(QJsonDocument(secret).toJson(QJsonDocument::Compact)),
                        [keychainName](bool ok, const QString &error) {
                          if (!ok) qWarning().noquote() << "cannot remember the sign-in" << keychainName << ":" << error;
                        });
}

void VQExportWindowController::forgetAuthorization(const QString &keychainName) {
  if (!keyring_) keyring_ = desktopKeyring();
  if (!keyring_) return;
  keyring_->deleteSecret(keychainName, [keychainName](bool ok, const QString &error) {
    if (!ok) qWarning().noquote() << "cannot forget the sign-in" << keychainName << ":" << error;
  });
}

// Stores the authorization before updateUI, which asks it whether Export may be enabled. For
// YouTube and Vimeo the pane then shows the sign-in, with the user's name when Vimeo gave one.
void VQExportWindowController::storeAuthorization(std::shared_ptr<VQExportAuthorization> auth, const QString &service,
                                                  const QString &userName) {
  VQExportServiceViewController *pane = nullptr;
  QString status;
  if (service == QLatin1String("YouTube")) {
    youTubeAuth_ = std::move(auth);
    pane = youTubeCtrl_;
    status = QStringLiteral("Signed into YouTube");
  } else if (service == QLatin1String("Vimeo")) {
    vimeoAuth_ = std::move(auth);
    pane = vimeoCtrl_;
    status = userName.isEmpty() ? QStringLiteral("Signed into Vimeo") : QStringLiteral("Signed into Vimeo as %1").arg(userName);
  }
  if (pane && pane->signInButton()) {
    pane->signInButton()->setText(QStringLiteral("Signed In"));
    // A signed-in service offers no second sign-in from its pane.
    pane->signInButton()->setEnabled(false);
  }
  if (pane && pane->loginStatusLabel()) pane->loginStatusLabel()->setText(status);
  if (exportButton_) exportButton_->setEnabled(true);
  updateUI();
}

// Removes the saved tokens as well as the authorization in memory; dropping only the latter would
// leave them in the keyring. Without a usable authorization the keyring is not touched. The
// buttons are refreshed in both cases.
void VQExportWindowController::signOutFromYouTube() {
  if (canAuthorize(YouTube)) {
    forgetAuthorization(VQServiceConfig::load(QStringLiteral("YouTube")).keychain);
    youTubeAuth_.reset();
  }
  updateUI();
}

// Unlike the YouTube version this does not refresh the buttons, so a caller has to follow it with
// updateUI.
void VQExportWindowController::signOutFromVimeo() {
  if (!canAuthorize(Vimeo)) return;
  forgetAuthorization(VQServiceConfig::load(QStringLiteral("Vimeo")).keychain);
  vimeoAuth_.reset();
}

// YouTube comes last because its method ends in updateUI even when it was not signed in. That one
// call covers the Facebook and Vimeo changes above.
void VQExportWindowController::signOut() {
  facebookAuth_.reset();
  signOutFromVimeo();
  signOutFromYouTube();
}
