// Buttons of the dark theme, driven by QTest clicks.

#include "kit_test_support.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQThemeResources.h"
#include "ui/VQButtons.h"
#include "ui/VQMenu.h"

#include <QApplication>
#include <QFile>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace VQAdditionsQuestionable;

namespace {
// The target the buttons send to: setAction("act") names the slot below, so renaming the slot
// means changing those strings too.
class Receiver : public QObject {
  Q_OBJECT
public:
  std::vector<int> counts; // the sender's click count at each action
  int calls = 0;
public slots:
  // The click count is read while the action is being sent, since later events change it. Senders
  // of other classes fail the cast and raise calls alone.
  void act(QObject *sender) {
    ++calls;
    if (auto *button = qobject_cast<VQDoubleClickButton *>(sender))
      counts.push_back(button->clickCount());
  }
};

// The side length doubles as an identity: a test that sets a 12 pixel image and a 10 pixel
// alternate can tell from the drawn size which one was used.
VQImage square(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::black);
  VQImage made = VQImage::fromImage(image);
  made.setTemplate(true);
  return made;
}

// The pointer entering and leaving, as the window system reports it.
void enter(QWidget *widget) {
  QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(widget, &event);
}
// sendEvent() delivers before it returns, so a test can check the effect on its next line. The
// real pointer does not move.
void leave(QWidget *widget) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(widget, &event);
}

// Family and size are fixed so that title widths do not follow the desktop's font settings; a size
// in pixels also does not vary with screen resolution as points do.
QFont pinnedFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(13);
  return font;
}
} // namespace

TEST(Buttons, ImageAndTitlePlacement) {
  QWidget window;
  window.resize(300, 100);
  VQButton button(&window);
  button.setFont(pinnedFont());
  button.resize(160, 24);
  button.awakeFromNib();
  window.show();

  button.setImage(square(12));
  button.setText(QStringLiteral("Import"));
  // grab() paints the widget at once, and the last...() getters report what that paint used. Each
  // change therefore needs its own grab() before the getters are read.
  button.grab();
  // The image sits 8 in from the left and is centred vertically: (24 - 12) / 2 = 6.
  EXPECT_EQ(button.lastImageRect(), QRectF(8, 6, 12, 12));
  // QRectF::right() is x plus width, here 8 + 12 = 20, so the title starts at 24. An integer QRect
  // would give 19.
  EXPECT_EQ(button.lastTitleRect().x(), button.lastImageRect().right() + 4);

  button.setText(QString());
  button.grab();
  // With no title the image is centred in the full width: (160 - 12) / 2 = 74, and the left inset
  // no longer applies.
  EXPECT_EQ(button.lastImageRect().x(), (160 - 12) / 2.0);
  EXPECT_TRUE(button.lastTitleRect().isNull());

  button.setImage(VQImage());
  button.setText(QStringLiteral("Import"));
  button.grab();
  EXPECT_NEAR(button.lastTitleRect().center().x(), 80, 0.01);

  // Off with an alternate image: the alternate is drawn.
  button.setImage(square(12));
  VQImage alternate = square(10);
  button.setAlternateImage(alternate);
  button.grab();
  EXPECT_EQ(button.lastImage().size(), QSizeF(10, 10));
}

TEST(Buttons, TitleColourFollowsPressedThenEnabled) {
  QWidget window;
  VQButton button(&window);
  button.setText(QStringLiteral("Go"));
  button.resize(100, 24);
  button.awakeFromNib();
  window.show();
  button.setEnabled(false);
  button.grab();
  EXPECT_EQ(button.lastTitleColor(), disabledGrey());
  // The button is still disabled here, so the pressed grey shows that pressed is looked at before
  // enabled.
  button.setPressed(true);
  button.grab();
  EXPECT_EQ(button.lastTitleColor(), pressedGrey());
  button.setEnabled(true);
  button.setPressed(false);
  button.grab();
  EXPECT_EQ(button.lastTitleColor(), normalGrey());
}

TEST(Buttons, GlossyButtonTogglesAndSendsOnlyToATarget) {
  QWidget window;
  Receiver receiver;
  VQGlossyButton button(&window);
  button.resize(80, 24);
  button.awakeFromNib();
  button.setAction("act");
  window.show();
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(receiver.calls, 0); // no target: nothing sent
  // The state flips from 0 to 1 even though no action could be sent; the next click, with a
  // target, takes it back to 0.
  EXPECT_EQ(button.state(), 1);
  EXPECT_FALSE(button.pressed());
  button.setTarget(&receiver);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(receiver.calls, 1);
  EXPECT_EQ(button.state(), 0);
  button.setEnabled(false);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(button.state(), 0);
}

