// Menu, menu-button, segmented, frame-rate, aspect-ratio and video-format rows.

#include "param_ctrl_test_support.h"

#include "inspector/VQFormatCtrls.h"
#include "inspector/VQMenuCtrl.h"
#include "inspector/VQParamCtrl.h"
#include "nodes/VQParamKeys.h"
#include "theme/VQPlatformButton.h"
#include "ui/VQMenu.h"
#include "ui/VQPopUpButtons.h"
#include "ui/VQSegmentedControl.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// The order counts: the first title, 23.976, is what the menu shows when a rate matches none of
// the entries.
const QStringList rates{"23.976", "24", "25", "29.97", "30", "47.952", "48", "59.94", "60"};

// Triggers the menu's own action, so the row's handler runs as it would after a click. FAIL()
// needs a function that returns void, and it leaves this helper but not the test that called it.
void choose(VQDarkPopUpButton *popUp, const QString &title) {
  for (QAction *action : popUp->popUpMenu()->actions())
    if (action->text() == title) {
      action->trigger();
      return;
    }
  FAIL() << "no item " << title.toStdString();
}

// The "type" entry of the info decides which class the factory creates. The cast gives null when
// that is not the class asked for, hence the null checks in the tests. The delegate is attached
// after creation, so it records nothing that happens during construction.
template <class Ctrl> Ctrl *make(const QVariantMap &info, QWidget *host, VQRecordingInspectorDelegate &delegate) {
  auto *ctrl = qobject_cast<Ctrl *>(VQParamCtrl::createControllerForInfo(info, host));
  if (ctrl)
    ctrl->setDelegate(&delegate);
  return ctrl;
}

} // namespace

TEST(MenuRow, SelectsByTitleAndSendsWithoutOwner) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  QVariantMap info{{"type", "menu"}, {"name", "Lens"}, {"parentName", "Shot"}, {"value", "Wide"},
                   {"valueOptions", QStringList{"Normal", "Wide", "Tele"}}};
  auto *ctrl = make<VQMenuCtrl>(info, host.get(), delegate);
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(ctrl->optionView()->titleOfSelectedItem(), QStringLiteral("Wide"));
  // Neither update may move the selection. "Fisheye" is not among the options, and the number 2 is
  // not taken as an index, which would have selected "Tele".
  info.insert(VQParamKey::value, QStringLiteral("Fisheye"));
  ctrl->updateValue(info);
  info.insert(VQParamKey::value, 2);
  ctrl->updateValue(info);
  EXPECT_EQ(ctrl->optionView()->titleOfSelectedItem(), QStringLiteral("Wide"));
  // Setting values from the program is silent. If it were not, refreshing the inspector would send
  // the value back as an edit.
  EXPECT_TRUE(delegate.events.isEmpty());
  choose(ctrl->optionView(), QStringLiteral("Tele"));
  ASSERT_EQ(delegate.events.size(), 1);
  // The comparison covers the whole map, so it also shows that "parentName" is left out although
  // the info has one.
  EXPECT_EQ(delegate.events[0].event, (QVariantMap{{"name", "Lens"}, {"value", "Tele"}, {"updateType", "clickEvent"}}));
}

