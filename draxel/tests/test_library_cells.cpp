// The icon grid's cells: what a tile shows in each state, where its picture
// and status text sit, what a double click does for each kind of node, and
// the edits a cell hands to the grid (rename, trim, scrub time) as titled,
// undoable document updates in a real pane over imported media.

#include "browser/VQAssetViewState.h"
#include "browser/VQLibraryIconViewController.h"
#include "browser/VQLibraryViewController.h"
#include "browser/VQThumbnailCells.h"
#include "browser/VQTimeField.h"
#include "browser/VQTrimCtrl.h"
#include "clip_view_test_support.h"
#include "document_test_support.h"
#include "kit/VQNotificationNames.h"
#include "kit/VQUndoManager.h"
#include "library/VQAsset.h"
#include "library/VQLibrary.h"
#include "library_fixtures.h"
#include "library_pane_fixture.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQTextPill.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Media shared by the tests, made once with ffmpeg, Qt and the fixture writer. Only the movie can
// fail visibly: its path is cleared then, and tests that need it assert that the path is not empty
// before they build a project.
struct CellMedia {
  QTemporaryDir dir;
  QString movie, still, wav;
  CellMedia() {
    movie = dir.filePath("red.mov");
    // One second at 25 frames a second in plain red, so a test can recognise the picture in a tile
    // by colour alone.
    if (!libfix::ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=160x90:rate=25:duration=1", "-c:v", "libx264", "-preset",
                         "ultrafast", "-pix_fmt", "yuv420p", movie}))
      movie.clear();
    still = dir.filePath("blue.png");
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.save(still);
    wav = libfix::writeWav(dir, "tone.wav", 1.0);
  }
};

const CellMedia &cellMedia() {
  // Built on the first call and never deleted, so the temporary directory stays on disk while
  // projects in later tests still import from it. Since the files are shared, a test that moves or
  // removes one must work on its own copy.
  static CellMedia *m = new CellMedia;
  return *m;
}

// Records what the cells ask of the grid.
struct RecordingGrid : VQThumbnailGridDelegate {
  // One string per call in the order made, so comparing the whole list checks which calls came,
  // their arguments and their sequence at once.
  QStringList calls;
  bool acceptRename = true;
  void expandNode(const VQStoryNodePtr &node) override { calls << "expand " + node->name(); }
  void openFile(const VQStoryNodePtr &node) override { calls << "open " + node->name(); }
  bool renameNode(const VQStoryNodePtr &node, const QString &name) override {
    calls << "rename " + node->name() + " " + name;
    return acceptRename;
  }
  void trimNode(const VQStoryNodePtr &node, double in, double out) override {
    // QString::arg writes a double in its short form, so in 2.0 and out 6.0 are recorded as "trim
    // Take 2 6".
    calls << QString("trim %1 %2 %3").arg(node->name()).arg(in).arg(out);
  }
  // Writes the time to the node, so the node carries the new scrub time once the call returns, and
  // hands back a plain green picture that can be recognised later in the cell's view.
  QImage updateNode(const VQStoryNodePtr &node, double time) override {
    calls << QString("scrub %1 %2").arg(node->name()).arg(time);
    node->setValue(time, "scrub-time");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    return image;
  }
};

// Makes a node that belongs to no library, for cells driven without a project. Entries in more are
// inserted last, so they replace name or level if they use the same key.
VQStoryNodePtr detachedNode(const QString &name, const QString &level, const QVariantMap &more = {}) {
  auto node = std::make_shared<VQStoryNode>();
  QVariantMap data{{"name", name}, {"level", level}};
  for (auto it = more.begin(); it != more.end(); ++it) data.insert(it.key(), it.value());
  node->setData(data);
  return node;
}

// A real pane over a project holding a scene and the imported media.
struct CellProject {
  // Declared first, so the scripted presenter is in place before the document exists and is torn
  // down after it.
  ScriptedPresenterScope scope;
  LibraryBuilder b;
  std::shared_ptr<VQDocument> doc;
  VQLibraryViewController *pane = nullptr;

