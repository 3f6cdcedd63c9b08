/*
 * Checks the video size chooser of the export panel: a pop-up of presets plus "Custom", two fields
 * for a custom size and a label giving a preset's pixels. Formats go in as text through
 * setFormat() or as edits to the pop-up and fields, followed by a direct call of the matching
 * change handler. The tests then read back the format, the resolution, which controls are hidden
 * and how often the delegate was told.
 */
#include "export/VQVideoFormatCtrl.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Counts the two kinds of notice separately, so a test can show both that one came and that none
// came twice.
struct CountingDelegate : VQVideoFormatChooserDelegate {
  int formats = 0;
  int customs = 0;
  void formatChanged(QObject *) override { ++formats; }
  void customFormatChanged(QObject *) override { ++customs; }
};

// The fields and the pixel label replace each other, so both sides are checked. isHidden() is used
// because the chooser is never put on screen here, where isVisible() would be false for every
// control.
bool customShown(const VQVideoFormatCtrl &chooser) {
  return !chooser.customXLabel()->isHidden() && !chooser.customWidthTextField()->isHidden() &&
         !chooser.customHeightTextField()->isHidden() && chooser.videoFormatLabel()->isHidden();
}

TEST(VideoFormatChooser, PopUpHoldsThePresetsInOrderThenCustom) {
  VQVideoFormatCtrl chooser;
  QStringList titles;
  for (int i = 0; i < chooser.videoFormatPopUp()->count(); ++i)
    titles << chooser.videoFormatPopUp()->itemText(i);
  EXPECT_EQ(titles, (QStringList{"Ultra (2160p - UHD 4k)", "Huge (1440p - QHD 2k)", "Larger (1080p - HD)",
                                 "Large (720p - HD)", "Medium (480p - SD)", "Small (360p - SD)", "Tiny (240p)",
                                 "Custom"}));
  // Filling the pop-up is not a choice: until a format is set or picked, the selected format is
  // empty.
  EXPECT_EQ(chooser.selectedFormat(), QString());
}

TEST(VideoFormatChooser, CustomFormatRoundTripsAndShowsTheFields) {
  VQVideoFormatCtrl chooser;
  CountingDelegate delegate;
  chooser.setDelegate(&delegate);
  chooser.setFormat(QStringLiteral("Custom 1000 x 562"));
  EXPECT_EQ(chooser.videoFormatPopUp()->currentText(), QStringLiteral("Custom"));
  EXPECT_TRUE(customShown(chooser));
  EXPECT_EQ(chooser.customX(), 1000);
  EXPECT_EQ(chooser.customY(), 562);
  EXPECT_EQ(chooser.getFormat(), QStringLiteral("Custom 1000 x 562"));
  EXPECT_EQ(chooser.getVideoResolution(), QSizeF(1000, 562));

  // Switching to a preset hides the fields but does not clear them, so the custom size is still
  // there on a return to "Custom".
  chooser.setFormat(QStringLiteral("Small (360p - SD)"));
  EXPECT_FALSE(customShown(chooser));
  EXPECT_EQ(chooser.videoFormatLabel()->text(), QStringLiteral("640 x 360 pixels"));
  EXPECT_EQ(chooser.getCustomSize(), QSizeF(1000, 562)) << "the fields keep their text";
  EXPECT_EQ(delegate.formats, 0) << "setFormat never tells the delegate";
}

TEST(VideoFormatChooser, TypingAPresetSizeSelectsThePresetAndTellsTheDelegateOnce) {
  VQVideoFormatCtrl chooser;
  CountingDelegate delegate;
  chooser.setDelegate(&delegate);
  chooser.setFormat(QStringLiteral("Custom 1280 x 700"));
  // Only the height changes, from 700 to 720, which makes the size equal to the "Large" preset.
  // Changing the text is followed by the handler call, with the edited field as sender.
  chooser.customHeightTextField()->setText(QStringLiteral("720"));
  chooser.customFormatChanged(chooser.customHeightTextField());
  EXPECT_EQ(chooser.videoFormatPopUp()->currentText(), QStringLiteral("Large (720p - HD)"));
  EXPECT_FALSE(customShown(chooser));
  EXPECT_EQ(chooser.videoFormatLabel()->text(), QStringLiteral("1280 x 720 pixels"));
  EXPECT_EQ(delegate.customs, 1);
  // The same numbers again, and a sender that is not a field, change nothing.
  chooser.customFormatChanged(chooser.customHeightTextField());
  chooser.customFormatChanged(chooser.videoFormatPopUp());
  EXPECT_EQ(delegate.customs, 1);
}

