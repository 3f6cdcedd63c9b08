// Engine values read as program values: numbers by kind, vectors, strings,
// containers, pins, keyframes, tags through the story, handles; asset
// dictionaries with their defaults; the typed metadata getters.

#include "kit/VQVector.h"
#include "library/VQEngineDictBuilder.h"
#include "library/VQObject.h"
#include "library/VQValueConversion.h"
#include "library_fixtures.h"
#include "nodes/VQPin.h"
#include "story/VQStory.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_icc.h"
#include "vqbase/vq_keyframe.h"
#include "vqbase/vq_library.h"
#include "vqbase/vq_storynode.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {
// Builds an engine value whose type code follows from the C++ element type and whose size is the
// element count, so one helper serves scalars and vectors alike.
template <class T> vq_sptr<zi_value> valueOf(std::vector<T> elements) {
  return zi_value::create(vq_type_of<T>::value, elements.data(), elements.size());
}
vq_sptr<zi_tag> tagNamed(const char *name) { return zi_tag::create(zi_string::create(name), zi_array::create(), 1); }
} // namespace

TEST(ValueConversion, ScalarsKeepTheirKind) {
  VQLogCapture log;
  const struct {
    vq_sptr<zi_value> value;
    QMetaType::Type kind;
    double number;
  } cases[] = {
      {valueOf<int>({-7}), QMetaType::Int, -7},
      {valueOf<long long>({1ll << 40}), QMetaType::LongLong, double(1ll << 40)},
      {valueOf<unsigned int>({4000000000u}), QMetaType::UInt, 4e9},
      {valueOf<unsigned long long>({5}), QMetaType::ULongLong, 5},
      {valueOf<float>({0.5f}), QMetaType::Float, 0.5},
      {valueOf<double>({2.25}), QMetaType::Double, 2.25},
  };
  for (const auto &c : cases) {
    const QVariant v = NSValueFromVQValue(c.value);
    EXPECT_EQ(v.metaType().id(), int(c.kind)) << v.typeName();
    EXPECT_EQ(v.toDouble(), c.number);
  }
  const vq_sptr<zi_string> text = zi_string::create("Grüße");
  // Strings are elements too: the value holds one string object, passed by address with a count of
  // 1. The umlaut and the sharp s check that its bytes are decoded as UTF-8.
  EXPECT_EQ(NSValueFromVQValue(zi_value::create(vq_type_strings, &text, 1)), QVariant(QStringLiteral("Grüße")));
  EXPECT_TRUE(log.lines().isEmpty());
}

TEST(ValueConversion, VectorsAndUnexpectedTypes) {
  VQLogCapture log;
  const struct {
    vq_sptr<zi_value> value;
    const char *encoding;
  } vectors[] = {{valueOf<int>({1, 2}), "{?=ii}"},          {valueOf<long long>({1, 2, 3}), "{?=qqq}"},
                 {valueOf<unsigned int>({1, 2}), "{?=II}"}, {valueOf<float>({1, 2, 3, 4}), "{?=ffff}"},
                 {valueOf<double>({1, 2, 3}), "{?=ddd}"},   {valueOf<double>({0.5, 1.5}), "{?=dd}"}};
  for (const auto &c : vectors) {
    const QVariant v = NSValueFromVQValue(c.value);
    ASSERT_TRUE(VQVector::isVector(v)) << c.encoding;
    const VQVector vector = v.value<VQVector>();
    EXPECT_EQ(vector.encoding(), QLatin1String(c.encoding));
    // Checks the elements against the engine value itself, so order and numbers have to survive as
    // well as the encoding.
    for (int i = 0; i < vector.count(); ++i) EXPECT_EQ(vector.at(i), c.value->element_as<double>(i));
  }
  EXPECT_TRUE(log.lines().isEmpty());

  // No elements or more than four: nothing, silently.
  EXPECT_FALSE(NSValueFromVQValue(zi_value::create(vq_type_void, nullptr, 0)).isValid());
  // Five elements are one more than the largest supported vector. The result is an invalid
  // QVariant, unlike the unexpected types below, which give a number.
  EXPECT_FALSE(NSValueFromVQValue(valueOf<double>({1, 2, 3, 4, 5})).isValid());
  EXPECT_FALSE(NSValueFromVQValue(nullptr).isValid());
  EXPECT_TRUE(log.lines().isEmpty());

  // A type without a conversion gives the int 0 and one log line. The size is mentioned only for
  // several elements: unsigned ints convert in pairs but not in threes, and unsigned long longs
  // convert singly but not in pairs.
  const struct {
    vq_sptr<zi_value> value;
    const char *line;
  } odd[] = {{valueOf<short>({3}), "NSValueFromVQValue found a vq_value with an unexpected type: 2"},
             {valueOf<unsigned int>({1, 2, 3}), "NSValueFromVQValue found a vq_value with an unexpected type: 20 size: 3"},
             {valueOf<unsigned long long>({1, 2}), "NSValueFromVQValue found a vq_value with an unexpected type: 24 size: 2"}};
  for (const auto &c : odd) {
    // Emptied before each conversion so that the exact match covers this value alone.
    log.clear();
    const QVariant v = NSValueFromVQValue(c.value);
    EXPECT_EQ(v.metaType().id(), int(QMetaType::Int));
    EXPECT_EQ(v.toInt(), 0);
    EXPECT_EQ(log.lines(), QStringList{QLatin1String(c.line)});
  }
}