TEST(Buttons, RoundedButtonShowsTheStateImageAndTitle) {
  QWidget window;
  VQRoundedButton button(&window);
  button.setText(QStringLiteral("OK"));
  button.resize(80, 30);
  button.awakeFromNib();
  window.show();
  // awakeFromNib() replaced the requested height of 30 with 21.
  EXPECT_EQ(button.height(), 21);
  EXPECT_FALSE(button.handleAllDrawing());
  button.grab();
  EXPECT_EQ(button.lastShown().image.name(), QStringLiteral("Button-Rounded-N"));
  EXPECT_EQ(button.lastShown().title.color, VQButtonTextNormal());
  // A return key equivalent selects the highlighted image and title colour, and it outranks
  // pressed: both passes of the loop expect the same look.
  button.setKeyEquivalent(QStringLiteral("\r"));
  for (bool pressed : {false, true}) {
    button.setPressed(pressed);
    button.grab();
    EXPECT_EQ(button.lastShown().image.name(), QStringLiteral("Button-Rounded-H"));
    EXPECT_EQ(button.lastShown().title.color, VQButtonTextHighlight());
  }
  button.setKeyEquivalent(QString());
  button.setTitle(QStringLiteral("Cancel"));
  // setTitle() drops the stored title and the next paint builds it again, so this check has to
  // come before the grab().
  EXPECT_FALSE(button.normalTitle.has_value());
  button.grab();
  // The loop's last pass left the button pressed, which shows now that the key equivalent is gone.
  EXPECT_EQ(button.lastShown().image.name(), QStringLiteral("Button-Rounded-P"));
  EXPECT_EQ(button.normalTitle->text, QStringLiteral("Cancel"));
  EXPECT_EQ(button.disabledTitle->color, VQButtonTextDisabled());
}

TEST(Buttons, HoverButtonTakesItsDownAndHoverCompanions) {
  QTemporaryDir dir;
  const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><rect width=\"16\" height=\"16\"/></svg>";
  // "Play-Normal" finds its companions by swapping the suffix for Down and Hover. "Stop" has no
  // such suffix and stands in for both of its own.
  for (const char *name : {"Play-Normal", "Play-Down", "Play-Hover", "Stop"}) {
    QFile file(dir.filePath(QString::fromLatin1(name) + QStringLiteral(".svg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(svg);
  }
  const QString shipped = VQThemeResources::imageRoot();
  VQThemeResources::setImageRoot(dir.path());
  // The image root is shared by the whole process, so the destructor puts it back however the test
  // ends. Declared after dir, it runs before the temporary folder is removed.
  struct Restore {
    QString root;
    ~Restore() { VQThemeResources::setImageRoot(root); }
  } restore{shipped};
  QWidget window;
  window.resize(100, 100);
  VQHoverButton play(&window);
  play.resize(20, 20);
  play.loadImage(VQImage::imageNamed(QStringLiteral("Play-Normal")));
  EXPECT_EQ(play.alternateImage().name(), QStringLiteral("Play-Down"));
  EXPECT_EQ(play.hoverImage.name(), QStringLiteral("Play-Hover"));
  VQHoverButton stop(&window);
  stop.loadImage(VQImage::imageNamed(QStringLiteral("Stop")));
  EXPECT_EQ(stop.alternateImage().name(), QStringLiteral("Stop"));
  EXPECT_EQ(stop.hoverImage.name(), QStringLiteral("Stop"));
  window.show();
  enter(&play);
  EXPECT_EQ(play.image().name(), QStringLiteral("Play-Hover"));
  leave(&play);
  EXPECT_EQ(play.image().name(), QStringLiteral("Play-Normal"));
  enter(&play);
  QTest::mousePress(&play, Qt::LeftButton, {}, QPoint(10, 10));
  // Pressing takes the hover image away although the pointer is still inside.
  EXPECT_EQ(play.image().name(), QStringLiteral("Play-Normal"));
  QTest::mouseRelease(&play, Qt::LeftButton, {}, QPoint(10, 10));
}

TEST(Buttons, AnimButtonRunsItsHandlersOnEnterAndLeave) {
  QWidget window;
  window.resize(100, 100);
  VQAnimButton button(&window);
  button.setGeometry(0, 0, 20, 20);
  int shown = 0, hidden = 0;
  button.showHandler = [&] { ++shown; };
  button.hideHandler = [&] { ++hidden; };
  button.awakeFromNib();
  window.show();
  enter(&button);
  leave(&button);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(hidden, 1);
  VQAnimButton unloaded(&window); // made in code: no hover area
  unloaded.showHandler = [&] { ++shown; };
  enter(&unloaded);
  // Both buttons raise the same counter, so 1 is still the first button's enter.
  EXPECT_EQ(shown, 1);
}

TEST(Buttons, DoubleClickSendsThreeActions) {
  QWidget window;
  Receiver receiver;
  VQDoubleClickButton button(&window);
  button.resize(40, 20);
  button.setTarget(&receiver);
  button.setAction("act");
  window.show();
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseDClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
  // A receiver cannot take a count of 1 to mean a single click: two actions arrive with 1 before
  // the one with 2.
  EXPECT_EQ(receiver.counts, (std::vector<int>{1, 1, 2}));
}

TEST(Buttons, FourStateButtonCountsModuloFour) {
  QWidget window;
  VQ4StateButton button(&window);
  button.resize(20, 20);
  button.awakeFromNib();
  window.show();
  std::vector<int> seen{button.count()};
  for (int i = 0; i < 4; ++i) {
    // The last argument is a wait in milliseconds before the click, 1000 to 4000 here, longer than
    // the usual double-click interval so that the clicks stay separate.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5), 1000 * (i + 1));
    seen.push_back(button.count());
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 0}));
  button.setCount(-3);
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5), 9000);
  // A negative count is kept as given, and the C++ remainder takes the sign of the dividend: (-3 +
  // 1) % 4 = -2, not 2.
  EXPECT_EQ(button.count(), -2);
}

