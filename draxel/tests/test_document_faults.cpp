// A project meets faults without losing anything: a save that cannot go in
// place at a quit goes to the rescue folder, a bogus library is refused
// before it is read, and a package read with losses (or from a newer
// version) says so and is not written over behind the user's back.

#include "document/VQDocument.h"
#include "document/VQProjectPackage.h"
#include "document_test_support.h"
#include "kit/VQPackageDocumentController.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>

namespace {

QByteArray faultFileBytes(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void faultWriteBytes(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// The project renamed: a change that leaves an undo step.
void changeFaultProject(DocumentProject &p, const QString &name) {
  p.doc->updateAssets({{"AssetList", QVariantList{VQVariantFromObject(VQObject::newWithObject(p.renamed(p.movie, name)))}},
                       {"title", "Rename"}});
  ASSERT_TRUE(p.doc->isDocumentEdited());
}

// A folder on a tmpfs of its own, filled to the last byte; unmounted after.
// Needs the right to mount (the test is skipped without it).
struct FullFolder {
  FullFolder(const QString &path, bool mount) : path(path) {
    QDir().mkpath(path);
    mounted = mount && ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, "size=256k") == 0;
  }
  ~FullFolder() {
    if (mounted) ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
  }
  void fill() {
    QFile filler(QDir(path).filePath("filler"));
    if (!filler.open(QIODevice::WriteOnly)) return;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
  }
  QString path;
  bool mounted = false;
};

long faultPeakResidentKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

} // namespace

// A titled project whose package cannot be written at a quit by signal
// (its disk full, its folder gone) is kept in the rescue folder, which the
// next start offers; untitled ones go there as always. Only a project
// kept nowhere counts as lost.
TEST(DocumentFaults, QuitWithoutAskingRescuesWhatCannotBeSavedInPlace) {
  enum class Fault { FolderGone, DiskFull, Untitled };
  for (const Fault fault : {Fault::FolderGone, Fault::DiskFull, Fault::Untitled}) {
    SCOPED_TRACE(int(fault));
    QTemporaryDir dir;
    const QString rescue = dir.filePath("Autosave");
    const QString projects = dir.filePath("projects");
    FullFolder full(projects, fault == Fault::DiskFull);
    if (fault == Fault::DiskFull && !full.mounted) {
      std::puts("(no tmpfs can be mounted here: the full-disk case is left out)");
      continue;
    }
    VQPackageDocumentController controller([] { return std::make_shared<VQDocument>(); }, VQDefaults::standard());
    DocumentProject p;
    controller.addDocument(p.doc);
    const QString package = QDir(projects).filePath("Relia.vqproj");
    if (fault != Fault::Untitled) ASSERT_TRUE(p.doc->saveTo(package));
    const QByteArray before = faultFileBytes(package + "/library");
    changeFaultProject(p, "rescued-take.mov");
    if (fault == Fault::FolderGone) ASSERT_TRUE(QDir(projects).removeRecursively());
    if (fault == Fault::DiskFull) full.fill();

    EXPECT_TRUE(controller.closeAllDocumentsWithoutAsking(rescue)) << "the changes were kept somewhere";
    EXPECT_TRUE(p.doc->isClosed());
    const QString kept = p.doc->rescuedPath();
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_TRUE(kept.startsWith(rescue)) << kept.toStdString();
    EXPECT_TRUE(faultFileBytes(kept + "/library").contains("rescued-take.mov"));
    EXPECT_FALSE(p.doc->changesKeptNowhere());
    if (fault == Fault::DiskFull) EXPECT_EQ(faultFileBytes(package + "/library"), before) << "the old package is intact";
    if (fault != Fault::Untitled) EXPECT_EQ(p.doc->path(), package) << "the project still belongs where it was";
  }
}

TEST(DocumentFaults, ChangesKeptNowhereAreReported) {
  QTemporaryDir dir;
  const QString blocked = dir.filePath("not-a-folder");
  faultWriteBytes(blocked, "a file where the rescue folder would go");
  DocumentProject p;
  changeFaultProject(p, "nowhere.mov");
  VQDocumentError error;
  EXPECT_FALSE(p.doc->closeWithoutAsking(blocked + "/Autosave", &error));
  EXPECT_TRUE(p.doc->changesKeptNowhere());
  EXPECT_FALSE(error.message.isEmpty());
}

// A library whose size is not its archive's, or past any sensible bound, is
// refused from its size and first bytes alone: the open answers at once and
// the process never holds the file.
TEST(DocumentFaults, BogusLibrarySizesAreRefusedBeforeReading) {
  QTemporaryDir dir;
  DocumentProject p;
  const QString good = dir.filePath("Good.vqproj");
  ASSERT_TRUE(p.doc->saveTo(good));
  const QByteArray archive = faultFileBytes(good + "/library");
  ASSERT_GT(archive.size(), 40);
  constexpr qint64 kTwoGiB = qint64(2) << 30;
  struct Case {
    const char *name;
    QByteArray head;  // the first bytes; the file is then made kTwoGiB long (sparse)
    bool sparse;
  };
  QByteArray hugeHeader = archive.left(16);
  const quint64 huge = quint64(kTwoGiB) - 16;
  memcpy(hugeHeader.data() + 8, &huge, 8);
  const Case cases[] = {
      {"zeros", QByteArray(), true},
      {"a valid header, then zeros", archive.left(40), true},
      {"a header claiming 2 GB over zeros", hugeHeader, true},
      {"a real archive with bytes past its end", archive + QByteArray(64, '\0'), false},
      {"a truncated archive", archive.left(archive.size() - 8), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString package = dir.filePath(QStringLiteral("%1.vqproj").arg(&c - cases));
    QDir().mkpath(package);
    QFile library(package + "/library");
    ASSERT_TRUE(library.open(QIODevice::WriteOnly));
    library.write(c.head);
    if (c.sparse) ASSERT_TRUE(library.resize(kTwoGiB));
    library.close();
    const long peakBefore = faultPeakResidentKiB();
    QElapsedTimer timer;
    timer.start();
    VQDocument doc;
    VQDocumentError error;
    EXPECT_FALSE(doc.readFromPackage(package, VQProjectPackage::kTypeName, &error));
    EXPECT_LT(timer.elapsed(), 5000) << "a generous net: the refusal reads 16 bytes";
    EXPECT_LT(faultPeakResidentKiB() - peakBefore, 64 * 1024) << "the file was not read";
    EXPECT_EQ(error.code, VQProjectPackage::kUnreadableCode);
    EXPECT_TRUE(error.message.contains(QFileInfo(package).fileName())) << error.message.toStdString();
  }
  // The untouched package still opens.
  VQDocument doc;
  EXPECT_TRUE(doc.readFromPackage(good, VQProjectPackage::kTypeName, nullptr));
}

// A library with a reference damaged opens with a notice of what was lost,
// a copy of it as it was beside it, and is written over only by a Save the
// user chooses; at a quit by signal its changes go to the rescue folder.
TEST(DocumentFaults, DamagedLibraryOpensWithANoticeAndIsKept) {
  QTemporaryDir dir;
  ScriptedPresenterScope scope;
  DocumentProject p;
  const QString good = dir.filePath("Good.vqproj");
  ASSERT_TRUE(p.doc->saveTo(good));
  const QByteArray archive = faultFileBytes(good + "/library");

  // A reference word overwritten with an index no object has: found by trying
  // the words from the end (the objects' chunks) until one reads as absent
  // rather than refusing the whole archive.
  const QString damaged = dir.filePath("Damaged.vqproj");
  std::shared_ptr<VQDocument> doc;
  for (qsizetype at = archive.size() - 32; at > 64 && !doc; at -= 8) {
    QByteArray bytes = archive;
    const quint64 nowhere = (quint64(1) << 40) * 4 + 1;
    memcpy(bytes.data() + at, &nowhere, 8);
    QDir(damaged).removeRecursively();
    QDir().mkpath(damaged);
    faultWriteBytes(damaged + "/library", bytes);
    auto candidate = std::make_shared<VQDocument>();
    if (candidate->readFromPath(damaged) && !candidate->readNotice().isEmpty()) doc = candidate;
  }
  ASSERT_TRUE(doc) << "no single damaged reference read as absent";
  const QByteArray damagedBytes = faultFileBytes(damaged + "/library");
  EXPECT_TRUE(doc->readNotice().contains("Damaged.vqproj")) << doc->readNotice().toStdString();
  EXPECT_TRUE(doc->readNotice().contains("could not be found")) << doc->readNotice().toStdString();
  const QString backup = dir.filePath("Damaged backup.vqproj");
  EXPECT_EQ(faultFileBytes(backup + "/library"), damagedBytes);
  EXPECT_TRUE(doc->readNotice().contains(backup)) << doc->readNotice().toStdString();
  // Opening it again keeps the one copy.
  VQDocument again;
  ASSERT_TRUE(again.readFromPath(damaged));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("Damaged backup 2.vqproj")));

