// Project settings and show frame rates on a real project: retiming a show's
// timelines onto a new frame grid, the warning and its refusal, rates of the
// selection and of the open timeline, and structure text, under a German
// locale.

#include "document_commands_support.h"
#include "library/VQLibrary.h"
#include "screenplay_editor/VQScreenplayEditorWindowController.h"
#include "shell/VQWindowController.h"
#include "story/VQStory.h"
#include "story/VQStoryStructure.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {
class DocumentSettings : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = std::setlocale(LC_ALL, nullptr);
    // A missing locale would let the cases pass without showing anything.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  }
  void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }
  std::string previous_;
};

QString metaText(const vq_sptr<zi_asset> &asset, const char *key) {
  return VQQString(asset->_meta()->value_as<zi_string>(zi_string::create(key)));
}
vq_sptr<zi_timeline> timelineOf(const vq_sptr<zi_asset> &asset) { return vq_query<zi_timeline>(asset->_object()); }
} // namespace

TEST_F(DocumentSettings, ShowRetimedOntoTheNewGridAfterTheQuestion) {
  CommandProject p;
  ScriptedPresenterScope scope;
  ASSERT_FALSE(onFrameGrid(segmentEdges(timelineOf(p.asset(p.scene))), 30000.0 / 1001.0));
  EXPECT_EQ(p.doc->editingTimescale(), 30.0);

  // Declined: nothing is applied.
  scope.presenter.answerAlertButton(1);
  EXPECT_TRUE(p.doc->updateCurrentShowSettings({{"project.video.frameRate", "29.97"}, {"audio-format", "Mono"}}, true).isEmpty());
  ASSERT_EQ(scope.presenter.alerts.size(), 1);
  EXPECT_EQ(scope.presenter.alerts[0].windowTitle, "Change Show Frame Rate?");
  EXPECT_EQ(scope.presenter.alerts[0].message, "Change Pilot to 29.97 fps?");
  EXPECT_EQ(scope.presenter.alerts[0].buttons, (QStringList{"Continue", "Cancel"}));
  EXPECT_FALSE(onFrameGrid(segmentEdges(timelineOf(p.asset(p.scene))), 30000.0 / 1001.0));
  EXPECT_TRUE(p.node(p.pilot)->valueForKey("audio-format").isNull());

  // Accepted: every timeline under the show lands on the grid.
  scope.presenter.answerAlertButton(0);
  const QVariantList changed = p.doc->updateCurrentShowSettings({{"project.video.frameRate", "29.97"}}, true);
  EXPECT_EQ(changed.size(), 2); // the show's own group and the scene's timeline
  p.doc->updateAssets({{"AssetList", changed}, {"updateType", "clickEvent"}});
  const vq_sptr<zi_asset> scene = p.asset(p.scene);
  EXPECT_TRUE(onFrameGrid(segmentEdges(timelineOf(scene)), 30000.0 / 1001.0));
  EXPECT_EQ(metaText(scene, "timescale"), "29.97");
  EXPECT_EQ(metaText(p.asset(p.pilot), "timescale"), "29.97");
  EXPECT_EQ(p.doc->editingTimescale(), 30000.0 / 1001.0);
  // The open tab's model was retimed in place.
  EXPECT_EQ(p.sceneTab->representedObject()->timescale(), 30000.0 / 1001.0);

  // 29.97 to 29.5: same whole part, no retime; as the only key, nothing at all.
  EXPECT_TRUE(p.doc->updateCurrentShowSettings({{"project.video.frameRate", "29.5"}}, true).isEmpty());
  EXPECT_EQ(scope.presenter.alerts.size(), 2);
}

TEST_F(DocumentSettings, ProjectSettingsFromAnEdit) {
  CommandProject p;
  ScriptedPresenterScope scope;
  NoteRecorder notes(p.doc.get(), {"VQProjectSettingsDidChangeNotification"});
  p.doc->updateProjectSettings({{"project.video.frameRate", "29.970029970"}, {"project.structure", "Show • Scene • Shot"}});
  EXPECT_EQ(p.doc->projectSettings()->dict().value("project.video.frameRate"), "29.97");
  EXPECT_EQ(p.doc->projectFrameRate(), 30000.0 / 1001.0);
  // No warning from the settings path; the show got "%.5g" of the rate.
  EXPECT_TRUE(scope.presenter.alerts.isEmpty());
  EXPECT_EQ(metaText(p.asset(p.pilot), "timescale"), "29.97");
  EXPECT_EQ(p.doc->story()->structure()->stringValue(), "Project/Show/Scene/Shot");
  EXPECT_EQ(windowControllerOf(*p.doc)->screenplayEditorWindowController()->screenplayEditorViewController()->levelNames(),
            (QStringList{"Show", "Scene"}));
  EXPECT_EQ(notes.notes.size(), 1);

  // The rate with another show key: the show takes the text as given.
  p.doc->updateProjectSettings({{"project.video.frameRate", "25.000"}, {"project.audio.format", "Mono"}});
  EXPECT_EQ(p.doc->projectSettings()->dict().value("project.video.frameRate"), "25");
  EXPECT_EQ(metaText(p.asset(p.pilot), "timescale"), "25.000");
  EXPECT_EQ(metaText(p.asset(p.pilot), "audio-format"), "Mono");

  // Nothing new: nothing happens.
  p.doc->updateProjectSettings({{"project.audio.format", "Mono"}, {"project.title", ""}});
  EXPECT_EQ(notes.notes.size(), 2);
}

TEST_F(DocumentSettings, RatesOfTheSelectionAndOfTheOpenTimeline) {
  CommandProject p;
  EXPECT_EQ(p.doc->selectedTimescale(), 30.0);
  p.doc->setSelection({QVariant::fromValue(p.node(p.spinoff))});
  EXPECT_EQ(p.doc->currentShowNode(), p.node(p.spinoff));
  EXPECT_EQ(p.doc->selectedTimescale(), 25.0);
  EXPECT_EQ(p.doc->editingTimescale(), 30.0);
  // A group below the root without a show: the default rate.
  p.doc->setSelection({QVariant::fromValue(p.node(p.notes))});
  EXPECT_EQ(p.doc->currentShowNode(), nullptr);
  EXPECT_EQ(p.doc->selectedTimescale(), 30000.0 / 1001.0);
  // A show whose rate is 0.
  p.doc->updateAssets({{"AssetList", QVariantList{VQVariantFromObject(
                                          p.doc->story()->library()->modifyNode(p.node(p.spinoff), "timescale", "0").value(0))}}});
  p.doc->setSelection({QVariant::fromValue(p.node(p.spinoff))});
  EXPECT_EQ(p.doc->selectedTimescale(), 30000.0 / 1001.0);
}

TEST_F(DocumentSettings, FormatChangeFromTheInspectorReachesTheTimeline) {
  CommandProject p;
  QSignalSpy formats(p.sceneTab, &VQTimelineViewController::formatDidChange);
  p.doc->formatChanged({{"name", "height"}, {"value", "Large (720p - HD)"}});
  p.doc->formatChanged({{"name", "timescale"}, {"value", "24"}});
  p.doc->formatChanged({{"name", "audio-format"}, {"value", "Mono"}});
  EXPECT_EQ(p.doc->projectSettings()->dict().value("project.video.format"), "Large (720p - HD)");
  EXPECT_EQ(p.doc->projectSettings()->dict().value("project.video.frameRate"), "24");
  EXPECT_NE(p.doc->projectSettings()->dict().value("project.audio.format"), "Mono");
  EXPECT_EQ(formats.size(), 3);
}