TEST(MenuRow, MenuButtonIconAndReset) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  QVariantMap info{{"type", "menu-icon-button"}, {"name", "aspect"}, {"parentName", "Framing"}, {"value", "4:3"},
                   {"defaultValue", "16:9"}, {"valueOptions", QStringList{"16:9", "4:3", "Custom"}},
                   {"showLock", true}, {"value2", 1}, {"toolTip", "Lock the ratio"}};
  auto *ctrl = make<VQMenuButtonCtrl>(info, host.get(), delegate);
  ASSERT_NE(ctrl, nullptr);
  // Reset is offered because the value 4:3 differs from the default 16:9.
  EXPECT_FALSE(ctrl->resetButton()->isHidden());
  EXPECT_TRUE(ctrl->precisionButton()->isHidden());
  EXPECT_FALSE(ctrl->iconButton()->isHidden());
  EXPECT_EQ(ctrl->iconButton()->state(), 1);
  EXPECT_EQ(ctrl->iconButton()->toolTip(), QStringLiteral("Lock the ratio"));
  // QRect::right() is the last column inside the rectangle, so 1 is added to reach the outer edge,
  // and 4 is the gap between the menu and the icon.
  EXPECT_EQ(ctrl->iconButton()->x(), ctrl->menuButton()->geometry().right() + 1 + 4);
  choose(ctrl->menuButton(), QStringLiteral("Custom"));
  // The state is changed before the handler is called, because the handler sends the state the
  // button has at that moment.
  ctrl->iconButton()->setState(0);
  ctrl->iconButtonPressed(ctrl->iconButton());
  ctrl->resetButtonPressed(ctrl->resetButton());
  ASSERT_EQ(delegate.events.size(), 3);
  // Unlike the plain menu row, this one names its owner in what it sends.
  EXPECT_EQ(delegate.events[0].event,
            (QVariantMap{{"name", "aspect"}, {"parentName", "Framing"}, {"value", "Custom"}, {"updateType", "clickEvent"}}));
  // The icon has its own entry, "value2". The menu's "value" is absent, so toggling the lock does
  // not set the ratio again.
  EXPECT_EQ(delegate.events[1].event,
            (QVariantMap{{"name", "aspect"}, {"parentName", "Framing"}, {"value2", 0}, {"updateType", "clickEvent"}}));
  EXPECT_EQ(delegate.events[2].event,
            (QVariantMap{{"name", "aspect"}, {"parentName", "Framing"}, {"value", "16:9"}, {"updateType", "reset"}}));
  // Visibility is worked out anew on an update: without "showLock" the icon goes, and a value
  // equal to the default leaves nothing to reset.
  info.remove(VQParamKey::showLock);
  info.insert(VQParamKey::value, QStringLiteral("16:9"));
  ctrl->updateValue(info);
  EXPECT_TRUE(ctrl->iconButton()->isHidden());
  EXPECT_TRUE(ctrl->resetButton()->isHidden());
}

// Values and segments are numbered differently: 1 and 2 change places and 0 stays. The swap has to
// be applied in both directions, when a value is shown and when a segment is sent.
TEST(MenuRow, SegmentsSwapOneAndTwo) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  auto *ctrl = make<VQSegmentedCtrl>({{"type", "segmented"}, {"name", "alignment"}, {"parentName", "Text"}, {"value", 1}},
                                     host.get(), delegate);
  ASSERT_NE(ctrl, nullptr);
  // The stored value 1 selects segment 2. In the loop below, segments 1, 2 and 0 are sent as 2, 1
  // and 0.
  EXPECT_EQ(ctrl->segmentedCtrl()->selectedSegment(), 2);
  EXPECT_EQ(ctrl->getSize(), QSize(440, 42));
  for (int segment : {1, 2, 0}) {
    ctrl->segmentedCtrl()->setSelectedSegment(segment);
    ctrl->indexChanged(ctrl->segmentedCtrl());
  }
  // Three events for three passes: selecting a segment from the program sends nothing by itself,
  // the call to indexChanged does.
  ASSERT_EQ(delegate.events.size(), 3);
  EXPECT_EQ(delegate.events[0].event,
            (QVariantMap{{"name", "alignment"}, {"parentName", "Text"}, {"value", 2}, {"updateType", "clickEvent"}}));
  EXPECT_EQ(delegate.events[1].event.value("value"), 1);
  EXPECT_EQ(delegate.events[2].event.value("value"), 0);
}

