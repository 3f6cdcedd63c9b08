// The parameter control base: arithmetic in fields, gesture update types,
// labels, the type dispatch and the control cache, and the base events.

#include "param_ctrl_test_support.h"

#include "inspector/VQExpression.h"
#include "inspector/VQInspectorGroupCtrl.h"
#include "inspector/VQKeyFrameView.h"
#include "inspector/VQParamCtrl.h"
#include "inspector/VQParamCtrlCache.h"
#include "inspector/VQSliderCtrl.h"
#include "inspector/VQStringCtrl.h"
#include "nodes/VQParam.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQImage.h"
#include "ui/VQButtons.h"
#include "ui/VQMenu.h"

#include <QAction>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The uiName is taken out so that the label falls back to the name, and a fixed parent name makes
// the cache keys predictable.
QVariantMap stringInfo(const QString &name, const QString &value) {
  QVariantMap info = stringParam(name, value, true, QString())->data();
  info.remove(VQParamKey::uiName);
  info.insert(VQParamKey::parentName, QStringLiteral("BaseTests"));
  return info;
}

} // namespace

TEST(ParamCtrlExpression, EvaluatesOnlyClosedArithmetic) {
  // What can't be worked out completely comes back exactly as typed: unfinished input (3*, (2,
  // 2e), names, two numbers side by side, and results that aren't finite (1/0, 0/0, 1e999). Signs
  // may be stacked, so " +2 - -1 " is 3. A degree sign after a number is dropped, but on its own
  // it is left alone.
  const struct {
    const char *typed;
    const char *shown;
  } cases[] = {
      {"2/4", "0.5"},        {"90\u00b0", "90"},  {"-(3+1)*2", "-8"}, {"1e3", "1000"},
      {"3*", "3*"},          {"sin(1)", "sin(1)"}, {"1/0", "1/0"},     {"(2", "(2"},
      {"3*4", "12"},         {" +2 - -1 ", "3"},   {"1.5e-1", "0.15"}, {"2e", "2e"},
      {"", ""},              {"abc", "abc"},       {".5*2", "1"},      {"1e999", "1e999"},
      {"0/0", "0/0"},        {"((((1))))", "1"},   {"1 2", "1 2"},     {"\u00b0", "\u00b0"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(VQExpression::eval(QString::fromUtf8(c.typed)), QString::fromUtf8(c.shown)) << c.typed;
  // Deep nesting is refused instead of exhausting the stack.
  EXPECT_EQ(VQExpression::eval(QString(100000, QLatin1Char('(')) + QStringLiteral("1")).size(), 100001);
  // A long run of signs nests as deeply as brackets do, so it needs the same limit. evaluate
  // answers with no value, where eval gives the typed text back.
  EXPECT_FALSE(VQExpression::evaluate(QString(100000, QLatin1Char('-')) + QStringLiteral("1")).has_value());
}

TEST(ParamCtrlExpression, GestureUpdateTypes) {
  // The flags say whether a drag is in progress at each event. In the second case the first false
  // is a plain click. The true that follows opens a drag and so is a clickEvent too, and the last
  // false closes it as a releaseEvent.
  const struct {
    std::vector<bool> dragging;
    QStringList types;
  } cases[] = {
      {{true, true, true, false}, {"clickEvent", "dragEvent", "dragEvent", "releaseEvent"}},
      {{false, true, false}, {"clickEvent", "clickEvent", "releaseEvent"}},
      {{false, false}, {"clickEvent", "clickEvent"}},
  };
  for (const auto &c : cases) {
    // The counter is the only memory between calls, so it has to live as long as the gesture and
    // start at 0.
    int counter = 0;
    QStringList types;
    for (bool dragging : c.dragging)
      types << VQParamCtrl::processEvent(dragging, &counter);
    EXPECT_EQ(types, c.types);
    // Back at 0 after each sequence, or the next gesture would not open with a clickEvent.
    EXPECT_EQ(counter, 0);
  }
}

TEST(ParamCtrlBase, LabelFollowsUiNameAndStyle) {
  auto host = vqMakeInspectorHost();
  // Without a uiName the name is used, while an empty uiName leaves the label empty, without even
  // the colon. The capitalized style also lowers the remaining letters: OPACITY becomes
  // "Opacity:".
  const struct {
    QVariantMap extra;
    const char *label;
  } cases[] = {
      {{}, "gain:"},
      {{{"uiName", ""}}, ""},
      {{{"uiName", "Opacity"}, {"label-style", "uppercase"}}, "OPACITY:"},
      {{{"uiName", "OPACITY"}, {"label-style", "capitalized"}}, "Opacity:"},
      {{{"uiName", "Some Gain"}, {"label-style", "lowercase"}}, "some gain:"},
  };
  for (const auto &c : cases) {
    QVariantMap info = stringInfo(QStringLiteral("gain"), QStringLiteral("1"));
    for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
      info.insert(it.key(), it.value());
    // Made directly and not through createControllerForInfo, so each case has a fresh control that
    // the test owns and the cache takes no part.
    std::unique_ptr<VQParamCtrl> ctrl(new VQStringCtrl);
    ctrl->configureWithInfo(info);
    EXPECT_EQ(ctrl->labelView()->text(), QString::fromUtf8(c.label));
    // The title stays the plain name, whatever the label and its style show.
    EXPECT_EQ(ctrl->title(), QStringLiteral("gain"));
  }
}

TEST(ParamCtrlBase, DispatchPicksTheClassByType) {
  auto host = vqMakeInspectorHost();
  // An absent type, "custom" and an unknown type all end in the string control, so an info never
  // goes without a control.
  const struct {
    QVariant type;
    const char *className;
  } cases[] = {
      {"string", "VQStringCtrl"},
      {QVariant(), "VQStringCtrl"},
      {"custom", "VQStringCtrl"},
      {"no-such-type", "VQStringCtrl"},
      {"group", "VQInspectorGroupCtrl"},
      {"transform.group", "VQTransformFXCtrl"},
      {"framing.group", "VQFramingFXCtrl"},
      {"colour.group", "VQColorFXCtrl"},
      {"slider", "VQSliderCtrl"},
      {"checkbox", "VQCheckBoxCtrl"},
      {"separator", "VQSeparatorCtrl"},
      {"clip-name", "VQClipNameCtrl"},
  };
  // A new name for each case. Under one shared name the cache could hand back the string control
  // of an earlier case.
  int index = 0;
  for (const auto &c : cases) {
    QVariantMap info = stringInfo(QStringLiteral("dispatch%1").arg(index++), QStringLiteral("x"));
    // Any type from stringInfo is removed first, so that the invalid QVariant really tests a
    // missing key.
    info.remove(VQParamKey::type);
    if (c.type.isValid())
      info.insert(VQParamKey::type, c.type);
    VQParamCtrl *ctrl = VQParamCtrl::createControllerForInfo(info, host.get());
    ASSERT_NE(ctrl, nullptr);
    // The name from the meta-object must match exactly, where qobject_cast would also accept a
    // derived class.
    EXPECT_STREQ(ctrl->metaObject()->className(), c.className) << c.type.toString().toStdString();
    // Groups are placed by the inspector's rows, leaves in the given parent.
    const bool group = c.type.toString().endsWith(QLatin1String("group"));
    EXPECT_EQ(ctrl->view()->parentWidget(), group ? nullptr : host.get());
    EXPECT_EQ(ctrl->paramInfo(), info);
    EXPECT_EQ(ctrl->isGroup(), group);
    // A group has no parent widget that would delete it, so the test does. Leaves live in the host
    // and are left alone.
    if (group)
      delete ctrl;
  }
}

TEST(ParamCtrlBase, CacheReusesPerKeyAndClass) {
  auto host = vqMakeInspectorHost();
  QVariantMap info = stringInfo(QStringLiteral("cached"), QStringLiteral("one"));
  VQParamCtrl *first = VQParamCtrl::createControllerForInfo(info, host.get());
  // The value isn't part of the cache key, so the same control comes back, configured again with
  // the new text.
  info.insert(VQParamKey::value, QStringLiteral("two"));
  VQParamCtrl *again = VQParamCtrl::createControllerForInfo(info, host.get());
  EXPECT_EQ(first, again);
  EXPECT_EQ(again->textView()->text(), QStringLiteral("two"));
  // Another owner, or another class for the same key, is another control.
  info.insert(VQParamKey::parentName, QStringLiteral("OtherOwner"));
  EXPECT_NE(VQParamCtrl::createControllerForInfo(info, host.get()), first);
  QVariantMap slider = info;
  // The owner is set back to BaseTests, which leaves the class as the only difference from the key
  // of the first control.
  slider.insert(VQParamKey::parentName, QStringLiteral("BaseTests"));
  slider.insert(VQParamKey::type, QStringLiteral("slider"));
  VQParamCtrl *sliderCtrl = VQParamCtrl::createControllerForInfo(slider, host.get());
  EXPECT_STREQ(sliderCtrl->metaObject()->className(), "VQSliderCtrl");
  // The key is parent, name and class, as in parent/name#class. A missing parent is written as
  // (null), so such an info still has a usable key.
  EXPECT_EQ(VQParamCtrlCache::keyForInfo({{"name", "scale"}}, "VQSliderCtrl"), QStringLiteral("(null)/scale#VQSliderCtrl"));

  // Beyond its capacity the cache drops the oldest hidden control, never a shown one.
  VQParamCtrlCache &cache = VQParamCtrlCache::theCache();
  // The cache is shared by all controls, so its capacity is noted here and put back at the end.
  const int capacity = cache.capacity();
  // With room for only one, the new control and the older slider must both still come back as the
  // same objects, since neither may be dropped while shown.
  cache.setCapacity(1);
  QVariantMap other = stringInfo(QStringLiteral("another"), QStringLiteral("x"));
  VQParamCtrl *shown = VQParamCtrl::createControllerForInfo(other, host.get());
  EXPECT_EQ(VQParamCtrl::createControllerForInfo(other, host.get()), shown);
  EXPECT_EQ(VQParamCtrl::createControllerForInfo(slider, host.get()), sliderCtrl);
  cache.setCapacity(capacity);
}

TEST(ParamCtrlBase, TextEditAndResetEvents) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  // A minimum of 0 refuses an empty text and puts the old one back. A minimum of 1, or none, sends
  // the empty text on.
  const struct {
    QVariant minValue;
    bool sends;
  } cases[] = {{0, false}, {1, true}, {QVariant(), true}};
  for (const auto &c : cases) {
    QVariantMap info = stringInfo(QStringLiteral("title"), QStringLiteral("Old"));
    if (c.minValue.isValid())
      info.insert(VQParamKey::minValue, c.minValue);
    std::unique_ptr<VQStringCtrl> ctrl(new VQStringCtrl);
    ctrl->setDelegate(&delegate);
    ctrl->configureWithInfo(info);
    // Cleared after configuring, so that only events from the edit are counted.
    delegate.events.clear();
    ctrl->textView()->setText(QString());
    ctrl->textChanged(ctrl->textView());
    if (c.sends) {
      ASSERT_EQ(delegate.events.size(), 1);
      EXPECT_EQ(delegate.events[0].event, (QVariantMap{{"name", "title"}, {"value", ""}, {"parentName", "BaseTests"},
                                                       {"updateType", "clickEvent"}}));
    } else {
      EXPECT_TRUE(delegate.events.isEmpty());
      EXPECT_EQ(ctrl->textView()->text(), QStringLiteral("Old"));
    }
  }

  // A new control for the reset part, so nothing is left over from the cases above.
  std::unique_ptr<VQStringCtrl> ctrl(new VQStringCtrl);
  ctrl->setDelegate(&delegate);
  QVariantMap info = stringInfo(QStringLiteral("title"), QStringLiteral("Old"));
  info.insert(VQParamKey::defaultValue, QStringLiteral("Untitled"));
  // The vector size travels with the reset event, as the expected map shows.
  info.insert(VQParamKey::vectorSize, 1);
  ctrl->configureWithInfo(info);
  delegate.events.clear();
  ctrl->resetButtonPressed(ctrl.get()); // not a button: ignored
  // The sender only has to be a button, not the row's own one. Together with the ignored call
  // before it this must make exactly one event.
  VQButton button;
  ctrl->resetButtonPressed(&button);
  ASSERT_EQ(delegate.events.size(), 1);
  EXPECT_EQ(delegate.events[0].event, (QVariantMap{{"name", "title"}, {"value", "Untitled"}, {"vectorSize", 1},
                                                   {"parentName", "BaseTests"}, {"updateType", "resetEvent"}}));
}

TEST(ParamCtrlBase, StringRowStylesAndEditor) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  std::unique_ptr<VQStringCtrl> ctrl(new VQStringCtrl);
  ctrl->setDelegate(&delegate);
  QVariantMap info = stringInfo(QStringLiteral("clip title"), QStringLiteral("Arrival"));
  // The style changes only what the field shows: the stored value stays "Arrival" while the field
  // reads "ARRIVAL".
  info.insert(VQParamKey::textStyle, QStringLiteral("uppercase"));
  ctrl->configureWithInfo(info);
  EXPECT_EQ(ctrl->textView()->text(), QStringLiteral("ARRIVAL"));
  // Unchanged styled text sends nothing; an edit sends the field's text.
  ctrl->textChanged(ctrl->textView());
  EXPECT_TRUE(delegate.events.isEmpty());
  ctrl->textView()->setText(QStringLiteral("ARRIVAL 2"));
  ctrl->textChanged(ctrl->textView());
  ASSERT_EQ(delegate.events.size(), 1);
  // The edit is sent as it stands in the field, without a way back to the mixed case of the stored
  // value.
  EXPECT_EQ(delegate.events[0].event.value("value"), QStringLiteral("ARRIVAL 2"));

  // Not editable without "editable": read-only, no reveal button.
  QVariantMap readOnly = info;
  readOnly.remove(VQParamKey::editable);
  ctrl->configureWithInfo(readOnly);
  EXPECT_TRUE(ctrl->textView()->isReadOnly());
  EXPECT_TRUE(ctrl->revealButton()->isHidden());
  ctrl->configureWithInfo(info);
}

