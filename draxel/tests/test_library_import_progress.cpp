// Imports as a user meets them in the project window's library pane: many
// files, each complete as soon as its own job ends while later ones still
// wait; and a damaged file, shown as failed with why, retried from its
// tile's menu once replaced, and left alone when the project is reopened.

#include "browser/VQCollectionView.h"
#include "library/VQImportNotifications.h"
#include "browser/VQLibraryIconViewController.h"
#include "browser/VQLibraryToolbarView.h"
#include "browser/VQLibraryViewController.h"
#include "clip_view_test_support.h"
#include "document_test_support.h"
#include "held_file_support.h"
#include "inspector/VQInspectorGroupCtrl.h"
#include "inspector/VQInspectorViewController.h"
#include "nodes/VQParamKeys.h"
#include "library/VQImportFailure.h"
#include "library/VQLibrary.h"
#include "library_fixtures.h"
#include "kit/VQUndoManager.h"
#include "library_pane_fixture.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

VQThumbnailCtrl *tileNamed(VQLibraryViewController *pane, const QString &name) {
  for (VQThumbnailCtrl *tile : pane->iconCtrl->tiles())
    if (tile->node() && tile->node()->name() == name) return tile;
  return nullptr;
}

VQStoryNodePtr nodeNamed(VQDocument &doc, const QString &name) {
  for (const auto &child : doc.story()->library()->rootNode()->children())
    if (child->name() == name) return child;
  return nullptr;
}

bool complete(const VQThumbnailCtrl *tile) {
  return tile && tile->view()->status == 0 && !tile->view()->image.isNull() && tile->node()->asset()->duration > 0;
}

// Right-clicks the tile and, when the menu shown has the item of that title
// enabled, triggers it (or only answers that it could).
bool chooseFromTileMenu(VQLibraryViewController *pane, VQThumbnailCtrl *tile, const QString &title,
                        bool trigger = true) {
  QWidget *viewport = pane->iconView->viewport();
  const QPoint at = tile->view()->mapTo(viewport, tile->view()->rect().center());
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
  QCoreApplication::sendEvent(viewport, &click);
  auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
  if (!menu) return false;
  QAction *item = menuItemTitled(menu, title);
  const bool enabled = item && item->isEnabled();
  menu->close();
  if (enabled && trigger) item->trigger();
  return enabled;
}

// Clicks the tile with that button through its window, as the window system
// delivers the press; scrolled to first, as a user would: the grid places
// tiles only where they can be seen. False when it cannot be reached.
bool clickTile(VQLibraryViewController *pane, const QString &name, Qt::MouseButton button) {
  QWidget *viewport = pane->iconView->viewport();
  QScrollBar *bar = pane->iconView->verticalScrollBar();
  auto inView = [&](VQThumbnailCtrl *tile) {
    if (!tile || !tile->view()->isVisible()) return false;
    QWidget *shown = tile->view();
    return viewport->rect().contains(viewport->mapFromGlobal(shown->mapToGlobal(shown->rect().center())));
  };
  for (int at = bar->minimum(); !inView(tileNamed(pane, name)) && at <= bar->maximum();
       at += std::max(1, bar->pageStep() / 2)) {
    bar->setValue(at);
    QCoreApplication::processEvents();
  }
  // The steps may pass over the end: the last tile shows at the bottom.
  if (!inView(tileNamed(pane, name))) {
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
  }
  VQThumbnailCtrl *tile = tileNamed(pane, name);
  if (!inView(tile)) return false;
  QWidget *view = tile->view();
  QWidget *top = view->window();
  const QPoint at = view->mapTo(top, view->rect().center());
  QWidget *hit = top->childAt(at);
  if (!top->windowHandle() || !(hit == view || view->isAncestorOf(hit))) {
    ADD_FAILURE() << "the tile is not under the pointer at " << at.x() << "," << at.y() << ": "
                  << (hit ? hit->metaObject()->className() : "nothing") << " is";
    return false;
  }
  QTest::mouseClick(top->windowHandle(), button, {}, at);
  return true;
}