  // Sets up everything up to the start of the import. The import goes on after the constructor
  // returns, so a test has to spin on ready() before it touches a tile.
  CellProject() {
    const QString film = b.add({}, "Film", "Project");
    b.add(film, "Opening", "Scene");
    doc = documentWithLibrary(b.build());
    doc->makeWindowControllers();
    pane = windowControllerOf(*doc)->libraryViewController();
    // The grid places tiles only where it can be seen: in the shown window.
    windowControllerOf(*doc)->window()->resize(1400, 900);
    windowControllerOf(*doc)->window()->show();
    // The answer is queued before importMedia runs, because the import takes its files from the
    // open panel.
    scope.presenter.answerOpenPanel({cellMedia().movie, cellMedia().still, cellMedia().wav});
    doc->importMedia(nullptr);
  }
  // True once no import is running, all three tiles exist, no picture is pending and the movie's
  // tile reports status 0. The tile lookups come before the status check, so the last term never
  // follows a null cell.
  bool ready() {
    return doc->importLog().importId() == -1 && cell("red") && cell("blue") && cell("tone") &&
           pane->iconCtrl->pendingPictures() == 0 && cell("red")->view()->status == 0;
  }
  // Searches the current tiles at each call and gives null when none has the name, for instance
  // just after a rename. Call it again after an edit or undo instead of keeping the old pointer.
  VQThumbnailCtrl *cell(const QString &name) const {
    for (VQThumbnailCtrl *c : pane->iconCtrl->tiles())
      if (c->node() && c->node()->name() == name) return c;
    return nullptr;
  }
};

// Compares channel by channel with an inclusive tolerance. With red and a tolerance of 40, a pixel
// passes with red from 215 up and green and blue up to 40 each.
bool near(QRgb pixel, const QColor &colour, int tolerance = 12) {
  return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
         std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}
} // namespace

