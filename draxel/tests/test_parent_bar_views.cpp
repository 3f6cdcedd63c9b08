// The parent bar's building blocks with real widgets offscreen: labelled
// sections, the bar view, the handle and shade views over the timeline and
// the drag read-out.

#include "story_view/VQLabeledBarViewController.h"
#include "story_view/VQParentBarView.h"
#include "story_view/VQStoryGroupLabel.h"
#include "theme/VQTextPill.h"
#include "timeline/VQDragInfoView.h"
#include "timeline/VQFrames.h"
#include "timeline/VQHandleView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace {

// The editing flag is set by the test and not by beginEditing. That makes it possible to send
// moves and releases while no edit is running and see that they are held back.
struct RecordingEditor : VQParentEditing {
  bool editing = false;
  QStringList calls;
  bool isEditing() const override { return editing; }
  void beginEditing(const VQTimelineModelPtr &, const QPointF &) override { calls << "begin"; }
  void performEditingWithEvent(const QPointF &) override { calls << "perform"; }
  void endEditingWithEvent(const QPointF &) override { calls << "end"; }
  qint64 editMode() const override { return 0; }
  VQTimelineModelPtr parentModel() const override { return nullptr; }
};

// Supplies the one thing the bar controller needs here, an editor to forward the mouse to.
struct Tlvc : VQTimelineViewControllerProtocol {
  RecordingEditor editor;
  VQParentEditing *parentEditor() override { return &editor; }
};

struct MoveCounter : VQParentBarViewDelegate {
  int moves = 0;
  void parentBarDidMove() override { ++moves; }
};

class LabeledBar : public ::testing::Test {
protected:
  void SetUp() override {
    window.resize(600, 80);
    bar = new VQParentBarView(&window);
    bar->setGeometry(0, 0, 600, 21);
    // The bar is created in code, so its set-up call is made by hand before the controller
    // receives it. The window owns the bar.
    bar->awakeFromNib();
    controller.setBarView(bar);
    controller.tlvc = &tlvc;
    window.show();
  }
  QWidget window;
  VQParentBarView *bar = nullptr;
  VQLabeledBarViewController controller;
  Tlvc tlvc;
};

} // namespace

TEST_F(LabeledBar, SectionsNeedPositionLengthAndColour) {
  QVariantMap noColour = VQLabeledBarViewController::configWithPosition(10, 50, Qt::red, "x");
  noColour.remove("color");
  // A section without a colour is refused, and the position and text updates that follow must
  // neither fail on the missing key nor create it.
  controller.insertSectionWithKey("a", noColour);
  controller.updatePosition(5, 5, "a");
  controller.updateText("t", "a");
  EXPECT_EQ(controller.section("a"), nullptr);

  // Zero is a valid position and length and is not treated as missing, so the section exists with
  // no width.
  controller.insertSectionWithKey("b", VQLabeledBarViewController::configWithPosition(0, 0, Qt::red, ""));
  auto *b = controller.section("b");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->width(), 0); // invisible until placed
  controller.updatePosition(40, 120, "b");
  // Position and length set x and width; the height is taken from the 21-high bar.
  EXPECT_EQ(b->geometry(), QRect(40, 0, 120, 21));
  // Qt paints later children over earlier ones, so the newest section must be the last child of
  // the bar to lie on top.
  controller.insertSectionWithKey("c", VQLabeledBarViewController::configWithPosition(60, 30, Qt::blue, ""));
  // Insertion order is stacking order.
  EXPECT_EQ(bar->children().indexOf(controller.section("c")), bar->children().size() - 1);
  controller.removeSectionWithKey("c");
  EXPECT_EQ(controller.section("c"), nullptr);
  // The position is stored as a float variant, and code that compares or reads the configuration
  // meets that type. Removing c leaves the entry for b intact.
  EXPECT_EQ(controller.sectionConfig("b").value("position").metaType(), QMetaType::fromType<float>());
}

TEST_F(LabeledBar, TextAndPillAreCentredTogether) {
  controller.insertSectionWithKey("p", VQLabeledBarViewController::configWithPosition(100, 300, Qt::gray, ""));
  auto *section = controller.section("p");
  controller.updateText("Shot 1A", "p");
  const QRect textOnly = section->textBox()->geometry();
  // Child positions are relative to the section, so the centre is 300 / 2 = 150 wherever the
  // section sits on the bar. The tolerance allows for rounding to whole pixels.
  EXPECT_NEAR(textOnly.center().x(), 150, 1.5);
  controller.updateIconIndex("1A", "Shot", "Shot 1A", "p");
  controller.setHidesIcon(false, "p");
  const QRect text = section->textBox()->geometry();
  const QRect pill = section->textPill()->geometry();
  // QRect::right() is the last pixel inside the rectangle, one less than left plus width. The
  // added 1 gives the true edge, where the text begins.
  EXPECT_NEAR(pill.right() + 1, text.left(), 1);
  // Pill and text are centred as one block: the middle between the pill's left edge and the text's
  // right edge is 150.
  EXPECT_NEAR((pill.left() + text.right() + 1) / 2.0, 150, 1.5);
  // A new text recentres both.
  controller.updateText("A much longer shot name", "p");
  EXPECT_NEAR(section->textPill()->geometry().right() + 1, section->textBox()->geometry().left(), 1);
  // A longer text widens the block around the same centre, which pushes the pill to the left.
  EXPECT_LT(section->textPill()->geometry().left(), pill.left());
}

