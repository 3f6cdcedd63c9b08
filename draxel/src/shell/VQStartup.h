#pragma once
// The program's start function: tool-tip defaults, the theme, one process
// per session, the delegate, and the event loop.
#include "shell/VQSignalQuit.h"
#include "shell/VQSingleInstance.h"

#include <QStringList>

#include <future>
#include <memory>

class QApplication;
class VQAppDelegate;
class VQProjectFrontEnd;
class VQApplication;

namespace VQStartup {
// Stores the three tool-tip defaults and applies them to the application
// (wake-up delay through a proxy style, font size, plain-text tips).
void applyToolTipDefaults(QApplication &app);
// Fonts the program names that this platform lacks: "Pica Becker" and
// "Courier10 BT" are drawn with DejaVu Sans and Courier Prime.
void installFontSubstitutions();
// Sets what must be set before the application object exists (and before
// any thread): the heap's limits among them.
void prepareEnvironment();
// Large blocks mapped on their own and few thread heaps, so memory freed
// after playback or an export goes back to the system.
void limitHeapRetention();
void nameApplication();

// Everything of a running program but the event loop: theme, defaults,
// delegate, the local socket and the signal handling.
class Session {
public:
  // instance: this start's claim, settled before (listening or alone).
  Session(VQApplication &app, const QStringList &arguments, VQSingleInstance &instance);
  ~Session();
  // Shows the first window; once it has painted, loads the project side,
  // reopens autosaved projects and opens given packages.
  void launch();
  VQAppDelegate &delegate() { return *delegate_; }
  // The program's documents, the project side loaded first if need be. For
  // programs that link the project side whole (it is defined there).
  VQProjectFrontEnd &frontEnd();

private:
  void loadProjectSide();
  void openLaunchDocuments();

  QStringList arguments_;
  VQSingleInstance &instance_;
  VQSignalQuit signalQuit_;
  std::unique_ptr<VQAppDelegate> delegate_;
  // The program's documents, made by the project module when first needed.
  std::unique_ptr<QObject> frontEnd_;
  // Waited for when the session ends, before the application object goes.
  std::future<void> fontListing_;
};

// What a run does once its session has ended: renders still going (an
// export the quit cut short) end, and their partial movies are removed.
void finishRun();

// main's body; returns the exit status.
int run(int argc, char **argv);
} // namespace VQStartup