TEST(LibraryCells, StatesColoursAndPlacementInTheRealGrid) {
  ASSERT_FALSE(cellMedia().movie.isEmpty());
  CellProject p;
  ASSERT_TRUE(spinUntil([&] { return p.ready(); }));

  VQThumbnailCtrl *movie = p.cell("red"), *scene = p.cell("Opening");
  ASSERT_TRUE(scene);
  // A picture for the movie, the pill alone for the scene.
  EXPECT_FALSE(movie->view()->image.isNull());
  EXPECT_EQ(movie->view()->statusText(), "");
  EXPECT_FALSE(scene->view()->levelText()->isHidden());
  // A container without a picture shows neither an image nor a status text, unlike a leaf, which
  // announces that it is loading.
  EXPECT_TRUE(scene->view()->image.isNull());
  EXPECT_EQ(scene->view()->statusText(), "");
  EXPECT_EQ(movie->view()->toolTip(), QString("Clip %1: red").arg(movie->node()->projectIndexStr()));

  // The tile's grey and, once selected, its border.
  QImage tile = movie->view()->grab().toImage();
  EXPECT_TRUE(near(tile.pixel(3, tile.height() - 6), QColor::fromRgbF(0.14f, 0.14f, 0.14f)));
  movie->setSelected(true);
  tile = movie->view()->grab().toImage();
  // Three pixels in at half height lies on the border. The missing tile below is sampled at the
  // same spot, where the plain grey proves that no border was drawn.
  EXPECT_TRUE(near(tile.pixel(3, tile.height() / 2), VQAdditionsQuestionable::VQLibrarySelectionColor()));
  // The wider tolerance is for the video frame: H.264 in yuv420p does not bring pure red back
  // exactly.
  EXPECT_TRUE(near(tile.pixel(tile.width() / 2, tile.height() / 3), Qt::red, 40));

  // A leaf still waiting for its picture says so; the picture replaces it.
  VQThumbnailCtrl waiting;
  // A second controller over the same node. Its info starts without a picture, so the waiting
  // state can be seen although the grid's own tile is finished.
  auto *info = VQThumbnailInfo::infoWithNode(movie->node(), &waiting);
  waiting.setRepresentedObject(info);
  EXPECT_EQ(waiting.view()->statusText(), "LOADING...");
  waiting.udpateThumbnail(movie->view()->image);
  EXPECT_EQ(waiting.view()->statusText(), "");
  // Nil or foreign objects leave the cell as it was.
  QObject foreign;
  waiting.setRepresentedObject(nullptr);
  waiting.setRepresentedObject(&foreign);
  EXPECT_EQ(waiting.representedObject(), info);
  EXPECT_EQ(waiting.view()->text, "red");

  // Missing media: the status text, no border even when selected, no editing.
  const std::shared_ptr<VQAsset> asset = p.cell("tone")->node()->asset();
  // The asset belongs to the project's own node, so the old status is kept and put back after the
  // checks.
  const int oldStatus = asset->status;
  asset->status = 2;
  VQThumbnailCtrl missing;
  RecordingGrid grid;
  missing.setDelegate(&grid);
  missing.setRepresentedObject(VQThumbnailInfo::infoWithNode(p.cell("tone")->node(), &missing));
  missing.setSelected(true);
  // The grid does not lay this cell out, so it takes the tile size by hand before it is grabbed.
  missing.view()->resize(p.pane->iconCtrl->tileSize());
  EXPECT_EQ(missing.view()->statusText(), "Missing");
  EXPECT_FALSE(missing.view()->nameField()->isEnabled());
  const QImage missingTile = missing.view()->grab().toImage();
  EXPECT_TRUE(near(missingTile.pixel(3, missingTile.height() / 2), QColor::fromRgbF(0.14f, 0.14f, 0.14f)));
  asset->status = oldStatus;

  // The status text and a container's 42 x 42 icon sit in the middle of the content.
  for (QSize size : {QSize(220, 143), QSize(101, 77)}) {
    VQThumbnailView view;
    view.resize(size);
    view.image = QImage(16, 16, QImage::Format_RGB32);
    // Marked as an icon, the 16 x 16 picture is laid out at 42 x 42 whatever its own size.
    view.imageIsIcon = true;
    const QRectF content = view.contentRect();
    EXPECT_EQ(view.imageRect().size(), QSizeF(42, 42)) << size.width();
    // One pixel of slack leaves room for rounding to whole pixels, which the odd size of 101 x 77
    // brings into play.
    EXPECT_LE(std::abs(view.imageRect().center().x() - content.center().x()), 1.0);
    EXPECT_LE(std::abs(view.imageRect().center().y() - content.center().y()), 1.0);
    EXPECT_LE(std::abs(view.statusRect().center().x() - content.center().x()), 1.0);
    EXPECT_LE(std::abs(view.statusRect().center().y() - content.center().y()), 1.0);
    EXPECT_EQ(view.statusRect().size(), QSizeF(80, 20));
    // Centring an 80 wide text in an odd width gives a half pixel, such as 10.5 for a width of
    // 101, so the x position has to be rounded.
    EXPECT_EQ(view.statusRect().x(), std::round(view.statusRect().x()));
  }
}

TEST(LibraryCells, MediaMovedAwayShowsMissingInTheRealGrid) {
  ASSERT_FALSE(cellMedia().movie.isEmpty());
  // This test deletes its movie, so it works on a copy and leaves the shared one alone.
  QTemporaryDir own;
  const QString movie = own.filePath("moved.mov");
  ASSERT_TRUE(QFile::copy(cellMedia().movie, movie));
  ScriptedPresenterScope scope;
  ShownPaneProject shown;
  // The grid places tiles only where it can be seen: in the shown window.
  windowControllerOf(*shown.doc)->window()->resize(1400, 900);
  windowControllerOf(*shown.doc)->window()->show();
  const std::shared_ptr<VQDocument> doc = shown.doc;
  VQLibraryViewController *pane = shown.pane;
  scope.presenter.answerOpenPanel({movie});
  doc->importMedia(nullptr);
  // Finds the tile again at each use, so the checks after a refresh read whatever tile the grid
  // holds then.
  auto cell = [&]() -> VQThumbnailCtrl * {
    for (VQThumbnailCtrl *c : pane->iconCtrl->tiles())
      if (c->node() && c->node()->name() == "moved") return c;
    return nullptr;
  };
  // Waits for a real picture as well as for the end of the import, so that "Missing" later
  // replaces a finished tile and not one still loading.
  ASSERT_TRUE(spinUntil([&] {
    return doc->importLog().importId() == -1 && cell() && cell()->view()->status == 0 &&
           pane->iconCtrl->pendingPictures() == 0 && !cell()->view()->image.isNull();
  }));
  EXPECT_EQ(cell()->view()->statusText(), "");

  // The file goes away: the stored asset is complete, the cell says "Missing"
  // and asks for no picture.
  ASSERT_TRUE(QFile::remove(movie));
  // No events are processed between the refresh and the checks, so the new state has to be set
  // before refresh returns.
  pane->iconCtrl->refresh();
  ASSERT_TRUE(cell());
  EXPECT_EQ(cell()->node()->asset()->status, 0);
  // The missing state is held by the view while the asset keeps status 0. That is why putting the
  // file back and refreshing is enough to recover, with no change to the library.
  EXPECT_EQ(cell()->view()->status, 2);
  EXPECT_EQ(cell()->view()->statusText(), "Missing");
  EXPECT_FALSE(cell()->view()->nameField()->isEnabled());
  EXPECT_EQ(pane->iconCtrl->pendingPictures(), 0);
  // Back in place, the next refresh shows it again.
  ASSERT_TRUE(QFile::copy(cellMedia().movie, movie));
  pane->iconCtrl->refresh();
  EXPECT_EQ(cell()->view()->status, 0);
}