TEST_F(LabeledBar, EmptySectionShowsOnlyItsFill) {
  controller.insertSectionWithKey("e", VQLabeledBarViewController::configWithPosition(0, 40, QColor(255, 0, 0), ""));
  auto *section = controller.section("e");
  // The pill is created on demand, so callers must expect null until an icon has been asked for.
  // Hiding an icon that was never made does not create one.
  EXPECT_EQ(section->textPill(), nullptr);
  section->setHidesIcon(true); // no pill made for hiding
  EXPECT_EQ(section->textPill(), nullptr);
  const QImage image = section->grab().toImage();
  // Samples the middle of the 40 by 21 section, where a stray label or pill would cover the fill.
  EXPECT_EQ(image.pixelColor(20, 10), QColor(255, 0, 0));
}

TEST_F(LabeledBar, MouseGoesToTheEditorOnlyWhileEditing) {
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(tlvc.editor.calls.isEmpty()); // no model yet
  // Any non-null model: the editor double never reads it.
  static char model;
  // This shared_ptr constructor stores the address but owns nothing, so no destructor runs on the
  // fake model, and the pointer still tests as non-null. It must not be dereferenced.
  controller.model = VQTimelineModelPtr(std::shared_ptr<void>(), reinterpret_cast<VQTimelineModel *>(&model));
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseMove(bar, QPoint(20, 10));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(20, 10));
  // The press alone gets through. The move and release are dropped because the double still
  // reports that no edit is running.
  EXPECT_EQ(tlvc.editor.calls, QStringList{"begin"});
  tlvc.editor.editing = true;
  // Called on the controller directly, once the flag is set, to check that drag and release are
  // passed on in order.
  controller.mouseDragged(QPointF(30, 10));
  controller.mouseUp(QPointF(30, 10));
  EXPECT_EQ(tlvc.editor.calls, (QStringList{"begin", "perform", "end"}));
}

TEST_F(LabeledBar, BarViewTellsItsDelegateWhenItMoves) {
  MoveCounter counter;
  bar->delegate = &counter;
  // With y counted upwards the bar's top edge is at 59 + 21 = 80, the window's height, which is y
  // = 0 in Qt's own coordinates. The single call must notify the delegate once.
  bar->setFrameOrigin(QPointF(-30, 59)); // y up: top of an 80-high window
  EXPECT_EQ(bar->geometry(), QRect(-30, 0, 600, 21));
  EXPECT_EQ(counter.moves, 1);
  EXPECT_EQ(bar->markerWidth, 7u);
  EXPECT_EQ(bar->backgroundColor, QColor(Qt::transparent));
}

TEST(HandleViews, FlagWidthFollowsHeightAndWidth) {
  QWidget parent;
  parent.resize(200, 100);
  VQHandleView in(&parent);
  in.setGeometry(0, 0, 15, 100);
  in.orientation = VQHandleView::InHandle;
  in.setHandleHeight(21);
  EXPECT_EQ(in.handleWidth(), 8);
  // The marker frame is counted from the bottom: it starts at 78 and is 22 high, so it ends at
  // 100, the top of the view.
  EXPECT_EQ(in.markerFrame(), QRectF(0, 100 - 21 - 1, 15, 22));
  VQHandleView narrow(&parent);
  narrow.setGeometry(0, 0, 10, 100);
  narrow.setHandleHeight(30);
  EXPECT_EQ(narrow.handleWidth(), 8); // 12 capped at 10 - 2
}

