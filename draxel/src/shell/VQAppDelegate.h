#pragma once
// The application's delegate: registers the defaults, owns the welcome and
// About controllers, and decides what shows at launch, activation, reopen
// and quit. It never opens a document itself except for paths handed to it.
#include <QObject>
#include <QStringList>

class VQWelcomeCtrl;
class VQAboutPanelController;

class VQAppDelegate : public QObject {
  Q_OBJECT
public:
  explicit VQAppDelegate(QObject *parent = nullptr);
  ~VQAppDelegate() override;

  VQWelcomeCtrl *welcomeCtrl() const { return welcomeCtrl_; }
  VQAboutPanelController *aboutPanelCtrl() const;
  bool firstActivation() const { return firstActivation_; }

  void showInitialWindow();
  void showWelcomeWindow();
  void hideWelcomeWindow();
  void orderFrontCustomAboutPanel();

  void applicationDidFinishLaunching();
  void applicationDidBecomeActive();
  bool applicationShouldHandleReopen(bool hasVisibleWindows);
  bool applicationShouldOpenUntitledFile() const { return false; }
  void applicationWillTerminate();

  // Package paths from the command line or a later start; none is a reopen.
  void openArguments(const QStringList &paths);
  // A project window went away, or an open failed: with no project window
  // left and the welcome window hidden, the welcome window comes back.
  void projectWindowClosed();
  // Closes the documents (saving, asking for untitled ones); once all are
  // closed records the quit and leaves the event loop. A project kept open
  // keeps the program running with everything that is still open.
  void quit();
  // The quit of a signal: never waits for the user (see closeAllWithoutAsking).
  // True when every project was kept (saved in place or rescued).
  bool quitWithoutAsking();
  // The program's delegate while one exists (the menus' Quit goes there).
  static VQAppDelegate *current();
  // Whether a window of the program is showing.
  static bool hasVisibleWindows();

private:
  VQWelcomeCtrl *welcomeCtrl_ = nullptr;
  bool firstActivation_ = true;
  bool terminated_ = false;
  bool quitting_ = false;
  bool quitWithoutAsking_ = false;
  bool keptAtQuit_ = false; // not known until the first quit has closed everything
  void leaveEventLoop();
};
