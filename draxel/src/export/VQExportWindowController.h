#pragma once
// The application-wide export window: File, Vimeo, YouTube and Facebook
// destinations on one tab view, each renderable one with its own export
// queue, progress bar and stop button; a combined progress with the time
// left, and one status line per destination. Uploads are handed to
// uploaders made by a factory; the services are signed into from here.

#include "document/VQExportSettings.h"
#include "export/VQExportQueue.h"
#include "export/VQExportUploader.h"
#include "export/VQKeyring.h"
#include "export/VQServiceSignIn.h"
#include "library/VQLibrary.h"
#include "timeline_model/VQTimelineModel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWidget;
class VQExportFacebookViewController;
class VQExportFileViewController;
class VQExportServiceViewController;
class VQExportVimeoViewController;
class VQExportYouTubeViewController;

class VQExportWindowController : public QObject, public VQExportUploaderDelegate {
  Q_OBJECT
public:
  enum Target { File = 0, Vimeo = 1, YouTube = 2, Facebook = 3 };

  static VQExportWindowController &sharedExporter();
  VQExportWindowController();
  ~VQExportWindowController() override;

  void setSelection(const QVariantList &selection) { selection_ = selection; }
  QVariantList selection() const { return selection_; }
  void setLibrary(const std::shared_ptr<VQLibrary> &library) { library_ = library; }
  std::shared_ptr<VQLibrary> library() const { return library_.lock(); }
  void setTimeline(const VQTimelineModelPtr &timeline) { timeline_ = timeline; }
  VQTimelineModelPtr timeline() const { return timeline_.lock(); }

  QWidget *window();
  // Reads the export information, then runs the window until it is closed
  // (or, with the modal loop turned off for tests, returns once it shows).
  void showWindow(const QVariantMap &info);
  // Shows the window for a project's request, adding what the run over the
  // set selection and timeline will write.
  void showWindowForRequest(VQExportRequest request);
  void setModalLoopEnabled(bool enabled) { modalLoopEnabled_ = enabled; }
  void setTitles(const QString &shortTitle, const QString &longTitle);

  // Destinations and export.
  void filePressed() { selectTarget(File); }
  void vimeoPressed() { selectTarget(Vimeo); }
  void youtubePressed() { selectTarget(YouTube); }
  void facebookPressed() { selectTarget(Facebook); }
  void selectTarget(Target target);
  Target selectedTarget() const { return selected_; }
  void exportPressed();
  void exportWithSettings(const QVariantMap &settings, const std::function<void()> &handler);
  void exportToFile(const QVariantMap &settings) { startExport(File, settings); }
  void exportToVimeo(const QVariantMap &settings) { startExport(Vimeo, settings); }
  void exportToYouTube(const QVariantMap &settings) { startExport(YouTube, settings); }
  void exportToFacebook(const QVariantMap &settings);
  void uploadToVimeo(const QVariantMap &settings) { uploadTo(Vimeo, settings); }
  void uploadToYouTube(const QVariantMap &settings) { uploadTo(YouTube, settings); }
  void finishFileExport(const QVariantMap &settings) { finishExport(File, settings); }
  void finishVimeoExport(const QVariantMap &settings) { finishExport(Vimeo, settings); }
  void finishYouTubeExport(const QVariantMap &settings) { finishExport(YouTube, settings); }

  // Stopping.
  void stopFile() { stopTarget(File); }
  void stopVimeo() { stopTarget(Vimeo); }
  void stopYouTube() { stopTarget(YouTube); }
  void stopFacebook() { stopTarget(Facebook); }
  void cancelPressed();
  void closePressed();

  // Progress and status.
  void updateProgressIndicator(QProgressBar *indicator, double progress, double max);
  void updateStatus(const QString &text, int target);
  void displayAlert(const QString &message, const QString &info);
  void displayMovieAtPath(const QString &path, const QString &title);
  void updateUI() override;
  // The combined progress text: "42%", with ", m:ss left" after 2 s.
  QString progressText(double percent) const;
  // Seconds, monotonic; replaceable in tests.
  void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

  // Uploaders and sign-in (the services' sign-in comes with the uploaders).
  void updateProgress(double progress, double total, const QString &service) override;
  void uploadComplete(VQUploader *uploader) override;
  void uploadStopped(VQUploader *uploader) override;
  void setUploaderFactory(VQUploaderFactory factory) { uploaderFactory_ = std::move(factory); }
  void setAuthorization(Target target, std::shared_ptr<VQExportAuthorization> auth);
  bool canAuthorize(Target target) const;
  void signIntoYouTube();
  void signIntoVimeo();
  void signIntoFacebook();
  // Browser sign-in with a loopback redirect; any service name other than
  // YouTube and Vimeo signs in without leaving an authorization behind.
  void signInToService(const VQServiceConfig &config);
  void storeAuthorization(std::shared_ptr<VQExportAuthorization> auth, const QString &service,
                          const QString &userName = {});
  void signOutFromYouTube();
  void signOutFromVimeo();
  void signOut();
  // Remembered sign-ins go here; the Secret Service unless replaced.
  void setKeyring(std::shared_ptr<VQKeyring> keyring) { keyring_ = std::move(keyring); }
  VQServiceSignIn *redirectHTTPHandler() const { return redirectHTTPHandler_; }

