// Text-styling and framing rows: the live text, fonts from a fixed provider,
// orientation clicks; and every type of the dispatch.

#include "param_ctrl_test_support.h"

#include "inspector/VQFramingOptionsCtrl.h"
#include "inspector/VQParamCtrl.h"
#include "inspector/VQTextStyleCtrls.h"
#include "kit/VQVector.h"
#include "nodes/VQParamKeys.h"
#include "ui/VQButtons.h"
#include "ui/VQMenu.h"
#include "ui/VQPopUpButtons.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTest>

#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

// Families and the font names they have ("" is the plain face).
class FixedFonts : public VQFontProvider {
public:
  // Deliberately unsorted and mixed. The menu must drop .Hidden, STIXGeneral and Courier10 Pitch
  // and sort the rest without regard to case; a case-sensitive sort would put alpha last.
  QStringList families() const override { return {"Zilla", ".Hidden", "STIXGeneral", "Courier10 Pitch", "alpha", "Bravo"}; }
  // Zilla lists ExtraWide, which hasFont refuses, so that a listed face without a font can be
  // tested. Families other than Zilla and Bravo, such as alpha, have no faces.
  QStringList faces(const QString &family) const override {
    if (family == QLatin1String("Zilla"))
      return {"Regular", "SemiBold", "Bold", "ExtraWide"};
    if (family == QLatin1String("Bravo"))
      return {"Light", "Bold"};
    return {};
  }
  // Zilla knows Semi Bold only with a space, while faces() spells it SemiBold, so the lookup has
  // to try the spaced form. Bravo accepts any face at all, so the Light expected below for a
  // missing SemiBold must come from its list of faces and not from a refusal here.
  bool hasFont(const QString &family, const QString &face) const override {
    return (family == QLatin1String("Zilla") && (face.isEmpty() || face == QLatin1String("Semi Bold") || face == QLatin1String("Bold"))) ||
           (family == QLatin1String("Bravo"));
  }
};

// Puts the fixed provider in place for one test. The destructor also runs when an ASSERT leaves
// the test early, and its body clears the shared pointer before the fonts member is destroyed, so
// the pointer is not left dangling. The font list is forgotten after each switch, or names
// gathered from the previous provider could still be served.
struct FontScope {
  FixedFonts fonts;
  FontScope() {
    VQFontProvider::setShared(&fonts);
    VQFontMenuCtrl::forgetInstalledFonts();
  }
  ~FontScope() {
    VQFontProvider::setShared(nullptr);
    VQFontMenuCtrl::forgetInstalledFonts();
  }
};

// Item texts in menu order, so a comparison checks sorting as well as content.
QStringList titles(VQDarkPopUpButton *popUp) {
  QStringList list;
  for (QAction *action : popUp->popUpMenu()->actions())
    list << action->text();
  return list;
}

} // namespace

