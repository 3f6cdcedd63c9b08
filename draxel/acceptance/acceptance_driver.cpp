// Drives the real program under an X server (run by test_acceptance under
// xvfb-run). "--scenario DIR": start as velmora does, check the welcome
// window's colours, create a project, check the centre bar, rename a story
// node in the outline, undo and redo it from the Edit menu, save the project
// open a second timeline tab, select the story's last node, record the tab
// bar and the selected row as pictures in DIR, save the project as
// DIR/B.vqproj and quit. "--sample DIR": grab the whole screen and check that
// a project window (its centre bar) shows those two pictures again.
// "--play MOVIE DIR": make a project, import the movie as a drop on the
// outline does, show it in the viewer as the browser does, play it for a few
// seconds from the transport and save screen shots of the still, the playing
// and the stopped pane in DIR. "--sigterm DIR" and "--recover": see their
// functions, and "--sigterm-playing MOVIE MS" its own. Exit status 0 when all
// holds.

#include "../tests/event_waits.h"
#include "document/VQDocument.h"
#include "kit/VQUndoManager.h"
#include "library/VQLibrary.h"
#include "shell/VQAppDelegate.h"
#include "shell/VQApplication.h"
#include "shell/VQProjectFrontEnd.h"
#include "shell/VQProjectWindow.h"
#include "shell/VQSingleInstance.h"
#include "shell/VQStartup.h"
#include "shell/VQWelcomeCtrl.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "story_view/VQStoryController.h"
#include "theme/VQColorAdditions.h"
#include "timeline_editor/VQTimelineDragDropController.h"
#include "timeline_editor/VQTimelineViewController.h"
#include "timeline_editor/VQTrackView.h"
#include "timeline_editor/VQTrackViewController.h"
#include "ui/VQOutlineView.h"
#include "ui/VQTabBar.h"
#include "ui/VQTabView.h"
#include "viewer/VQGLSharing.h"
#include "viewer/VQPlayerBase.h"
#include "viewer/VQPlayerViewController.h"
#include "viewer/VQViewerBase.h"

#include "vqbase/vq_library.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QMimeData>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
int failures = 0;

