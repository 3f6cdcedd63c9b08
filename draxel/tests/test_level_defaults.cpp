// Default metadata of the assets the program makes itself, by level, and the
// story arc of an arc clip.

#include "library/VQLevelDefaults.h"
#include "library/VQTagNode.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_keyframe.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {
// Gives the stored object untyped; the readers below cast it and deal with a missing or
// differently typed entry.
vq_sptr<zi_object> entry(const vq_sptr<zi_dict> &meta, const char *key) {
  return meta->_value_for_key(zi_string::create(key));
}
QString textOf(const vq_sptr<zi_dict> &meta, const char *key) {
  auto text = vq_query<zi_string>(entry(meta, key));
  return text ? VQQString(text) : QStringLiteral("<none>");
}
// Reports a failure when the entry is missing or not float64. The -1 it returns for a missing
// value matches none of the durations expected here.
double f64Of(const vq_sptr<zi_dict> &meta, const char *key) {
  auto value = vq_query<zi_value>(entry(meta, key));
  EXPECT_TRUE(value && value->_type() == vq_type_float64) << key;
  return value ? value->element_as<double>(0) : -1;
}
// Keeps the order in which the dictionary lists its keys, which the comparison below relies on.
QStringList keysOf(const vq_sptr<zi_dict> &meta) {
  QStringList keys;
  auto array = meta->_keys();
  for (uint64_t i = 0; i < array->_count(); ++i) keys << VQQString(vq_query<zi_string>(array->_element(i)));
  return keys;
}
} // namespace

TEST(LevelDefaults, KeysTypesAndDurationsByLevel) {
  const QString shared = "end,file-duration,level,name,notes,start,tags,used,version";
  // One row per level. "clip" and "Clip" are separate levels: they share their keys, but only the
  // capitalised one is expected to have the type "video,audio".
  struct Case {
    const char *level;
    QString extraKeys; // beyond the shared ones
    const char *type, *version;
    double duration;
  } cases[] = {
      {"Project",
       "creator,date-created,enabled,file-created,file-modified,file-size,genre,height,locked,logline,muted,omitted,"
       "rating,synopsis,timescale,type,url,volume,width",
       "", "1", 0.0},
      {"ArcClip", "arc-barrier,arc-conflict,arc-goal,story-arc,type", "arc", "1", 10.0},
      {"TextClip", "enabled,locked,rating,timescale,type", "text", "1", 10.0},
      {"TransitionClip", "enabled,locked,rating,timescale,type", "transition", "1", 1.0},
      {"Scene", "date-created,enabled,height,locked,muted,omitted,rating,timescale,type,url,volume,width", "", "001", 0.0},
      {"clip", "date-created,enabled,height,locked,muted,omitted,rating,timescale,type,url,volume,width", "", "001", 0.0},
      {"Clip", "date-created,enabled,height,locked,muted,omitted,rating,timescale,type,url,volume,width", "video,audio",
       "001", 0.0},
      {"AudioClip", "date-created,enabled,height,locked,muted,omitted,rating,timescale,type,url,volume,width", "audio",
       "001", 0.0},
  };
  for (const auto &c : cases) {
    const vq_sptr<zi_asset> asset = VQCreateAssetWithLevel("Intro scene", c.level, nullptr);
    ASSERT_TRUE(asset) << c.level;
    const vq_sptr<zi_dict> meta = asset->_meta();
    QStringList expected = (shared + "," + c.extraKeys).split(',');
    // Only the expected list is sorted, so the test also requires the dictionary to give its keys
    // in ascending order.
    expected.sort();
    EXPECT_EQ(keysOf(meta), expected) << c.level;
    EXPECT_EQ(textOf(meta, "level"), QLatin1String(c.level));
    EXPECT_EQ(textOf(meta, "name"), QStringLiteral("Intro scene"));
    EXPECT_EQ(textOf(meta, "type"), QLatin1String(c.type)) << c.level;
    EXPECT_EQ(textOf(meta, "version"), QLatin1String(c.version)) << c.level;
    EXPECT_EQ(f64Of(meta, "start"), 0.0);
    EXPECT_EQ(f64Of(meta, "end"), c.duration) << c.level;
    EXPECT_EQ(f64Of(meta, "file-duration"), c.duration) << c.level;
    // Not every level has this key: ArcClip's list lacks it, and reading it there would report a
    // failure.
    if (meta->_value_for_key(zi_string::create("timescale"))) {
      EXPECT_EQ(f64Of(meta, "timescale"), 0.0);
    }
  }
}

