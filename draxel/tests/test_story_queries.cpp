// Story node answers over a story read from a real library: numbering through
// shows, shot letters, paths, copy names, durations, clip lengths, tags and
// the searches of the library views.

#include "library/VQLibrary.h"
#include "story/VQStory.h"
#include "story_test_support.h"
#include "theme_test_support.h"

#include "vqbase/vq_dict_builder.h"
#include "vqtimeline/vq_clip.h"
#include "vqtimeline/vq_group.h"
#include "vqtimeline/vq_track.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the numbers, names, lengths, tags and search results that story nodes give. The fixture
// tests describe a small film in a LibraryBuilder, add metadata or timelines to it where needed,
// then call read(), which builds the library and ties it to a new story; nodes are then looked up
// by the id the builder returned. Changes to the builder therefore come before read(), while
// changes to nodes come after it. The plain tests need no library: they link bare nodes by hand,
// so they can edit the tree between questions. Lists of nodes are compared as lists of names, so
// their order counts too.
QStringList queryNames(const QList<VQStoryNodePtr> &nodes) {
  QStringList result;
  for (const auto &n : nodes) result.append(n->name());
  return result;
}

// Makes a node that has only its data map, with no parent and no library behind it. Entries of
// extra are merged last, so they win over the name and level given here.
VQStoryNodePtr plain(const QString &name, const QString &level, const QVariantMap &extra = {}) {
  auto n = std::make_shared<VQStoryNode>();
  QVariantMap data{{"name", name}, {"level", level}};
  data.insert(extra);
  n->setData(data);
  return n;
}

// Boxes a double as an engine object, the form in which setMeta is given start and end times
// below.
vq_sptr<zi_object> number(double v) { return vq_value_of<double>({v}); }

// Film > Pilot (Show) > Act One > {INT. HOUSE > {Shot A > take, Shot B}, EXT. ROAD},
//                      Act Two > INT. CAR;  Media (bin) > Folder > {m1 video, m2 audio};
// Timelines (Group) > Cut.
class StoryQueries : public ::testing::Test {
protected:
  // Only fills the builder and keeps the ids; nothing is read yet, so a test can still add to the
  // tree. The order of the calls is the order of the siblings, on which the expected numbers rest:
  // INT. HOUSE is added before EXT. ROAD and so is scene 1.
  void SetUp() override {
    film = b.add({}, "Film", "Project");
    pilot = b.add(film, "Pilot", "Show");
    act1 = b.add(pilot, "Act One", "Act");
    house = b.add(act1, "INT. HOUSE", "Scene");
    shotA = b.add(house, "Shot A", "Shot");
    take = b.add(shotA, "take", "Clip", "video/quicktime");
    shotB = b.add(house, "Shot B", "Shot");
    road = b.add(act1, "EXT. ROAD", "Scene");
    act2 = b.add(pilot, "Act Two", "Act");
    car = b.add(act2, "INT. CAR", "Scene");
    media = b.add(film, "Media", "MediaBin");
    folder = b.add(media, "Folder", "MediaFolder");
    m1 = b.add(folder, "m1", "Clip", "video/mp4");
    m2 = b.add(folder, "m2", "Clip", "audio/wav");
    timelines = b.add(film, "Timelines", "Group");
    cut = b.add(timelines, "Cut", "TextClip", "text");
  }
  // The story has to exist first because the library is made with it; the story then gets the
  // library in return.
  void read() {
    story = std::make_shared<VQStory>();
    library = VQLibrary::libraryWithLibrary(b.build(), story);
    story->setLibrary(library);
  }
  // Usable only after read(), since story is null until then.
  VQStoryNodePtr at(const QString &id) { return story->nodeCache().value(id); }

  LibraryBuilder b;
  QString film, pilot, act1, house, shotA, take, shotB, road, act2, car, media, folder, m1, m2, timelines, cut;
  std::shared_ptr<VQStory> story;
  std::shared_ptr<VQLibrary> library;
};

} // namespace