// Right-clicks the tile and clicks the item of that title in the menu shown.
bool clickTileMenuItem(VQLibraryViewController *pane, const QString &name, const QString &title) {
  if (!clickTile(pane, name, Qt::RightButton)) return false;
  auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
  if (!menu) return false;
  QAction *item = menuItemTitled(menu, title);
  if (!item || !item->isEnabled()) {
    menu->close();
    return false;
  }
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
  return true;
}

// The Info tab's rows as the inspector shows them, "title: value".
QStringList infoRows(VQInspectorViewController *inspector) {
  QStringList rows;
  for (VQInspectorGroupCtrl *group : inspector->groupsForTab(QStringLiteral("Info")))
    for (VQParamCtrl *row : group->children())
      rows << row->paramInfo().value(VQParamKey::uiName).toString() + QStringLiteral(": ") +
                  row->paramInfo().value(VQParamKey::value).toString();
  return rows;
}

struct ShownProject {
  ScriptedPresenterScope scope;
  ShownPaneProject shown;
  std::shared_ptr<VQDocument> doc = shown.doc;
  VQLibraryViewController *pane = shown.pane;
  ShownProject() {
    // The grid places tiles only where it can be seen: in the shown window.
    windowControllerOf(*doc)->window()->resize(1400, 900);
    windowControllerOf(*doc)->window()->show();
  }
  bool importsDone() const { return doc->importLog().importId() == -1 && !doc->importLog().assets().isEmpty(); }
};
} // namespace

TEST(LibraryImportProgress, EachFileCompletesWhenItsOwnJobEnds) {
  // 300 small stills; the 11th to the 14th hold the importer's four workers,
  // so every later file waits for as long as they are held.
  QTemporaryDir dir;
  QStringList paths;
  std::vector<std::unique_ptr<HeldFile>> held;
  for (int i = 1; i <= 300; ++i) {
    const QString path = dir.filePath(QString::asprintf("still_%03d.png", i));
    paths << path;
    if (i >= 11 && i <= 14) {
      held.push_back(std::make_unique<HeldFile>(path));
      ASSERT_TRUE(held.back()->ok());
      continue;
    }
    QImage image(32, 18, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i % 360, 200, 220));
    ASSERT_TRUE(image.save(path));
  }
  ShownProject p;
  p.scope.presenter.answerOpenPanel(paths);
  p.doc->importMedia(nullptr);

  // The first ten are complete, the tiles in view with their pictures, while
  // the held ones read and the rest have not started.
  auto name = [](int i) { return QString::asprintf("still_%03d", i); };
  ASSERT_TRUE(spinUntil([&] {
    for (int i = 1; i <= 10; ++i) {
      const VQStoryNodePtr node = nodeNamed(*p.doc, name(i));
      if (!node || node->asset()->status != 0 || !(node->asset()->duration > 0)) return false;
    }
    return true;
  })) << "the first files complete before the import ends";
  QStringList shown;
  ASSERT_TRUE(spinUntil([&] {
    shown.clear();
    for (int i = 1; i <= 10; ++i)
      if (VQThumbnailCtrl *tile = tileNamed(p.pane, name(i))) {
        if (!complete(tile)) return false;
        shown << name(i);
      }
    return !shown.isEmpty();
  }));
  EXPECT_EQ(shown.first(), "still_001");
  for (const QString name : {"still_012", "still_150", "still_300"}) {
    const VQStoryNodePtr node = nodeNamed(*p.doc, name);
    ASSERT_TRUE(node) << name.toStdString();
    EXPECT_EQ(node->asset()->status, 1) << name.toStdString();
  }
  EXPECT_NE(p.doc->importLog().importId(), -1);
  // The progress counts the files finished, no more; it may reach its count
  // a moment after the tiles show theirs.
  QProgressBar *progress = p.pane->toolbarView->progress;
  EXPECT_FALSE(progress->isHidden());
  EXPECT_EQ(progress->maximum(), 300);
  EXPECT_TRUE(spinUntil([&] { return progress->value() >= 10; }));
  EXPECT_EQ(progress->value(), 10);

  for (const auto &file : held) file->release();
  ASSERT_TRUE(spinUntil([&] { return p.importsDone(); }, 120000));
  int done = 0, failed = 0;
  for (const auto &child : p.doc->story()->library()->rootNode()->children()) {
    if (child->isMediaBin()) continue;
    done += child->asset()->status == 0 ? 1 : 0;
    failed += VQIsFailedImport(child->asset()) ? 1 : 0;
  }
  // The held ones answered with bytes that are no picture: read, or failed.
  EXPECT_EQ(done + failed, 300);
  EXPECT_GE(done, 296);
  ASSERT_TRUE(spinUntil([&] { return p.pane->iconCtrl->pendingPictures() == 0; }));
  EXPECT_TRUE(progress->isHidden());
}

