// The level pill, the log transformer, the text formatter on a real line edit,
// the overlays registry, and buttons with target and action.

#include "kit/VQGeometry.h"
#include "kit/VQTargetAction.h"
#include "theme/VQButtonAdditions.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQLogValueTransformer.h"
#include "theme/VQOverlays.h"
#include "theme/VQTextFormatter.h"
#include "theme/VQTextPill.h"
#include "theme_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

using namespace VQAdditionsQuestionable;

namespace {
// Exercises small interface pieces through what a user or caller would see: colours, geometry,
// painted pixels, typed and pasted text, and button clicks. The button cases send actions named by
// strings to Receiver and Container, which count the calls so a test can tell which object was
// reached. Pill fonts are compared in pixels, converted from points (72 to the inch) at the
// widget's own resolution, so the expected sizes hold on any screen. Both helper classes carry
// Q_OBJECT in this source file, which is why the moc output is included at its end.
double fontPixels(const QWidget &widget) { return widget.font().pointSizeF() * widget.logicalDpiY() / 72.0; }

// Stands for an explicit target. Both slots raise the same counter, but only takeAction records
// the sender, so lastSender stays as it was after a plainAction.
class Receiver : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  int calls = 0;
  QObject *lastSender = nullptr;
public slots:
  void takeAction(QObject *sender) {
    ++calls;
    lastSender = sender;
  }
  void plainAction() { ++calls; }
};

// Plays the ancestor that gets the action when the button has no target of its own.
class Container : public QWidget {
  Q_OBJECT
public:
  int calls = 0;
public slots:
  void takeAction(QObject *) { ++calls; }
};
} // namespace

TEST(TextPill, BackgroundByLevelAndEnabledState) {
  struct Case {
    const char *level;
    // The colours are functions returning references, so the table stores pointers to them and
    // calls them only when comparing.
    const QColor &(*enabled)();
    const QColor &(*disabled)();
  };
  // The mixed spellings show that case does not matter. "Story Group" is a level of its own rather
  // than a kind of "Group", though when disabled it shares the colour of "Act". An empty level is
  // coloured as "Group".
  const Case cases[] = {
      {"Scene", VQViolet50, VQViolet30},   {"SHOW", VQBlue50, VQBlue30},         {"series", VQRed50, VQRed30},
      {"Episode", VQBlue50, VQBlue30},     {"Season", VQGreen50, VQGreen30},     {"Act", VQOrange50, VQOrange30},
      {"Sequence", VQYellow50, VQYellow30}, {"Shot", VQCyan50, VQCyan30},         {"Story Group", VQOrange75, VQOrange30},
      {"Group", VQPlaylist50, VQPlaylist30}, {"", VQPlaylist50, VQPlaylist30},
  };
  QWidget container;
  container.resize(200, 100);
  VQTextPill pill(&container);
  for (const Case &c : cases) {
    pill.setEnabled(true);
    pill.setIndex(QStringLiteral("2.3"), QString::fromLatin1(c.level), QStringLiteral("Arrival"), false);
    EXPECT_EQ(pill.backgroundColor(), c.enabled()) << c.level;
    // The index is set again after disabling, so the colour is read once both the state and the
    // level are in place.
    pill.setEnabled(false);
    pill.setIndex(QStringLiteral("2.3"), QString::fromLatin1(c.level), QStringLiteral("Arrival"), false);
    EXPECT_EQ(pill.backgroundColor(), c.disabled()) << c.level;
  }
  pill.setIndex(QStringLiteral("2.3"), QStringLiteral("Scene"), QStringLiteral("Arrival"), false);
  EXPECT_EQ(pill.toolTip(), QStringLiteral("Scene 2.3: Arrival"));
}

TEST(TextPill, SmallPillIsSizedByItsTextAndStaysCentredWhereItWas) {
  QWidget container;
  container.resize(200, 100);
  VQTextPill pill(&container);
  // The centre is at x = 50 + 40 / 2 = 70. The text needs a width of 24, so the left edge moves to
  // 70 - 12 = 58 while y and the height stay.
  pill.setGeometry(50, 40, 40, 14);
  pill.setIndex(QStringLiteral("12"), QStringLiteral("Shot"), QStringLiteral("Close"), false);
  EXPECT_EQ(pill._calcScale(), 1.0);
  EXPECT_EQ(pill.geometry(), QRect(58, 40, 24, 14));
  EXPECT_NEAR(fontPixels(pill), 11.0, 1e-6);
  EXPECT_TRUE(pill.font().bold());
}