  // The notice is shown with the window.
  doc->makeWindowControllers();
  doc->showWindows();
  ASSERT_FALSE(scope.presenter.alerts.isEmpty());
  EXPECT_EQ(scope.presenter.alerts.last().informativeText.contains("could not be found"), true);

  // Changes do not autosave in place.
  doc->setAutosaveDelay(1);
  doc->noteUnsavedChange();
  EXPECT_FALSE(doc->autosaveScheduled());
  EXPECT_FALSE(doc->autosave());
  EXPECT_EQ(faultFileBytes(damaged + "/library"), damagedBytes);
  // A Save the user chooses writes it, and it is an ordinary project again.
  EXPECT_TRUE(doc->save());
  EXPECT_NE(faultFileBytes(damaged + "/library"), damagedBytes);
  EXPECT_EQ(doc->overwrite(), VQPackageDocument::Overwrite::Free);
  EXPECT_EQ(faultFileBytes(backup + "/library"), damagedBytes) << "the copy stays";
}

// A package of a newer version opens, says that parts may be missing, and
// is never saved over: a quit by signal rescues its changes, a Save asks for
// a new place.
TEST(DocumentFaults, NewerVersionIsNeverWrittenOver) {
  QTemporaryDir dir;
  ScriptedPresenterScope scope;
  DocumentProject p;
  const QString package = dir.filePath("Future.vqproj");
  ASSERT_TRUE(p.doc->saveTo(package));
  QByteArray bytes = faultFileBytes(package + "/library");
  ASSERT_GE(bytes.size(), 40);
  quint64 version = 0;
  memcpy(&version, bytes.constData() + 32, 8);
  ASSERT_EQ(version, 0x10000u) << "the version word follows the root header and its own";
  version = 0x20000;
  memcpy(bytes.data() + 32, &version, 8);
  faultWriteBytes(package + "/library", bytes);

  VQDocument doc;
  ASSERT_TRUE(doc.readFromPath(package));
  EXPECT_TRUE(doc.readNotice().contains("newer version")) << doc.readNotice().toStdString();
  EXPECT_EQ(doc.overwrite(), VQPackageDocument::Overwrite::Elsewhere);
  doc.noteUnsavedChange();
  EXPECT_FALSE(doc.autosave());
  // Save asks where; cancelled, nothing is written.
  EXPECT_FALSE(doc.save());
  EXPECT_EQ(faultFileBytes(package + "/library"), bytes);
  const QString rescue = dir.filePath("Autosave");
  EXPECT_TRUE(doc.closeWithoutAsking(rescue));
  EXPECT_TRUE(doc.rescuedPath().startsWith(rescue));
  EXPECT_EQ(faultFileBytes(package + "/library"), bytes) << "the newer package is as it was";

  VQDocument other;
  ASSERT_TRUE(other.readFromPath(package));
  other.noteUnsavedChange();
  scope.presenter.answerSavePanel(dir.filePath("Copy"));
  EXPECT_TRUE(other.save());
  EXPECT_EQ(other.path(), dir.filePath("Copy.vqproj"));
  EXPECT_EQ(faultFileBytes(package + "/library"), bytes);
}