TEST_F(StoryQueries, NumbersAndPaths) {
  read();
  EXPECT_EQ(at(house)->projectIndexStr(), QStringLiteral("1"));
  EXPECT_EQ(at(road)->projectIndexStr(), QStringLiteral("2"));
  EXPECT_EQ(at(car)->projectIndexStr(), QStringLiteral("3")); // through the show, across acts
  // Acts count among the acts of their parent, unlike scenes, whose count runs on from one act to
  // the next.
  EXPECT_EQ(at(act2)->projectIndexStr(), QStringLiteral("2"));
  EXPECT_EQ(at(shotB)->projectIndexStr(), QStringLiteral("B"));
  EXPECT_EQ(at(folder)->projectIndexStr(), QStringLiteral("1"));
  // The project and the show appear by name, while act, scene and shot appear as a short prefix
  // with their number or letter: Act One becomes Ac1, INT. HOUSE Sc1 and Shot B ShB.
  EXPECT_EQ(at(shotB)->storyPathName(QStringLiteral("/")), QStringLiteral("Film/Pilot/Ac1/Sc1/ShB"));
  EXPECT_EQ(at(shotB)->fullname(), QStringLiteral("Film-Pilot-Act One-INT. HOUSE-Shot B"));
  EXPECT_EQ(at(film)->fullname(QStringLiteral("/")), QStringLiteral("Film"));
  EXPECT_EQ(at(take)->indexInParentForLevel(), 1);
  // The index starts at 1, which leaves 0 for a node at the top of the tree.
  EXPECT_EQ(at(film)->indexInParentForLevel(), 0);

  // A parent link set alone: counted among its level, not found.
  auto stray = plain("stray", "Shot");
  // setParent sets the upward link only, so the scene's own child list still holds just Shot A and
  // Shot B. The answer is the count of those two shots.
  stray->setParent(at(house));
  EXPECT_EQ(stray->indexInParentForLevel(), 2);
  LogCapture log;
  auto lost = plain("lost", "Scene");
  lost->setParent(at(pilot));
  // The walk through the show passes INT. HOUSE, EXT. ROAD and INT. CAR without meeting this node,
  // so the count stays at 3 and one error is logged. The capture has to be open before this call.
  EXPECT_EQ(lost->projectIndex(), 3);
  EXPECT_EQ(log.lines(), QStringList{"Error: node not found"});
}

TEST(StoryNumbering, ShotLettersAndOtherLevels) {
  auto scene = plain("S", "Scene");
  QList<VQStoryNodePtr> shots;
  // 64 shots reach past the point where letters give way to digits.
  for (int i = 1; i <= 64; ++i) {
    shots.append(plain(QString::number(i), "Shot"));
    scene->addChild(shots.last());
  }
  struct Case {
    int number;
    const char *text;
  };
  // The expected letter is the ASCII character with code 64 + number: 1 gives 65, "A", 27 gives
  // 91, "[", and 62 gives 126, "~". Number 63 would give 127, a control character, so from there
  // on the number itself is shown.
  for (const Case &c : {Case{1, "A"}, {2, "B"}, {26, "Z"}, {27, "["}, {62, "~"}, {63, "63"}, {64, "64"}})
    EXPECT_EQ(shots[c.number - 1]->projectIndexStr(), QLatin1String(c.text)) << c.number;
  EXPECT_EQ(plain("alone", "Shot")->projectIndexStr(), QStringLiteral("-"));

  // No show above: number 1. Story groups count among their siblings and
  // their path part is their name.
  auto project = plain("P", "Project");
  auto orphan = plain("Sc", "Scene");
  project->addChild(orphan);
  EXPECT_EQ(orphan->projectIndex(), 1);
  auto show = plain("Show", "Show");
  project->addChild(show);
  auto seq1 = plain("Opening", "Story Group"), seq2 = plain("Chase", "Story Group");
  // A scene placed ahead of the two groups shows that only siblings of the same level are counted:
  // Chase is the third child but has number 2.
  show->addChild(plain("x", "Scene"));
  show->addChild(seq1);
  show->addChild(seq2);
  EXPECT_EQ(seq2->projectIndexStr(), QStringLiteral("2"));
  EXPECT_EQ(seq2->storyPathName(QStringLiteral("/")), QStringLiteral("P/Show/Chase"));
}