void check(bool condition, const char *what) {
  if (!condition) {
    std::fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

bool hasColour(const QImage &image, const QColor &colour) {
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (image.pixelColor(x, y).rgb() == colour.rgb())
        return true;
  return false;
}

// The deepest last node of the story: a node no new project selects.
VQStoryNodePtr lastStoryNode(VQDocument *document) {
  VQStoryNodePtr node = document->story()->library() ? document->story()->library()->rootNode() : nullptr;
  while (node && !node->children().isEmpty())
    node = node->children().last();
  return node;
}

QString landmarkPath(const QString &folder, const char *name) { return QDir(folder).filePath(QLatin1String(name)); }

// What the reopened window must show again, cut from this window: the tab
// bar's left end (tab titles and which is selected) and the outline's
// selected row.
void saveLandmarks(VQWindowController *controller, const QString &folder) {
  QWidget *bar = controller->timelineTabView()->tabControlView();
  const QImage tabs = bar->grab(QRect(0, 0, std::min(bar->width(), 360), bar->height())).toImage();
  check(tabs.save(landmarkPath(folder, "tabs.png")), "the tab bar is recorded");
  VQOutlineView *outline = controller->storyController() ? controller->storyController()->view() : nullptr;
  const QModelIndexList rows = outline ? outline->selectionModel()->selectedRows() : QModelIndexList();
  check(rows.size() == 1, "the outline shows the selected node");
  if (rows.size() != 1)
    return;
  const QRect row = outline->visualRect(rows.first());
  const QImage selected =
      outline->viewport()->grab(QRect(0, row.top(), std::min(outline->viewport()->width(), 220), row.height())).toImage();
  check(selected.save(landmarkPath(folder, "selection.png")), "the selected row is recorded");
}

// The first show of the document's story, renamed as the outline does.
bool renameShow(VQDocument *document, const QString &name) {
  VQStoryController *outline = windowControllerOf(*document) ? windowControllerOf(*document)->storyController() : nullptr;
  const VQStoryNodePtr root = document->story()->library() ? document->story()->library()->rootNode() : nullptr;
  if (!outline || !root)
    return false;
  for (const VQStoryNodePtr &child : root->children())
    if (child->level() != QLatin1String("MediaBin")) {
      QLineEdit editor(name);
      outline->controlTextShouldEndEditing(child, &editor);
      return document->isDocumentEdited();
    }
  return false;
}

// "--sigterm DIR": as velmora starts, a titled project DIR/T.vqproj and an
// untitled one, both renamed and unsaved, then SIGTERM to itself: the event
// loop must end on its own (exit status 0) having saved both. With "full",
// DIR is filled to its last byte after the first save (DIR is a small disk).
int sigtermScenario(VQApplication &app, const QString &folder, bool fillFolder = false) {
  VQSingleInstance instance;
  instance.claim({});
  VQStartup::Session session(app, {}, instance);
  session.launch();
  VQWelcomeCtrl &welcome = *session.delegate().welcomeCtrl();
  for (int made = 0; made < 2; ++made) {
    welcome.show();
    welcome.chooseButton()->click();
    check(spinUntil([&] { return session.frontEnd().documentCount() == made + 1; }), "Create Project makes a project");
  }
  VQDocument *titled = session.frontEnd().documentAt(0);
  VQDocument *untitled = session.frontEnd().documentAt(1);
  if (!titled || !untitled)
    return 1;
  VQDocumentError error;
  check(titled->saveTo(QDir(folder).filePath(QStringLiteral("T.vqproj")), &error), "the titled project saves");
  titled->setAutosaveDelay(600000);
  if (fillFolder) {
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    const QByteArray block(4096, 'x');
    if (filler.open(QIODevice::WriteOnly))
      while (filler.write(block) == block.size() && filler.flush()) {
      }
  }
  check(renameShow(titled, QStringLiteral("Titled Rename")), "the titled project is changed");
  check(renameShow(untitled, QStringLiteral("Untitled Rename")), "the untitled project is changed");
  if (failures)
    return 1;
  QTimer::singleShot(0, [] {
    std::puts("signalled");
    std::fflush(stdout);
    ::kill(::getpid(), SIGTERM);
  });
  return app.exec();
}

// "--recover": as velmora starts; the project a signal left unsaved comes
// back as an unsaved project holding its change.
int recoverScenario(VQApplication &app) {
  VQSingleInstance instance;
  instance.claim({});
  VQStartup::Session session(app, {}, instance);
  session.launch();
  // Reopened once the welcome window has painted.
  VQDocument *document = nullptr;
  spinUntil([&] { return (document = session.frontEnd().documentAt(0)) != nullptr; });
  check(document && document->path().isEmpty() && document->isDocumentEdited(), "an unsaved project is offered");
  bool renamed = false;
  if (document && document->story()->library())
    for (const VQStoryNodePtr &child : document->story()->library()->rootNode()->children())
      renamed = renamed || child->name() == QLatin1String("Untitled Rename");
  check(renamed, "the offered project holds its change");
  return failures ? 1 : 0;
}

// The welcome window's Create Project; the new project's document.
VQDocument *createProject(VQStartup::Session &session) {
  VQWelcomeCtrl &welcome = *session.delegate().welcomeCtrl();
  check(spinUntil([&] { return welcome.window()->isVisible(); }), "the welcome window shows at start");
  welcome.chooseButton()->click();
  VQDocument *document = nullptr;
  check(spinUntil([&] { return (document = session.frontEnd().documentAt(0)) && windowControllerOf(*document); }),
        "Create Project makes a project");
  return document;
}

int scenario(VQApplication &app, const QString &folder) {
  VQSingleInstance instance;
  VQStartup::Session session(app, {}, instance);
  session.launch();
  VQWelcomeCtrl &welcome = *session.delegate().welcomeCtrl();
  check(spinUntil([&] { return welcome.window()->isVisible(); }), "the welcome window shows at start");
  spinUntil([] { return false; }, 300);
  const QImage welcomeShot = welcome.window()->grab().toImage();
  check(welcomeShot.pixelColor(welcomeShot.width() / 2, welcomeShot.height() - 6).rgb() ==
            VQAdditionsQuestionable::VQModalBG().rgb(),
        "the welcome window is drawn in its background colour");

  VQDocument *document = createProject(session);
  if (!document)
    return 1;
  VQWindowController *controller = windowControllerOf(*document);
  VQProjectWindow *window = controller->projectWindow();
  check(spinUntil([&] { return window->isVisible(); }), "the project window shows");
  spinUntil([] { return false; }, 300);
  const QImage bar = controller->centerbarView()->grab().toImage();
  check(bar.pixelColor(bar.width() / 2, 2).rgb() == VQAdditionsQuestionable::VQCenterBarBG().rgb(),
        "the centre bar is drawn in its colour");

  VQStoryController *outline = controller->storyController();
  check(outline, "the library pane shows the story outline");
  const VQStoryNodePtr root = document->story()->library() ? document->story()->library()->rootNode() : nullptr;
  const VQStoryNodePtr show = root && !root->children().isEmpty() ? root->children().first() : nullptr;
  check(bool(show), "the new project has a show");
  if (outline && show) {
    const QString before = show->name();
    QLineEdit editor(QStringLiteral("Harbour Lights"));
    outline->controlTextShouldEndEditing(show, &editor);
    // The rename also brings in the media bin, as the root's first child.
    auto nameNow = [&] {
      const auto r = document->story()->library()->rootNode();
      if (r)
        for (const VQStoryNodePtr &child : r->children())
          if (child->level() != QLatin1String("MediaBin")) return child->name();
      return QString();
    };
    check(nameNow() == QStringLiteral("Harbour Lights"), "the outline renames the show");
    window->validateMenus();
    QAction *undo = window->menuAction(QStringLiteral("undo:"));
    QAction *redo = window->menuAction(QStringLiteral("redo:"));
    check(undo && undo->isEnabled(), "Edit > Undo is enabled after the rename");
    if (undo)
      undo->trigger();
    check(nameNow() == before, "Edit > Undo restores the name");
    window->validateMenus();
    check(redo && redo->isEnabled(), "Edit > Redo is enabled after the undo");
    if (redo)
      redo->trigger();
    check(nameNow() == QStringLiteral("Harbour Lights"), "Edit > Redo renames again");
  }
  // A second tab (the bar's add button) and a selection other than the one a
  // new project starts with, both to be found again when velmora reopens it.
  VQTabView *tabs = controller->timelineTabView();
  const int tabsBefore = tabs->numberOfTabViewItems();
  tabs->addEmptyTab(nullptr);
  check(spinUntil([&] { return tabs->numberOfTabViewItems() == tabsBefore + 1; }), "the add button opens a tab");
  tabs->selectTabViewItem(tabs->tabViewItems().last());
  const VQStoryNodePtr chosen = lastStoryNode(document);
  if (chosen)
    document->selectNodes({chosen}, nullptr, true, QStringLiteral("selected.storyNode"));
  spinUntil([] { return false; }, 300);
  saveLandmarks(controller, folder);

  VQDocumentError error;
  check(document->saveTo(QDir(folder).filePath(QStringLiteral("B.vqproj")), &error), "the project saves");
  session.delegate().quit();
  return failures ? 1 : 0;
}

// The first node under node (itself included) whose name starts with prefix.
VQStoryNodePtr nodeNamed(const VQStoryNodePtr &node, const QString &prefix) {
  if (!node) return nullptr;
  if (node->name().startsWith(prefix)) return node;
  for (const VQStoryNodePtr &child : node->children())
    if (VQStoryNodePtr found = nodeNamed(child, prefix)) return found;
  return nullptr;
}

void saveScreen(const QString &folder, const char *name) {
  QScreen *screen = QGuiApplication::primaryScreen();
  const QImage shot = screen ? screen->grabWindow(0).toImage() : QImage();
  check(!shot.isNull() && shot.save(QDir(folder).filePath(QString::fromLatin1(name))), "the screen is saved");
}

// Makes a project, imports the movie as a drop on the outline does and shows
// it in the viewer as the browser does; the viewer's pane, or null.
VQPlayerViewController *showImportedMovie(VQDocument *document, const QString &movie) {
  VQWindowController *controller = windowControllerOf(*document);
  controller->projectWindow()->resize(1500, 900);
  const auto root = [&] { return document->story()->library() ? document->story()->library()->rootNode() : nullptr; };
  document->importAssetsFromURLs({QUrl::fromLocalFile(movie)}, root(), -1, nullptr, std::nullopt);
  const QString name = QFileInfo(movie).completeBaseName();
  VQStoryNodePtr node;
  check(spinUntil([&] { return bool(node = nodeNamed(root(), name)); }), "the movie is imported");
  const vq_sptr<zi_library> library = document->story()->library() ? document->story()->library()->library() : nullptr;
  const vq_sptr<zi_asset> asset = node && library ? library->_asset(node->handle()) : nullptr;
  check(bool(asset), "the imported movie has an asset");
  if (!asset) return nullptr;
  VQPlayerViewController *pane = controller->playerViewController();
  document->selectNodes({node}, nullptr, true, QStringLiteral("selected.storyNode"));
  document->updateViewerWithAsset(asset, 1.0);
  check(spinUntil([&] { return pane->viewer()->sample() && !pane->player()->isBusy(); }), "the still shows");
  return pane;
}

int playScenario(VQApplication &app, const QString &movie, const QString &folder) {
  VQSingleInstance instance;
  VQStartup::Session session(app, {}, instance);
  session.launch();
  VQDocument *document = createProject(session);
  if (!document) return 1;
  VQPlayerViewController *pane = showImportedMovie(document, movie);
  if (!pane) return 1;
  spinUntil([] { return false; }, 500);
  saveScreen(folder, "still.png");
  pane->togglePlayback(nullptr);
  check(spinUntil([&] { return pane->player()->playbackState() == VQPlayerBase::Playing; }), "it plays");
  spinUntil([] { return false; }, 1500);
  saveScreen(folder, "playing.png");
  const int64_t shown = pane->viewer()->sample() ? pane->viewer()->sample()->index : -1;
  const bool movesOn = spinUntil([&] { return pane->viewer()->sample() && pane->viewer()->sample()->index > shown; });
  saveScreen(folder, "playing_later.png");
  check(movesOn, "the pictures move on while it plays");
  pane->togglePlayback(nullptr);
  check(spinUntil([&] { return !pane->player()->isPlaying() && !pane->player()->isBusy(); }), "it stops");
  spinUntil([] { return false; }, 500);
  saveScreen(folder, "stopped.png");
  session.delegate().quit();
  return failures ? 1 : 0;
}

// "--sigterm-playing MOVIE MS": as velmora starts, the movie playing from the
// transport, then SIGTERM MS milliseconds after its first frame: the event
// loop must end on its own (exit status 0) with the pipeline's threads
// stopped before what they use is gone.
int sigtermPlayingScenario(VQApplication &app, const QString &movie, int delayMs) {
  VQSingleInstance instance;
  instance.claim({});
  VQStartup::Session session(app, {}, instance);
  session.launch();
  VQDocument *document = createProject(session);
  if (!document) return 1;
  VQPlayerViewController *pane = showImportedMovie(document, movie);
  if (!pane) return 1;
  document->setAutosaveDelay(600000);
  pane->togglePlayback(nullptr);
  // A loaded machine may take long to draw the first frame.
  check(spinUntil([&] { return pane->player()->playbackState() == VQPlayerBase::Playing; }, 240000), "it plays");
  if (failures) return 1;
  QTimer::singleShot(std::max(0, delayMs), [] { ::kill(::getpid(), SIGTERM); });
  return app.exec();
}

// "--drops MOVIE DIR": make a project, drop the movie on its timeline as a
// file manager would (Qt drag events on the timeline view), then drag the
// clip onto the empty space below the last track; shots of both in DIR.
int dropsScenario(VQApplication &app, const QString &movie, const QString &folder) {
  VQSingleInstance instance;
  VQStartup::Session session(app, {}, instance);
  session.launch();
  VQDocument *document = createProject(session);
  if (!document) return 1;
  windowControllerOf(*document)->projectWindow()->resize(1500, 900);
  VQTimelineViewController *tab = nullptr;
  check(spinUntil([&] { return bool(tab = windowControllerOf(*document)->currentTimelineViewController()) && tab->timelineView()->isVisible(); }),
        "the project shows a timeline tab");
  if (!tab) return 1;
  spinUntil([] { return false; }, 500);
  QWidget *view = tab->timelineView();
  VQTrackView *lane = tab->trackControllers().isEmpty() ? nullptr : tab->trackControllers().first()->trackView();
  check(bool(lane), "the timeline has a track");
  if (!lane) return 1;
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(movie)});
  const QPointF at =
      view->mapFromGlobal(lane->mapToGlobal(QPointF(tab->converter()->timeToXPoint(1, lane), lane->height() / 2.0)));
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &enter);
  QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  spinUntil([&] { QApplication::sendEvent(view, &move); return tab->dragDropController()->canDropNow(); });
  spinUntil([] { return false; }, 300);
  saveScreen(folder, "drop_hover.png");
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &drop);
  // Takes on a track: clips whose title starts with the movie's name.
  const QString name = QFileInfo(movie).completeBaseName();
  const auto takes = [&](size_t track) {
    const VQTrackList tracks = tab->representedObject()->tracks();
    qsizetype n = 0;
    for (const VQSegmentModelPtr &segment : track < tracks.size() ? tracks[track]->segments() : VQSegmentList{})
      n += segment->title().startsWith(name) ? 1 : 0;
    return n;
  };
  check(spinUntil([&] { return takes(0) == 1; }), "the dropped movie is a clip of the first track");
  spinUntil([] { return false; }, 800);
  saveScreen(folder, "dropped.png");

  // Drag the clip below the last track: a new track takes it.
  VQTimelineDragDropController *drops = tab->dragDropController();
  VQSegmentView *box = nullptr;
  for (const VQSegmentModelPtr &segment : tab->representedObject()->tracks().front()->segments())
    if (segment->title().startsWith(name))
      box = tab->viewForSegmentModel(segment);
  check(bool(box), "the clip has a box");
  if (!box) return 1;
  const QPointF press = box->mapTo(box->window(), QPointF(20, 20));
  std::optional<VQDragInfo> drag = drops->beginDraggingSessionAt(press, box, press + QPointF(30, 0));
  check(drag.has_value(), "the clip drag starts");
  if (!drag) return 1;
  drag->location = QPointF(20, view->height() - 40);
  drops->timelineViewDraggingEntered(*drag);
  VQTrackView *row = drops->temporaryTrackView();
  check(bool(row), "a row shows below the last track");
  if (!row) return 1;
  drag->location = QPointF(tab->converter()->timeToXPoint(3, row) + 20, 10);
  spinUntil([&] { return drops->canDropNow(); });
  drops->trackViewDraggingEntered(row, *drag);
  drops->trackViewDraggingUpdated(row, *drag);
  spinUntil([] { return false; }, 300);
  saveScreen(folder, "clip_drag_hover.png");
  drops->trackViewPerformDragOperation(row, *drag);
  check(spinUntil([&] { return takes(0) == 0 && takes(tab->representedObject()->tracks().size() - 1) == 1; }),
        "the clip moved to a new last track");
  spinUntil([] { return false; }, 800);
  saveScreen(folder, "clip_moved.png");
  session.delegate().quit();
  return failures ? 1 : 0;
}