TEST(LevelDefaults, ClipUrlsKeepTheNameAsWritten) {
  const vq_sptr<zi_dict> clip = VQCreateAssetWithLevel("My take 2", "Clip", nullptr)->_meta();
  // The spaces stay as they are, with no percent-encoding, and the extension follows the level:
  // .mov for a clip, .wav for sound.
  EXPECT_EQ(textOf(clip, "url"), QStringLiteral("file:///path/to/My take 2.mov"));
  const vq_sptr<zi_dict> sound = VQCreateAssetWithLevel("Room tone", "AudioClip", nullptr)->_meta();
  EXPECT_EQ(textOf(sound, "url"), QStringLiteral("file:///path/to/Room tone.wav"));
  EXPECT_EQ(textOf(VQCreateAssetWithLevel("x", "CLIP", nullptr)->_meta(), "url"), QString());
}

TEST(LevelDefaults, ProjectNamesItsCreatorAndDate) {
  const vq_sptr<zi_dict> project = VQDefaultProjectMeta("Film");
  // Compared with the function's own answer, since the name depends on the machine; the next check
  // keeps two empty names from passing as a match.
  EXPECT_EQ(textOf(project, "creator"), VQUserFullName());
  EXPECT_FALSE(VQUserFullName().isEmpty());
  EXPECT_EQ(textOf(project, "genre"), QStringLiteral("Comedy"));
  EXPECT_FALSE(textOf(project, "date-created").isEmpty());
  for (const char *key : {"rating", "muted", "locked", "omitted", "used"}) EXPECT_EQ(textOf(project, key), "0") << key;
  EXPECT_EQ(textOf(project, "enabled"), "1");
}

TEST(LevelDefaults, ArcKeyframesFollowTheDuration) {
  // A length of 30 instead of the default 10 shows that the key times scale with the duration.
  const vq_sptr<zi_asset> arc = VQCreateArcAsset("Arc", nullptr, 30.0);
  auto pin = vq_query<zi_animpin>(arc->_meta()->_value_for_key(zi_string::create("story-arc")));
  ASSERT_TRUE(pin);
  EXPECT_EQ(VQQString(pin->_name()), QStringLiteral("Intensity"));
  auto range = pin->_range();
  ASSERT_TRUE(range);
  // The range is held as int32, while the key values below are read as doubles.
  EXPECT_EQ(range->_type(), vq_type_int32);
  EXPECT_EQ(range->element_as<int>(0), 0);
  EXPECT_EQ(range->element_as<int>(1), 100);
  auto keys = vq_query<zi_array>(pin->_state()->_value_for_key(zi_animpin::kKeyFramesKey()));
  ASSERT_TRUE(keys);
  // Must stop the test on a mismatch, because the loop indexes four expected entries.
  ASSERT_EQ(keys->_count(), 4u);
  // The inner times are 0.333 and 0.666 of the duration, not exact thirds: 30 * 0.333 = 9.99 and
  // 30 * 0.666 = 19.98. The last key sits on the end itself.
  const struct {
    double time, value;
    const char *notes;
  } expected[] = {{0, 0, "SETUP"}, {9.99, 50, "CONFLICT"}, {19.98, 100, "CLIMAX"}, {30, 0, "RESOLUTION"}};
  for (uint64_t i = 0; i < 4; ++i) {
    auto key = vq_query<zi_keyframe>(keys->_element(i));
    ASSERT_TRUE(key);
    // Allows for the rounding of a computed time, where the values can be compared exactly.
    EXPECT_DOUBLE_EQ(key->_time(), expected[i].time);
    EXPECT_EQ(key->_value()->element_as<double>(0), expected[i].value);
    EXPECT_EQ(key->_interpolation(), 1);
    EXPECT_EQ(VQQString(key->_notes()), QLatin1String(expected[i].notes));
  }
  EXPECT_EQ(f64Of(arc->_meta(), "end"), 30.0);
}

TEST(LevelDefaults, SameNameGivesNewHandlesAndEqualMetadata) {
  const vq_sptr<zi_asset> a = VQCreateAssetWithLevel("Shot", "TextClip", nullptr);
  const vq_sptr<zi_asset> b = VQCreateAssetWithLevel("Shot", "TextClip", nullptr);
  // The name plays no part in identity: two assets made alike get different handles.
  EXPECT_NE(zi_handle::compare(a->_handle().get(), b->_handle().get()), 0);
  // Equal even if made at different moments, as a TextClip's keys include no creation date.
  EXPECT_EQ(a->_meta()->_compare(b->_meta()), 0);
}