TEST(LibraryCells, DoubleClickActsByKindOfNode) {
  struct Row {
    const char *name, *level;
    QVariantMap data;
    const char *expected; // call on the grid, or "Trim: ..." for the trim window
  };
  // The nodes are detached, so the choice rests on their data. The lock wins over a movie address,
  // an external clip is opened even though its address ends in .mov, and of the plain clips the
  // still is opened while the movie goes to the trim window.
  const QList<Row> rows = {
      {"Act", "Scene", {}, "expand Act"},
      {"Held", "Clip", {{"locked", true}, {"url", "/m/held.mov"}}, ""},
      {"Arc", "ArcClip", {}, ""},
      {"Title", "TextClip", {}, ""},
      {"Dissolve", "TransitionClip", {}, ""},
      {"Site", "Clip", {{"type", "external"}, {"url", "https://example.org/a.mov"}}, "open Site"},
      {"Still", "Clip", {{"url", "/m/still.png"}}, "open Still"},
      {"Take", "Clip", {{"url", "/m/take.mp4"}, {"start", 1.5}, {"end", 4.0}, {"scrub-time", 2.0}}, "Trim: Take"},
  };
  for (const Row &row : rows) {
    RecordingGrid grid;
    VQThumbnailCtrl cell;
    cell.setDelegate(&grid);
    const VQStoryNodePtr node = detachedNode(row.name, row.level, row.data);
    cell.setRepresentedObject(VQThumbnailInfo::infoWithNode(node, &cell));
    // An earlier row or test may have left a trim window current. Comparing with it shows whether
    // this double click opened a new one.
    VQTrimCtrl *before = VQTrimCtrl::current();
    cell.view()->doubleClickHandler();
    const QString expected = row.expected;
    if (expected.startsWith("Trim: ")) {
      VQTrimCtrl *trim = VQTrimCtrl::current();
      ASSERT_TRUE(trim && trim != before) << row.name;
      EXPECT_EQ(trim->windowTitle(), expected);
      // The window starts from the node's own values: start 1.5 becomes in, end 4.0 becomes out
      // and scrub-time 2.0 becomes the playhead.
      EXPECT_EQ(trim->item().in, 1.5);
      EXPECT_EQ(trim->item().out, 4.0);
      EXPECT_EQ(trim->item().current, 2.0);
      // Opening the trim window asks nothing of the grid yet.
      EXPECT_TRUE(grid.calls.isEmpty());
      // A second trim window replaces the first.
      cell.view()->doubleClickHandler();
      // The old pointer is only compared here, not followed, since its window has been replaced.
      EXPECT_NE(VQTrimCtrl::current(), trim);
      EXPECT_FALSE(VQTrimCtrl::current()->isHidden());
      VQTrimCtrl::current()->cancel();
    } else {
      EXPECT_EQ(grid.calls, expected.isEmpty() ? QStringList() : QStringList{expected}) << row.name;
      EXPECT_EQ(VQTrimCtrl::current(), before) << row.name;
    }
  }
  // No delegate, no node: nothing at all.
  VQThumbnailCtrl lonely;
  // There is nothing to compare; the test passes if the call returns.
  lonely.doubleClick();
}

