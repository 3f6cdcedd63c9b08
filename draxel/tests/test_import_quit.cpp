// A quit by signal lands at any point of imports and deletes of many stills
// in an untitled project with its window: the project closes (rescued) and
// goes away while its import still runs, and nothing is freed twice or
// touched after it is gone (run it under AddressSanitizer or valgrind to see
// the second half of that).

#include "imported_media_deletion.h"
#include "document_test_support.h"
#include "kit/VQPackageDocumentController.h"
#include "shell/VQSignalQuit.h"
#include "library/VQEngineBridge.h"
#include "library/VQLibrary.h"
#include "story/VQStory.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <random>

namespace {
QList<QUrl> writeStills(const QTemporaryDir &dir, const QString &prefix, int count) {
  QList<QUrl> urls;
  QImage picture(64, 36, QImage::Format_RGB32);
  for (int i = 0; i < count; ++i) {
    picture.fill(QColor::fromHsv(i * 7 % 360, 200, 200));
    const QString path = dir.filePath(QStringLiteral("%1-%2.png").arg(prefix).arg(i, 3, 10, QLatin1Char('0')));
    picture.save(path);
    urls << QUrl::fromLocalFile(path);
  }
  return urls;
}

int stillsUnderRoot(VQDocument &doc) {
  int count = 0;
  for (const VQStoryNodePtr &child : doc.story()->library()->rootNode()->children()) count += child->asset() ? 1 : 0;
  return count;
}
} // namespace

TEST(ImportQuit, QuitBySignalWhileImportingAfterDeletesLeavesNothingDangling) {
  QTemporaryDir dir;
  const QList<QUrl> stills = writeStills(dir, "still", 200);
  // The quit lands at a different point of the last import each round.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    VQPackageDocumentController controller([] { return std::make_shared<VQDocument>(); }, VQDefaults::standard());
    DocumentProject p;
    controller.addDocument(p.doc);
    p.doc->makeWindowControllers();
    const VQStoryNodePtr root = p.doc->story()->library()->rootNode();
    p.doc->importAssetsFromURLs(stills, root, -1, nullptr, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.doc->importLog().assets().size() == 1 && p.doc->importLog().importId() == -1; },
                                120000));
    deleteImportedMedia(*p.doc);
    p.doc->importAssetsFromURLs(stills.mid(0, 50), root, -1, nullptr, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stillsUnderRoot(*p.doc) > 0; }, 60000));
    deleteImportedMedia(*p.doc);
    p.doc->importAssetsFromURLs(stills, root, -1, nullptr, std::nullopt);
    QTest::qWait(round * 40);

    std::weak_ptr<VQDocument> gone = p.doc;
    p.doc.reset();
    EXPECT_TRUE(controller.closeAllDocumentsWithoutAsking(dir.filePath(QStringLiteral("Autosave%1").arg(round))));
    EXPECT_TRUE(gone.expired()) << "the closed project went away with its import still running";
    // What the import had queued for the main thread finds no project.
    QTest::qWait(50);
  }
}

// Real signals, once or twice, at random points of imports and deletes: the
// quit runs once however many signals come, closes every project once, and
// the projects go away with their imports still running. Run it under
// AddressSanitizer to see that nothing is freed twice on the way. Answers
// the faults seen, each told on stderr.
namespace {
int signalQuitFaults() {
  QTemporaryDir dir;
  const QList<QUrl> stills = writeStills(dir, "still", 120);
  // A watchdog far off: this run judges the quit, not its time.
  VQSignalQuit::setBounds(3600, 60, 1);
  std::mt19937 random(20261217);
  int faults = 0;
  const auto fault = [&faults](int round, const char *what) {
    ++faults;
    std::fprintf(stderr, "round %d: %s\n", round, what);
  };
  for (int round = 0; round < 12; ++round) {
    const int signalCount = 1 + round % 2;
    VQPackageDocumentController controller([] { return std::make_shared<VQDocument>(); }, VQDefaults::standard());
    DocumentProject p;
    controller.addDocument(p.doc);
    p.doc->makeWindowControllers();
    const VQStoryNodePtr root = p.doc->story()->library()->rootNode();
    VQSignalQuit signalQuit;
    int quits = 0;
    bool quitDone = false;
    QObject::connect(&signalQuit, &VQSignalQuit::quitRequested, [&] {
      ++quits;
      // The second signal comes while the quit is closing projects.
      if (signalCount == 2) ::raise(SIGTERM);
      controller.closeAllDocumentsWithoutAsking(dir.filePath(QStringLiteral("Autosave%1").arg(round)));
      QTest::qWait(20);
      quitDone = true;
    });
    p.doc->importAssetsFromURLs(stills, root, -1, nullptr, std::nullopt);
    if (!QTest::qWaitFor([&] { return stillsUnderRoot(*p.doc) > 0; }, 60000)) fault(round, "the import did not start");
    QTest::qWait(int(random() % 60));
    deleteImportedMedia(*p.doc);
    p.doc->importAssetsFromURLs(stills.mid(0, 40), root, -1, nullptr, std::nullopt);
    if (random() % 2) deleteImportedMedia(*p.doc);
    QTest::qWait(int(random() % 60));
    std::weak_ptr<VQDocument> gone = p.doc;
    p.doc.reset();
    ::raise(SIGTERM);
    if (!QTest::qWaitFor([&] { return quitDone; }, 60000)) fault(round, "no quit");
    // Later turns of the event loop start no second quit.
    QTest::qWait(30);
    if (quits != 1) fault(round, "the quit ran more than once");
    if (!controller.documents().isEmpty()) fault(round, "a project stayed open");
    if (!gone.expired()) fault(round, "the closed project stayed");
  }
  return faults;
}
} // namespace

TEST(ImportQuit, SignalsAtRandomPointsOfImportsAndDeletesQuitOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a process of its own: the signals' watchdog stays armed in it.
  EXPECT_EXIT(std::_Exit(signalQuitFaults() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}