// Numbers are kept between calls: every edit of the tree or of a level shows
// in the next answer.
TEST(StoryNumbering, NumbersFollowEditsOfTheTree) {
  auto show = plain("Show", "Show");
  auto act = plain("Act", "Act");
  show->addChild(act);
  QList<VQStoryNodePtr> scenes;
  for (int i = 0; i < 3; ++i) {
    scenes.append(plain(QString::number(i), "Scene"));
    act->addChild(scenes.last());
  }
  // This first question matters: it makes the numbers be worked out and kept, so the edits that
  // follow would expose a stale one.
  EXPECT_EQ(scenes[2]->projectIndex(), 3);

  auto first = plain("new", "Scene");
  // Inserting at the front moves every scene back by one, so the last goes from 3 to 4.
  act->insertChild(first, 0);
  EXPECT_EQ(first->projectIndex(), 1);
  EXPECT_EQ(scenes[2]->projectIndex(), 4);

  // Once its level is Act, the node no longer counts as a scene, and the last scene falls back
  // from 4 to 3 although no node has moved.
  first->setValue(QStringLiteral("Act"), QStringLiteral("level"));
  EXPECT_EQ(scenes[2]->projectIndex(), 3);

  // Two scenes are left in this act, so the last one is now number 2.
  act->removeChild(scenes[0]);
  EXPECT_EQ(scenes[2]->projectIndex(), 2);

  // A second act before the first: its scenes come first in the walk.
  auto opening = plain("Opening", "Act");
  show->insertChild(opening, 0);
  auto early = plain("early", "Scene");
  opening->addChild(early);
  EXPECT_EQ(early->projectIndex(), 1);
  EXPECT_EQ(scenes[2]->projectIndex(), 3);

  // The same scene under two acts counts at its first place.
  opening->addChild(scenes[2]);
  EXPECT_EQ(scenes[2]->projectIndex(), 2);
}

TEST(StoryNaming, CopyNames) {
  struct Case {
    QStringList siblings;
    QString copied;
    QString expected;
  };
  // The new number is one above the highest in use, not the first gap: with "Intro copy" and
  // "Intro copy 4" the result is 5. A copy without a number counts as the first, so 2 follows it.
  // Copying a copy goes on from the same base name instead of adding a second "copy". "Take x copy
  // 9" has another base than "Take (2)", so its 9 is ignored and 4 follows 3.
  const QList<Case> cases{
      {{"Intro"}, "Intro", "Intro copy"},
      {{"Intro", "Intro copy"}, "Intro", "Intro copy 2"},
      {{"Intro", "Intro copy", "Intro copy 4"}, "Intro", "Intro copy 5"},
      {{"Intro copy"}, "Intro copy", "Intro copy 2"},
      {{"Intro copy", "Intro copy 4"}, "Intro copy 4", "Intro copy 5"},
      {{"Take (2)", "Take (2) copy", "Take (2) copy 3", "Take x copy 9"}, "Take (2)", "Take (2) copy 4"},
  };
  for (const auto &c : cases) {
    auto parent = plain("p", "Scene");
    VQStoryNodePtr copied;
    for (const QString &n : c.siblings) {
      parent->addChild(plain(n, "Shot"));
      // nameOfCopyOfChild takes the child node, not its name, so the node actually held by the
      // parent is picked up here.
      if (n == c.copied) copied = parent->children().last();
    }
    EXPECT_EQ(parent->nameOfCopyOfChild(copied), c.expected) << c.siblings.join('|').toStdString();
  }
}