TEST(FontMenuRow, FamiliesFacesAndEvents) {
  auto host = vqMakeInspectorHost();
  FontScope scope;
  VQRecordingInspectorDelegate delegate;
  EXPECT_EQ(VQFontMenuCtrl::installedFonts(), (QStringList{"alpha", "Bravo", "Zilla"}));
  // Regular is the family itself; SemiBold is found as Semi Bold; ExtraWide has no font.
  EXPECT_EQ(VQFontMenuCtrl::shownWeights("Zilla"), (QStringList{"Regular", "SemiBold", "Bold"}));
  EXPECT_EQ(VQFontMenuCtrl::nearestFont("Bravo", "Bold"), QStringLiteral("Bold"));
  // Bravo has Light and Bold but no SemiBold, and the first face of the list stands in. alpha has
  // no faces to fall back on, so its answer is a null string.
  EXPECT_EQ(VQFontMenuCtrl::nearestFont("Bravo", "SemiBold"), QStringLiteral("Light"));
  EXPECT_TRUE(VQFontMenuCtrl::nearestFont("alpha", "Bold").isNull());

  // The family goes under name and value, the face under name2 and value2.
  auto *ctrl = qobject_cast<VQFontMenuCtrl *>(VQParamCtrl::createControllerForInfo(
      {{"type", "font-menu"}, {"name", "fontFamily"}, {"name2", "fontFace"}, {"parentName", "TextNode"},
       {"value", "Zilla"}, {"value2", "SemiBold"}},
      host.get()));
  ASSERT_NE(ctrl, nullptr);
  ctrl->setDelegate(&delegate);
  EXPECT_EQ(titles(ctrl->fontFamilyMenu()), (QStringList{"alpha", "Bravo", "Zilla"}));
  EXPECT_EQ(ctrl->fontFamilyMenu()->titleOfSelectedItem(), QStringLiteral("Zilla"));
  EXPECT_EQ(ctrl->fontWeightMenu()->titleOfSelectedItem(), QStringLiteral("SemiBold"));

  ctrl->fontFamilyMenu()->popUpMenu()->actions().at(1)->trigger(); // Bravo lacks SemiBold
  // Index 2 is Bold in Zilla's three weights, Regular, SemiBold and Bold. Bravo lists only two
  // faces.
  ctrl->fontWeightMenu()->popUpMenu()->actions().at(2)->trigger(); // Bold
  ASSERT_EQ(delegate.events.size(), 2);
  // Bravo cannot keep SemiBold, so the replacement face Light travels in the same event as the
  // family. Sent apart, the two would leave a moment with a family and a face that do not belong
  // together.
  EXPECT_EQ(delegate.events[0].event,
            (QVariantMap{{"name", "fontFamily"}, {"value", "Bravo"}, {"name2", "fontFace"}, {"value2", "Light"},
                         {"parentName", "TextNode"}, {"updateType", "clickEvent"}}));
  EXPECT_EQ(delegate.events[1].event,
            (QVariantMap{{"name", "fontFace"}, {"value", "Bold"}, {"parentName", "TextNode"}, {"updateType", "clickEvent"}}));
  // Hands the row the new state, Bravo in Bold, as its current value. The next family pick is
  // judged against this face.
  ctrl->updateValue({{"name", "fontFamily"}, {"name2", "fontFace"}, {"parentName", "TextNode"}, {"value", "Bravo"},
                     {"value2", "Bold"}});
  delegate.events.clear();
  ctrl->fontFamilyMenu()->popUpMenu()->actions().at(2)->trigger(); // Zilla has Bold
  // Zilla also has Bold, so the face stays and the event has no name2 or value2.
  EXPECT_EQ(delegate.events[0].event,
            (QVariantMap{{"name", "fontFamily"}, {"value", "Zilla"}, {"parentName", "TextNode"}, {"updateType", "clickEvent"}}));
}

TEST(FancyStringRow, TypingSendsTextAndSelection) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  QVariantMap info{{"type", "fancy-string"}, {"name", "text"}, {"parentName", "TextNode"}, {"value", "Hi"},
                   {"editable", true}, {"minValue", 0}};
  auto *ctrl = qobject_cast<VQFancyStringCtrl *>(VQParamCtrl::createControllerForInfo(info, host.get()));
  ASSERT_NE(ctrl, nullptr);
  ctrl->setDelegate(&delegate);
  EXPECT_EQ(ctrl->fancyTextView()->toPlainText(), QStringLiteral("Hi"));
  ctrl->fancyTextView()->setFocus();
  // The caret must stand after Hi, or the typed mark would land elsewhere and both text and range
  // would differ.
  ctrl->fancyTextView()->moveCursor(QTextCursor::End);
  QTest::keyClick(ctrl->fancyTextView(), Qt::Key_Exclam, Qt::ShiftModifier);
  ASSERT_EQ(delegate.events.size(), 1);
  // The range is a caret position and a selection length: after Hi! the caret is at 3 with nothing
  // selected.
  EXPECT_EQ(delegate.events[0].event, (QVariantMap{{"name", "text"}, {"parentName", "TextNode"}, {"value", "Hi!"},
                                                   {"range", QVariantList{3ull, 0ull}}, {"updateType", "clickEvent"}}));
  // Emptying a text that may not be empty puts it back and sends nothing.
  ctrl->fancyTextView()->clear();
  EXPECT_EQ(delegate.events.size(), 1);
  // The text goes back to Hi and not Hi!, because typing only sends an event. The row's own value
  // is still the configured one, as no updateValue has come in between.
  EXPECT_EQ(ctrl->fancyTextView()->toPlainText(), QStringLiteral("Hi"));
  // Leaving the field posts the text with the caret at its end; Return does not.
  ctrl->textDidEndEditing(true);
  EXPECT_EQ(delegate.events.size(), 1);
  {
    // Setting the text would otherwise emit textChanged and send an event of its own. The inner
    // scope lifts the block again before editing ends.
    const QSignalBlocker blocker(ctrl->fancyTextView());
    ctrl->fancyTextView()->setPlainText(QStringLiteral("Hello"));
  }
  ctrl->textDidEndEditing(false);
  ASSERT_EQ(delegate.events.size(), 2);
  // setPlainText leaves the real cursor at the start, so the 5 is the length of Hello and not the
  // widget's caret.
  EXPECT_EQ(delegate.events[1].event.value("range"), (QVariantList{5ull, 0ull}));
  EXPECT_EQ(ctrl->getSize(), QSize(440, 98));
}

