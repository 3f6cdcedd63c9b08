// Asset wrappers over engine assets made here: cached fields, kinds and
// icons, media details, and automatic tags filed under the story's groups.

#include "library/VQAsset.h"
#include "library/VQEngineBridge.h"
#include "library/VQEngineBridge.h"
#include "story/VQStory.h"

#include "vqbase/vq_dict_builder.h"
#include "vqbase/vq_media_keys.h"
#include "vqtimeline/vq_asset_loader.h"
#include "vqtimeline/vq_group.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>

#include <deque>

namespace {
vq_sptr<zi_object> text(const char *s) { return vq_sptr<zi_object>(zi_string::create(s)); }
vq_sptr<zi_object> number(double v) { return vq_sptr<zi_object>(vq_value_of<double>({v})); }
// A deque's push_back leaves existing elements where they are, so references returned by earlier
// calls in the same initializer list stay valid; a vector could move them while growing. Every
// call adds an entry, even for text seen before, and none is removed while the tests run.
const vq_sptr<zi_string> &key(const char *k) {
  static std::deque<vq_sptr<zi_string>> keys; // stable addresses for the dictionary builder
  keys.push_back(zi_string::create(k));
  return keys.back();
}

vq_sptr<zi_asset> assetWith(std::initializer_list<vq_dict_entry> meta, const vq_sptr<zi_instance> &object = {}) {
  return zi_asset::create(zi_handle::create(), vq_dict_of(meta), object);
}

// Looks at direct children and no deeper, and gives the first match, or null where no child has
// the name.
VQTagNodePtr childNamed(const VQTagNodePtr &node, const QString &name) {
  for (const auto &c : node->children())
    if (c->name == name) return c;
  return nullptr;
}
// The list must hold VQTagNodePtr values: for another type value() gives a default-constructed
// pointer, which has no name to read.
QStringList tagNames(const QVariantList &tags) {
  QStringList names;
  for (const QVariant &t : tags) names.append(t.value<VQTagNodePtr>()->name);
  return names;
}
} // namespace

TEST(AssetWrapper, CachedFields) {
  auto asset = VQAsset::assetWithAsset(assetWith({{key("start"), number(2)}, {key("end"), number(7)},
                                                  {key("timescale"), text("23.976")}, {key("width"), number(1920)},
                                                  {key("height"), number(1080)}, {key("status"), number(1)},
                                                  {key("name"), text("Beach")}, {key("url"), text("file:///tmp/beach.mov")},
                                                  {key("type"), number(3)}}));
  // The duration is end minus start: 7 - 2 = 5.
  EXPECT_DOUBLE_EQ(asset->duration, 5);
  EXPECT_DOUBLE_EQ(asset->fps, 23.976); // numeric text, C locale
  EXPECT_EQ(asset->width, 1920);
  EXPECT_EQ(asset->height, 1080);
  EXPECT_EQ(asset->status, 1);
  EXPECT_EQ(asset->name, QStringLiteral("Beach"));
  EXPECT_EQ(asset->url, QUrl(QStringLiteral("file:///tmp/beach.mov")));
  EXPECT_TRUE(asset->type.isEmpty()); // not a string
  // An absent end counts as 0 and the result is not clamped: 0 - 2 = -2.
  EXPECT_DOUBLE_EQ(VQAsset::assetWithAsset(assetWith({{key("start"), number(2)}}))->duration, -2);

  // Not an asset: nothing cached, empty metadata logged once.
  auto none = VQAsset::fromObject(text("x"));
  // A wrapper comes back even for a plain string object, so it is asset() that tells whether there
  // is an engine asset behind it.
  EXPECT_FALSE(none->asset());
  EXPECT_FALSE(none->handle());
  EXPECT_EQ(none->pinObj(), nullptr);
  EXPECT_FALSE(none->url.isValid());
  EXPECT_FALSE(none->hasVideo() || none->isText() || none->isStoryContainer());
  QTest::ignoreMessage(QtWarningMsg, "asset metadata not defined");
  EXPECT_TRUE(none->metadata().isEmpty());
  EXPECT_TRUE(none->metadata().isEmpty()); // filled now: no second line
}