TEST(HandleViews, FlagsPointIntoTheRangeAndMiceFallThrough) {
  QWidget parent;
  parent.resize(100, 100);
  // The black background makes sure that a yellow pixel comes from the handle's own drawing.
  parent.setStyleSheet("background: black");
  VQHandleView in(&parent), out(&parent);
  VQDemiView demi(&parent);
  for (auto *h : {&in, &out}) {
    h->setGeometry(0, 0, 15, 100);
    h->handleColor = QColor(255, 255, 0);
    h->setHandleHeight(21);
  }
  in.orientation = VQHandleView::InHandle;
  out.orientation = VQHandleView::OutHandle;
  const QImage inImage = in.grab().toImage(), outImage = out.grab().toImage();
  // Flag tip row (y down): 1 + round(21 / 2) from the top.
  EXPECT_EQ(inImage.pixelColor(7, 11), QColor(255, 255, 0));
  EXPECT_NE(inImage.pixelColor(7, 60), QColor(255, 255, 0));
  // Below the flag only a thin stem is drawn, on the left side of the in handle and on the right
  // side of the out handle. The sample at x = 7 misses it.
  EXPECT_EQ(inImage.pixelColor(1, 60).red(), 255); // the stem
  EXPECT_EQ(outImage.pixelColor(7, 11), QColor(255, 255, 0));
  EXPECT_EQ(outImage.pixelColor(14, 60).red(), 255);
  for (QWidget *w : std::initializer_list<QWidget *>{&in, &out, &demi}) {
    // Qt passes the mouse over these widgets to whatever lies beneath, which lets a press on a
    // handle reach the bar. A handle that accepted the mouse would block the drag.
    EXPECT_TRUE(w->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
  }
}

TEST(HandleViews, ControllerLeavesTheViewToItsOwner) {
  QWidget parent;
  auto *view = new VQHandleView(&parent);
  {
    // The inner block ends the controller's life while the parent still exists. Had it deleted the
    // view, the search below would find none.
    VQHandleViewController controller(view);
    EXPECT_EQ(controller.view(), view);
  }
  EXPECT_EQ(parent.findChildren<VQHandleView *>().size(), 1);
}

TEST(DragInfoView, TextAndDimRuns) {
  // The view is made without a parent, so the test deletes it at the end.
  auto *view = VQDragInfoView::createWithFrame(QRectF(0, 0, 144, 51));
  view->setHandleStr("Ripple");
  view->setValueStr(" 00:00:01:05");
  view->setDeltaStr("+00:00:00:10");
  view->setDurationStr("+00:01:00:00");
  // The duration is already set but does not appear until the mode is 1. The two spaces after
  // Ripple are the separator and the value's own leading blank, which stands where a sign would
  // be.
  EXPECT_EQ(view->text(), QString("Ripple  00:00:01:05\n\u25B3 +00:00:00:10"));
  view->setMode(1);
  EXPECT_EQ(view->text(), QString("Ripple  00:00:01:05\n\u25B3 +00:00:00:10\nLength +00:01:00:00"));
  const QString text = view->text();
  // Each run is a start and a length in the full text and covers the part of a time before its
  // first non-zero digit. For +00:01:00:00 that is +00:0, five characters, and the bright part
  // starts at the 1.
  const auto runs = view->dimRuns();
  ASSERT_EQ(runs.size(), 3);
  EXPECT_EQ(text.mid(runs[0].first, runs[0].second), QString(" 00:00:0"));
  EXPECT_EQ(text.mid(runs[1].first, runs[1].second), QString("+00:00:00:"));
  EXPECT_EQ(text.mid(runs[2].first, runs[2].second), QString("+00:0"));
  EXPECT_EQ(VQDragInfoView::dimLength(""), 0);
  EXPECT_EQ(VQDragInfoView::dimLength("+00:00"), 6); // nothing significant: all dim
  EXPECT_FALSE(view->grab().isNull());
  delete view;
}

// One view goes through all the texts while a new one is made for each. Equal sizes show that
// nothing measured for an earlier text affects a later one. The rows change sign, digits, handle
// name and value length in turn.
TEST(DragInfoView, ASizeFittedBeforeFitsEveryLaterText) {
  VQDragInfoView reused;
  reused.setMode(1);
  struct Shown {
    const char *handle, *value, *delta;
  };
  for (const Shown &shown : {Shown{"Ripple", " 00:00:01:05", "+00:00:00:10"}, Shown{"Ripple", " 00:00:01:06", "-00:00:00:11"},
                             Shown{"Roll", " 00:00:01:06", "-00:00:00:11"}, Shown{"Ripple", " 00:00:01:06", "+00:00:00:00"},
                             Shown{"\u25B7\u25C1 In+Out", " 00:00:01:06", "-00:00:00:01"},
                             Shown{"Ripple", "-01:00:00:00:00", "+00:00:00:00"}}) {
    VQDragInfoView fresh;
    fresh.setMode(1);
    for (VQDragInfoView *view : {&reused, &fresh}) {
      view->setHandleStr(QString::fromUtf8(shown.handle));
      view->setValueStr(shown.value);
      view->setDeltaStr(shown.delta);
      // The duration is the same in every row, so a difference in size comes from the other three
      // texts.
      view->setDurationStr(" 00:00:02:00");
    }
    EXPECT_EQ(reused.fittingSize(), fresh.fittingSize()) << shown.handle << shown.value << shown.delta;
  }
}