TEST(ValueConversion, ContainersPinsKeyframesHandlesAndOthers) {
  VQLogCapture log;
  VQStory story;
  const vq_sptr<zi_tag> tag = tagNamed("Night");
  const vq_sptr<zi_handle> handle = zi_handle::create();
  // Five entries go in and three come out: the library is logged as unknown and the null vanishes
  // silently. Positions therefore shift, and the handle moves from index 3 to 2.
  const vq_sptr<zi_array> array = vq_array_of({vq_sptr<zi_object>(zi_string::create("a")), tag,
                                               vq_sptr<zi_object>(zi_library::create()), handle, nullptr});
  // With the story the tag is the story's node for it.
  const QVariantList withStory = NSObjectFromVQObject(array, &story).toList();
  ASSERT_EQ(withStory.size(), 3);
  EXPECT_EQ(withStory[0], QVariant("a"));
  // Compares pointers, so the conversion has to return the node the story keeps for this tag and
  // not a new one.
  EXPECT_EQ(withStory[1].value<VQTagNodePtr>(), story.tagWithTag(tag));
  EXPECT_EQ(withStory[2].value<std::shared_ptr<VQHandle>>()->handle(), handle);
  EXPECT_EQ(log.lines(), QStringList{"NSObjectFromVQObject unknown vq_object"});

  // Without it, each tag is dropped with one warning.
  log.clear();
  const QVariantList bare = NSObjectFromVQObject(vq_array_of({tag, vq_sptr<zi_object>(tagNamed("Day"))}), nullptr).toList();
  EXPECT_TRUE(bare.isEmpty());
  EXPECT_EQ(log.count("warning: attempting to initialise tag without story"), 2);

  // Dictionaries keep entries whose values convert.
  log.clear();
  // The tag cannot be converted without a story, so its key "t" is missing from the result
  // altogether instead of holding an empty value.
  const QVariantMap map = NSObjectFromVQObject(vq_dict_of({{zi_string::create("n"), vq_value_of<int>({4})},
                                                           {zi_string::create("t"), tag},
                                                           {zi_string::create("s"), zi_string::create("x")}}),
                                               nullptr)
                              .toMap();
  EXPECT_EQ(map, (QVariantMap{{"n", 4}, {"s", "x"}}));

  // Pins carry their state; keyframes are their state.
  const vq_sptr<zi_vpin> pin = zi_vpin::create(zi_string::create("(float64)gain"), valueOf<double>({0.75}));
  const auto wrapped = NSObjectFromVQObject(pin, nullptr).value<std::shared_ptr<VQPin>>();
  ASSERT_TRUE(wrapped);
  // The wrapper refers to the same engine pin, while data() offers its state as program values.
  // The name keeps its "(float64)" prefix.
  EXPECT_EQ(wrapped->pin(), vq_sptr<zi_pin>(pin));
  EXPECT_EQ(wrapped->data().value("name"), QVariant("(float64)gain"));
  EXPECT_EQ(wrapped->data().value("value").toDouble(), 0.75);
  // No wrapper object here: a keyframe converts straight to a map with its time and notes.
  const QVariantMap key =
      NSObjectFromVQObject(zi_keyframe::create(1.5, valueOf<double>({9}), 1, zi_string::create("CLIMAX")), nullptr).toMap();
  EXPECT_EQ(key.value("time").toDouble(), 1.5);
  EXPECT_EQ(key.value("notes"), QVariant("CLIMAX"));

  // Colour profiles and null are nothing, silently.
  log.clear();
  EXPECT_FALSE(NSObjectFromVQObject(vq_sptr<zi_object>::borrow(vq_icc_profile_builtin(3)), nullptr).isValid());
  EXPECT_FALSE(NSObjectFromVQObject(nullptr, nullptr).isValid());
  EXPECT_TRUE(log.lines().isEmpty());
}