TEST(LibraryImportProgress, FailedImportIsShownRetriedAndNotReadAgainOnOpen) {
  QTemporaryDir dir;
  // Cut short to nothing, as an interrupted copy leaves a file.
  const QString damaged = libfix::writeText(dir, "damaged.mov", QByteArray());
  const QString good = libfix::writeMovie(dir, "good.mov", 0.5);
  ASSERT_FALSE(damaged.isEmpty() || good.isEmpty());
  ShownProject p;
  NoteRecorder failures(p.doc.get(), {VQImportDidFailNotification});
  p.scope.presenter.answerOpenPanel({damaged});
  p.doc->importMedia(nullptr);
  ASSERT_TRUE(spinUntil([&] { return p.importsDone(); }));

  // The tile says it failed and why; the banner names it once.
  ASSERT_TRUE(spinUntil([&] { return tileNamed(p.pane, "damaged"); }));
  VQThumbnailCtrl *tile = tileNamed(p.pane, "damaged");
  EXPECT_EQ(tile->view()->statusText(), "FAILED");
  EXPECT_EQ(tile->view()->failure, "empty file");
  EXPECT_EQ(tile->view()->toolTip(), "Could not import damaged: empty file");
  EXPECT_EQ(p.pane->failureList->messages(), QStringList{"Could not import damaged.mov: empty file"});
  EXPECT_EQ(failures.notes.size(), 1);
  EXPECT_TRUE(chooseFromTileMenu(p.pane, tile, "Remove \"damaged\"", false));

  // Saved and reopened: still failed, and nothing is read again.
  const QString package = dir.filePath("Failed.vqproj");
  ASSERT_TRUE(p.doc->saveTo(package));
  {
    VQDocument reopened;
    NoteRecorder again(&reopened, {VQImportDidFailNotification});
    ASSERT_TRUE(reopened.readFromPath(package));
    EXPECT_TRUE(reopened.importLog().assets().isEmpty()) << "no import started";
    const VQStoryNodePtr node = nodeNamed(reopened, "damaged");
    ASSERT_TRUE(node);
    EXPECT_TRUE(VQIsFailedImport(node->asset()));
    EXPECT_EQ(VQImportErrorOf(node->asset()), "empty file");
    QCoreApplication::processEvents();
    EXPECT_TRUE(again.notes.isEmpty());
  }

  // The file replaced by a good one, Retry from the tile's menu imports it.
  ASSERT_TRUE(QFile::remove(damaged));
  ASSERT_TRUE(QFile::copy(good, damaged));
  ASSERT_TRUE(chooseFromTileMenu(p.pane, tileNamed(p.pane, "damaged"), "Retry \"damaged\""));
  ASSERT_TRUE(spinUntil([&] {
    VQThumbnailCtrl *now = tileNamed(p.pane, "damaged");
    return p.doc->importLog().importId() == -1 && p.doc->importLog().assets().size() == 2 && complete(now);
  }));
  const VQStoryNodePtr node = nodeNamed(*p.doc, "damaged");
  EXPECT_EQ(node->asset()->status, 0);
  EXPECT_TRUE(VQImportErrorOf(node->asset()).isEmpty());
  EXPECT_EQ(failures.notes.size(), 1) << "no new failure";
  EXPECT_TRUE(p.pane->failureList->messages().isEmpty()) << "the banner goes with the file imported";
  EXPECT_TRUE(p.pane->failureList->isHidden());
  EXPECT_FALSE(p.doc->undoManager()->canUndo());

  // A complete asset offers no Retry.
  EXPECT_FALSE(chooseFromTileMenu(p.pane, tileNamed(p.pane, "damaged"), "Retry \"damaged\"", false));
}