TEST(AssetWrapper, KindsAndIcons) {
  struct Case {
    const char *type; // null: no "type"
    const char *level;
    QString kind, icon;
  };
  // A row with a type takes its kind from it, and audio outranks text: "text,audio" is Audio. An
  // unrecognised type such as "other" gives Clip. Without a type the level's own text is the kind,
  // and with neither it is Clip again. "external-url" contains "external", so a change to the
  // matching must still tell URL from File.
  const QList<Case> cases = {
      {"video,audio", nullptr, "Video", "Icon-Media-Video-N"},
      {"image", nullptr, "Image", "Icon-Media-Image-N"},
      {"text,audio", nullptr, "Audio", "Icon-Media-Audio-N"},
      {"arc", nullptr, "Arc", "Icon-Arc-Small-N"},
      {"transition", nullptr, "Transition", "TransitionIcon"},
      {"external-url", nullptr, "URL", ""},
      {"external", nullptr, "File", ""},
      {"other", nullptr, "Clip", "Icon-Information-N"},
      {nullptr, "Scene", "Scene", "Icon-Information-N"},
      {nullptr, nullptr, "Clip", "Icon-Information-N"},
      {nullptr, "MediaFolder", "MediaFolder", "Icon-Folder-P"},
      {nullptr, "MediaBin", "MediaBin", "Icon-Folder-N"},
      {nullptr, "Group", "Group", "Icon-Group-N"},
      {nullptr, "Project", "Project", "VQDocument-16x16"},
  };
  for (const Case &c : cases) {
    // An unset key is left out of the dictionary instead of being stored as empty text, because
    // absence is what the null rows test.
    vq_sptr<zi_asset> engine = c.type && c.level ? assetWith({{key("type"), text(c.type)}, {key("level"), text(c.level)}})
                               : c.type           ? assetWith({{key("type"), text(c.type)}})
                               : c.level          ? assetWith({{key("level"), text(c.level)}})
                                                  : assetWith({});
    auto asset = VQAsset::assetWithAsset(engine);
    // The metadata is filled from the engine asset by hand before kind and icon are asked for; the
    // isText() and hasAudio() checks after the loop go without this step.
    asset->setMeta(VQAssetToDict(engine));
    EXPECT_EQ(asset->kind(), c.kind) << (c.type ? c.type : "-") << "/" << (c.level ? c.level : "-");
    EXPECT_EQ(asset->iconName(), c.icon) << (c.type ? c.type : "-");
    // Holds for the two external rows as well, whose icon name is empty.
    EXPECT_FALSE(asset->icon().isNull());
  }
  auto both = VQAsset::assetWithAsset(assetWith({{key("type"), text("text,audio")}}));
  EXPECT_FALSE(both->isText());
  EXPECT_TRUE(both->hasAudio());
  EXPECT_TRUE(VQAsset::assetWithAsset(assetWith({{key("type"), text("text")}}))->isText());
  EXPECT_TRUE(VQAsset::assetWithAsset(assetWith({{key("level"), text("Story Group")}}))->isStoryContainer());
  EXPECT_FALSE(VQAsset::assetWithAsset(assetWith({{key("level"), text("Clip")}}))->isStoryContainer());
}

