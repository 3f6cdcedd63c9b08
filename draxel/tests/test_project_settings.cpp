// Project settings: the tables, the defaults, and the engine dictionary the
// project file stores, in both directions.

#include "document/VQProjectSettings.h"
#include "library/VQObject.h"
#include "library/VQTagNode.h"
#include "library_fixtures.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict.h"
#include "vqbase/vq_string.h"
#include "vqbase/vq_value.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
// Reads the engine dictionary directly, without VQProjectSettings, so that what was written is not
// judged by the class under test. A value that is no string becomes an invalid QVariant but keeps
// its key, so it still counts towards the size.
QVariantMap engineEntries(const std::shared_ptr<VQObject> &object) {
  QVariantMap out;
  const auto dict = vq_query<zi_dict>(object->base());
  const auto keys = dict->_keys();
  const auto values = dict->_values();
  // Keys and values come as two arrays in the same order, so one index serves both.
  for (uint64_t i = 0; i < keys->_count(); ++i) {
    const auto value = vq_query<zi_string>(values->_element(i));
    out.insert(VQQString(vq_query<zi_string>(keys->_element(i))), value ? QVariant(VQQString(value)) : QVariant());
  }
  return out;
}
} // namespace

TEST(ProjectSettings, TablesAndDefaults) {
  EXPECT_EQ(VQProjectSettings::videoFrameRateStrings(),
            (QStringList{"23.976", "24", "25", "29.97", "30", "47.952", "48", "59.94", "60"}));
  const QVariantMap &rates = VQProjectSettings::videoFrameRateTable();
  // The rate "30" is held as an integer, while "59.94" is held as the ratio 60000 / 1001, about
  // 59.94006, and not as the rounded number its label shows.
  EXPECT_EQ(rates.value("30").typeId(), QMetaType::Int);
  EXPECT_DOUBLE_EQ(rates.value("59.94").toDouble(), 60000.0 / 1001.0);
  EXPECT_EQ(VQProjectSettings::videoResolutionTable().value("Medium (480p - SD)").toList(), (QVariantList{854, 480}));
  EXPECT_EQ(VQProjectSettings::audioFormatStrings(), (QStringList{"Stereo", "Mono"}));
  // These are display forms joined by bullets. The default structure checked below is in the
  // stored form, joined by slashes.
  EXPECT_EQ(VQProjectSettings::storyStructureStrings(), (QStringList{"Show", "Show \u2022 Scene \u2022 Shot"}));

  EXPECT_TRUE(VQProjectSettings::containsKey("project.format.next.clip"));
  // Keys are matched with their full dotted prefix, so the bare last part does not count.
  EXPECT_FALSE(VQProjectSettings::containsKey("title"));

  const QVariantMap defaults = VQProjectSettings::defaultSettings()->dict();
  EXPECT_EQ(defaults.size(), 7);
  EXPECT_EQ(defaults.value("project.video.frameRate"), "29.97");
  EXPECT_EQ(defaults.value("project.structure"), "Show/Scene/Shot");
  EXPECT_EQ(defaults.value("project.title"), "Untitled");
  EXPECT_EQ(defaults.value("project.format.next.clip"), "YES");
}

// The two threads ask for the tables in opposite order, which gives both tables a chance of being
// asked for first by either thread. Equal addresses mean that both threads were given one and the
// same table.
TEST(ProjectSettings, TablesAreBuiltOnceUnderTwoThreads) {
  const QVariantMap *rates[2] = {};
  const QVariantMap *sizes[2] = {};
  std::thread a([&] { rates[0] = &VQProjectSettings::videoFrameRateTable(); sizes[0] = &VQProjectSettings::videoResolutionTable(); });
  std::thread b([&] { sizes[1] = &VQProjectSettings::videoResolutionTable(); rates[1] = &VQProjectSettings::videoFrameRateTable(); });
  // Both threads must have ended before the pointers they wrote are read.
  a.join();
  b.join();
  EXPECT_EQ(rates[0], rates[1]);
  EXPECT_EQ(sizes[0], sizes[1]);
  EXPECT_EQ(rates[0]->size(), 9);
  EXPECT_EQ(sizes[0]->size(), 7);
}