namespace {
// A PNG whose first image data chunk has one CRC byte flipped: its header
// reads, its picture does not.
QString writePngWithBadDataCrc(const QTemporaryDir &dir, const QString &name) {
  const QString path = libfix::writePng(dir, name);
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadWrite)) return {};
  QByteArray bytes = file.readAll();
  const qsizetype type = bytes.indexOf("IDAT");
  if (type < 4) return {};
  const auto length = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(bytes.constData() + type - 4));
  bytes[type + 4 + qsizetype(length)] = char(bytes[type + 4 + qsizetype(length)] ^ 0x5a);
  file.seek(0);
  return file.write(bytes) == bytes.size() ? path : QString();
}

// What the process writes on its standard error while it lives.
class StderrCapture {
public:
  StderrCapture() : file_(std::tmpfile()), saved_(::dup(2)) {
    std::fflush(stderr);
    if (file_) ::dup2(::fileno(file_), 2);
  }
  ~StderrCapture() { restore(); }
  QByteArray restore() {
    if (saved_ < 0) return text_;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
    if (file_) {
      std::rewind(file_);
      char block[4096];
      for (size_t n; (n = std::fread(block, 1, sizeof block, file_)) > 0;) text_.append(block, qsizetype(n));
      std::fclose(file_);
    }
    return text_;
  }

private:
  FILE *file_;
  int saved_;
  QByteArray text_;
};
} // namespace

TEST(LibraryImportProgress, AStillThatCannotBeDecodedFailsWithTheReadersWords) {
  QTemporaryDir dir;
  const QString damaged = writePngWithBadDataCrc(dir, "crc.png");
  const QString good = libfix::writePng(dir, "fine.png");
  ASSERT_FALSE(damaged.isEmpty() || good.isEmpty());
  ShownProject p;
  p.scope.presenter.answerOpenPanel({damaged, good});
  StderrCapture errors;
  // The library's Import button, as a user imports.
  QTest::mouseClick(p.pane->toolbarView->importButton, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return p.importsDone(); }));
  ASSERT_TRUE(spinUntil([&] { return tileNamed(p.pane, "crc") && complete(tileNamed(p.pane, "fine")); }));
  VQThumbnailCtrl *tile = tileNamed(p.pane, "crc");
  EXPECT_EQ(tile->view()->statusText(), "FAILED");
  const QString why = "damaged image data: IDAT: CRC error";
  EXPECT_EQ(tile->view()->failure, why);
  EXPECT_EQ(p.pane->failureList->messages(), QStringList{"Could not import crc.png: " + why});
  // The library keeps the failed asset with why, for the next opening.
  const VQStoryNodePtr failed = nodeNamed(*p.doc, "crc");
  ASSERT_TRUE(failed);
  EXPECT_TRUE(VQIsFailedImport(failed->asset()));
  EXPECT_EQ(VQImportErrorOf(failed->asset()), why);
  // Shown again (selected, in the viewer): the reader never speaks on stderr.
  ASSERT_TRUE(clickTile(p.pane, "crc", Qt::LeftButton));
  endEvent();
  EXPECT_FALSE(errors.restore().contains("libpng")) << errors.restore().constData();
}