TEST(ParamCtrlBase, KeyFrameStateAndEvents) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  QVariantMap info{{"name", "opacity"}, {"parentName", "BaseTests"}, {"type", "slider"}, {"value", 0.5},
                   {"minValue", 0}, {"maxValue", 1}, {"step", 0.01}, {"defaultValue", 1}, {"editable", true}};
  std::unique_ptr<VQSliderCtrl> ctrl(new VQSliderCtrl);
  // This control is made directly, so its view is put into the host by hand. It is declared after
  // the host and so is destroyed before it.
  ctrl->view()->setParent(host.get());
  ctrl->setDelegate(&delegate);
  // An empty dictionary means no animation at all. One with neighbours but no interpolation means
  // an animated parameter without a keyframe here, which is still highlighted. Interpolation 2 is
  // a smooth keyframe.
  const struct {
    QVariantMap keyFrame;
    int interpolation;
    bool highlighted, prev, next;
  } cases[] = {
      {{}, VQNoAnimation, false, false, false},
      {{{"hasPrev", true}, {"hasNext", false}}, VQNoKeyFrame, true, true, false},
      {{{"hasPrev", false}, {"hasNext", true}, {"interpolation", 2}}, VQSmoothKeyFrame, true, false, true},
  };
  for (const auto &c : cases) {
    info.insert(VQParamKey::keyFrame, c.keyFrame);
    // The same control is configured for each case, so every state must be overwritten: the
    // previous arrow is on in the second case and off again in the third.
    ctrl->configureWithInfo(info);
    VQKeyFrameView *widget = ctrl->keyFrameView();
    EXPECT_EQ(widget->interpolation(), c.interpolation);
    EXPECT_EQ(widget->isAnimatedBackground(), c.highlighted);
    EXPECT_EQ(widget->prevArrowButton()->isEnabled(), c.prev);
    EXPECT_EQ(widget->nextArrowButton()->isEnabled(), c.next);
    EXPECT_EQ(widget->prevArrowButton()->toolTip(), c.prev ? "Previous Keyframe" : "(no previous keyframe)");
    EXPECT_EQ(widget->nextArrowButton()->toolTip(), c.next ? "Next Keyframe" : "(no next keyframe)");
  }
  // Clicking the smooth keyframe makes it linear; the arrows go to neighbours.
  ctrl->keyFrameView()->keyFrameChanged(ctrl->keyFrameView()->keyFramePopUp());
  // The arrow handlers are called directly, so they send their events even though the last case
  // left the previous arrow disabled.
  ctrl->keyFrameView()->previousKeyPressed(nullptr);
  ctrl->keyFrameView()->nextKeyPressed(nullptr);
  ctrl->setInterpolationType();
  // Four calls, four events, and all of them after the loop: configuring a keyframe state sends
  // nothing.
  ASSERT_EQ(delegate.events.size(), 4);
  EXPECT_EQ(delegate.events[0].method, QStringLiteral("animationChanged"));
  // The click turned the smooth keyframe, 2, into a linear one, 1, and the event carries the new
  // value. The two arrow events below carry no value, since they only move to a neighbour.
  EXPECT_EQ(delegate.events[0].event,
            (QVariantMap{{"name", "opacity"}, {"value", 1}, {"parentName", "BaseTests"}, {"action", "changeKeyFrame"}}));
  EXPECT_EQ(delegate.events[1].event,
            (QVariantMap{{"name", "opacity"}, {"parentName", "BaseTests"}, {"action", "gotoPrevKeyFrame"}}));
  EXPECT_EQ(delegate.events[2].event,
            (QVariantMap{{"name", "opacity"}, {"parentName", "BaseTests"}, {"action", "gotoNextKeyFrame"}}));
  EXPECT_EQ(delegate.events[3].event,
            (QVariantMap{{"name", "opacity"}, {"value", 1}, {"parentName", "BaseTests"}, {"action", "setInterpolation"}}));
  // Not animatable: the widget leaves the row.
  info.insert(VQParamKey::animatable, false);
  ctrl->configureWithInfo(info);
  // The widget is taken out of its parent and not merely hidden.
  EXPECT_EQ(ctrl->keyFrameView()->parentWidget(), nullptr);
  EXPECT_TRUE(ctrl->keyframingButton()->isHidden());
}

