/*
 * Saves small packages into a temporary folder, stops some of the saves at a chosen step, and
 * checks what a later read finds. The fixture first writes a package of old entries; most tests
 * then save new entries over it or disturb its folder, read it back, and list the parent folder to
 * catch anything left beside it. Interruptions come from a fault hook that is called with each
 * step and answers with the fault to apply. The parameterized test combines steps, faults and both
 * ways of swapping the packages, then recovers and saves again without a hook.
 */
#include "kit/VQPackageStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Step = VQPackageStore::Step;
using Fault = VQPackageStore::Fault;

// Every file under a folder, by relative path, with its bytes.
QMap<QString, QByteArray> snapshot(const QString &root) {
  // Keyed by relative path, so two snapshots are equal only when the same files hold the same
  // bytes. Empty folders do not show up in it.
  QMap<QString, QByteArray> files;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    files.insert(QDir(root).relativeFilePath(path), f.readAll());
  }
  return files;
}

struct VQPackageStoreTest : ::testing::Test {
  // Must stay above the package path, whose initializer uses this folder; members are initialized
  // in the order of declaration.
  QTemporaryDir folder;
  QString package = folder.filePath("Story.vqproj");
  VQPackageStore::Entries oldEntries{{"library", QByteArray(4096, 'L')}, {"ui-settings", "old ui"}};
  // Both entries differ from the old ones, so a package mixing old and new parts equals neither
  // set.
  VQPackageStore::Entries newEntries{{"library", QByteArray(8192, 'N')}, {"ui-settings", "new ui"}};

  void SetUp() override {
    VQPackageStore store;
    // A fatal failure here makes the test framework skip the test body, so no test runs without
    // the old package in place.
    ASSERT_TRUE(store.write(package, oldEntries));
  }
  VQPackageStore::Entries readBack() {
    VQPackageStore::Entries e;
    // Asks for these two names only, so extra files in the package go unnoticed here; tests that
    // care about them list the folder themselves.
    EXPECT_TRUE(VQPackageStore::read(package, {"library", "ui-settings"}, &e));
    return e;
  }
};

TEST_F(VQPackageStoreTest, CompletedSaveReplacesThePackageWhole) {
  VQPackageStore store;
  QFile stray(package + "/stray-from-before");
  ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
  stray.close();
  ASSERT_TRUE(store.write(package, newEntries));
  EXPECT_EQ(readBack(), newEntries);
  EXPECT_EQ(QDir(package).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({"library", "ui-settings"})); // written whole: nothing carried over
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({"Story.vqproj"})); // no temporary left beside it
}

TEST_F(VQPackageStoreTest, AReadClearsTheFoldersOfAKilledSave) {
  VQPackageStore store;
  // The kill comes once the entries are synced but before the swap, so the old package is still in
  // place and the temporary folder stays behind.
  store.setFaultHook([](Step step, const QString &) { return step == Step::EntriesSynced ? Fault::Kill : Fault::None; });
  ASSERT_FALSE(store.write(package, newEntries));
  const QStringList leftovers = QDir(folder.path()).entryList({".Story.vqproj.saving-*"}, QDir::Dirs | QDir::Hidden);
  ASSERT_EQ(leftovers.size(), 1);
  // A read that fails (another package's name) removes nothing of this one's.
  EXPECT_FALSE(VQPackageStore::read(folder.filePath("Other.vqproj"), {"library"}, nullptr));
  EXPECT_EQ(QDir(folder.path()).entryList({".Story.vqproj.saving-*"}, QDir::Dirs | QDir::Hidden), leftovers);
  // This read does two things: it returns the old entries, and it clears the leftover folder, as
  // the listing below shows.
  EXPECT_EQ(readBack(), oldEntries);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({"Story.vqproj"}));
}

TEST_F(VQPackageStoreTest, ReadIgnoresExtraEntriesAndLeavesOutMissingOnes) {
  QDir(package).mkdir("Thumbnails");
  QFile extra(package + "/notes.txt");
  ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
  extra.write("x");
  extra.close();
  QFile::remove(package + "/ui-settings");
  VQPackageStore::Entries e;
  ASSERT_TRUE(VQPackageStore::read(package, {"library", "ui-settings", "Thumbnails"}, &e));
  // The read succeeds with a single entry: ui-settings was removed, Thumbnails is a folder and not
  // a file, and notes.txt was not asked for.
  EXPECT_EQ(e.keys(), QStringList({"library"}));
  EXPECT_EQ(e.value("library"), oldEntries.value("library"));
}