TEST(LibraryImportProgress, RetryKeepsTheGridWhereItWasAndTakesTheBannerAway) {
  // Enough stills for the grid to scroll, the damaged one amid them: Retry
  // is chosen from its tile with the grid scrolled down to it, short of the
  // end (where the banner going would shorten the scroll).
  QTemporaryDir dir;
  QStringList paths;
  for (int i = 1; i <= 90; ++i) paths << libfix::writePng(dir, QString::asprintf("still_%02d.png", i));
  const QString damaged = writePngWithBadDataCrc(dir, "still_45_damaged.png");
  const QString good = libfix::writePng(dir, "good.png");
  paths.insert(45, damaged);
  ASSERT_FALSE(paths.contains(QString()) || good.isEmpty());
  ShownProject p;
  p.scope.presenter.answerOpenPanel(paths);
  QTest::mouseClick(p.pane->toolbarView->importButton, Qt::LeftButton);
  // The grid places only the tiles in sight: the damaged one is not, yet.
  ASSERT_TRUE(spinUntil([&] { return p.importsDone() && !p.pane->failureList->isHidden(); }));

  ASSERT_TRUE(QFile::remove(damaged));
  ASSERT_TRUE(QFile::copy(good, damaged));
  ASSERT_TRUE(clickTileMenuItem(p.pane, "still_45_damaged", QStringLiteral("Retry \"still_45_damaged\"")));
  QScrollBar *bar = p.pane->iconView->verticalScrollBar();
  const int scrolled = bar->value();
  ASSERT_GT(scrolled, 0) << "the damaged tile needs the grid scrolled";
  ASSERT_LT(scrolled, bar->maximum() - 100);
  ASSERT_TRUE(spinUntil([&] { return p.doc->importLog().importId() == -1 && complete(tileNamed(p.pane, "still_45_damaged")); }));
  endEvent();
  EXPECT_EQ(bar->value(), scrolled);
  QWidget *viewport = p.pane->iconView->viewport();
  QWidget *tile = tileNamed(p.pane, "still_45_damaged")->view();
  EXPECT_TRUE(tile->isVisible() && viewport->rect().contains(viewport->mapFromGlobal(tile->mapToGlobal(tile->rect().center()))))
      << "the retried tile stays in sight";
  EXPECT_TRUE(p.pane->failureList->messages().isEmpty());
  EXPECT_TRUE(p.pane->failureList->isHidden());
}

namespace {
// The bytes of the file at path, or empty.
QByteArray bytesOf(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct stat statOf(const QString &path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st;
}

// Writes bytes over the file where it is (its inode stays) and gives it back
// the modification time it had.
bool overwriteKeepingTime(const QString &path, const QByteArray &bytes) {
  const struct stat before = statOf(path);
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  const bool timed = ::futimens(fd, times) == 0;
  return ::close(fd) == 0 && written && timed;
}

// Puts a new file of those bytes in the path's place, with the replaced one's
// modification time.
bool renameOverKeepingTime(const QString &path, const QByteArray &bytes) {
  const struct stat before = statOf(path);
  const QString fresh = path + QStringLiteral(".new");
  {
    QFile file(fresh);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return false;
  }
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  if (::utimensat(AT_FDCWD, QFile::encodeName(fresh).constData(), times, 0) != 0) return false;
  return ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0;
}
} // namespace

TEST(LibraryImportProgress, ADamagedFileReplacedWhereItIsImportsOnRetry) {
  // Each damaged file fails, is replaced by a good one at the same path in
  // a way that keeps its modification time, and Retry, clicked in the tile's
  // menu, imports the good one: nothing read of the damaged file is served.
  QTemporaryDir dir;
  const QByteArray movie = bytesOf(libfix::writeMovie(dir, "good.mov", 0.5));
  const QByteArray sound = bytesOf(libfix::writeWav(dir, "good.wav", 0.5));
  ASSERT_FALSE(movie.isEmpty() || sound.isEmpty());
  const QByteArray noise("not a movie, only words where the header should be. ");
  auto repeated = [&](qsizetype size) { return noise.repeated(size / noise.size() + 1).left(size); };
  struct Case {
    const char *name;
    QByteArray damaged, good;
    bool (*replace)(const QString &, const QByteArray &);
  } cases[] = {
      {"renamed_over.mov", repeated(4000), movie, renameOverKeepingTime},
      {"rewritten.mov", repeated(4000), movie, overwriteKeepingTime},
      {"same_size.mov", repeated(movie.size()), movie, overwriteKeepingTime},
      {"sound.wav", repeated(4000), sound, overwriteKeepingTime},
  };
  QStringList paths;
  for (const Case &c : cases) paths << libfix::writeText(dir, c.name, c.damaged);
  ShownProject p;
  p.scope.presenter.answerOpenPanel(paths);
  p.doc->importMedia(nullptr);
  ASSERT_TRUE(spinUntil([&] { return p.importsDone(); }));
  for (const Case &c : cases) {
    const VQStoryNodePtr node = nodeNamed(*p.doc, QFileInfo(c.name).completeBaseName());
    ASSERT_TRUE(node) << c.name;
    EXPECT_TRUE(VQIsFailedImport(node->asset())) << c.name;
  }

  VQInspectorViewController *inspector = windowControllerOf(*p.doc)->inspectorViewController();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    const QString name = QFileInfo(c.name).completeBaseName();
    const struct stat before = statOf(paths[i]);
    ASSERT_TRUE(c.replace(paths[i], c.good)) << c.name;
    const struct stat after = statOf(paths[i]);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << c.name;
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << c.name;
    // Selected, the failed tile's Info tab says why it failed.
    ASSERT_TRUE(clickTile(p.pane, name, Qt::LeftButton)) << c.name;
    EXPECT_TRUE(spinUntil([&] { return infoRows(inspector).filter(QStringLiteral("Import Failed: ")).size() == 1; }))
        << c.name << ": " << infoRows(inspector).join(", ").toStdString();
    ASSERT_TRUE(clickTileMenuItem(p.pane, name, QStringLiteral("Retry \"%1\"").arg(name))) << c.name;
    ASSERT_TRUE(spinUntil([&] { return p.doc->importLog().importId() == -1 && complete(tileNamed(p.pane, name)); }))
        << c.name << " imports once replaced";
    EXPECT_TRUE(VQImportErrorOf(nodeNamed(*p.doc, name)->asset()).isEmpty()) << c.name;
    // The tile the menu was for is the one selected: the Info tab lets go of
    // the failure and shows the file read.
    EXPECT_TRUE(spinUntil([&] {
      const QStringList rows = infoRows(inspector);
      return rows.filter(QStringLiteral("Import Failed")).isEmpty() && rows.filter(QStringLiteral("File Size: ")).size() == 1 &&
             !rows.contains(QStringLiteral("File Size: "));
    })) << c.name << ": " << infoRows(inspector).join(", ").toStdString();
  }
}

