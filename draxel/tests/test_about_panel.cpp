// ctest: one process per case
// The About controller is built once per run and remembers whether the
// credits have run to their end, so each case starts in a process of its own.
#include "kit_test_support.h"
#include "library_fixtures.h"
#include "shell/VQAboutPanelController.h"
#include "shell/VQStartup.h"

#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Each case gets the panel through here, so that the substitutions are in place before the shared
// controller is built.
VQAboutPanelController &about() {
  VQStartup::installFontSubstitutions();
  return VQAboutPanelController::sharedInstance();
}

// Ticks by hand until the scrolling stops; the count of ticks it took.
int tickToTheEnd(VQAboutPanelController &panel) {
  panel.stopScrollingAnimation(); // the test drives the ticks
  int ticks = 0;
  // The limit keeps a flag that never clears from hanging the test.
  for (; ticks < 20000 && (panel.pFlags() & VQAboutPanelController::kCreditsRunning); ++ticks)
    panel.scrollOneUnit();
  return ticks;
}

// The search goes through all descendants, so a timer added by a restart would be counted wherever
// it hangs below the object.
int timersOf(const QObject &object) { return int(object.findChildren<QTimer *>().size()); }

TEST(AboutPanel, MoreAppearsOnlyOnceTheCreditsHaveRunToTheirEnd) {
  VQAboutPanelController &panel = about();
  EXPECT_TRUE(panel.buildInfo()->text().contains(QStringLiteral(" build ")));
  EXPECT_TRUE(panel.copyright()->text().contains(QDate::currentDate().toString(QStringLiteral("yyyy"))));
  EXPECT_GT(panel.creditsDistanceToScroll(), 0.0f);
  EXPECT_GT(panel.licenseDistanceToScroll(), 0.0f);
  panel.showPanel();
  EXPECT_TRUE(panel.panel()->isVisible());
  EXPECT_TRUE(panel.isScrolling());
  // isHidden() asks about the button itself; isVisible() would also be false merely because the
  // panel is not shown.
  EXPECT_TRUE(panel.moreButton()->isHidden());

  panel.stopScrollingAnimation();
  // The timer is stopped, so these ticks are the only ones: 50 use up the hold and the 51st moves
  // the text by its first point.
  for (int i = 0; i < 50; ++i)
    panel.scrollOneUnit();
  EXPECT_EQ(panel.scrollPosition(), 0.0f) << "holds at the top for 50 ticks";
  panel.scrollOneUnit();
  EXPECT_EQ(panel.scrollPosition(), 1.0f);
  const int ticks = tickToTheEnd(panel);
  // The position is already 1 here. With a distance of 300.5, 300 more ticks bring it to 301, past
  // the end, and the limit is 302.
  EXPECT_LE(ticks, int(panel.creditsDistanceToScroll()) + 2) << "one point per tick, at most the text's height";
  EXPECT_FALSE(panel.moreButton()->isHidden());
  EXPECT_FALSE(panel.isScrolling());
  EXPECT_FALSE(panel.pFlags() & VQAboutPanelController::kCreditsRunning);

  // From now on More shows at every showing.
  panel.closeButtonAction();
  panel.showPanel();
  EXPECT_FALSE(panel.moreButton()->isHidden());
}

TEST(AboutPanel, MoreSwitchesToTheLicencesAndCloseBackToTheCredits) {
  VQAboutPanelController &panel = about();
  panel.showPanel();
  // Kept to prove both changes of text: the licences must differ from it, and the next showing
  // must bring it back.
  const QString credits = panel.textView()->toPlainText();
  panel.stopScrollingAnimation();
  // 50 ticks of hold and 10 of movement leave the position at 10, so the zeros expected after the
  // switch come from a real reset.
  for (int i = 0; i < 60; ++i)
    panel.scrollOneUnit();
  panel.moreButtonAction();
  // The flags also hold the state of the credits run, so only the bits that choose the text are
  // compared.
  EXPECT_EQ(panel.pFlags() & VQAboutPanelController::kTextMask, VQAboutPanelController::kShowsLicenses);
  EXPECT_NE(panel.textView()->toPlainText(), credits);
  EXPECT_TRUE(panel.textView()->toPlainText().contains(QStringLiteral("Courier Prime")));
  EXPECT_EQ(panel.scrollPosition(), 0.0f);
  EXPECT_EQ(panel.scrollHoldCounter(), 0);
  panel.closeButtonAction();
  EXPECT_FALSE(panel.panel()->isVisible());
  panel.showPanel();
  EXPECT_EQ(panel.textView()->toPlainText(), credits);
}