// Whether the picture appears anywhere in the shot, pixel for pixel.
bool contains(const QImage &shot, const QImage &picture) {
  const QImage a = shot.convertToFormat(QImage::Format_RGB32), b = picture.convertToFormat(QImage::Format_RGB32);
  if (b.isNull() || b.width() > a.width() || b.height() > a.height())
    return false;
  for (int y = 0; y + b.height() <= a.height(); ++y)
    for (int x = 0; x + b.width() <= a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(0, 0))
        continue;
      bool same = true;
      for (int row = 0; row < b.height() && same; ++row)
        same = std::memcmp(a.constScanLine(y + row) + x * 4, b.constScanLine(row), size_t(b.width()) * 4) == 0;
      if (same)
        return true;
    }
  return false;
}

int sample(const QString &folder) {
  QScreen *screen = QGuiApplication::primaryScreen();
  const QImage shot = screen ? screen->grabWindow(0).toImage() : QImage();
  check(!shot.isNull(), "the screen can be grabbed");
  check(hasColour(shot, VQAdditionsQuestionable::VQCenterBarBG()), "a project window's centre bar is on screen");
  if (!folder.isEmpty()) {
    shot.save(landmarkPath(folder, "screen.png")); // the last look, for a failure's reader
    check(contains(shot, QImage(landmarkPath(folder, "tabs.png"))), "the saved tabs are on screen");
    check(contains(shot, QImage(landmarkPath(folder, "selection.png"))), "the saved selection is on screen");
  }
  return failures ? 1 : 0;
}
} // namespace