TEST(ParamCtrlBase, KeyFrameWidgetAndRowButtonsHaveTheirImages) {
  VQKeyFrameView widget;
  // Each interpolation shows its own picture on the centre button.
  QList<QImage> shown;
  // The list grows with each mode, so every picture is compared with all the earlier ones.
  for (int mode : {VQNoAnimation, VQNoKeyFrame, VQLinearKeyFrame, VQSmoothKeyFrame}) {
    widget.setInterpolation(mode);
    // Asserted before the image is rendered, so a missing picture ends the test with the mode
    // named.
    ASSERT_FALSE(widget.keyFramePopUp()->image().isNull()) << mode;
    // All modes are drawn at one size. QImage compares pixels, and images of different sizes would
    // count as different whatever they show.
    const QImage image = widget.keyFramePopUp()->image().toImage(QSize(16, 16));
    EXPECT_FALSE(shown.contains(image)) << mode;
    shown << image;
  }
  for (QAction *item : widget.keyframeTypeMenu()->actions())
    EXPECT_FALSE(item->icon().isNull()) << item->text().toStdString();
  EXPECT_FALSE(widget.prevArrowButton()->image().isNull());
  EXPECT_FALSE(widget.nextArrowButton()->image().isNull());
  // The backgrounds of both states, collapsed and expanded; the sensitivity
  // levels; the link's two states; the reveal button.
  for (const char *name : {"KeyFrameBG-Small-N", "KeyFrameBG-Small-D", "KeyFrameBG-Large", "Inspector-Sensitivity-1",
                           "Inspector-Sensitivity-2", "Inspector-Sensitivity-3", "LinkTemplate", "Link-On",
                           "RevealTemplate", "Reveal-P", "ResetTemplate"})
    EXPECT_FALSE(VQImage::imageNamed(QString::fromLatin1(name)).isNull()) << name;
  // Being found isn't enough: two names could lead to one picture. The levels 1 and 3, and the two
  // small backgrounds, are therefore compared pixel by pixel at equal sizes.
  const QImage level1 = VQImage::imageNamed("Inspector-Sensitivity-1").toImage(QSize(18, 16));
  EXPECT_NE(level1, VQImage::imageNamed("Inspector-Sensitivity-3").toImage(QSize(18, 16)));
  EXPECT_NE(VQImage::imageNamed("KeyFrameBG-Small-N").toImage(QSize(20, 20)),
            VQImage::imageNamed("KeyFrameBG-Small-D").toImage(QSize(20, 20)));
}