  // Parts, for tests and for the panes' owner.
  std::shared_ptr<VQExportQueue> queue(Target target) const;
  VQExportFileViewController *fileCtrl() const { return fileCtrl_; }
  VQExportVimeoViewController *vimeoCtrl() const { return vimeoCtrl_; }
  VQExportYouTubeViewController *youTubeCtrl() const { return youTubeCtrl_; }
  VQExportFacebookViewController *facebookCtrl() const { return facebookCtrl_; }
  QProgressBar *progress(Target target) const;
  QPushButton *stopButton(Target target) const;
  QPushButton *targetButton(Target target) const;
  QPushButton *exportButton() const { return exportButton_; }
  QPushButton *cancelButton() const { return cancelButton_; }
  QPushButton *closeButton() const { return closeButton_; }
  QLabel *statusLabel() const { return statusLabel_; }
  QLabel *progressLabel() const { return progressLabel_; }
  QLabel *durationLabel() const { return durationLabel_; }
  QProgressBar *totalProgress() const { return totalProgress_; }
  QStringList status() const { return status_; }
  std::shared_ptr<VQUploader> uploader(Target target) const;
  QString shortTitle() const { return shortTitle_; }
  QString longTitle() const { return longTitle_; }
  QString duration() const { return duration_; }
  double frameRate() const { return frameRate_; }

private:
  void windowDidLoad();
  void startExport(Target target, const QVariantMap &settings);
  void uploadTo(Target target, const QVariantMap &settings);
  void finishExport(Target target, const QVariantMap &settings);
  void stopTarget(Target target);
  void refuseDestination(const QString &message, const QString &path);
  void renderFailed(Target target, const QString &message, const QString &info);
  void setBusyControlsVisible(Target target, bool visible);
  void rendered(Target target, int pass, double done, double total, double divisor);
  static QString serviceName(Target target);
  // Before the browser opens: whether the sign-in is kept in the keyring
  // (the box preset from "<service>.shouldPersistUser", the choice stored
  // there). False when the user cancels.
  bool askToRemember(const QString &service);
  void rememberAuthorization(const VQServiceAuthorization &auth, const QString &keychainName);
  void forgetAuthorization(const QString &keychainName);

  QPointer<QWidget> window_;
  bool modalLoopEnabled_ = true;
  QVariantList selection_;
  std::weak_ptr<VQLibrary> library_;
  std::weak_ptr<VQTimelineModel> timeline_;
  QString shortTitle_, longTitle_, duration_, formatNameStr_;
  double placeholderSeconds_ = 0;
  // The duration label's text: the timecode, and what of it is placeholders.
  QString durationText() const;
  double frameRate_ = 0;
  int audioChannels_ = 2;
  Target selected_ = File;
  QStringList status_{QString(), QString(), QString()};
  std::shared_ptr<VQExportQueue> fileQueue_, vimeoQueue_, youTubeQueue_;
  std::shared_ptr<VQExportAuthorization> vimeoAuth_, youTubeAuth_, facebookAuth_;
  std::shared_ptr<VQUploader> vimeoUploader_, youTubeUploader_, facebookUploader_;
  VQUploaderFactory uploaderFactory_;
  std::shared_ptr<VQKeyring> keyring_;
  QPointer<VQServiceSignIn> redirectHTTPHandler_;
  std::function<double()> clock_;
  double progressStart_ = -1;

  VQExportFileViewController *fileCtrl_ = nullptr;
  VQExportVimeoViewController *vimeoCtrl_ = nullptr;
  VQExportYouTubeViewController *youTubeCtrl_ = nullptr;
  VQExportFacebookViewController *facebookCtrl_ = nullptr;
  QTabWidget *targetTabView_ = nullptr;
  QPushButton *targetButtons_[4] = {};
  QProgressBar *progress_[4] = {};
  QPushButton *stopButtons_[4] = {};
  // Stopped by the user or failed: progress that the queue posted before it
  // stopped must not take the line back from "… export stopped" or
  // "… export failed: …".
  bool runEnded_[4] = {};
  QLabel *durationLabel_ = nullptr, *statusLabel_ = nullptr, *progressLabel_ = nullptr;
  QProgressBar *totalProgress_ = nullptr;
  QPushButton *exportButton_ = nullptr, *cancelButton_ = nullptr, *closeButton_ = nullptr;
};