TEST_F(StoryQueries, DurationsAndClipLengths) {
  b.setMeta(shotA, "start", number(0));
  b.setMeta(shotA, "end", number(4));
  // Shot B gets an end but no start, and still counts 2.5 seconds; with the 4 seconds of Shot A
  // this makes the 6.5 expected for the scene.
  b.setMeta(shotB, "end", number(2.5));
  b.setMeta(road, "start", number(0));
  b.setMeta(road, "end", number(NAN));
  // INT. CAR's timeline holds a 6-second segment of an (empty) story group.
  const QString seq = b.add(car, "Chase", "Story Group");
  // The clip covers 0 to 6 of the group and sits at 1 to 7 on the track. Both spans are 6 seconds
  // long, so the offset must not show up in the clip length.
  vq_sptr<zi_clip> clip = zi_clip::create(b.asset(seq)->_handle(), 0.0, 6.0);
  vq_sptr<zi_segment> segment = zi_segment::create(clip, 1.0, 7.0);
  vq_sptr<zi_track> track = zi_track::create(vq_dict_of({{zi_track::kSegmentsKey(), vq_array_of({segment})}}));
  b.setObject(car, zi_group::create(vq_dict_of({{zi_group::kLevelKey(), zi_string::create("Scene")},
                                                {zi_timeline::kTracksKey(), vq_array_of({track})}})));
  read();
  // duration() leaves out the shots below the scene, while totalDuration() adds them up.
  EXPECT_DOUBLE_EQ(at(house)->duration(), 0);
  EXPECT_DOUBLE_EQ(at(house)->totalDuration(), 6.5);
  // NaN equals nothing, itself included, so it can only be checked with isnan.
  EXPECT_TRUE(std::isnan(at(road)->totalDuration()));
  // The length comes from the parent's timeline, where the segment refers to this group by its
  // asset handle.
  EXPECT_DOUBLE_EQ(at(seq)->clipLength(), 6.0);
  EXPECT_DOUBLE_EQ(at(house)->clipLength(), 10.0); // empty and not on its parent's timeline
  EXPECT_DOUBLE_EQ(at(car)->clipLength(), 6.0);    // its own tracks
  EXPECT_DOUBLE_EQ(at(take)->clipLength(), 10.0);  // no group
}

TEST_F(StoryQueries, TagsAndTagFilters) {
  read();
  auto characters = story->tagWithName(QStringLiteral("Characters"));
  auto anna = story->tagWithName(QStringLiteral("Anna"));
  auto bob = story->tagWithName(QStringLiteral("Bob"));
  characters->addUniqueChild(anna);
  auto shot = at(shotA);
  // The tags are written to the engine asset, not through the node, so the checks below also show
  // that the node reads them from there.
  shot->asset()->setMeta({{"name", "Shot A"}, {"level", "Shot"}, {"tags", QVariantList{QVariant::fromValue(anna), QVariant::fromValue(bob)}}});
  EXPECT_EQ(shot->tagNames(), QStringLiteral("Anna Bob "));
  EXPECT_EQ(shot->tagNameList(), (QStringList{"Anna", "Bob"}));
  const QString all = shot->allTags();
  EXPECT_TRUE(all.contains(QStringLiteral("Characters ")));
  // Each name is followed by a blank, and the groups above a tag are added once each: Characters
  // and the root, Untitled. Comparing sizes leaves the order of the names open.
  EXPECT_EQ(all.size(), QStringLiteral("Anna Bob Characters Untitled ").size());
  EXPECT_TRUE(shot->matchesAnyTags({characters})); // a group matches its members
  // Matching all tags needs each tag on the node itself; membership through Anna is not enough
  // here.
  EXPECT_FALSE(shot->matchesAllTags({characters}));
  EXPECT_TRUE(shot->matchesAllTags({anna, bob}));
  EXPECT_TRUE(shot->matchesAllTags({}));
  // An empty list matches when all tags are asked for, but not when any one is.
  EXPECT_FALSE(shot->matchesAnyTags({}));

  EXPECT_EQ(queryNames(at(house)->childrenWithTags({anna}, false)), QStringList{"Shot A"});
  EXPECT_EQ(queryNames(at(pilot)->childrenWithTags({anna}, false)), QStringList{"Act One"}); // through its children
  // With true the answer is clips from deeper in the tree instead of direct children; m1 and m2 in
  // the media bin are not among them. A clip asked this way answers with itself.
  EXPECT_EQ(queryNames(at(film)->childrenWithTags({}, true)), (QStringList{"take", "Cut"}));
  EXPECT_EQ(queryNames(at(take)->childrenWithTags({}, true)), QStringList{"take"});

  // addTag writes the node's data once per name; the library is untouched.
  auto scene = at(road);
  scene->addTag(anna);
  // This is a different tag node with the same name, so the check for duplicates must go by name
  // and not by object.
  scene->addTag(story->newTagWithName(QStringLiteral("Anna")));
  EXPECT_EQ(scene->data().value("tags").toList().size(), 1);
}

