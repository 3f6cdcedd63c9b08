/*
 * Exercises a settings store kept in an INI file and the recent documents list built on top of it.
 * A read answers with the stored value if there is one, then with the value registered from the
 * resource, then with an empty value of the asked type. Most tests give the store a path in a
 * temporary folder of their own, declared first so that it outlives the store; the test mode case
 * goes through the process-wide standard() store instead. Saving is checked by opening a second
 * object on the same path.
 */
#include "kit/VQDefaults.h"
#include "kit/VQRecentDocuments.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(VQDefaultsTest, RegisteredValuesFromTheResourceComeBackUntilSet) {
  QTemporaryDir dir;
  VQDefaults defaults(dir.filePath("d.ini"));
  ASSERT_TRUE(defaults.registerDefaultsFromResource());
  struct Row {
    const char *key;
    QVariant registered;
  };
  const Row rows[] = {
      {"stillDuration", 5},          {"stillDurationUnit", "Seconds"},
      {"transitionDuration", 1},     {"showWelcomeWindowAtLaunch", true},
      {"logActivity", false},        {"sceneHeadersBold", true},
      {"timeDisplayUnit", "Timecode"}, {"screenplayFontSize", 12},
  };
  // Both sides are compared as text, so the numeric type the resource yields does not matter: 5
  // and 5.0 both read "5".
  for (const Row &row : rows)
    EXPECT_EQ(defaults.objectForKey(row.key).toString(), row.registered.toString()) << row.key;
  EXPECT_TRUE(defaults.dictionaryForKey("ZAProjectTitleToUUID").isEmpty());

  // Both new values differ from the registered ones (7 against 5, false against true), so a read
  // that skipped the stored value would fail.
  defaults.setInteger("stillDuration", 7);
  defaults.setBool("showWelcomeWindowAtLaunch", false);
  EXPECT_EQ(defaults.integerForKey("stillDuration"), 7);
  EXPECT_FALSE(defaults.boolForKey("showWelcomeWindowAtLaunch"));
  defaults.removeObjectForKey("stillDuration");
  EXPECT_EQ(defaults.integerForKey("stillDuration"), 5); // registered value again
}

TEST(VQDefaultsTest, TypedReadsOfStoredValuesSurviveTheFile) {
  QTemporaryDir dir;
  const QString file = dir.filePath("d.ini");
  {
    VQDefaults writer(file);
    writer.setBool("sparseView", true);
    writer.setInteger("screenplayFontSize", 14);
    writer.setDouble("transitionDuration", 1.5);
    writer.setString("startTimecode", "01:00:00:00");
    writer.setObject("ZAProjectTitleToUUID", QVariantMap{{"My Film", "6F1C-AA"}});
    writer.setObject("list", QStringList{"a", "b"});
    // An INI file writes a list of one like a plain string, so reading it back as a list means
    // turning a lone string into one element.
    writer.setObject("one", QStringList{"only"});
    writer.synchronize();
  }
  VQDefaults reader(file); // a fresh reader sees the file's text, not live values
  EXPECT_TRUE(reader.boolForKey("sparseView"));
  EXPECT_EQ(reader.integerForKey("screenplayFontSize"), 14);
  EXPECT_DOUBLE_EQ(reader.doubleForKey("transitionDuration"), 1.5);
  // The fraction is cut, not rounded: rounding 1.5 would give 2, and QString::toInt() on the text
  // "1.5" would give 0.
  EXPECT_EQ(reader.integerForKey("transitionDuration"), 1);
  EXPECT_EQ(reader.stringForKey("startTimecode"), "01:00:00:00");
  EXPECT_EQ(reader.dictionaryForKey("ZAProjectTitleToUUID").value("My Film").toString(), "6F1C-AA");
  EXPECT_EQ(reader.stringListForKey("list"), QStringList({"a", "b"}));
  EXPECT_EQ(reader.stringListForKey("one"), QStringList({"only"}));
}