TEST(TextPill, LargePillScalesWithItsContainerAndPaintsACapsule) {
  QWidget container;
  container.resize(100, 100);
  VQTextPill pill(&container);
  pill.setIndex(QStringLiteral("12"), QStringLiteral("Scene"), QStringLiteral("Arrival"), true);
  // At scale 2 the small pill's 24 x 14 becomes 48 x 28 and its font of 11 pixels becomes 22.
  // Horizontally it is centred: (100 - 48) / 2 = 26.
  EXPECT_EQ(pill._calcScale(), 2.0);
  EXPECT_NEAR(fontPixels(pill), 22.0, 1e-6);
  // (26, 47) with the origin at the container's bottom left.
  EXPECT_EQ(VQGeometry::flippedRect(QRectF(pill.geometry()), container.height()), QRectF(26, 47, 48, 28));
  // The same place measured from the top: 100 - 47 - 28 = 25.
  EXPECT_EQ(pill.geometry(), QRect(26, 25, 48, 28));

  container.show();
  // A format with an alpha channel is needed, because the corners outside the rounded ends are
  // checked for full transparency.
  const QImage image = pill.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(image.size(), QSize(48, 28));
  for (const QPoint corner : {QPoint(0, 0), QPoint(47, 0), QPoint(0, 27), QPoint(47, 27)})
    EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
  const QRgb face = image.pixel(3, 14); // left cap, clear of the text
  EXPECT_EQ(QColor(face).rgb(), VQViolet50().rgb());

  // A wider container makes the pill larger at the next layout.
  container.resize(150, 100);
  // A container 150 wide gives scale 3, hence 3 x 24 = 72 by 3 x 14 = 42. The pill's own resize()
  // without arguments does the new layout.
  pill.resize();
  EXPECT_EQ(pill.geometry().size(), QSize(72, 42));
  VQTextPill orphan;
  // Without a parent there is no container to measure, so the scale of a large pill is 0.
  orphan.setIndex(QStringLiteral("1"), QStringLiteral("Show"), QStringLiteral("x"), true);
  EXPECT_EQ(orphan._calcScale(), 0.0);
}

TEST(LogValueTransformer, MapsNumbersToTheirLogarithmAndBack) {
  const VQLogValueTransformer transformer;
  EXPECT_TRUE(VQLogValueTransformer::allowsReverseTransformation());
  EXPECT_EQ(VQLogValueTransformer::transformedValueClass(), QMetaType::fromType<double>());
  // The logarithm has base 2: 8 gives 3, and 3 gives 8 back.
  EXPECT_EQ(transformer.transformedValue(8).toDouble(), 3.0);
  EXPECT_EQ(transformer.reverseTransformedValue(3.0).toDouble(), 8.0);
  EXPECT_EQ(transformer.transformedValue(0).toDouble(), -INFINITY);
  // Text is not converted, even when it reads as a number: "8" gives 0 and not 3.
  EXPECT_EQ(transformer.transformedValue(QStringLiteral("8")).toDouble(), 0.0);
  EXPECT_EQ(transformer.transformedValue(QVariant()).toDouble(), 0.0);
  EXPECT_EQ(transformer.reverseTransformedValue(QStringLiteral("3")).toDouble(), 0.0);
  EXPECT_EQ(transformer.transformedValue(QVariant()).typeId(), QMetaType::Double);
}

TEST(TextFormatter, RefusesTypingPastTheMaximumButTakesAPasteThatFits) {
  VQTextFormatter formatter;
  // The default is the largest signed 32-bit value, which in practice means no limit.
  EXPECT_EQ(formatter.maxLength(), 2147483647u);
  formatter.setMaxLength(5);
  QLineEdit edit;
  // A line edit does not own its validator. The formatter is declared first, so it outlives the
  // edit.
  edit.setValidator(&formatter);
  edit.show();
  edit.setFocus();
  QTest::keyClicks(&edit, QStringLiteral("abcdef"));
  EXPECT_EQ(edit.text(), QStringLiteral("abcde"));

  edit.clear();
  QApplication::clipboard()->setText(QStringLiteral("12345"));
  edit.paste();
  EXPECT_EQ(edit.text(), QStringLiteral("12345"));
  edit.clear();
  QApplication::clipboard()->setText(QStringLiteral("123456"));
  edit.paste();
  // A paste that is too long is refused whole, not cut to the first five characters.
  EXPECT_EQ(edit.text(), QStringLiteral(""));
  // Length is counted in UTF-16 units: one emoji is two.
  edit.clear();
  // The literal is split after \xAC because a hex escape takes every hex digit that follows and
  // would swallow the "cd". The text has five characters but 2 + 2 + 2 = 6 units, one over the
  // limit.
  QApplication::clipboard()->setText(QString::fromUtf8("ab\xF0\x9F\x8E\xAC" "cd"));
  edit.paste();
  EXPECT_EQ(edit.text(), QStringLiteral(""));

  QVariant value;
  EXPECT_TRUE(formatter.getObjectValue(&value, QStringLiteral("text"), nullptr));
  EXPECT_EQ(value, QVariant(QStringLiteral("text")));
  // Values that are not text pass through with their type kept: 42 stays an integer.
  EXPECT_EQ(formatter.stringForObjectValue(42), QVariant(42));
  EXPECT_TRUE(formatter.attributedStringForObjectValue(QStringLiteral("x")).isNull());
}

