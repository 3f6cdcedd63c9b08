#pragma once
// Handles the centre bar's buttons: pane toggles go to the window's pane
// commands, the sparse-view toggle to the shared registry, the update button
// to the download page.
#include "shell/VQCenterBarView.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class VQPlatformButton;

// The show and hide commands of a project window's panes; the project window
// answers them for its document.
class VQPaneCommands {
public:
  virtual ~VQPaneCommands() = default;
  // action: "showLibrary:", "hideInspector:", ... as the document's menu names them.
  virtual void performPaneCommand(const QString &action, QObject *sender) = 0;
};

// What the bar needs of the update check.
struct VQUpdateInfo {
  QString releaseVersion; // the running release
  QString newerVersion;   // empty when none is known
  QUrl downloadUrl;
};

class VQCenterBarViewController : public QObject {
  Q_OBJECT
public:
  explicit VQCenterBarViewController(QObject *parent = nullptr);
  static VQCenterBarViewController *createController(QWidget *parentView = nullptr);

  VQCenterBarView *centerBar() const { return centerBar_; }
  QWidget *view() const { return centerBar_; }
  VQPlatformButton *sparseViewToggle() const;
  VQPlatformButton *updateVelmoraButton() const;

  // Where the update facts come from; asked off the main thread when the view
  // loads. Without a source the bar knows of no newer build.
  static void setUpdateInfoSource(std::function<VQUpdateInfo()> source);
  // The program's facts: the site's answer (asked once per run), the running
  // release and the download page.
  static VQUpdateInfo checkedUpdateInfo();
  void viewDidLoad();
  // The pane commands of the bar's window; found through the window when not set.
  void setPaneCommands(VQPaneCommands *commands) { paneCommands_ = commands; }

  void screenplayPaneAction(QObject *sender);
  void libraryPaneAction(QObject *sender);
  void inspectorPaneAction(QObject *sender);
  void viewerPaneAction(QObject *sender);
  void timelinePaneAction(QObject *sender);
  void updateVelmoraPressed(QObject *sender);

public slots:
  void sparseViewAction(QObject *sender = nullptr);

private:
  void showUpdateInfo(VQUpdateInfo info);
  void paneAction(VQPlatformButton *toggle, const QString &pane, const QString &onTip, const QString &offTip);
  VQPaneCommands *paneCommands() const;
  QPointer<VQCenterBarView> centerBar_;
  VQPaneCommands *paneCommands_ = nullptr;
  VQUpdateInfo updateInfo_;
};
