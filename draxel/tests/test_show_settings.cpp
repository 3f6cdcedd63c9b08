// Project settings merged from an edit, the show that governs a node and
// show format settings, all under a German locale (numbers stay C).

#include "document/VQShowSettings.h"
#include "library_fixtures.h"
#include "story/VQStory.h"
#include "story/VQStoryStructure.h"
#include "story_test_support.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <clocale>
#include <string>

namespace {
// Checks how project settings are parsed, merged and written into a show while the process runs
// under a German locale, where a locale-dependent conversion would expect a decimal comma. SetUp
// gives each case a fresh library and a story that refer to each other, and root() and show() lead
// the cases to its nodes. The locale belongs to the whole process, so SetUp keeps the old name and
// TearDown restores it.
class ShowSettings : public ::testing::Test {
protected:
  void SetUp() override {
    // A null locale only asks for the current name. The result is copied into a string because the
    // next setlocale call may overwrite the buffer it points to. It is stored before the
    // assertion, so TearDown can restore it even when the assertion fails.
    previous_ = std::setlocale(LC_ALL, nullptr);
    // A missing locale would let the cases pass without showing anything.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    library = VQLibrary::libraryWithStructure(VQStoryStructure("Project/Show/Scene/Shot", "/"),
                                              {{"project.title", "Harbour"}}, story);
    story->setLibrary(library);
  }
  void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }

  VQStoryNodePtr root() const { return library->rootNode(); }
  VQStoryNodePtr show() const { return root()->children().value(0); }

  std::string previous_;
  std::shared_ptr<VQStory> story = std::make_shared<VQStory>();
  std::shared_ptr<VQLibrary> library;
};
} // namespace

TEST_F(ShowSettings, NumbersAndRates) {
  // The two spellings differ only by a trailing zero. A conversion that obeyed the German locale
  // would stop at the point and give 29.
  EXPECT_EQ(VQLeadingNumber("29.970029970"), 29.97002997);
  EXPECT_EQ(VQLeadingNumber(" 25 fps"), 25.0);
  EXPECT_EQ(VQLeadingNumber("fps"), 0.0);
  // 30000/1001 is 29.97002997..., so the text is rounded and its trailing zeros dropped.
  EXPECT_EQ(VQRateText(30000.0 / 1001.0), "29.97");
  EXPECT_EQ(VQRateText(23.976), "23.976");
  EXPECT_EQ(VQRateText5(30000.0 / 1001.0), "29.97");
  // 24000/1001 is 23.976023..., and the expected 23.976 means five significant digits, not five
  // decimals, which would give 23.97602.
  EXPECT_EQ(VQRateText5(24000.0 / 1001.0), "23.976");
  // Rates of 0 and 0.5 are replaced by 30000/1001, and the rounded 29.97 becomes that exact
  // fraction, while 25 passes through unchanged.
  EXPECT_EQ(VQUsableFrameRate(0), 30000.0 / 1001.0);
  EXPECT_EQ(VQUsableFrameRate(0.5), 30000.0 / 1001.0);
  EXPECT_EQ(VQUsableFrameRate(29.97), 30000.0 / 1001.0);
  EXPECT_EQ(VQUsableFrameRate(25), 25.0);
}

TEST_F(ShowSettings, MergingAnEdit) {
  const QVariantMap current{{"project.title", "Harbour"}, {"project.video.frameRate", "29.97"},
                            {"project.audio.format", "Stereo"}};
  // The rate lands in two places: the merged map holds the short form "29.97", while the show
  // settings keep the text as given. The edit counts as a change although the short form equals
  // the current value.
  auto merge = VQMergeProjectSettings(current, {{"project.video.frameRate", "29.970029970"}, {"project.title", ""}});
  EXPECT_TRUE(merge.changed);
  EXPECT_EQ(merge.merged["project.video.frameRate"], "29.97");
  EXPECT_EQ(merge.merged["project.title"], "Harbour"); // empty texts never overwrite
  EXPECT_EQ(merge.showSettings, (QVariantMap{{"project.video.frameRate", "29.970029970"}}));

  // Repeating current values changes nothing, yet the audio format is still passed on for the
  // show. The title is not, as it belongs to the project alone.
  merge = VQMergeProjectSettings(current, {{"project.audio.format", "Stereo"}, {"project.title", "Harbour"}});
  EXPECT_FALSE(merge.changed);
  EXPECT_EQ(merge.showSettings, (QVariantMap{{"project.audio.format", "Stereo"}}));

  merge = VQMergeProjectSettings(current, {{"project.structure", "Show • Scene"}, {"project.format.next.clip", true}});
  EXPECT_TRUE(merge.changed);
  EXPECT_EQ(merge.merged["project.structure"], "Show • Scene");
  EXPECT_FALSE(merge.merged.contains("project.format.next.clip")); // not a text
  EXPECT_TRUE(merge.showSettings.isEmpty());
}