TEST(LibraryCells, TrimHandOffScrubsAndRefusesEmptyRanges) {
  RecordingGrid grid;
  VQThumbnailCtrl cell;
  cell.setDelegate(&grid);
  const VQStoryNodePtr node = detachedNode("Take", "Clip", {{"url", "/m/take.mov"}, {"scrub-time", 1.0}});
  cell.setRepresentedObject(VQThumbnailInfo::infoWithNode(node, &cell));

  // The playhead at out scrubs to in; anywhere else it is the scrub time.
  const VQTrimItem atOut{{}, 2, 6, 6}, inside{{}, 2, 6, 3};
  // In is 2, out is 6 and the playhead stands on 6, so the scrub time goes back to 2. With the
  // playhead at 3 it becomes 3. Both times the scrub reaches the grid before the trim.
  cell.trim(&atOut);
  EXPECT_EQ(grid.calls, (QStringList{"scrub Take 2", "trim Take 2 6"}));
  grid.calls.clear();
  cell.trim(&inside);
  EXPECT_EQ(grid.calls, (QStringList{"scrub Take 3", "trim Take 2 6"}));
  grid.calls.clear();
  // A null item is ignored. The empty list checked below covers this call too, as the log was
  // cleared just before it.
  cell.trim(nullptr);
  // Within the tolerance the scrub time stays and no picture is made.
  cell.setTime(3 * (1 + 0.00005));
  EXPECT_TRUE(grid.calls.isEmpty());
  cell.setTime(3.01);
  EXPECT_EQ(grid.calls, QStringList{"scrub Take 3.01"});
  // Green is the picture returned by the recording grid, so the cell shows what the grid gave it.
  EXPECT_EQ(cell.view()->image.pixelColor(0, 0), QColor(Qt::green));

  // OK needs in before out; Cancel hands nothing over.
  QList<VQTrimItem> handed;
  VQTrimCtrl *trim = VQTrimCtrl::open(QUrl::fromLocalFile("/m/take.mov"));
  trim->trimHandler = [&](const VQTrimItem &item) { handed << item; };
  trim->setRange(4, 4);
  EXPECT_FALSE(trim->confirm()) << "not trimming yet";
  trim->showWindow();
  trim->trim();
  // Now trimming, but in and out are both 4. The refusal does not end the trim, so moving out to 5
  // is enough for the next confirm to succeed.
  EXPECT_FALSE(trim->confirm());
  trim->outField()->setValue(5);
  EXPECT_TRUE(trim->confirm());
  ASSERT_EQ(handed.size(), 1);
  EXPECT_EQ(handed[0].out, 5);
  trim = VQTrimCtrl::open(QUrl::fromLocalFile("/m/take.mov"));
  trim->trimHandler = [&](const VQTrimItem &item) { handed << item; };
  trim->setRange(1, 2);
  trim->showWindow();
  trim->trim();
  trim->cancel();
  EXPECT_EQ(handed.size(), 1);
  // Cancelling leaves the window open, to trim again from its menu.
  EXPECT_TRUE(trim->isVisible());
  EXPECT_FALSE(trim->isTrimming());
  // Confirm needs a running trim, which the menu action starts again. The count going from 1 to 2
  // shows that cancelling kept the handler.
  trim->trimAction()->trigger();
  EXPECT_TRUE(trim->confirm());
  EXPECT_EQ(handed.size(), 2);
}