TEST(ValueConversion, AssetDictionaries) {
  VQLogCapture log;
  // A null asset gives the full set of defaults, whereas an asset without metadata, further down,
  // gives no dictionary at all.
  const std::optional<QVariantMap> defaults = assetToDict(nullptr, nullptr);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->size(), 21);
  // These defaults are strings even where the key suggests a number or a flag. A value read from
  // metadata keeps its own type, as the int rating 5 below shows, so callers meet both forms.
  for (const char *key : {"version", "rating", "enabled", "muted", "locked", "omitted"})
    EXPECT_EQ(defaults->value(key).metaType().id(), int(QMetaType::QString)) << key;
  EXPECT_EQ(defaults->value("version"), QVariant("0"));
  EXPECT_EQ(defaults->value("level"), QVariant("Clip"));
  EXPECT_EQ(defaults->value("start").metaType().id(), int(QMetaType::Double));
  EXPECT_TRUE(defaults->value("tags").toList().isEmpty());

  EXPECT_FALSE(assetToDict(zi_asset::create(zi_handle::create(), nullptr, nullptr), nullptr));

  const vq_sptr<zi_asset> rated = zi_asset::create(
      zi_handle::create(), VQEngineDictBuilder().i32("rating", 5).text("name", "A").dict(), nullptr);
  const QVariantMap dict = *assetToDict(rated, nullptr);
  EXPECT_EQ(dict.value("rating"), QVariant(5));
  EXPECT_EQ(dict.value("name"), QVariant("A"));
  // Both keys given here already exist among the defaults, so they replace entries and the size
  // stays at 21.
  EXPECT_EQ(dict.size(), 21);
  EXPECT_TRUE(log.lines().isEmpty());

  // Tags need the story: without it they are dropped (one line each); what
  // is left in "tags" then draws the asset warning.
  VQStory story;
  const vq_sptr<zi_asset> tagged = zi_asset::create(
      zi_handle::create(),
      VQEngineDictBuilder().set("tags", vq_array_of({tagNamed("Rain"), vq_sptr<zi_object>(zi_string::create("odd"))})).dict(),
      nullptr);
  // With the story both entries survive, the tag as a node and "odd" as a string; nothing removes
  // an entry that is not a tag.
  EXPECT_EQ(assetToDict(tagged, &story)->value("tags").toList().size(), 2);
  EXPECT_TRUE(log.lines().isEmpty());
  // The tag is dropped and "odd" remains. Since the list is still not empty, the asset warning
  // follows the tag warning, in that order.
  EXPECT_EQ(assetToDict(tagged, nullptr)->value("tags").toList().size(), 1);
  EXPECT_EQ(log.lines(), (QStringList{"warning: attempting to initialise tag without story",
                                      "VQAsset.assetToDict warning: story is nil, problematic since asset has tags"}));

  QVariantMap partial{{"tags", 7}, {"url", QVariant()}};
  // Fills in absent keys only. A key that is present keeps its value even if that is of another
  // type, like the 7 for "tags", or invalid, like "url".
  VQAssetDictDefaults(partial);
  EXPECT_EQ(partial.value("tags"), QVariant(7));
  EXPECT_FALSE(partial.value("url").isValid());
}

TEST(ValueConversion, TypedGettersReadLikeCUnderAnyLocale) {
  const char *saved = std::setlocale(LC_ALL, nullptr);
  // Copied at once because setlocale() returns a pointer to storage that a later call may
  // overwrite.
  const std::string restore = saved ? saved : "C";
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  // Sets Qt's default locale separately from the C one, since number parsing may go through
  // either. In German the comma is the decimal separator, so "2,5" would read as 2.5 where the
  // locale is honoured.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

  const vq_sptr<zi_dict> meta = VQEngineDictBuilder()
                                    .f64("f", -3.9)
                                    .i32("i", 12)
                                    .text("t", "  2.5e1 frames")
                                    .text("comma", "2,5")
                                    .text("big", "99999999999")
                                    .set("v", valueOf<double>({1, 2}))
                                    .set("d", vq_dict_of({{zi_string::create("k"), zi_string::create("v")}}))
                                    .dict();
  const struct {
    const char *key;
    double asDouble;
    int32_t asInt;
    // Text is parsed as far as it makes a number: "  2.5e1 frames" is 25 as a double, but the int
    // stops at the point and gives 2, and "2,5" stops at the comma. The double -3.9 is cut towards
    // zero to -3, and 99999999999 is clamped to INT32_MAX. Numbers are not turned into text, so
    // their string is empty.
    const char *asString;
  } cases[] = {{"f", -3.9, -3, ""},   {"i", 12, 12, ""},           {"t", 25, 2, "  2.5e1 frames"},
               {"comma", 2, 2, "2,5"}, {"big", 99999999999.0, INT32_MAX, "99999999999"},
               {"v", 0, 0, ""},        {"d", 0, 0, ""},             {"missing", 0, 0, ""}};
  for (const auto &c : cases) {
    EXPECT_EQ(VQMetaDouble(c.key, meta), c.asDouble) << c.key;
    EXPECT_EQ(VQMetaInt(c.key, meta), c.asInt) << c.key;
    EXPECT_EQ(VQMetaString(c.key, meta), QLatin1String(c.asString)) << c.key;
  }
  EXPECT_EQ(VQMetaDictionary("d", meta), (QVariantMap{{"k", "v"}}));
  // An entry of another type gives an empty map, just as the number getters give 0 for a vector or
  // a dictionary.
  EXPECT_TRUE(VQMetaDictionary("t", meta).isEmpty());
  EXPECT_EQ(VQMetaDouble("f", nullptr), 0.0);

  // Reached even when a check above fails, because EXPECT macros do not leave the function. An
  // ASSERT in between could return early and leave the German locale set.
  QLocale::setDefault(QLocale::c());
  std::setlocale(LC_ALL, restore.c_str());
}