TEST(FramingRow, QuarterTurnsAndFlips) {
  auto host = vqMakeInspectorHost();
  VQRecordingInspectorDelegate delegate;
  // The labels name the parts of the vector in order: 3 quarter turns for rotation, 0 for flipX
  // and 1 for flipY.
  const QVariantMap info{{"type", "framing"}, {"name", "orientation"}, {"parentName", "Orientation"},
                         {"labels", QStringList{"rotation", "flipX", "flipY"}},
                         {"value", VQVector('i', {3, 0, 1, 0}).toVariant()}};
  auto *ctrl = qobject_cast<VQFramingOptionsCtrl *>(VQParamCtrl::createControllerForInfo(info, host.get()));
  ASSERT_NE(ctrl, nullptr);
  ctrl->setDelegate(&delegate);
  EXPECT_EQ(ctrl->rotateButton()->count(), 3);
  EXPECT_EQ(ctrl->flipYButton()->state(), 1);
  EXPECT_TRUE(ctrl->resetButton()->isHidden());
  // Turns wrap after three: starting from 3, four clicks send 0, 1, 2 and 3. The two clicks on the
  // flip send 1 and then 0.
  for (int i = 0; i < 4; ++i)
    QTest::mouseClick(ctrl->rotateButton(), Qt::LeftButton);
  QTest::mouseClick(ctrl->flipXButton(), Qt::LeftButton);
  QTest::mouseClick(ctrl->flipXButton(), Qt::LeftButton);
  QList<QVariantMap> expected;
  // This row sends its numbers as ints, unlike the slider and rating rows, which send text.
  for (int count : {0, 1, 2, 3})
    expected << QVariantMap{{"name", "rotation"}, {"value", count}, {"updateType", "clickEvent"}, {"parentName", "Orientation"}};
  for (int state : {1, 0})
    expected << QVariantMap{{"name", "flipX"}, {"value", state}, {"updateType", "clickEvent"}, {"parentName", "Orientation"}};
  ASSERT_EQ(delegate.events.size(), expected.size());
  for (int i = 0; i < expected.size(); ++i)
    EXPECT_EQ(delegate.events[i].event, expected[i]) << i;
  QVariantMap locked = info;
  locked.insert(VQParamKey::editable, false);
  // The lock has to take effect through updateValue too, not only when the row is built.
  ctrl->updateValue(locked);
  EXPECT_FALSE(ctrl->rotateButton()->isEnabled());
}