TEST(VQDefaultsTest, UnknownKeysAndAMissingResourceGiveEmptyAnswers) {
  QTemporaryDir dir;
  VQDefaults defaults(dir.filePath("d.ini"));
  EXPECT_FALSE(defaults.registerDefaultsFromResource(":/no-such-list.json"));
  EXPECT_TRUE(defaults.registeredDefaults().isEmpty());
  EXPECT_FALSE(defaults.boolForKey("appLaunched"));
  EXPECT_EQ(defaults.integerForKey("stillDuration"), 0);
  EXPECT_EQ(defaults.stringForKey("screenplayFont"), QString());
  EXPECT_TRUE(defaults.dictionaryForKey("ZAProjectTitleToUUID").isEmpty());
}

TEST(VQDefaultsTest, TestModeNeverTouchesTheUsersSettings) {
  const QString userFile =
      QSettings(QSettings::IniFormat, QSettings::UserScope, "Velmora", "Velmora").fileName();
  // The user's file may already be there on the machine running the test, so the check below is
  // that its presence has not changed.
  const bool existed = QFileInfo::exists(userFile);
  const QString testFile = VQDefaults::enterTestMode();
  EXPECT_NE(QFileInfo(testFile).absoluteFilePath(), QFileInfo(userFile).absoluteFilePath());
  VQDefaults::standard().setBool("appLaunched", true);
  VQDefaults::standard().synchronize();
  EXPECT_TRUE(QFileInfo::exists(testFile));
  EXPECT_EQ(QFileInfo::exists(userFile), existed);
  EXPECT_EQ(VQDefaults::standard().integerForKey("stillDuration"), 5); // registered in test mode too

  VQDefaults::enterTestMode(); // a new test starts clean
  EXPECT_FALSE(VQDefaults::standard().boolForKey("appLaunched"));
}

// While writes are held nothing reaches the file, neither through
// synchronize() nor through QSettings' own save when the event loop runs;
// reads answer the held values, and letting go writes them all.
TEST(VQDefaultsTest, HeldWritesReachTheFileWhenLetGo) {
  QTemporaryDir dir;
  const QString path = dir.filePath("held.ini");
  VQDefaults defaults(path);
  defaults.holdWrites();
  defaults.setInteger("stillDuration", 9);
  defaults.setBool("NSRunning", true);
  defaults.synchronize();
  // QSettings saves itself through an event it posts to its own object; delivering the posted
  // events here gives that save its chance to run.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_EQ(defaults.integerForKey("stillDuration"), 9);

  defaults.releaseWrites();
  QSettings written(path, QSettings::IniFormat);
  EXPECT_EQ(written.value("stillDuration").toInt(), 9);
  EXPECT_TRUE(written.value("NSRunning").toBool());

  // Let go, changes are saved as before.
  defaults.setInteger("stillDuration", 3);
  defaults.synchronize();
  EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("stillDuration").toInt(), 3);
}

TEST(VQRecentDocumentsTest, MostRecentFirstWithoutDuplicatesAndCapped) {
  QTemporaryDir dir;
  VQDefaults defaults(dir.filePath("d.ini"));
  VQRecentDocuments recent(defaults, 3);
  // With a cap of 3 the list goes A, then B A, then C B A; the second A moves to the front (A C
  // B), and D pushes B out, leaving D A C.
  for (const char *name : {"A.vqproj", "B.vqproj", "C.vqproj", "A.vqproj", "D.vqproj"})
    recent.noteDocument(dir.filePath(name));
  const QStringList expected{dir.filePath("D.vqproj"), dir.filePath("A.vqproj"), dir.filePath("C.vqproj")};
  EXPECT_EQ(recent.paths(), expected);
  recent.removeDocument(dir.filePath("A.vqproj"));
  // A second list over the same store sees the removal, so the paths live in the store and not in
  // the list object.
  EXPECT_EQ(VQRecentDocuments(defaults).paths(), QStringList({expected[0], expected[2]}));
  recent.clear();
  EXPECT_TRUE(recent.paths().isEmpty());
}

} // namespace