TEST(AboutPanel, EscapeHidesAndEveryOtherKeyIsSwallowed) {
  VQAboutPanelController &panel = about();
  panel.showPanel();
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  // Sent directly because the return value tells whether the panel consumed the key;
  // QTest::keyClick returns nothing.
  EXPECT_TRUE(QCoreApplication::sendEvent(panel.panel(), &letter));
  EXPECT_TRUE(panel.panel()->isVisible());
  QTest::keyClick(panel.panel(), Qt::Key_Escape);
  EXPECT_FALSE(panel.panel()->isVisible());
  EXPECT_FALSE(panel.isScrolling());
}

TEST(AboutPanel, LosingActivationHidesThePanelAndStopsTheTimer) {
  VQAboutPanelController &panel = about();
  panel.showPanel();
  QEvent deactivate(QEvent::WindowDeactivate);
  // Sending the event by hand makes the case independent of a window manager, and delivery is
  // complete when the call returns.
  QCoreApplication::sendEvent(panel.panel(), &deactivate);
  EXPECT_FALSE(panel.panel()->isVisible());
  EXPECT_FALSE(panel.isScrolling());
}

TEST(AboutPanel, ShowingAgainWhileScrollingRestartsWithOneTimer) {
  VQAboutPanelController &panel = about();
  panel.showPanel();
  panel.stopScrollingAnimation();
  // 70 ticks are 50 of hold and 20 points of movement.
  for (int i = 0; i < 70; ++i)
    panel.scrollOneUnit();
  // The timer runs again so that the next showing meets a scroll in progress; the position must
  // have survived the restart, or the reset below would prove nothing.
  panel.startScrollingAnimation();
  ASSERT_GT(panel.scrollPosition(), 0.0f);
  panel.showPanel();
  EXPECT_EQ(panel.scrollPosition(), 0.0f);
  EXPECT_EQ(panel.scrollHoldCounter(), 0);
  EXPECT_EQ(timersOf(panel), 1);
  // A click toggles the scrolling, skipping the hold when it starts again.
  QTest::mouseClick(panel.panel(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(panel.isScrolling());
  QTest::mouseClick(panel.panel(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(panel.isScrolling());
  // 50 is the hold used up, so the next tick moves the text at once, whereas a showing starts the
  // counter at 0.
  EXPECT_EQ(panel.scrollHoldCounter(), 50);
}

TEST(AboutPanel, FontsFallBackToCourierOnlyWhenNeitherInstalledNorSubstituted) {
  VQStartup::installFontSubstitutions();
  QTextDocument text;
  text.setPlainText(QStringLiteral("Credits"));
  VQLogCapture log;
  VQAboutPanelController::loadTextToScroll(text, QStringLiteral("Pica Becker"), 3.0, 20);
  EXPECT_TRUE(log.lines().isEmpty()) << "substituted by DejaVu Sans";
  // The text was set without line breaks, so all eight come from the loading.
  EXPECT_TRUE(text.toPlainText().endsWith(QString(8, QLatin1Char('\n'))));
  QTextCursor cursor(&text);
  // charFormat() describes the character before the cursor, so position 1 reads the format of the
  // first letter.
  cursor.setPosition(1);
  EXPECT_EQ(cursor.charFormat().font().letterSpacing(), 3.0);
  // The type matters as much as the number: as a percentage, 3.0 would squeeze the letters
  // together instead of spacing them by 3 units.
  EXPECT_EQ(cursor.charFormat().font().letterSpacingType(), QFont::AbsoluteSpacing);

  QTextDocument other;
  other.setPlainText(QStringLiteral("Licences"));
  VQAboutPanelController::loadTextToScroll(other, QStringLiteral("No Such Family 7"), 3.0, 16);
  // The capture spans both loads, so this single line also shows that the first one logged
  // nothing.
  EXPECT_EQ(log.lines(), QStringList{"null font: '' switching to 'Courier'"});
  QTextCursor fallback(&other);
  fallback.setPosition(1);
  EXPECT_EQ(fallback.charFormat().font().family(), QStringLiteral("Courier"));
  // The fallback takes over neither number passed in: the size is 20 although 16 was given, and
  // the spacing of 3.0 is dropped to 0.
  EXPECT_EQ(fallback.charFormat().font().pointSizeF(), 20.0);
  EXPECT_EQ(fallback.charFormat().font().letterSpacing(), 0.0);
}

} // namespace