TEST(FormatRow, FrameRates) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  const struct {
    QVariant rate;
    const char *selected, *text;
  } shown[] = {{30000.0 / 1001, "29.97", "fps"}, {24000.0 / 1001, "23.976", "fps"}, {12.5, "23.976", "12.5 fps"},
               {QString(), "23.976", "0 fps"}};
  // 30000 / 1001 = 29.97003 and 24000 / 1001 = 23.97602 have to find their rounded titles. 12.5
  // matches no entry, so the menu stays on its first one and the text beside it tells the actual
  // rate. An empty string counts as a rate of 0.
  for (const auto &c : shown) {
    QVariantMap info{{"type", "timescale"}, {"name", "Frame Rate"}, {"value", c.rate}, {"valueOptions", rates}};
    auto *ctrl = make<VQFrameRateViewController>(info, host.get(), delegate);
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(ctrl->optionView()->titleOfSelectedItem(), QString::fromLatin1(c.selected));
    EXPECT_EQ(ctrl->textView()->text(), QString::fromLatin1(c.text));
    EXPECT_FALSE(ctrl->optionView()->isEnabled()); // no "editable"
    // Being disabled is a matter of creation: the same info passed to updateValue, still without
    // "editable", leaves the menu enabled.
    ctrl->updateValue(info);
    EXPECT_TRUE(ctrl->optionView()->isEnabled());
  }
  QVariantMap info{{"type", "timescale"}, {"name", "Frame Rate"}, {"value", 25.0}, {"valueOptions", rates},
                   {"editable", true}};
  auto *ctrl = make<VQFrameRateViewController>(info, host.get(), delegate);
  delegate.events.clear();
  choose(ctrl->optionView(), "29.97");
  choose(ctrl->optionView(), "47.952");
  ASSERT_EQ(delegate.events.size(), 2);
  // What is sent is a number as text with six decimals, not the title. 29.97 goes out as 30000 /
  // 1001, rounded to 29.970030, whereas 47.952 goes out as written.
  EXPECT_EQ(delegate.events[0].event,
            (QVariantMap{{"name", "Frame Rate"}, {"value", "29.970030"}, {"updateType", "clickEvent"}}));
  EXPECT_EQ(delegate.events[1].event.value("value"), QStringLiteral("47.952000"));
  // Goes back to the 25 the row was created with, not to the 29.97 picked before the last choice.
  ctrl->revertChange();
  EXPECT_EQ(ctrl->optionView()->titleOfSelectedItem(), QStringLiteral("25"));
}

TEST(FormatRow, AspectRatioAndVideoFormat) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  auto *ratio = make<VQAspectRatioCtrl>({{"type", "aspect-ratio"}, {"name", "ratio"}, {"parentName", "Project"},
                                         {"value", "4:3"}, {"defaultValue", "16:9"},
                                         {"valueOptions", QStringList{"16:9", "4:3"}}},
                                        host.get(), delegate);
  ASSERT_NE(ratio, nullptr);
  EXPECT_FALSE(ratio->resetButton()->isHidden());
  ratio->resetButtonPressed(ratio->resetButton());
  EXPECT_EQ(delegate.events[0].event,
            (QVariantMap{{"name", "ratio"}, {"parentName", "Project"}, {"value", "16:9"}, {"updateType", "reset"}}));
  // The row updates itself on a reset: the menu shows the default and the button hides, with no
  // updateValue from outside.
  EXPECT_EQ(ratio->menuButton()->titleOfSelectedItem(), QStringLiteral("16:9"));
  EXPECT_TRUE(ratio->resetButton()->isHidden());
  choose(ratio->menuButton(), "4:3");
  // A choice from the menu is sent without "parentName", while the reset above includes it.
  EXPECT_EQ(delegate.events[1].event, (QVariantMap{{"name", "ratio"}, {"value", "4:3"}, {"updateType", "clickEvent"}}));

  delegate.events.clear();
  auto *format = make<VQFormatCtrl>({{"type", "video-format"}, {"name", "Resolution"}, {"value", "Larger (1080p - HD)"},
                                     {"editable", true}},
                                    host.get(), delegate);
  ASSERT_NE(format, nullptr);
  ASSERT_NE(format->videoFormatCtrl(), nullptr);
  EXPECT_EQ(format->customCtrlView(), format->videoFormatCtrl()->view());
  QComboBox *popUp = format->videoFormatCtrl()->videoFormatPopUp();
  EXPECT_TRUE(popUp->isEnabled());
  // Choosing the custom entry sends nothing on its own, so a receiver must not expect an event for
  // it.
  popUp->setCurrentIndex(popUp->count() - 1); // the custom entry
  format->formatChanged(popUp);
  EXPECT_TRUE(delegate.events.isEmpty());
  popUp->setCurrentIndex(3);
  format->formatChanged(popUp);
  // Exactly one event, from the direct call to formatChanged; moving the index from the program
  // adds none.
  ASSERT_EQ(delegate.events.size(), 1);
  EXPECT_EQ(delegate.events[0].event,
            (QVariantMap{{"name", "Resolution"}, {"value", format->videoFormatCtrl()->getFormat()}, {"updateType", "clickEvent"}}));
}