int main(int argc, char **argv) {
  VQStartup::prepareEnvironment();
  VQApplication app(argc, argv);
  VQGLSharing::shareWithEngine();
  VQStartup::nameApplication();
  const QStringList arguments = app.arguments();
  if (arguments.value(1) == QLatin1String("--scenario"))
    return scenario(app, arguments.value(2));
  if (arguments.value(1) == QLatin1String("--sample"))
    return sample(arguments.value(2));
  if (arguments.value(1) == QLatin1String("--play"))
    return playScenario(app, arguments.value(2), arguments.value(3));
  if (arguments.value(1) == QLatin1String("--drops"))
    return dropsScenario(app, arguments.value(2), arguments.value(3));
  if (arguments.value(1) == QLatin1String("--sigterm"))
    return sigtermScenario(app, arguments.value(2), arguments.value(3) == QLatin1String("full"));
  if (arguments.value(1) == QLatin1String("--recover"))
    return recoverScenario(app);
  if (arguments.value(1) == QLatin1String("--sigterm-playing"))
    return sigtermPlayingScenario(app, arguments.value(2), arguments.value(3).toInt());
  std::fprintf(stderr, "usage: %s --scenario DIR | --sample [DIR] | --play MOVIE DIR | --drops MOVIE DIR | --sigterm DIR [full] | --sigterm-playing MOVIE MS | --recover\n", argv[0]);
  return 2;
}