TEST_F(VQPackageStoreTest, ReadRefusesWhatIsNotADirectory) {
  QFile plain(folder.filePath("flat.vqproj"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  QString error;
  EXPECT_FALSE(VQPackageStore::read(plain.fileName(), {"library"}, nullptr, &error));
  EXPECT_FALSE(VQPackageStore::read(folder.filePath("missing.vqproj"), {"library"}, nullptr, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(VQPackageStoreTest, UnsafeEntryNamesAreRefused) {
  VQPackageStore store;
  for (const QString name : {"../escape", "a/b", "..", ""}) {
    QString error;
    EXPECT_FALSE(store.write(package, {{name, "x"}}, &error)) << qPrintable(name);
  }
  EXPECT_EQ(readBack(), oldEntries);
  // From inside the package, "../escape" would land in the parent folder, so that is where it is
  // looked for.
  EXPECT_FALSE(QFile::exists(folder.filePath("escape")));
}

// One case of the parameterized test: where the save is stopped, how, and whether the store may
// exchange the two packages in one operation.
struct Interruption {
  Step step;
  Fault fault;
  bool exchange;
};

class VQPackageStoreInterruptedSave : public VQPackageStoreTest, public ::testing::WithParamInterface<Interruption> {};

TEST_P(VQPackageStoreInterruptedSave, LeavesTheOldPackageByteIdenticalOrTheNewOneWhole) {
  const Interruption p = GetParam();
  const auto before = snapshot(package);
  VQPackageStore store;
  store.setExchangeAvailable(p.exchange);
  bool hit = false;
  store.setFaultHook([&](Step step, const QString &) {
    // The fault strikes only the first time the step is reached; later calls let the save go on.
    if (step != p.step || hit)
      return Fault::None;
    hit = true;
    return p.fault;
  });
  const bool saved = store.write(package, newEntries);
  // Without this a step that is never reached would leave the case testing nothing.
  ASSERT_TRUE(hit);
  EXPECT_FALSE(saved);

  VQPackageStore::recover(package); // what the next open or save does first
  // From Swapped on, the new package must stand although write returned false. Before that, the
  // old bytes must be back, even at OldMovedAside, where recover has to return the old package to
  // its place.
  const bool afterSwap = p.step == Step::Swapped || p.step == Step::OldRemoved;
  if (afterSwap)
    EXPECT_EQ(readBack(), newEntries);
  else
    EXPECT_EQ(snapshot(package), before);

  // The next save works and clears every leftover.
  VQPackageStore clean;
  clean.setExchangeAvailable(p.exchange);
  ASSERT_TRUE(clean.write(package, newEntries));
  EXPECT_EQ(readBack(), newEntries);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({"Story.vqproj"}));
}

// Gives 22 cases: 2 faults times 5 steps with the exchange, and 2 times 6 without it.
std::vector<Interruption> interruptions() {
  std::vector<Interruption> list;
  for (bool exchange : {true, false})
    for (Fault fault : {Fault::Kill, Fault::Fail})
      for (Step step : {Step::TemporaryCreated, Step::EntryWritten, Step::EntriesSynced, Step::OldMovedAside,
                        Step::Swapped, Step::OldRemoved})
        if (!exchange || step != Step::OldMovedAside) // only the fallback moves the old package aside
          list.push_back({step, fault, exchange});
  return list;
}

std::string interruptionName(const ::testing::TestParamInfo<Interruption> &info) {
  // Indexed by the numeric value of the step, so the names must keep the order of the enum. A
  // killed swap with the exchange becomes "Swapped_Killed_Exchange".
  static const char *steps[] = {"TemporaryCreated", "EntryWritten", "EntriesSynced",
                                "OldMovedAside", "Swapped", "OldRemoved"};
  return std::string(steps[int(info.param.step)]) + (info.param.fault == Fault::Kill ? "_Killed" : "_Failed") +
         (info.param.exchange ? "_Exchange" : "_RenameAside");
}

INSTANTIATE_TEST_SUITE_P(VQPackageStoreEveryStep, VQPackageStoreInterruptedSave, ::testing::ValuesIn(interruptions()), interruptionName);

TEST_F(VQPackageStoreTest, TrailingSlashNamesTheSamePackage) {
  VQPackageStore store;
  ASSERT_TRUE(store.write(package + "/", newEntries));
  EXPECT_EQ(readBack(), newEntries);
  // The listing would also show a second package or a temporary folder created under a name
  // derived from the slash.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({"Story.vqproj"}));
}

TEST_F(VQPackageStoreTest, FirstSaveCreatesThePackage) {
  VQPackageStore store;
  // SetUp wrote only Story.vqproj, so this save has no old package to replace.
  const QString fresh = folder.filePath("New.vqproj");
  ASSERT_TRUE(store.write(fresh, newEntries));
  VQPackageStore::Entries e;
  ASSERT_TRUE(VQPackageStore::read(fresh, newEntries.keys(), &e));
  EXPECT_EQ(e, newEntries);
}

} // namespace