TEST(Overlays, StateStaysOff) {
  EXPECT_FALSE(VQOverlays::checkOverlayState());
  VQOverlays::showWindowOverlays();
  EXPECT_FALSE(VQOverlays::checkOverlayState());
  VQOverlays::hideWindowOverlays();
  EXPECT_FALSE(VQOverlays::checkOverlayState());
  EXPECT_EQ(&VQOverlays::sharedInstance(), &VQOverlays::sharedInstance());
}

TEST(PlatformButton, ClickSendsTheActionToTheTargetElseToAnAncestor) {
  Container window;
  window.resize(200, 100);
  Receiver target;
  // The window becomes the button's parent, which both frees the button and makes the window the
  // ancestor found later in this case.
  VQPlatformButton *button = VQAdditions::buttonWithImageNamed(
      QStringLiteral("ActionTemplate"), VQPlatformButton::MomentaryPushIn, &target, "takeAction", &window);
  EXPECT_FALSE(button->isBordered());
  EXPECT_TRUE(button->imageOnly());
  EXPECT_EQ(button->sizeHint(), QSize(16, 16));
  button->setGeometry(10, 10, 16, 16);
  window.show();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(target.calls, 1);
  EXPECT_EQ(target.lastSender, button);
  EXPECT_EQ(button->state(), 0); // momentary

  // With no target the action climbs from the button to a parent that has a slot of that name.
  button->setTarget(nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(window.calls, 1);
  // A slot without arguments serves too; no receiver at all sends nothing.
  button->setTarget(&target);
  // The target had one call from the first click and the second click went to the window, so this
  // call makes two.
  button->setAction("plainAction");
  EXPECT_TRUE(button->sendAction());
  EXPECT_EQ(target.calls, 2);
  button->setAction("noSuchAction");
  EXPECT_FALSE(button->sendAction());
  EXPECT_EQ(VQTargetAction::receiverFor("takeAction", nullptr, nullptr), nullptr);
}

TEST(PlatformButton, StateFollowsTheButtonType) {
  VQPlatformButton button;
  button.resize(60, 24);
  QSignalSpy changes(&button, &VQPlatformButton::stateChanged);
  button.setButtonType(VQPlatformButton::PushOnPushOff);
  button.click();
  EXPECT_EQ(button.state(), 1);
  button.click();
  EXPECT_EQ(button.state(), 0);
  button.setState(-1); // mixed not allowed: on
  EXPECT_EQ(button.state(), 1);
  button.setAllowsMixedState(true);
  button.setState(-1);
  EXPECT_EQ(button.state(), -1);
  button.click(); // mixed goes to on
  EXPECT_EQ(button.state(), 1);
  // One signal for each real change: on, off, on, mixed, on. Setting the button type and allowing
  // the mixed state add none.
  EXPECT_EQ(changes.count(), 5);

  VQImage off = VQImage::imageNamed(QStringLiteral("FileText"));
  VQImage on = VQImage::imageNamed(QStringLiteral("FileFolder"));
  button.setButtonType(VQPlatformButton::Toggle);
  button.setImage(off);
  button.setAlternateImage(on);
  // The steps above left the button on, so it is turned off first to show the normal image before
  // the click brings the alternate one.
  button.setState(0);
  EXPECT_EQ(button.shownImage().name(), QStringLiteral("FileText"));
  button.click();
  EXPECT_EQ(button.shownImage().name(), QStringLiteral("FileFolder"));
}

TEST(PlatformButton, TextColourChangesOnlyTheTitleColour) {
  QPushButton button(QStringLiteral("Title"));
  QFont font = button.font();
  // An explicit pixel size is set beforehand so that a colour change that replaced the font would
  // be noticed.
  font.setPixelSize(17);
  button.setFont(font);
  VQAdditions::setTextColor(&button, Qt::red);
  EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::red));
  EXPECT_EQ(button.font().pixelSize(), 17);
  VQAdditions::setTextColor(nullptr, Qt::red); // nothing to colour
}

#include "test_small_controls.moc"