TEST(LibraryImportProgress, AfterReopeningTheTileDrawnSelectedActsOnTheFirstClick) {
  QTemporaryDir dir;
  QStringList paths;
  for (const char *name : {"first.png", "second.png", "third.png"}) paths << libfix::writePng(dir, name);
  ASSERT_FALSE(paths.contains(QString()));
  const QString package = dir.filePath("Stills.vqproj");
  {
    ShownProject p;
    p.scope.presenter.answerOpenPanel(paths);
    p.doc->importMedia(nullptr);
    ASSERT_TRUE(spinUntil([&] { return p.importsDone() && complete(tileNamed(p.pane, "second")); }));
    ASSERT_TRUE(clickTile(p.pane, "second", Qt::LeftButton));
    ASSERT_TRUE(p.doc->saveTo(package));
  }
  auto reopened = std::make_shared<VQDocument>();
  ASSERT_TRUE(reopened->readFromPath(package));
  reopened->makeWindowControllers();
  QWidget *window = windowControllerOf(*reopened)->window();
  window->resize(1400, 900);
  window->show();
  VQLibraryViewController *pane = windowControllerOf(*reopened)->libraryViewController();
  ASSERT_TRUE(spinUntil([&] { return tileNamed(pane, "second") && tileNamed(pane, "second")->isSelected(); }));
  auto selected = [&] {
    const QVariantList selection = reopened->selection();
    const VQStoryNodePtr node = selection.size() == 1 ? selection[0].value<VQStoryNodePtr>() : nullptr;
    return node && node->name() == "second";
  };
  // Whatever the document held at opening, a click on the tile drawn selected
  // makes it the selection (inspector and viewer follow it).
  ASSERT_TRUE(clickTile(pane, "second", Qt::LeftButton));
  endEvent();
  EXPECT_TRUE(selected());
  const quint64 changes = reopened->selectionChanges();
  // Once told, a click on it again is no new selection.
  ASSERT_TRUE(clickTile(pane, "second", Qt::LeftButton));
  endEvent();
  EXPECT_EQ(reopened->selectionChanges(), changes);
}