TEST(LibraryCells, GridEditsAreOneTitledUndoableUpdateEach) {
  ASSERT_FALSE(cellMedia().movie.isEmpty());
  CellProject p;
  ASSERT_TRUE(spinUntil([&] { return p.ready(); }));
  // Created after the import has finished, so the import's own changes are not among the recorded
  // titles.
  NoteRecorder changes(p.doc.get(), {VQLibraryDidChangeNotification});
  auto titles = [&] {
    QStringList result;
    for (const VQNotification &note : changes.notes) result << note.userInfo.value("title").toString();
    return result;
  };
  VQThumbnailCtrl *movie = p.cell("red");
  QLineEdit *field = movie->view()->nameField();

  // Taken, blank: refused and the old name is back in the field.
  for (const char *refused : {"blue", "  "}) {
    // "blue" is the name of the imported still next to it. Calling textChanged by hand commits
    // what the field holds.
    field->setText(refused);
    movie->textChanged();
    EXPECT_EQ(field->text(), "red") << refused;
  }
  EXPECT_TRUE(titles().isEmpty());
  field->setText("crimson");
  movie->textChanged();
  EXPECT_EQ(titles(), QStringList{"Rename red to crimson"});
  p.doc->undoManager()->undo();
  // The undo changes the library again, so the tile is awaited and looked up by its old name.
  ASSERT_TRUE(spinUntil([&] { return p.cell("red") != nullptr; }));

  // Drops the notes of the rename and its undo, leaving only the trim's titles to compare.
  changes.notes.clear();
  VQThumbnailCtrl *cell = p.cell("red");
  ASSERT_TRUE(cell);
  // The playhead is at out, 0.8, so the scrub time goes to in, 0.2. This is why the first title
  // below reads 0.200000.
  const VQTrimItem trimmed{{}, 0.2, 0.8, 0.8};
  cell->trim(&trimmed);
  // Two updates are announced, scrub then trim, yet the undo further down takes both back
  // together.
  EXPECT_EQ(titles(), (QStringList{"Scrub Asset red: 0.200000", "Trim Asset red: 0.2 - 0.8"}));
  ASSERT_TRUE(spinUntil([&] { return p.cell("red") != nullptr; }));
  const VQStoryNodePtr trimmedNode = p.cell("red")->node();
  EXPECT_DOUBLE_EQ(trimmedNode->start().toDouble(), 0.2);
  EXPECT_DOUBLE_EQ(trimmedNode->end().toDouble(), 0.8);
  EXPECT_DOUBLE_EQ(trimmedNode->scrubTime(), 0.2);
  // The trim, scrub time included, is one undo step.
  ASSERT_TRUE(p.doc->undoManager()->canUndo());
  p.doc->undoManager()->undo();
  const VQStoryNodePtr after = p.cell("red") ? p.cell("red")->node() : nullptr;
  ASSERT_TRUE(after);
  EXPECT_NE(after->end().toDouble(), 0.8);
  EXPECT_DOUBLE_EQ(after->scrubTime(), 0);
  // The rename was undone earlier, so an empty stack here also shows that the import left no step
  // of its own.
  EXPECT_FALSE(p.doc->undoManager()->canUndo());
}

TEST(LibraryCells, OpenFileOnlyOpensViewableMediaAndWebAddresses) {
  ASSERT_FALSE(cellMedia().movie.isEmpty());
  CellProject p;
  ASSERT_TRUE(spinUntil([&] { return p.ready(); }));
  QTemporaryDir dir;
  // The launcher really exists, so it is refused for its kind, whereas gone.mov has a viewable
  // kind and is refused because it is absent.
  QFile launcher(dir.filePath("run.desktop"));
  ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
  launcher.write("[Desktop Entry]\nExec=false\n");
  launcher.close();
  struct Case {
    QString url;
    bool opens;
  };
  const QList<Case> cases = {{QUrl::fromLocalFile(cellMedia().still).toLocalFile(), true},
                             {"https://example.org/clip", true},
                             {launcher.fileName(), false},
                             {dir.filePath("gone.mov"), false},
                             {"file:///usr/bin/false", false},
                             {"ftp://example.org/a.mov", false}};
  for (const Case &c : cases) {
    // The presenter keeps its records across the loop, so they are cleared for each case.
    p.scope.presenter.openedUrls.clear();
    p.scope.presenter.alerts.clear();
    p.pane->iconCtrl->openFile(detachedNode("x", "Clip", {{"url", c.url}}));
    EXPECT_EQ(p.scope.presenter.openedUrls.size(), c.opens ? 1 : 0) << c.url.toStdString();
    // An assertion and not an expectation, because the message check reads the first alert.
    ASSERT_EQ(p.scope.presenter.alerts.size(), c.opens ? 0 : 1) << c.url.toStdString();
    if (!c.opens) {
      EXPECT_EQ(p.scope.presenter.alerts[0].message, "File not supported");
    }
  }
}