TEST(Buttons, DarkButtonTitles) {
  VQDarkButton button;
  button.awakeFromNib();
  // The normal colour goes into the palette, while the alternate one is kept by the button itself.
  EXPECT_EQ(button.palette().color(QPalette::ButtonText), VQTextNormal());
  EXPECT_EQ(button.alternateTitleColor(), VQTextNormalAlt());
  EXPECT_FALSE(button.allowsVibrancy());
}

TEST(Buttons, ClickHoldActsOnAClickAndShowsTheMenuOnlyWhenHeld) {
  const int interval = QApplication::styleHints()->mouseDoubleClickInterval();
  // The double-click interval is how long a press must last to count as held; 60 ms keeps the
  // waits short. It applies to the whole application, hence the restoring destructor, which also
  // runs when an ASSERT leaves the test early.
  QApplication::styleHints()->setMouseDoubleClickInterval(60);
  struct Restore {
    int interval;
    ~Restore() { QApplication::styleHints()->setMouseDoubleClickInterval(interval); }
  } restore{interval};
  QWidget window;
  window.resize(100, 60);
  Receiver receiver;
  VQClickHoldButton button(&window);
  button.resize(30, 30);
  button.awakeFromNib();
  button.setTarget(&receiver);
  button.setAction("act");
  VQMenu menu;
  menu.addAction(QStringLiteral("One"));
  button.setMenu(&menu);
  window.show();

  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(receiver.calls, 1);
  EXPECT_EQ(button.selectedItem(), -1);
  // A second press inside the interval: the first press's check does nothing.
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
  // Each press takes the next number: the click above was 1 and this press is 2. The check left
  // over from press 1 finds a different number and does not open the menu.
  const int id = button.mouseDownEventID;
  EXPECT_EQ(id, 2);
  // Held past the interval: the menu shows, and the release sends nothing.
  ASSERT_TRUE(spinUntil([&] { return button.menuDisplayed; }));
  EXPECT_TRUE(menu.isVisible());
  menu.close();
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(receiver.calls, 1);

  // A quick click never shows the menu, even after the interval has passed.
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
  // Waits 200 ms, over three times the interval. menuDisplayed was true during the hold, so this
  // also needs it to have been cleared since.
  const bool shown = spinUntil([&] { return button.menuDisplayed; }, 200);
  EXPECT_FALSE(shown);
  EXPECT_EQ(receiver.calls, 2);
}

#include "test_buttons.moc"
