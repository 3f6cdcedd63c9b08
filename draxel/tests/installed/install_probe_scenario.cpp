// What the installed-program test does inside the installed velmora, loaded
// by the start probe once the project side is loaded. VQ_INSTALL_PROBE_MODE:
//   "make": creates a project from the welcome window with the screenplay
//            VQ_INSTALL_PROBE_SCREENPLAY, imports VQ_INSTALL_PROBE_MOVIE and
//            saves the project as VQ_INSTALL_PROBE_PROJECT;
//   "use":   in the project the program was started with, prints the
//            screenplay from its window's File > Print… to a PDF and exports
//            the movie from File > Export… (both into VQ_INSTALL_PROBE_OUT).
// Either way it then writes the program's /proc/self/maps into the folder
// and ends the program: status 0 when every check held.
#include "driver_checks.h"

#include "document/VQDocument.h"
#include "export/VQExportFileViewController.h"
#include "export/VQExportWindowController.h"
#include "kit/VQDocumentRegistry.h"
#include "kit/VQScriptedPresenter.h"
#include "library/VQLibrary.h"
#include "shell/VQAppDelegate.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQWelcomeCtrl.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

using driver::check;
using driver::spinUntil;

namespace {
QString setting(const char *name) { return qEnvironmentVariable(name); }
QString outPath(const char *name) { return QDir(setting("VQ_INSTALL_PROBE_OUT")).filePath(QLatin1String(name)); }

VQScriptedPresenter &probePresenter() {
  static auto *presenter = new VQScriptedPresenter; // lives until the program ends
  return *presenter;
}

VQDocument *shownProject() {
  for (QWidget *window : QApplication::topLevelWidgets())
    if (window->isVisible())
      if (auto *document = VQDocumentRegistry::documentFor<VQDocument>(window))
        return document;
  return nullptr;
}

VQStoryNodePtr movieNode(VQDocument &document) {
  const auto library = document.story() ? document.story()->library() : nullptr;
  return library ? driver::findMovieNode(library->rootNode(), QFileInfo(setting("VQ_INSTALL_PROBE_MOVIE")).completeBaseName())
                 : nullptr;
}

[[noreturn]] void finish() {
  // What the screen showed when a check failed, for the test's report.
  if (driver::failures) driver::saveShot(setting("VQ_INSTALL_PROBE_OUT"), QStringLiteral("at-failure.png"));
  // Read, not copied: proc files report no size.
  QFile maps(QStringLiteral("/proc/self/maps"));
  QFile copy(outPath("maps.txt"));
  if (maps.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly)) copy.write(maps.readAll());
  copy.close();
  std::fflush(nullptr);
  // The project may hold unsaved state: leave without questions.
  _exit(driver::failures ? 1 : 0);
}

void makeProject() {
  VQWelcomeCtrl &welcome = *VQAppDelegate::current()->welcomeCtrl();
  check(spinUntil([&] { return welcome.window()->isVisible(); }), "the welcome window shows");
  welcome.nuButton()->click(); // the window opens on Recent when there are recent projects
  welcome.titleField()->setText(QStringLiteral("Story"));
  welcome.screenplayStructureButton()->click();
  welcome.screenplayPathField()->setText(setting("VQ_INSTALL_PROBE_SCREENPLAY"));
  welcome.chooseButton()->click();
  VQDocument *document = nullptr;
  check(spinUntil([&] { return (document = shownProject()) != nullptr; }), "Create makes a project from the screenplay");
  if (!document) finish();
  document->importAssetsFromURLs({QUrl::fromLocalFile(setting("VQ_INSTALL_PROBE_MOVIE"))},
                                 document->story()->library()->rootNode(), -1, nullptr, std::nullopt);
  check(spinUntil([&] {
          const VQStoryNodePtr node = movieNode(*document);
          return node && node->asset() && node->asset()->status == 0;
        }, 120000),
        "the movie is imported");
  VQDocumentError error;
  check(document->saveTo(setting("VQ_INSTALL_PROBE_PROJECT"), &error), "the project is saved");
  finish();
}

void printScreenplay(VQProjectWindow &window) {
  window.menuAction(QStringLiteral("showScreenplayEditor:"))->trigger();
  QWidget *screenplay = window.screenplayWindow();
  check(spinUntil([&] { return screenplay && screenplay->isVisible(); }), "the screenplay editor shows");
  QAction *print = nullptr;
  for (QAction *action : screenplay ? screenplay->findChildren<QAction *>() : QList<QAction *>())
    if (action->text() == QStringLiteral("Print…")) print = action;
  check(print != nullptr, "the screenplay window's File menu has Print…");
  if (!print) return;
  probePresenter().answerPrintPanel(outPath("screenplay.pdf"));
  print->trigger();
  check(spinUntil([] { return QFileInfo(outPath("screenplay.pdf")).size() > 0; }, 60000), "the screenplay prints to PDF");
}

void exportMovie(VQDocument &document, VQProjectWindow &window) {
  const VQStoryNodePtr movie = movieNode(document);
  check(bool(movie), "the opened project holds the movie");
  if (!movie) return;
  document.selectNodes({movie}, nullptr, true, QStringLiteral("selected.storyNode"));
  VQExportWindowController &exporter = VQExportWindowController::sharedExporter();
  // The export window runs its own loop: the export goes on inside it.
  QTimer::singleShot(0, [&exporter] {
    check(spinUntil([&] { return exporter.window()->isVisible(); }), "File > Export… opens the export window");
    probePresenter().answerSavePanel(outPath("movie.mov"));
    exporter.fileCtrl()->pathPressed();
    exporter.exportButton()->click();
    check(spinUntil([&] { return exporter.status().value(0) == QLatin1String("File export complete"); }, 300000),
          "the movie exports");
    finish();
  });
  window.menuAction(QStringLiteral("exportSelection:"))->trigger();
  // Reached only when the window runs no loop of its own: the export goes on here.
  spinUntil([] { return false; }, 360000);
  check(false, "the export ends");
}

void useProject() {
  VQDocument *document = nullptr;
  check(spinUntil([&] { return (document = shownProject()) != nullptr; }, 60000),
        "the project named on the command line opens");
  VQWindowController *controller = document ? windowControllerOf(*document) : nullptr;
  if (!controller) finish();
  printScreenplay(*controller->projectWindow());
  exportMovie(*document, *controller->projectWindow());
  finish();
}
} // namespace

extern "C" __attribute__((visibility("default"))) void vq_install_probe_run() {
  VQPresenter::setShared(&probePresenter());
  if (setting("VQ_INSTALL_PROBE_MODE") == QLatin1String("make"))
    makeProject();
  else
    useProject();
}