TEST_F(ShowSettings, ShowOfANode) {
  const VQStoryNodePtr scene = show()->children().value(0);
  ASSERT_TRUE(scene);
  // A scene finds the show above it and a show finds itself. The root and a null node have no show
  // above them, so they get the one below the root.
  EXPECT_EQ(VQShowNodeForNode(scene, root()), show());
  EXPECT_EQ(VQShowNodeForNode(show(), root()), show());
  EXPECT_EQ(VQShowNodeForNode(root(), root()), show());
  EXPECT_EQ(VQShowNodeForNode(nullptr, root()), show());

  // A project whose root has no show: the root stands in, with a log line for
  // those who ask for it (a project being built passes through this).
  LibraryBuilder b;
  // add() takes the parent's id first and returns the new node's id, so the scene hangs directly
  // below the project with no show between.
  const QString film = b.add({}, "Film", "Project");
  const QString loose = b.add(film, "Loose", "Scene");
  auto other = std::make_shared<VQStory>();
  const auto bare = VQLibrary::libraryWithLibrary(b.build(), other);
  other->setLibrary(bare);
  VQLogCapture log;
  EXPECT_EQ(VQShowNodeForNode(nullptr, bare->rootNode()), bare->rootNode());
  EXPECT_EQ(log.count("no show node, but the show must go on, using root node"), 0);
  QLoggingCategory::setFilterRules(QStringLiteral("velmora.document.show.info=true"));
  EXPECT_EQ(VQShowNodeForNode(nullptr, bare->rootNode()), bare->rootNode());
  // Filter rules apply to the whole process, so they are cleared at once to keep later cases
  // quiet. The capture counts from its creation, so the 1 below comes from the second call alone.
  QLoggingCategory::setFilterRules({});
  EXPECT_EQ(log.count("no show node, but the show must go on, using root node"), 1);
  // Below the root without a show above: none.
  EXPECT_EQ(VQShowNodeForNode(bare->rootNode()->children().value(0), bare->rootNode()), nullptr);
  EXPECT_EQ(VQShowNodeForNode(nullptr, nullptr), nullptr);
}

TEST_F(ShowSettings, FormatSettingsWrittenIntoTheShow) {
  // Without settings or without a show there is nothing to write, and the result tests false.
  EXPECT_FALSE(VQChangesForShowSettings(*library, {}, show()));
  EXPECT_FALSE(VQChangesForShowSettings(*library, {{"timescale", "25"}}, nullptr));

  // The format label is translated into width and height, and the rate into the timescale as well
  // as the asset's fps. A key such as "audio-format" is written under its own name.
  auto changed = VQChangesForShowSettings(
      *library, {{"project.video.format", "Large (720p - HD)"}, {"project.video.frameRate", "25"}, {"audio-format", "Mono"}},
      show());
  ASSERT_TRUE(changed);
  ASSERT_EQ(changed->size(), 1);
  EXPECT_EQ(show()->valueForKey("width").toString(), "1280");
  EXPECT_EQ(show()->valueForKey("height").toString(), "720");
  EXPECT_EQ(show()->valueForKey("timescale").toString(), "25");
  EXPECT_EQ(show()->valueForKey("audio-format").toString(), "Mono");
  EXPECT_EQ(show()->asset()->fps, 25.0);

  // An empty label is HD; a label outside the table is 0 x 0.
  VQChangesForShowSettings(*library, {{"height", ""}}, show());
  EXPECT_EQ(show()->valueForKey("width").toString(), "1920");
  EXPECT_EQ(show()->valueForKey("height").toString(), "1080");
  // The "height" key carries a format label here, not a number, and it sets the width too: 1920
  // from the step before becomes 0.
  VQChangesForShowSettings(*library, {{"height", "Enormous"}}, show());
  EXPECT_EQ(show()->valueForKey("width").toString(), "0");
  EXPECT_EQ(show()->valueForKey("height").toString(), "0");
}
