// Rating rows: marks from text or numbers, and which name each choice is sent under.

#include "param_ctrl_test_support.h"

#include "inspector/VQLevelIndicator.h"
#include "inspector/VQParamCtrl.h"
#include "inspector/VQRatingCtrls.h"
#include "story_view/VQVersionPopUp.h"
#include "ui/VQMenu.h"
#include "ui/VQPopUpButtons.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds the whole event map a click must send. Maps are compared key for key, so an extra key
// fails the test: the index row below is given the parent Arrival, yet its rating event must carry
// no parentName.
QVariantMap clicked(const char *name, const char *value) {
  return {{"name", name}, {"value", value}, {"updateType", "clickEvent"}};
}

} // namespace

TEST(RatingRow, MarksAndEvents) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  for (const QVariant &rating : {QVariant(QStringLiteral("4")), QVariant(4)}) {
    // The cast gives null if the dispatch made another class, hence the ASSERT before first use.
    auto *ctrl = qobject_cast<VQRatingViewController *>(
        VQParamCtrl::createControllerForInfo({{"type", "rating"}, {"name", "rating"}, {"value", rating}}, host.get()));
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(ctrl->ratingView()->value(), 4);
    EXPECT_TRUE(ctrl->ratingView()->isEnabled());
    ctrl->setDelegate(&delegate);
  }
  auto *ctrl = qobject_cast<VQRatingViewController *>(VQParamCtrl::createControllerForInfo(
      {{"type", "rating"}, {"name", "rating"}, {"value", 1}, {"editable", false}}, host.get()));
  EXPECT_FALSE(ctrl->ratingView()->isEnabled());
  // Qt delivers no mouse clicks to a disabled widget, so the locked row has to be enabled before
  // the click below can count.
  ctrl->setEnabled(true);
  ctrl->setDelegate(&delegate);
  // A real click on the third mark.
  QTest::mouseClick(ctrl->ratingView(), Qt::LeftButton, {}, QPoint(40, 8));
  // The delegate also serves the two rows made in the loop, so a count of one shows that building
  // rows and attaching the delegate sent nothing.
  ASSERT_EQ(delegate.events.size(), 1);
  EXPECT_EQ(delegate.events[0].event, clicked("rating", "3"));
}

TEST(RatingRow, NamesOfEachChoice) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  // Each choice pairs a name with a value: the menu goes under name, the marks under name2.
  auto *menu = qobject_cast<VQMenuRatingCtrl *>(VQParamCtrl::createControllerForInfo(
      {{"type", "menu-rating"}, {"name", "status"}, {"value", "Draft"}, {"name2", "rating"}, {"value2", 2},
       {"valueOptions", QStringList{"Draft", "Final"}}},
      host.get()));
  auto *index = qobject_cast<VQIndexRatingCtrl *>(VQParamCtrl::createControllerForInfo(
      {{"type", "index-rating"}, {"name", "Scene"}, {"value", "2.3"}, {"name2", "rating"}, {"value2", 5},
       {"parentName", "Arrival"}},
      host.get()));
  // With three choices the rating moves to name3. The index has a value but no name here.
  auto *version = qobject_cast<VQIndexVersionRatingCtrl *>(VQParamCtrl::createControllerForInfo(
      {{"type", "index-version-rating"}, {"value", "4"}, {"name2", "version"}, {"value2", "v2"}, {"name3", "rating"},
       {"value3", "1"}, {"valueOptions", QStringList{"v1", "v2", "v3"}}},
      host.get()));
  ASSERT_TRUE(menu && index && version);
  // The list type is spelled out because three different pointer types in bare braces give the
  // loop nothing to deduce.
  for (VQParamCtrl *ctrl : std::initializer_list<VQParamCtrl *>{menu, index, version})
    ctrl->setDelegate(&delegate);
  EXPECT_EQ(menu->menuButton()->titleOfSelectedItem(), QStringLiteral("Draft"));
  EXPECT_EQ(menu->ratingView()->value(), 2);
  EXPECT_EQ(index->rating()->value(), 5);
  EXPECT_EQ(index->getSize(), QSize(440, 46));
  EXPECT_EQ(version->index()->text(), QStringLiteral("4"));
  EXPECT_EQ(version->version()->titleOfSelectedItem(), QStringLiteral("v2"));

  // Actions count from zero, so index 1 is Final, whereas clickMark(3) yields the value 3.
  menu->menuButton()->popUpMenu()->actions().at(1)->trigger();
  menu->ratingView()->clickMark(3);
  index->rating()->clickMark(1);
  version->version()->popUpMenu()->actions().at(2)->trigger();
  version->rating()->clickMark(2);
  // Three of these events share the name rating, so only their order tells which row sent them. It
  // must follow the gestures above.
  const QList<QVariantMap> expected{clicked("status", "Final"), clicked("rating", "3"), clicked("rating", "1"),
                                    clicked("version", "v3"), clicked("rating", "2")};
  ASSERT_EQ(delegate.events.size(), expected.size());
  for (int i = 0; i < expected.size(); ++i)
    EXPECT_EQ(delegate.events[i].event, expected[i]) << i;
}