TEST(VideoFormatChooser, PopUpChangesTellTheDelegateOnlyForANewChoice) {
  VQVideoFormatCtrl chooser;
  CountingDelegate delegate;
  chooser.setDelegate(&delegate);
  chooser.setFormat(QStringLiteral("Larger (1080p - HD)"));
  chooser.formatChanged(chooser.videoFormatPopUp());
  EXPECT_EQ(delegate.formats, 0) << "re-selecting the selected preset";
  // Index 7 is "Custom", the last of the eight entries. The pop-up has already moved when the
  // handler runs, so a new choice can only be recognised against the format remembered from
  // before.
  chooser.videoFormatPopUp()->setCurrentIndex(7);
  chooser.formatChanged(chooser.videoFormatPopUp());
  EXPECT_EQ(delegate.formats, 1);
  EXPECT_TRUE(customShown(chooser));
  chooser.formatChanged(chooser.customWidthTextField());
  EXPECT_EQ(delegate.formats, 1) << "a field is not the pop-up";
}

TEST(VideoFormatChooser, NoSelectionAndUnparsableFieldsReadTheFields) {
  VQVideoFormatCtrl chooser;
  chooser.customWidthTextField()->setText(QStringLiteral("640"));
  chooser.customHeightTextField()->setText(QStringLiteral("abc"));
  // With no entry selected the resolution comes from the fields, and text that is not a number
  // reads as 0, hence 640 x 0.
  chooser.videoFormatPopUp()->setCurrentIndex(-1);
  EXPECT_EQ(chooser.getVideoResolution(), QSizeF(640, 0));
}

TEST(VideoFormatChooser, NegativeCustomSizeDoesNotWrapRound) {
  VQVideoFormatCtrl chooser;
  chooser.setFormat(QStringLiteral("Custom 100 x 100"));
  // A negative width is raised to 0, while the height keeps its 100. Taken as an unsigned 32-bit
  // number, -5 would have become 4294967291.
  chooser.customWidthTextField()->setText(QStringLiteral("-5"));
  chooser.customFormatChanged(chooser.customWidthTextField());
  EXPECT_EQ(chooser.getFormat(), QStringLiteral("Custom 0 x 100"));
}

TEST(VideoFormatChooser, FixedFormatSelectsCustomButLeavesTheFieldsHidden) {
  VQVideoFormatCtrl chooser;
  chooser.setEnabled(false);
  // Unlike setFormat(), this shows the custom size in the label and leaves the fields unfilled, so
  // customX() still reads 0.
  chooser.setFixedFormat(QStringLiteral("Custom 300 x 200"));
  EXPECT_EQ(chooser.videoFormatPopUp()->currentText(), QStringLiteral("Custom"));
  EXPECT_TRUE(chooser.customWidthTextField()->isHidden());
  EXPECT_EQ(chooser.videoFormatLabel()->text(), QStringLiteral("300 x 200 pixels"));
  EXPECT_EQ(chooser.customX(), 0);
  EXPECT_FALSE(chooser.videoFormatPopUp()->isEnabled());
  EXPECT_FALSE(chooser.customHeightTextField()->isEnabled());
}

TEST(VideoFormatChooser, ReplacesItsPlaceholderInTheLayout) {
  QWidget owner;
  auto *layout = new QVBoxLayout(&owner);
  auto *placeholder = new QWidget;
  layout->addWidget(placeholder);
  VQVideoFormatCtrl chooser;
  // The chooser's view must take over the placeholder's parent as well as its slot in the layout,
  // and the placeholder must leave the layout.
  chooser.replacePlaceholder(placeholder);
  EXPECT_EQ(chooser.view()->parentWidget(), &owner);
  EXPECT_EQ(layout->indexOf(chooser.view()), 0);
  EXPECT_EQ(layout->indexOf(placeholder), -1);
}

} // namespace