TEST(ParamCtrlDispatchTable, EveryTypeHasItsClass) {
  auto host = vqMakeInspectorHost();
  // Pairs of type and class name. A new type needs a line here, and the last three show that
  // string, custom and an empty type share one class.
  const char *table[][2] = {
      {"group", "VQInspectorGroupCtrl"}, {"arc.group", "VQArcCtrl"}, {"transform.group", "VQTransformFXCtrl"},
      {"framing.group", "VQFramingFXCtrl"}, {"colour.group", "VQColorFXCtrl"},
      {"colour-dial-combo", "VQColourDialComboCtrl"}, {"colour-checkbox-slider", "VQColourCheckboxSliderCtrl"},
      {"colour-dial", "VQColourDialCtrl"}, {"vector3d", "VQVector3DCtrl"}, {"vector4d", "VQVector4DCtrl"},
      {"vector4i", "VQVector4iCtrl"}, {"rect", "VQRectCtrl"}, {"checkbox", "VQCheckBoxCtrl"}, {"slider", "VQSliderCtrl"},
      {"framing", "VQFramingOptionsCtrl"}, {"script", "VQScriptCtrl"}, {"tag", "VQTagCtrl"}, {"token", "VQTokenCtrl"},
      {"date", "VQDateCtrl"}, {"url", "VQPathCtrl"}, {"old-url", "VQPathViewController"}, {"plot-point", "VQPlotPointCtrl"},
      {"image", "VQImageViewController"}, {"timecode", "VQTimecodeCtrl"}, {"video-format", "VQFormatCtrl"},
      {"timescale", "VQFrameRateViewController"}, {"font-menu", "VQFontMenuCtrl"}, {"menu", "VQMenuCtrl"},
      {"menu-icon-button", "VQMenuButtonCtrl"}, {"aspect-ratio", "VQAspectRatioCtrl"}, {"menu-rating", "VQMenuRatingCtrl"},
      {"index-rating", "VQIndexRatingCtrl"}, {"index-version-rating", "VQIndexVersionRatingCtrl"},
      {"rating", "VQRatingViewController"}, {"segmented", "VQSegmentedCtrl"}, {"separator", "VQSeparatorCtrl"},
      {"clip-name", "VQClipNameCtrl"}, {"fancy-string", "VQFancyStringCtrl"}, {"string", "VQStringCtrl"},
      {"custom", "VQStringCtrl"}, {"", "VQStringCtrl"},
  };
  int index = 0;
  for (const auto &row : table) {
    // The running index gives each row a name of its own, p0, p1 and so on. The invalid value
    // makes each class prove that it can be built with nothing to show.
    const QVariantMap info{{"type", row[0]}, {"name", QStringLiteral("p%1").arg(index++)}, {"parentName", "DispatchTable"},
                           {"value", QVariant()}};
    EXPECT_EQ(VQParamCtrl::classNameForType(QString::fromLatin1(row[0])), QString::fromLatin1(row[1]));
    VQParamCtrl *ctrl = VQParamCtrl::createControllerForInfo(info, host.get());
    ASSERT_NE(ctrl, nullptr) << row[0];
    // Asks the object itself, where the check above only asks the name lookup. className() reports
    // the nearest class with Q_OBJECT, so a class lacking the macro would show up here under its
    // base's name.
    EXPECT_STREQ(ctrl->metaObject()->className(), row[1]) << row[0];
    // Groups belong to whoever shows them, not to the parent view.
    if (ctrl->isGroup() && !ctrl->parent())
      delete ctrl;
  }
}

namespace {
// Qt takes a plain function as message handler, which cannot capture a local list, so the list is
// reached through this pointer. While it is null, messages are dropped.
QStringList *g_heard = nullptr;
void hear(QtMsgType type, const QMessageLogContext &, const QString &text) {
  if (g_heard && type != QtDebugMsg) *g_heard << text;
}
} // namespace

TEST(FontMenuRow, AMissingFamilyShowsItsSubstituteSilently) {
  auto host = vqMakeInspectorHost();
  // No FontScope here: a substitute can only be compared with QFontInfo if the menu works from the
  // system's fonts. The list is forgotten so that an earlier test's families do not linger.
  VQFontMenuCtrl::forgetInstalledFonts();
  // With Helvetica installed there is no substitute to look for.
  if (VQFontMenuCtrl::installedFonts().contains("Helvetica")) GTEST_SKIP() << "Helvetica is installed here";
  QStringList heard;
  g_heard = &heard;
  // Installed before the row is made, so that warnings from building it are heard as well as those
  // from updates.
  const QtMessageHandler previous = qInstallMessageHandler(hear);
  auto *ctrl = qobject_cast<VQFontMenuCtrl *>(VQParamCtrl::createControllerForInfo(
      {{"type", "font-menu"}, {"name", "fontFamily"}, {"name2", "fontFace"}, {"parentName", "TextNode"},
       {"value", "Helvetica"}, {"value2", "Bold"}},
      host.get()));
  ASSERT_NE(ctrl, nullptr);
  // Repeated updates with the same missing family must stay quiet too, not just the first.
  for (int i = 0; i < 3; ++i)
    ctrl->updateValue({{"name", "fontFamily"}, {"name2", "fontFace"}, {"parentName", "TextNode"},
                       {"value", "Helvetica"}, {"value2", "Bold"}});
  // Restored before the checks, so that messages from the QFont lookup below are not counted. The
  // pointer is cleared because it refers to a local.
  qInstallMessageHandler(previous);
  g_heard = nullptr;
  // The family fontconfig draws the title with, picked in the menu.
  EXPECT_EQ(ctrl->fontFamilyMenu()->titleOfSelectedItem(), QFontInfo(QFont("Helvetica")).family());
  EXPECT_TRUE(VQFontMenuCtrl::installedFonts().contains(ctrl->fontFamilyMenu()->titleOfSelectedItem()));
  EXPECT_TRUE(heard.isEmpty()) << heard.join('\n').toStdString();
}