TEST(ParamCtrlBase, GroupReadsItsDictionary) {
  auto host = vqMakeInspectorHost();
  QVariantMap info = groupParam(QStringLiteral("story arc"), QStringLiteral("group"), QStringLiteral("vertical"))->data();
  // The two hide flags sit in a nested dictionary of their own, while value, rows and columns are
  // top-level keys.
  info.insert(VQParamKey::groupInfo, QVariantMap{{"hideActive", true}, {"hideReset", true}});
  info.insert(VQParamKey::value, false);
  info.insert(VQParamKey::rows, 2);
  info.insert(VQParamKey::columns, 3);
  // The type "group" gives this class, as the dispatch test checks, so a static_cast will do.
  auto *group = static_cast<VQInspectorGroupCtrl *>(VQParamCtrl::createControllerForInfo(info, host.get()));
  // A new group has no parent widget, so the test takes ownership of it.
  std::unique_ptr<VQParamCtrl> owned(group);
  EXPECT_FALSE(group->active());
  // State 1 goes with an inactive group here, so the button's state must not be read as "active".
  EXPECT_EQ(group->activeButton()->state(), 1);
  EXPECT_EQ(group->rows(), 2);
  EXPECT_EQ(group->columns(), 3);
  EXPECT_EQ(group->layout(), VQInspectorGroupCtrl::Vertical);
  EXPECT_TRUE(group->activeButton()->isHidden());
  EXPECT_TRUE(group->resetButton()->isHidden());
  // The name "story arc" is written with capitals in the tool tips, without changing the name in
  // the info.
  EXPECT_EQ(group->activeButton()->toolTip(), QStringLiteral("Enable/Disable Story Arc"));
  EXPECT_EQ(group->disclosureButton()->toolTip(), QStringLiteral("Show/Hide Story Arc Controls"));
  EXPECT_EQ(group->resetButton()->toolTip(), QStringLiteral("Reset Story Arc"));
  // The child stays the test's own: addChild is given only the plain pointer.
  std::unique_ptr<VQStringCtrl> child(new VQStringCtrl);
  group->addChild(child.get());
  group->addChild(nullptr);
  // A null child is ignored and leaves no empty entry in the list.
  EXPECT_EQ(group->children().size(), 1);
  // The rectangle grows outwards to whole numbers. Left 0.4 goes to 0 and top 1.6 to 1, right 10.6
  // goes to 11 and bottom 4.7 to 5, which gives a width of 11 and a height of 4.
  EXPECT_EQ(group->integralRect(QRectF(0.4, 1.6, 10.2, 3.1)), QRectF(0, 1, 11, 4));
  info.insert(VQParamKey::layout, QStringLiteral("grid"));
  // Configuring an existing group again must also replace its layout, here from vertical to grid.
  group->configureWithInfo(info);
  EXPECT_EQ(group->layout(), VQInspectorGroupCtrl::Grid);
}