TEST(AssetWrapper, MediaDetails) {
  // One info dictionary serves both assets below, so what differs between them is the type. The
  // channel count goes in as an unsigned int, the start as a double.
  vq_sptr<zi_dict> info = vq_dict_of({{MediaAudioComponentsKey(), vq_sptr<zi_object>(vq_value_of<unsigned int>({6}))},
                                      {MediaTimecodeStartKey(), number(3600)}});
  auto movie = VQAsset::assetWithAsset(assetWith({{key("type"), text("video,audio")},
                                                  {zi_asset_loader::kMediaInfoKey(), vq_sptr<zi_object>(info)}}));
  EXPECT_TRUE(movie->hasVideo());
  EXPECT_EQ(movie->audioChannels(), 6);
  EXPECT_DOUBLE_EQ(movie->timecodeStart(), 3600);
  auto silent = VQAsset::assetWithAsset(assetWith({{key("type"), text("video")},
                                                   {zi_asset_loader::kMediaInfoKey(), vq_sptr<zi_object>(info)}}));
  // The info still says 6 channels; the answer is 0 because the type does not name audio.
  EXPECT_EQ(silent->audioChannels(), 0);
}

TEST(AssetWrapper, AutomaticTagsFiledOnceUnderTheirGroups) {
  VQStory story;
  // The group is attached to the asset as its instance, and its characters and locations become
  // the shot's tags. The number 4 among the characters is not text and gives no tag, so three
  // entries yield Anna and Ben.
  vq_sptr<zi_storygroup> group = zi_storygroup::create(vq_dict_of(
      {{zi_storygroup::kCharactersKey(), vq_sptr<zi_object>(vq_array_of({text("Anna"), text("Ben"), number(4)}))},
       {zi_storygroup::kLocationsKey(), vq_sptr<zi_object>(vq_array_of({text("Beach")}))}}));
  vq_sptr<zi_dict> shot = vq_dict_of({{key("shot.framing"), text("Close Up")}, {key("shot.lens"), text("None")}});
  vq_sptr<zi_asset> engine = assetWith({{key("level"), text("Shot")}, {key("zi_screenplay"), vq_sptr<zi_object>(shot)}},
                                       vq_sptr<zi_instance>(group));
  // The comparison is ordered: the location first, then the characters in array order, then the
  // camera tag from the screenplay dictionary.
  const QStringList expected{"Beach", "Anna", "Ben", "Close Up"};
  // Each pass wraps the same engine asset afresh against the same story. The second must reuse the
  // tags filed by the first, or the group lists checked after the loop would show names twice.
  for (int pass = 0; pass < 2; ++pass) {
    auto asset = VQAsset::assetWithAsset(engine);
    QVariantMap meta = asset->updateMetadataWithStory(&story);
    EXPECT_EQ(tagNames(meta.value("auto-tags").toList()), expected);
    EXPECT_EQ(tagNames(asset->tagList()), expected);
  }
  auto root = story.tags();
  EXPECT_EQ(childNamed(root, "Characters")->allTagNames(), (QStringList{"Characters", "Anna", "Ben"}));
  EXPECT_EQ(childNamed(root, "Locations")->allTagNames(), (QStringList{"Locations", "Beach"}));
  // Camera -> Type -> Close Up; "None" gives no lens tag.
  EXPECT_EQ(childNamed(root, "Camera")->allTagNames(), (QStringList{"Camera", "Type", "Close Up"}));

  // A media clip gets no automatic tags: its tags are the user's alone.
  vq_sptr<zi_tag> userTag = zi_tag::create(zi_string::create("Props"), zi_array::create(), 1);
  auto clip = VQAsset::assetWithAsset(assetWith({{key("tags"), vq_sptr<zi_object>(vq_array_of({vq_sptr<zi_object>(userTag)}))}}));
  QVariantMap clipMeta = clip->updateMetadataWithStory(&story);
  EXPECT_FALSE(clipMeta.contains("auto-tags"));
  EXPECT_EQ(tagNames(clip->tagList()), QStringList{"Props"});
  // The tag handed out must equal the node the story finds under the engine tag's id; a node that
  // merely has the same name would not do.
  EXPECT_EQ(clip->tagList().first().value<VQTagNodePtr>(), story.tagWithID(VQQString(userTag->_tag_id())));
}