TEST_F(StoryQueries, TextSearch) {
  read();
  auto shot = at(shotA);
  shot->setValue(QVariantMap{{"a", "Straße"}}, QStringLiteral("extra"));
  shot->setValue(QVariantList{"Rain", 3}, QStringLiteral("notes"));
  EXPECT_TRUE(shot->contains(QStringLiteral("shot a")));   // case ignored
  EXPECT_TRUE(shot->contains(QStringLiteral("SHOT")));     // the level counts too
  EXPECT_TRUE(shot->contains(QStringLiteral("Straße")));   // dictionary value, equal
  EXPECT_FALSE(shot->contains(QStringLiteral("Straß")));   // ... but not a part of it
  EXPECT_TRUE(shot->contains(QStringLiteral("Rain")));
  EXPECT_FALSE(shot->contains(QStringLiteral("rai")));
  EXPECT_TRUE(plain("École", "Scene")->contains(QStringLiteral("éCOLE")));
  // One matching filter is enough. An empty filter list matches nothing, whereas an empty search
  // string below returns the node that was asked.
  EXPECT_TRUE(shot->containsFilters({"zzz", "Rain"}));
  EXPECT_FALSE(shot->containsFilters({}));

  EXPECT_EQ(queryNames(at(house)->childrenWithString(QString())), QStringList{"INT. HOUSE"});
  // The hit lies three levels further down, yet the result names the direct child that leads to
  // it.
  EXPECT_EQ(queryNames(at(pilot)->childrenWithString(QStringLiteral("take"))), QStringList{"Act One"});
  EXPECT_TRUE(at(pilot)->childrenWithString(QStringLiteral("nothing here")).isEmpty());
}

TEST_F(StoryQueries, LibrarySearchByType) {
  read();
  auto root = at(film);
  EXPECT_EQ(queryNames(root->filteredChildrenWithTags({}, QString(), {"all"}, false)),
            (QStringList{"Pilot", "Media", "Timelines"}));
  // Cut is a text clip directly under Timelines, and even "all" does not list it.
  EXPECT_EQ(queryNames(at(timelines)->filteredChildrenWithTags({}, QString(), {"all"}, false)), QStringList{});
  // No types at all gives nothing, so "all" has to be asked for by name.
  EXPECT_TRUE(root->filteredChildrenWithTags({}, QString(), {}, false).isEmpty());
  EXPECT_EQ(queryNames(at(folder)->filteredChildrenWithTags({}, QString(), {"video"}, false)), QStringList{"m1"});
  // Media is listed for the video inside its folder. Pilot is not, although take below it is a
  // video; the deep search further down does find take, and leaves out m1.
  EXPECT_EQ(queryNames(root->filteredChildrenWithTags({}, QString(), {"video"}, false)), (QStringList{"Media", "Timelines"}));
  EXPECT_EQ(queryNames(root->filteredChildrenWithTags({}, QString(), {"story group"}, false)),
            (QStringList{"Pilot", "Media", "Timelines"}));
  EXPECT_EQ(queryNames(root->filteredChildrenWithTags({}, QString(), {"video"}, true)), QStringList{"take"});
  EXPECT_EQ(queryNames(at(folder)->childrenWithHandle(b.asset(m2)->_handle())), QStringList{"m2"});
}
