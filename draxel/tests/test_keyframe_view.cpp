// The keyframe widget: click and menu choices, placing, sizes and hover.

#include "param_ctrl_test_support.h"

#include "inspector/VQKeyFrameView.h"
#include "ui/VQButtons.h"
#include "ui/VQMenu.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QAction *menuItem(VQKeyFrameView &view, const QString &title) {
  for (QAction *action : view.keyframeTypeMenu()->actions())
    if (action->text() == title)
      return action;
  return nullptr;
}

} // namespace

TEST(KeyFrameWidget, ClickAddsOrTogglesAndMenuChooses) {
  auto host = vqMakeInspectorHost();
  QWidget placeholder(host.get());
  VQKeyFrameView view;
  view.addToView(&placeholder);
  QList<int> handled;
  view.keyFrameHandler = [&] { handled << view.interpolation(); };
  const struct {
    int before, after;
  } clicks[] = {{VQNoAnimation, 1}, {VQNoKeyFrame, 1}, {1, 2}, {2, 1}};
  for (const auto &c : clicks) {
    view.setInterpolation(c.before);
    // A real click: press and release before the hold delay.
    QTest::mouseClick(view.keyFramePopUp(), Qt::LeftButton);
    EXPECT_EQ(view.interpolation(), c.after) << c.before;
  }
  EXPECT_EQ(handled, (QList<int>{1, 1, 2, 1}));

  handled.clear();
  const struct {
    const char *title;
    int tag;
  } items[] = {{"No Animation", -99}, {"No Keyframe", 0}, {"Linear", 1}, {"Smooth", 2}};
  for (const auto &item : items) {
    QAction *action = menuItem(view, QString::fromLatin1(item.title));
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_EQ(view.interpolation(), item.tag);
  }
  EXPECT_EQ(handled, (QList<int>{-99, 0, 1, 2}));
  EXPECT_EQ(view.keyframeTypeMenu()->title(), QStringLiteral("Keyframe"));
  view.interpolationChanged(&view); // not a menu item
  EXPECT_EQ(handled.size(), 4);
}

TEST(KeyFrameWidget, HoldingOpensTheMenu) {
  auto host = vqMakeInspectorHost();
  QWidget placeholder(host.get());
  VQKeyFrameView view;
  view.addToView(&placeholder);
  int handled = 0;
  view.keyFrameHandler = [&] { ++handled; };
  QTest::mousePress(view.keyFramePopUp(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.keyFramePopUp()->menuDisplayed; }, 3000));
  view.keyframeTypeMenu()->hide();
  QTest::mouseRelease(view.keyFramePopUp(), Qt::LeftButton);
  EXPECT_EQ(handled, 0); // the release after a hold is not a click
}

TEST(KeyFrameWidget, ToolTipsFollowTheInterpolation) {
  VQKeyFrameView view;
  const struct {
    int value;
    const char *tip;
  } cases[] = {
      {-99, "No Animation \nClick to add keyframe \nHold for menu"},
      {0, "No Keyframe \nClick to add keyframe \nHold for menu"},
      {1, "Linear Keyframe \nClick to toggle interpolation \nHold for menu"},
      {2, "Smooth Keyframe \nClick to toggle interpolation \nHold for menu"},
      {7, ""},
  };
  for (const auto &c : cases) {
    view.setInterpolation(c.value);
    EXPECT_EQ(view.keyFramePopUp()->toolTip(), QString::fromLatin1(c.tip));
  }
  view.keyFramePopUp()->setEnabled(false);
  view.setInterpolation(1);
  EXPECT_TRUE(view.keyFramePopUp()->toolTip().isEmpty());
  EXPECT_EQ(VQKeyFrameView::stringForCurveType(3), QStringLiteral("Smoother"));
  EXPECT_TRUE(VQKeyFrameView::stringForCurveType(4).isNull());
  view.setInterpolation(2);
  EXPECT_EQ(view.interpolationStr(), QStringLiteral("Smooth"));
}

TEST(KeyFrameWidget, PlacingSizesAndHover) {
  auto host = vqMakeInspectorHost();
  QWidget placeholder(host.get());
  placeholder.setGeometry(100, 50, 24, 16);
  VQKeyFrameView view;
  view.addToView(&placeholder);
  EXPECT_EQ(placeholder.geometry(), QRect(102, 50, 20, 20));
  EXPECT_EQ(view.ctrlSize(), 1u);
  EXPECT_EQ(view.interpolation(), 0);
  EXPECT_EQ(view.expandedAlpha(), 0);
  EXPECT_TRUE(view.prevArrowButton()->isHidden());

  EXPECT_TRUE(view.expand());
  EXPECT_FALSE(view.expand()); // entering twice expands once
  EXPECT_EQ(view.ctrlSize(), 2u);
  EXPECT_EQ(placeholder.geometry(), QRect(92, 50, 40, 20));
  EXPECT_EQ(view.expandedAlpha(), 1);
  EXPECT_FALSE(view.prevArrowButton()->isHidden());
  EXPECT_FALSE(view.expandedView()->isHidden());

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&view, &leave);
  EXPECT_EQ(view.ctrlSize(), 1u);
  EXPECT_EQ(placeholder.geometry(), QRect(102, 50, 20, 20));
  EXPECT_EQ(view.trackingRect(), QRect(-4, -4, 28, 28));
  EXPECT_TRUE(view.expandedView()->isHidden());
  EXPECT_FALSE(view.shrink());
}