// Starts from the seven defaults, takes one away and adds a foreign one. The engine dictionary
// must still have seven entries: the missing key is written as an empty string and "x" is left
// out.
TEST(ProjectSettings, EngineDictionaryHasExactlyTheSevenStrings) {
  QVariantMap settings = VQProjectSettings::defaultSettings()->dict();
  settings.remove("project.screenplay.path");
  settings.insert("x", "extra");
  // The accented letter and the bullet check that text outside ASCII survives the way into engine
  // strings and back.
  settings.insert("project.title", QString::fromUtf8("Caf\u00e9 \u2022 one"));
  const auto object = VQProjectSettings(settings).vqdict();
  const QVariantMap entries = engineEntries(object);
  EXPECT_EQ(entries.size(), 7);
  EXPECT_FALSE(entries.contains("x"));
  EXPECT_EQ(entries.value("project.screenplay.path"), QString(""));

  // Reading back gives the seven values again, the absent one as "".
  QVariantMap expected = settings;
  expected.remove("x");
  // A null QString equals an empty one in Qt, so this matches the "" that was stored.
  expected.insert("project.screenplay.path", QString());
  EXPECT_EQ(VQProjectSettings(object).dict(), expected);
}

// Reading is looser than writing about keys but strict about types: the unknown key "other" is
// kept because its value is a string, while the numeric title is dropped with one log line.
TEST(ProjectSettings, ReadingKeepsStringEntriesOnly) {
  double number = 3;
  const vq_sptr<zi_value> three = zi_value::create(vq_type_float64, &number, 1);
  const vq_sptr<zi_string> mono = zi_string::create("Mono"), kept = zi_string::create("kept");
  // The engine call takes pairs of a key and the address of a value, and the closing nullptr ends
  // the list.
  const auto withNumber = VQObject::newWithObject(
      zi_dict::create("project.title", &three, "project.audio.format", &mono, "other", &kept, nullptr));
  VQLogCapture log;
  const QVariantMap dict = VQProjectSettings(withNumber).dict();
  EXPECT_EQ(log.count("error reading entry for key: project.title"), 1);
  EXPECT_EQ(dict, (QVariantMap{{"project.audio.format", "Mono"}, {"other", "kept"}}));

  // With no object, a wrapper around a null engine object, or an engine object that is no
  // dictionary, the result is an empty dictionary and not a failure.
  EXPECT_TRUE(VQProjectSettings(std::shared_ptr<VQObject>()).dict().isEmpty());
  EXPECT_TRUE(VQProjectSettings(VQObject::newWithObject(vq_sptr<zi_object>())).dict().isEmpty());
  const auto array = VQObject::newWithObject(zi_array::create());
  EXPECT_TRUE(VQProjectSettings::initWithVQObject(array)->dict().isEmpty());
}

// Stored values win over the defaults, except that an empty string counts as not set. Here the
// rate goes from "29.97" to "25" and "x" is added, while the empty title leaves "Untitled" in
// place.
TEST(ProjectSettings, StoredSettingsOverDefaultsAndStructureForms) {
  const vq_sptr<zi_string> empty = zi_string::create(""), rate = zi_string::create("25"), x = zi_string::create("y");
  const auto stored = VQObject::newWithObject(
      zi_dict::create("project.title", &empty, "project.video.frameRate", &rate, "x", &x, nullptr));
  QVariantMap expected = VQProjectSettings::defaultSettings()->dict();
  expected.insert("project.video.frameRate", "25");
  expected.insert("x", "y");
  EXPECT_EQ(VQProjectSettings::overDefaults(stored)->dict(), expected);
  EXPECT_EQ(VQProjectSettings::overDefaults(nullptr)->dict(), VQProjectSettings::defaultSettings()->dict());

  // Bullets become slashes, and "Project/" is put in front unless it is there already. So the
  // bulleted Show, Scene, Shot gives "Project/Show/Scene/Shot", and "Project/Show" stays as it is.
  const std::pair<QString, QString> forms[] = {{"Show \u2022 Scene \u2022 Shot", "Project/Show/Scene/Shot"},
                                               {"Show/Scene/Shot", "Project/Show/Scene/Shot"},
                                               {"Project/Show", "Project/Show"},
                                               {"Show", "Project/Show"}};
  for (const auto &[text, structure] : forms) EXPECT_EQ(VQProjectSettings::normalizedStructure(text), structure) << text.toStdString();
}
